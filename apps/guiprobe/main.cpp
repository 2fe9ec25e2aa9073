// guiprobe: waits for or closes a program's top-level window by title, for
// scripts that drive the programs (screenshots, smoke runs).
//
//   guiprobe wait TITLE SECONDS    prints "TITLE<TAB>x y w h" once the window
//                                  is visible; exit 1 when it never appears
//   guiprobe close TITLE SECONDS   closes it (WM_CLOSE) and waits for its
//                                  process; exit 0 when that ended with 0
//   guiprobe list                  prints the titles of the visible windows
//   guiprobe answer SECONDS PROGRAM ARGUMENTS STEP...
//                                  starts PROGRAM with the argument text
//                                  ARGUMENTS on a desktop of its own and
//                                  answers its dialogs as a user does: each
//                                  STEP "TITLE|CONTROL" waits for the
//                                  program's window TITLE, prints what it
//                                  shows and presses CONTROL (its text;
//                                  "TEXT#N" the N-th from the top) with real
//                                  input; then waits for the program to end:
//                                  exit 0 when it ended with 0
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/number.h"
#include "base/text.h"
#include "testkit/gui_driver.h"
#include "testkit/real_input.h"
using namespace base;

namespace {

const DriverInfo kDriver{
    "guiprobe",
    "usage: guiprobe wait TITLE SECONDS    TITLE<TAB>x y w h once the window is visible\n"
    "       guiprobe close TITLE SECONDS   closes it and waits for its program to end with 0\n"
    "       guiprobe list                  the titles of the visible windows, one a line\n"
    "       guiprobe answer SECONDS PROGRAM ARGUMENTS STEP...\n"
    "                                      starts PROGRAM on a desktop of its own; each STEP \"TITLE|CONTROL\"\n"
    "                                      waits for its window TITLE, prints \"TITLE<TAB>TEXT<TAB>enabled|disabled\"\n"
    "                                      for each shown control with a text and presses CONTROL (\"TEXT#N\": the\n"
    "                                      N-th from the top) with real input; 0 when the program then ends with 0\n"
    "Exit codes: 0 done, 1 no such window or the program did not end well, 64 usage.\n"};

struct Step {
  std::wstring title, control;
  int nth = 1;
};

// "TITLE|CONTROL" or "TITLE|CONTROL#N"; false when it is neither.
bool ParseStep(const std::wstring& text, Step& step) {
  const size_t bar = text.find(L'|');
  if (bar == std::wstring::npos || bar == 0 || bar + 1 == text.size()) return false;
  step.title = text.substr(0, bar);
  step.control = text.substr(bar + 1);
  const size_t hash = step.control.rfind(L'#');
  if (hash != std::wstring::npos && hash + 1 < step.control.size()) {
    const int n = StrToIntDef(step.control.substr(hash + 1), -1);
    if (n < 1) return false;
    step.nth = n;
    step.control.erase(hash);
  }
  return !step.control.empty();
}

std::wstring TextOf(HWND wnd) {
  wchar_t text[4096] = {};
  // Read as the system holds it: a control of another program answers no
  // WM_GETTEXT across processes.
  ::InternalGetWindowText(wnd, text, static_cast<int>(std::size(text)));
  return text;
}

// The shown descendants of `top` that have a text, top to bottom.
std::vector<HWND> TextControls(HWND top) {
  std::vector<HWND> found;
  ::EnumChildWindows(
      top,
      [](HWND w, LPARAM lp) -> BOOL {
        if (::IsWindowVisible(w) && !TextOf(w).empty()) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  std::stable_sort(found.begin(), found.end(), [](HWND a, HWND b) {
    const RECT ra = testkit::WindowBounds(a), rb = testkit::WindowBounds(b);
    return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
  });
  return found;
}

// The control a step presses once it has stayed in place and within reach
// for a moment (a dialog takes its place after it shows); empty when it
// never does.
std::string PressWhenSteady(HWND control, DWORD ms) {
  const ULONGLONG end = ::GetTickCount64() + ms;
  RECT last{};
  int still = 0;
  while (::GetTickCount64() < end && still < 10) {
    const RECT r = testkit::WindowBounds(control);
    still = ::EqualRect(&r, &last) && testkit::ReachProblem(control).empty() ? still + 1 : 0;
    last = r;
    ::Sleep(30);
  }
  return testkit::ClickControl(control);
}

int Answer(const std::vector<std::wstring>& args) {
  if (args.size() < 5) return UsageError(kDriver, "answer takes seconds, a program, its arguments and a step or more");
  const int seconds = StrToIntDef(args[1], -1);
  if (seconds < 1 || seconds > 86400)
    return UsageError(kDriver, "the seconds must be a whole number from 1 to 86400, not " + WideToUtf8(args[1]));
  std::vector<Step> steps;
  for (size_t i = 4; i < args.size(); ++i) {
    Step step;
    if (!ParseStep(args[i], step))
      return UsageError(kDriver, "a step is \"TITLE|CONTROL\" or \"TITLE|CONTROL#N\", not " + WideToUtf8(args[i]));
    steps.push_back(step);
  }
  const DWORD ms = static_cast<DWORD>(seconds) * 1000;
  testkit::Process program;
  try {
    testkit::UseOwnDesktop();
    program = testkit::Process::StartPath(args[2], args[3]);
  } catch (const std::exception& e) {
    return ReportError(kDriver, L"starting " + args[2], Utf8ToWide(e.what()));
  }
  for (const Step& step : steps) {
    const std::wstring what = L"answering \"" + step.title + L"\"";
    HWND top = testkit::WaitForWindow(step.title, ms, program.Id());
    if (!top) return ReportError(kDriver, what, L"no such window of the program within " + args[1] + L" s");
    // What the window shows, once its controls are made.
    std::vector<HWND> controls;
    HWND press = nullptr;
    const ULONGLONG end = ::GetTickCount64() + ms;
    while (!press && ::GetTickCount64() < end) {
      controls = TextControls(top);
      int n = 0;
      for (HWND c : controls)
        if (TextOf(c) == step.control && ++n == step.nth) press = c;
      if (!press) ::Sleep(30);
    }
    for (HWND c : controls)
      ConsoleOut(step.title + L"\t" + TextOf(c) + L"\t" + (::IsWindowEnabled(c) ? L"enabled" : L"disabled") + L"\n");
    if (!press) return ReportError(kDriver, what, L"no control \"" + step.control + L"\" in it");
    const std::string problem = PressWhenSteady(press, ms);
    if (!problem.empty()) return ReportError(kDriver, what, Utf8ToWide(problem));
    // The next step's window may have the same title: this one goes first.
    for (ULONGLONG stop = ::GetTickCount64() + ms;
         ::IsWindow(top) && ::IsWindowVisible(top) && ::GetTickCount64() < stop;)
      ::Sleep(30);
  }
  DWORD code = 1;
  if (!program.Wait(ms, &code)) return ReportError(kDriver, L"waiting for " + args[2], L"it did not end");
  if (code != 0) return ReportError(kDriver, L"waiting for " + args[2], L"it ended with exit code " + UIntToStr(code));
  return kExitDone;
}

int Probe(const std::vector<std::wstring>& args) {
  if (args.empty()) return UsageError(kDriver, "no command given");
  const std::wstring& command = args[0];
  if (command == L"answer") return Answer(args);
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
