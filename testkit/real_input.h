#pragma once
// Real input for GUI tests: the mouse and keyboard as the system delivers
// them (SendInput), never a message posted to a control or a handler
// called. A click goes to whatever window lies at that place on the
// screen, so a control that is covered, off its parent or off the screen
// is not reached, and the test sees it.
//
// Each press first asks the system which window a click at the control's
// centre would reach (WindowFromPoint); when that is not the control or a
// window inside it, nothing is pressed and the press returns the reason,
// which the test reports (EXPECT_EQ(ClickControl(btn), "")).
//
// Real input moves the one mouse and keyboard focus of a desktop, which
// every test running at the same time would share: a test that uses it
// first puts itself on a desktop of its own (UseOwnDesktop), where no other
// test's window can cover its controls or take its input; the programs it
// then starts (Process::Start) open their windows there too. A press made
// before that is refused.
//
// The input goes to the system's queue: the thread owning the window must
// pump its messages for it to arrive (PumpUntil, or the modal loop of a
// dialog). Input sent from another thread reaches a modal dialog the test's
// own thread is running.
#include <windows.h>
#include <string>
#include <string_view>

namespace testkit {

// Creates a desktop for this process and moves the calling thread onto it;
// call it before the thread makes any window (it throws otherwise). Other
// threads that press are moved there by the press itself.
void UseOwnDesktop();
// True once the calling thread's desktop has its desktop window, on which
// every window there is made (false after `timeoutMs`).
bool DesktopReady(DWORD timeoutMs);
// The desktop's name ("" until UseOwnDesktop), for a program started on it.
const std::wstring& OwnDesktopName();

enum class MouseButton { Left, Right };

// Why a click at the centre of `control` would not reach it: empty when it
// would, else a line naming the control, its screen rectangle and the
// window found there instead (or that it is hidden, disabled, off screen).
std::string ReachProblem(HWND control);
// The same for a screen point that shall reach `control`.
std::string ReachProblemAt(HWND control, POINT screen);

// The centre of a window's rectangle, in screen coordinates.
POINT ScreenCentre(HWND wnd);
// A point of a window's client area, in screen coordinates.
POINT ClientToScreenPoint(HWND wnd, int x, int y);

// Moves the mouse to a screen point as real input.
void MouseMoveTo(POINT screen);
// Moves there, presses and releases the button (twice for a double click).
void MouseClickAt(POINT screen, MouseButton button = MouseButton::Left, bool doubleClick = false);
// Presses at `from`, moves in steps to `to` and releases there.
void MouseDrag(POINT from, POINT to, int steps = 8);
// Moves there and presses the left button, leaving it held until
// MouseReleaseAt: the pointer stays where the press is, as a user's does.
void MousePressAt(POINT screen);
void MouseReleaseAt(POINT screen);

// Clicks the centre of `control` when a click there reaches it; returns
// ReachProblem otherwise (and clicks nothing).
std::string ClickControl(HWND control, MouseButton button = MouseButton::Left, bool doubleClick = false);
// Clicks a client point of `control` when that point reaches it.
std::string ClickClientPoint(HWND control, int x, int y, MouseButton button = MouseButton::Left,
                             bool doubleClick = false);

// For the test kit's own tests: the system is handed each event of a press
// `ms` after the one before, as a loaded machine takes them in (0, the
// default: all of them at once).
void SetInputDeliveryGap(DWORD ms);

// A key pressed and released as real input (to the window with the focus),
// with Shift, Ctrl or Alt held while it is pressed when asked.
void KeyPress(WORD virtualKey, bool shift = false, bool ctrl = false, bool alt = false);
// Text typed as real Unicode key input, one unit at a time.
void TypeText(std::wstring_view text);

}  // namespace testkit
