// guiprobe: waits for or closes a program's top-level window by title, for
// scripts that drive the programs (screenshots, smoke runs).
//
//   guiprobe wait TITLE SECONDS    prints "TITLE<TAB>x y w h" once the window
//                                  is visible; exit 1 when it never appears
//   guiprobe close TITLE SECONDS   closes it (WM_CLOSE) and waits for its
//                                  process; exit 0 when that ended with 0
//   guiprobe list                  prints the titles of the visible windows
#include <windows.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "base/number.h"
#include "base/text.h"
#include "testkit/gui_driver.h"
using namespace base;

namespace {

const DriverInfo kDriver{
    "guiprobe",
    "usage: guiprobe wait TITLE SECONDS    TITLE<TAB>x y w h once the window is visible\n"
    "       guiprobe close TITLE SECONDS   closes it and waits for its program to end with 0\n"
    "       guiprobe list                  the titles of the visible windows, one a line\n"
    "Exit codes: 0 done, 1 no such window or the program did not end well, 64 usage.\n"};

int Probe(const std::vector<std::wstring>& args) {
  if (args.empty()) return UsageError(kDriver, "no command given");
  const std::wstring& command = args[0];
  if (command != L"wait" && command != L"close" && command != L"list") return UnknownCommand(kDriver, command);
  if (command == L"list") {
    if (args.size() != 1) return UsageError(kDriver, "list takes no arguments");
    for (const auto& t : testkit::ListWindowTitles()) ConsoleOut(t + L"\n");
    return kExitDone;
  }
  if (args.size() != 3) return UsageError(kDriver, WideToUtf8(command) + " takes a title and a number of seconds");
  const std::wstring& title = args[1];
  const int seconds = StrToIntDef(args[2], -1);
  if (seconds < 0 || seconds > 86400)
    return UsageError(kDriver, "the seconds must be a whole number from 0 to 86400, not " + WideToUtf8(args[2]));
  const DWORD ms = static_cast<DWORD>(seconds) * 1000;
  const std::wstring what = L"waiting for \"" + title + L"\"";

  const ULONGLONG start = ::GetTickCount64();
  HWND wnd = testkit::WaitForWindow(title, ms);
  if (!wnd) return ReportError(kDriver, what, L"no such window within " + args[2] + L" s");
  if (command == L"wait") {
    const RECT rc = testkit::WindowBounds(wnd);
    ConsoleOut(title + L"\t" + IntToStr(rc.left) + L" " + IntToStr(rc.top) + L" " + IntToStr(rc.right - rc.left) +
               L" " + IntToStr(rc.bottom - rc.top) + L"\n");
    return kExitDone;
  }
  const ULONGLONG used = ::GetTickCount64() - start;
  const DWORD left = used >= ms ? 1000 : static_cast<DWORD>(ms - used);
  DWORD code = 0;
  const std::wstring closing = L"closing \"" + title + L"\"";
  if (!testkit::CloseAndWait(wnd, left, &code)) return ReportError(kDriver, closing, L"it did not end after WM_CLOSE");
  if (code != 0) return ReportError(kDriver, closing, L"it ended with exit code " + UIntToStr(code));
  return kExitDone;
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Probe)
