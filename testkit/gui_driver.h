#pragma once
// Drives the real programs from a test or a console tool: start a program
// of bin/, wait for its top-level window by title, read its geometry, post
// it input, close it and collect its exit code.
//
// The Post* helpers post window messages, for a program's own message
// handling; a test that presses controls as a user does uses real input
// (testkit/real_input.h), which only reaches a control a user could reach.
#include <windows.h>
#include <string>
#include <string_view>
#include <vector>

#include "framework/handles.h"

namespace testkit {

// The folder of the running executable (bin/ of the build tree), with a
// trailing backslash.
std::wstring BinFolder();

class Process {
 public:
  // Starts bin/<exeName> with the given argument text, the bin folder as
  // its working folder. Throws std::runtime_error when it cannot start.
  static Process Start(const std::wstring& exeName, const std::wstring& args = L"");
  // Starts the program at `exe` (a full path) in `workingFolder` (empty:
  // the caller's current folder).
  static Process StartPath(const std::wstring& exe, const std::wstring& args = L"",
                           const std::wstring& workingFolder = L"");
  // Takes a process that is already running (for tools that close a window
  // another process owns); an empty object when it cannot be opened.
  static Process Open(DWORD processId);

  Process() = default;
  Process(Process&&) = default;
  Process& operator=(Process&&) = default;
  // A process still running when its object goes is killed.
  ~Process();

  bool Valid() const { return handle_.Valid(); }
  DWORD Id() const { return id_; }
  HANDLE Handle() const { return handle_.Get(); }
  // True when the process has ended within `ms`; then *exitCode holds its code.
  bool Wait(DWORD ms, DWORD* exitCode = nullptr);
  void Kill();

 private:
  fw::Handle handle_;
  DWORD id_ = 0;
};

// Waits up to `ms` for a visible top-level window with exactly this title
// (of process `processId`, or of any process when 0). nullptr on timeout.
HWND WaitForWindow(std::wstring_view title, DWORD ms, DWORD processId = 0);
// Titles of the visible top-level windows on every desktop of the window
// station (for diagnostics).
std::vector<std::wstring> ListWindowTitles();
// Outer bounds in screen pixels.
RECT WindowBounds(HWND wnd);
DWORD WindowProcessId(HWND wnd);

// The window as the screen shows it (its child windows included), kept as
// screenshots/<name>.bmp beside bin/; the path, empty when it was not saved.
std::wstring KeepWindowShot(HWND wnd, const std::wstring& name);
struct Pixels;
// The same for a window of this process, raised above the other tests'
// windows on the shared screen and painted first; the pixels taken (the
// screenshot is kept whether or not the test goes on to compare them).
Pixels KeepRaisedShot(HWND wnd, const std::wstring& name);

// WM_KEYDOWN then WM_KEYUP for a virtual key.
void PostKey(HWND wnd, UINT virtualKey);
// One WM_CHAR per UTF-16 unit.
void PostText(HWND wnd, std::wstring_view text);
// Mouse move, button down and button up at a client point.
void PostClick(HWND wnd, int x, int y, bool rightButton = false);

// Posts WM_CLOSE to the window and waits up to `ms` for its process to end.
// True when it ended; *exitCode then holds its code.
bool CloseAndWait(HWND wnd, DWORD ms, DWORD* exitCode = nullptr);

}  // namespace testkit
