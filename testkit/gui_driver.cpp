/*
 * Starts and ends programs, finds their top-level windows, posts input to them and keeps
 * screenshots. A Process owns a kernel handle whether it came from a start or from opening a
 * running id, and its destructor goes through Kill. Window searches run the enumeration callbacks
 * over the caller's desktop first, then over the desktops of the window station, with results
 * passed back through the LPARAM. Input and close requests are posted, so they return before the
 * target has handled them; a caller has to wait for the effect.
 */
#include "testkit/gui_driver.h"

#include <stdexcept>
#include <vector>

#include "framework/app_folder.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"

namespace testkit {

std::wstring BinFolder() { return AppFolder(); }

std::wstring KeepWindowShot(HWND wnd, const std::wstring& name) {
  if (!::IsWindow(wnd)) return {};
  return SaveScreenshotAs(ScreenPixels(wnd), name);
}

Pixels KeepRaisedShot(HWND wnd, const std::wstring& name) {
  ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ::RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // The condition never holds, so this pumps for the whole 300 ms; the window keeps handling its
  // messages meanwhile, and the false result means nothing here.
  PumpUntil([] { return false; }, 300);  // let the X server show it
  Pixels pixels = ScreenPixels(wnd);
  ::SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SaveScreenshotAs(pixels, name);
  return pixels;
}

Process Process::Start(const std::wstring& exeName, const std::wstring& args) {
  const std::wstring folder = BinFolder();
  return StartPath(folder + exeName, args, folder);
}

// The quotes keep a path with spaces together as the program's first argument; `args` is appended
// as it is, so the caller quotes its own arguments.
Process Process::StartPath(const std::wstring& exe, const std::wstring& args, const std::wstring& workingFolder) {
  std::wstring cmd = L"\"" + exe + L"\"";
  if (!args.empty()) cmd += L" " + args;
  // CreateProcessW may write into its command line, so it gets a mutable, null-terminated copy.
  std::vector<wchar_t> cmdLine(cmd.begin(), cmd.end());
  cmdLine.push_back(0);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  // A test on a desktop of its own starts its programs there.
  std::wstring desktop = OwnDesktopName();
  // lpDesktop points into the local string, which has to stay alive until CreateProcessW returns.
  // With no name it stays null and the program inherits the caller's desktop.
  if (!desktop.empty()) si.lpDesktop = desktop.data();
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(exe.c_str(), cmdLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), &si, &pi)) {
    throw std::runtime_error("CreateProcessW failed with error " + std::to_string(::GetLastError()));
  }
  ::CloseHandle(pi.hThread);
  Process p;
  p.handle_.Reset(pi.hProcess);
  p.id_ = pi.dwProcessId;
  return p;
}

// Ownership is the same as for a started process: PROCESS_TERMINATE is asked for because Kill, and
// so the destructor, ends an opened process too.
Process Process::Open(DWORD processId) {
  Process p;
  p.handle_.Reset(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, processId));
  if (p.handle_) p.id_ = processId;
  return p;
}

Process::~Process() { Kill(); }

// The handle is kept, so a caller may wait again after a timeout; *exitCode is left untouched
// whenever the result is false.
bool Process::Wait(DWORD ms, DWORD* exitCode) {
  if (!handle_) return false;
  if (::WaitForSingleObject(handle_.Get(), ms) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  ::GetExitCodeProcess(handle_.Get(), &code);
  if (exitCode) *exitCode = code;
  return true;
}

void Process::Kill() {
  if (!handle_) return;
  // A zero wait only polls: a process that has already ended keeps its own exit code, while a
  // running one ends with 255 and gets up to five seconds to go.
  if (::WaitForSingleObject(handle_.Get(), 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(handle_.Get(), 255);
    ::WaitForSingleObject(handle_.Get(), 5000);
  }
  handle_.Reset();
}

namespace {

// The title is a view, so the caller's text must outlive the search.
struct Search {
  std::wstring_view title;
  DWORD processId;
  HWND found = nullptr;
};

// Returning TRUE continues the enumeration, FALSE stops it at the first match. Comparing lengths
// first avoids copying the text of most windows.
BOOL CALLBACK MatchWindow(HWND wnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  if (!::IsWindowVisible(wnd)) return TRUE;
  if (s->processId && WindowProcessId(wnd) != s->processId) return TRUE;
  const int len = ::GetWindowTextLengthW(wnd);
  if (len != static_cast<int>(s->title.size())) return TRUE;
  // One extra unit leaves room for the terminator: a 5-unit title is read into 6, then resized to
  // the 5 copied.
  std::wstring text(static_cast<size_t>(len) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(wnd, text.data(), len + 1)));
  if (text != s->title) return TRUE;
  s->found = wnd;
  return FALSE;
}

BOOL CALLBACK CollectDesktop(LPWSTR name, LPARAM lp) {
  reinterpret_cast<std::vector<std::wstring>*>(lp)->emplace_back(name);
  return TRUE;
}

// Enumerates the top-level windows of another desktop. Wine lists them only
// for a thread attached to that desktop, so the calling thread (which owns
// no window) visits it and comes back; EnumDesktopWindows is the fallback.
void ForEachOnDesktop(const std::wstring& name, WNDENUMPROC proc, LPARAM lp) {
  HDESK desk = ::OpenDesktopW(name.c_str(), 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE);
  if (!desk) return;
  // The handle from GetThreadDesktop is borrowed and not closed; the thread must be back on it
  // before `desk` is closed, as a desktop in use by a thread cannot be.
  HDESK home = ::GetThreadDesktop(::GetCurrentThreadId());
  if (::SetThreadDesktop(desk)) {
    ::EnumWindows(proc, lp);
    ::SetThreadDesktop(home);
  } else {
    ::EnumDesktopWindows(desk, proc, lp);
  }
  ::CloseDesktop(desk);
}

// A program started inside a virtual desktop ("explorer /desktop=NAME")
// lives on another desktop than the caller: look on every desktop of the
// window station, the caller's own first.
HWND FindOnAnyDesktop(Search& s) {
  ::EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&s));
  if (s.found) return s.found;
  std::vector<std::wstring> desktops;
  ::EnumDesktopsW(::GetProcessWindowStation(), &CollectDesktop, reinterpret_cast<LPARAM>(&desktops));
  for (const auto& name : desktops) {
    ForEachOnDesktop(name, &MatchWindow, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
  }
  return nullptr;
}

}  // namespace

std::vector<std::wstring> ListWindowTitles() {
  std::vector<std::wstring> titles;
  auto collect = [](HWND wnd, LPARAM lp) -> BOOL {
    if (!::IsWindowVisible(wnd)) return TRUE;
    wchar_t text[512];
    const int n = ::GetWindowTextW(wnd, text, 512);
    reinterpret_cast<std::vector<std::wstring>*>(lp)->emplace_back(text, n > 0 ? n : 0);
    return TRUE;
  };
  ::EnumWindows(collect, reinterpret_cast<LPARAM>(&titles));
  std::vector<std::wstring> desktops;
  ::EnumDesktopsW(::GetProcessWindowStation(), &CollectDesktop, reinterpret_cast<LPARAM>(&desktops));
  for (const auto& name : desktops) {
    // The bracketed entry heads the titles that follow it. The caller's desktop is listed first
    // without a heading and can appear again under its name.
    titles.push_back(L"[desktop " + name + L"]");
    ForEachOnDesktop(name, collect, reinterpret_cast<LPARAM>(&titles));
  }
  return titles;
}

// The search comes before the time check, so even `ms` 0 looks once. With 120 and instant
// searches, it looks at about 0, 50, 100 and 150 ms, then gives up.
HWND WaitForWindow(std::wstring_view title, DWORD ms, DWORD processId) {
  const ULONGLONG end = ::GetTickCount64() + ms;
  for (;;) {
    Search s{title, processId};
    if (HWND found = FindOnAnyDesktop(s)) return found;
    if (::GetTickCount64() >= end) return nullptr;
    ::Sleep(50);
  }
}

RECT WindowBounds(HWND wnd) {
  RECT rc{};
  ::GetWindowRect(wnd, &rc);
  return rc;
}

DWORD WindowProcessId(HWND wnd) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(wnd, &pid);
  return pid;
}

void PostKey(HWND wnd, UINT virtualKey) {
  const UINT scan = ::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
  // Low word: repeat count 1; from bit 16: scan code. On key up, bits 30 and 31 mark the key as
  // previously down and now released. Enter, scan code 0x1C, gives 0x001C0001 down and 0xC01C0001
  // up in the low 32 bits.
  const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
  const LPARAM up = down | (1LL << 30) | (1LL << 31);
  ::PostMessageW(wnd, WM_KEYDOWN, virtualKey, down);
  ::PostMessageW(wnd, WM_KEYUP, virtualKey, up);
}

void PostText(HWND wnd, std::wstring_view text) {
  for (wchar_t c : text) ::PostMessageW(wnd, WM_CHAR, c, 1);
}

void PostClick(HWND wnd, int x, int y, bool rightButton) {
  const LPARAM at = MAKELPARAM(x, y);
  ::PostMessageW(wnd, WM_MOUSEMOVE, 0, at);
  ::PostMessageW(wnd, rightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, rightButton ? MK_RBUTTON : MK_LBUTTON, at);
  ::PostMessageW(wnd, rightButton ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
}

bool CloseAndWait(HWND wnd, DWORD ms, DWORD* exitCode) {
  const DWORD pid = WindowProcessId(wnd);
  if (pid == 0) return false;
  // Opened before WM_CLOSE is posted, so the exit code can still be read however fast the process
  // ends. Without the terminate right, a timeout leaves it running.
  fw::Handle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return false;
  if (!::PostMessageW(wnd, WM_CLOSE, 0, 0)) return false;
  if (::WaitForSingleObject(process.Get(), ms) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  ::GetExitCodeProcess(process.Get(), &code);
  if (exitCode) *exitCode = code;
  return true;
}

}  // namespace testkit
