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
#include "testkit/gui_driver.h"

namespace {

int Usage() {
  ConsoleErr("usage: guiprobe wait TITLE SECONDS\n       guiprobe close TITLE SECONDS\n       guiprobe list\n");
  return kExitUsage;
}

int Probe(const std::vector<std::wstring>& args) {
  if (args.size() == 1 && args[0] == L"list") {
    for (const auto& t : testkit::ListWindowTitles()) ConsoleOut(t + L"\n");
    return kExitDone;
  }
  if (args.size() != 3) return Usage();
  const std::wstring& command = args[0];
  const std::wstring& title = args[1];
  const int seconds = StrToIntDef(args[2], -1);
  if (seconds < 0 || seconds > 86400 || (command != L"wait" && command != L"close")) return Usage();
  const DWORD ms = static_cast<DWORD>(seconds) * 1000;

  const ULONGLONG start = ::GetTickCount64();
  HWND wnd = testkit::WaitForWindow(title, ms);
  if (!wnd) {
    ConsoleErr(L"guiprobe: no window titled \"" + title + L"\" within " + args[2] + L" s\n");
    return kExitError;
  }
  if (command == L"wait") {
    const RECT rc = testkit::WindowBounds(wnd);
    ConsoleOut(title + L"\t" + IntToStr(rc.left) + L" " + IntToStr(rc.top) + L" " + IntToStr(rc.right - rc.left) +
               L" " + IntToStr(rc.bottom - rc.top) + L"\n");
    return kExitDone;
  }
  const ULONGLONG used = ::GetTickCount64() - start;
  const DWORD left = used >= ms ? 1000 : static_cast<DWORD>(ms - used);
  DWORD code = 0;
  if (!testkit::CloseAndWait(wnd, left, &code)) {
    ConsoleErr(L"guiprobe: \"" + title + L"\" did not end after WM_CLOSE\n");
    return kExitError;
  }
  if (code != 0) {
    ConsoleErr(L"guiprobe: \"" + title + L"\" ended with exit code " + UIntToStr(code) + L"\n");
    return kExitError;
  }
  return kExitDone;
}

}  // namespace

TW_DRIVER_MAIN(Probe)
