#pragma once
// What the complete-uninstall page's cross-hair finds: the program behind a
// window on the screen. A button of the notification area or of the task
// bar's button list stands for the window that owns it; any other window for
// its own process.
#include <windows.h>
#include <string>

namespace uninstall {

// The window that owns the toolbar button at `clientPoint` of `toolbar`, a
// toolbar of another process (the notification area's or the task bar's),
// read from that process's memory in its own layout (a 32-bit process keeps
// a 20-byte button record with its data at 12, a 64-bit one 32 bytes with
// its data at 16; the data's first member is the owning window). Every
// read is size-checked; null when any step fails.
HWND FindToolbarButtonWindow(HWND toolbar, POINT clientPoint);

// The notification area's or the task bar's button toolbar when `wnd` is
// one of them (found by their class paths), else null.
bool IsShellButtonToolbar(HWND wnd);

// The full path of the executable of the process behind `wnd` (for the two
// shell toolbars: of the window owning the button under `screenPoint`);
// empty when it cannot be read.
std::wstring WindowProgramPath(HWND wnd, POINT screenPoint);

}  // namespace uninstall
