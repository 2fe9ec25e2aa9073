#include "testkit/real_input.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace testkit {

namespace {

HDESK g_ownDesktop = nullptr;
std::wstring g_ownDesktopName;

// A thread that presses must be on the desktop whose windows it presses:
// input goes to the desktop of the thread that sends it.
bool OnOwnDesktop() {
  if (!g_ownDesktop) return false;
  if (::GetThreadDesktop(::GetCurrentThreadId()) == g_ownDesktop) return true;
  return ::SetThreadDesktop(g_ownDesktop) != FALSE;
}

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  return s;
}

std::string Describe(HWND wnd) {
  if (!wnd) return "no window";
  wchar_t cls[128] = {};
  ::GetClassNameW(wnd, cls, 128);
  wchar_t text[128] = {};
  ::GetWindowTextW(wnd, text, 128);
  RECT r{};
  ::GetWindowRect(wnd, &r);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(wnd, &pid);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s \"%s\" id %d of process %lu at (%ld,%ld)-(%ld,%ld)", Narrow(cls).c_str(),
                Narrow(text).c_str(), static_cast<int>(::GetDlgCtrlID(wnd)), static_cast<unsigned long>(pid), r.left,
                r.top, r.right, r.bottom);
  return buf;
}

DWORD g_deliveryGapMs = 0;

void Send(std::vector<INPUT>& inputs) {
  if (inputs.empty()) return;
  // Mouse events are stamped with the moment they are made, as a device
  // stamps them. Left unstamped, each is stamped when the system takes it
  // in, one server call after another: on a loaded machine the second press
  // of a double click was taken in more than the double-click time after
  // the first, and the list under it saw two single clicks.
  const DWORD now = ::GetTickCount();
  for (INPUT& in : inputs)
    if (in.type == INPUT_MOUSE) in.mi.time = now;
  if (g_deliveryGapMs == 0) {
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    return;
  }
  for (INPUT& in : inputs) {
    ::SendInput(1, &in, sizeof(INPUT));
    ::Sleep(g_deliveryGapMs);
  }
}

INPUT MouseInput(DWORD flags, POINT screen) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  // Absolute coordinates on the virtual screen, 0..65535 over its width.
  const int vx = ::GetSystemMetrics(SM_XVIRTUALSCREEN), vy = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int vw = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const auto scale = [](long v, int origin, int size) {
    return size > 1 ? static_cast<LONG>(((v - origin) * 65535LL + (size - 1) / 2) / (size - 1)) : 0;
  };
  in.mi.dx = scale(screen.x, vx, vw);
  in.mi.dy = scale(screen.y, vy, vh);
  in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  return in;
}

INPUT KeyInput(WORD vk, WORD scan, DWORD flags) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = scan;
  in.ki.dwFlags = flags;
  return in;
}

}  // namespace

// Wine gives a new desktop its desktop window by starting a process for it
// when a thread there first asks for that window, and gives that process ten
// seconds: on a loaded machine it took longer, and the first window made on
// the desktop (by a program the test had started there) could not be made
// ("Cannot create a window of class TwForm"). The desktop is made ready here,
// for as long as its process needs; each ask waits those ten seconds again.
bool DesktopReady(DWORD timeoutMs) {
  const ULONGLONG start = ::GetTickCount64();
  while (!::GetDesktopWindow())
    if (::GetTickCount64() - start >= timeoutMs) return false;
  return true;
}

void UseOwnDesktop() {
  if (g_ownDesktop) {
    if (!OnOwnDesktop()) throw std::runtime_error("UseOwnDesktop: this thread cannot move to the test's desktop");
    return;
  }
  const std::wstring name = L"TwTest" + std::to_wstring(::GetCurrentProcessId());
  HDESK desk = ::CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desk) throw std::runtime_error("UseOwnDesktop: CreateDesktop failed, error " + std::to_string(::GetLastError()));
  if (!::SetThreadDesktop(desk)) {
    const DWORD error = ::GetLastError();
    ::CloseDesktop(desk);
    throw std::runtime_error("UseOwnDesktop: the thread already has windows (error " + std::to_string(error) + ")");
  }
  g_ownDesktop = desk;
  g_ownDesktopName = name;
  if (!DesktopReady(60000))
    throw std::runtime_error(
        "UseOwnDesktop: the desktop got no desktop window in 60 s (Wine never started its process)");
}

const std::wstring& OwnDesktopName() { return g_ownDesktopName; }

void SetInputDeliveryGap(DWORD ms) { g_deliveryGapMs = ms; }

POINT ScreenCentre(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

POINT ClientToScreenPoint(HWND wnd, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(wnd, &p);
  return p;
}

std::string ReachProblemAt(HWND control, POINT at) {
  if (!OnOwnDesktop()) return "real input needs the test's own desktop: call testkit::UseOwnDesktop() first";
  if (!control || !::IsWindow(control)) return "the control does not exist";
  if (!::IsWindowVisible(control)) return Describe(control) + " is hidden";
  for (HWND w = control; w; w = (::GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) ? ::GetParent(w) : nullptr)
    if (!::IsWindowEnabled(w)) return Describe(control) + " is disabled";
  const int vx = ::GetSystemMetrics(SM_XVIRTUALSCREEN), vy = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int vw = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (at.x < vx || at.y < vy || at.x >= vx + vw || at.y >= vy + vh)
    return Describe(control) + ": the point (" + std::to_string(at.x) + "," + std::to_string(at.y) +
           ") is off the screen";
  HWND under = ::WindowFromPoint(at);
  // WindowFromPoint skips disabled and static children; the deepest child
  // of the window it gives that holds the point is the one a click reaches
  // as far as hit-testing goes.
  for (HWND w = under; w; w = ::GetParent(w)) {
    if (w == control) return {};
    if (!(::GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD)) break;
  }
  if (under && ::IsChild(control, under)) return {};
  return Describe(control) + ": a click at (" + std::to_string(at.x) + "," + std::to_string(at.y) + ") reaches " +
         Describe(under);
}

std::string ReachProblem(HWND control) {
  if (!control || !::IsWindow(control)) return "the control does not exist";
  return ReachProblemAt(control, ScreenCentre(control));
}

void MouseMoveTo(POINT screen) {
  if (!OnOwnDesktop()) return;
  std::vector<INPUT> in{MouseInput(MOUSEEVENTF_MOVE, screen)};
  Send(in);
}

// Moves the pointer and waits until the system has it there (a second at
// most). A button pressed in the same batch as the move was seen, now and
// then, at the pointer's place before the move: the press of a test landed
// where the previous one had left the pointer.
static void MoveAndSettle(POINT screen) {
  std::vector<INPUT> in{MouseInput(MOUSEEVENTF_MOVE, screen)};
  Send(in);
  for (int waited = 0; waited < 1000; waited += 5) {
    POINT now{};
    if (::GetCursorPos(&now) && now.x == screen.x && now.y == screen.y) return;
    ::Sleep(5);
  }
}

void MouseClickAt(POINT screen, MouseButton button, bool doubleClick) {
  if (!OnOwnDesktop()) return;
  const DWORD down = button == MouseButton::Left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
  const DWORD up = button == MouseButton::Left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
  MoveAndSettle(screen);
  // Each press carries the place as well.
  std::vector<INPUT> in{MouseInput(MOUSEEVENTF_MOVE | down, screen), MouseInput(MOUSEEVENTF_MOVE | up, screen)};
  if (doubleClick) {
    in.push_back(MouseInput(MOUSEEVENTF_MOVE | down, screen));
    in.push_back(MouseInput(MOUSEEVENTF_MOVE | up, screen));
  }
  Send(in);
}

void MousePressAt(POINT screen) {
  if (!OnOwnDesktop()) return;
  MoveAndSettle(screen);
  std::vector<INPUT> in{MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN, screen)};
  Send(in);
}

void MouseReleaseAt(POINT screen) {
  if (!OnOwnDesktop()) return;
  std::vector<INPUT> in{MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP, screen)};
  Send(in);
}

void MouseDrag(POINT from, POINT to, int steps) {
  if (!OnOwnDesktop()) return;
  if (steps < 1) steps = 1;
  MoveAndSettle(from);
  std::vector<INPUT> in{MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN, from)};
  Send(in);
  for (int i = 1; i <= steps; ++i) {
    const POINT p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
    std::vector<INPUT> move{MouseInput(MOUSEEVENTF_MOVE, p)};
    Send(move);
    ::Sleep(10);
  }
  std::vector<INPUT> up{MouseInput(MOUSEEVENTF_LEFTUP, to)};
  Send(up);
}

std::string ClickControl(HWND control, MouseButton button, bool doubleClick) {
  const std::string problem = ReachProblem(control);
  if (problem.empty()) MouseClickAt(ScreenCentre(control), button, doubleClick);
  return problem;
}

std::string ClickClientPoint(HWND control, int x, int y, MouseButton button, bool doubleClick) {
  const POINT at = ClientToScreenPoint(control, x, y);
  const std::string problem = ReachProblemAt(control, at);
  if (problem.empty()) MouseClickAt(at, button, doubleClick);
  return problem;
}

void KeyPress(WORD vk, bool shift, bool ctrl, bool alt) {
  if (!OnOwnDesktop()) return;
  std::vector<INPUT> in;
  if (shift) in.push_back(KeyInput(VK_SHIFT, 0, 0));
  if (ctrl) in.push_back(KeyInput(VK_CONTROL, 0, 0));
  if (alt) in.push_back(KeyInput(VK_MENU, 0, 0));
  const WORD scan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  const bool extended = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_HOME ||
                        vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_INSERT || vk == VK_DELETE;
  const DWORD ext = extended ? KEYEVENTF_EXTENDEDKEY : 0;
  in.push_back(KeyInput(vk, scan, ext));
  in.push_back(KeyInput(vk, scan, ext | KEYEVENTF_KEYUP));
  if (alt) in.push_back(KeyInput(VK_MENU, 0, KEYEVENTF_KEYUP));
  if (ctrl) in.push_back(KeyInput(VK_CONTROL, 0, KEYEVENTF_KEYUP));
  if (shift) in.push_back(KeyInput(VK_SHIFT, 0, KEYEVENTF_KEYUP));
  Send(in);
}

void TypeText(std::wstring_view text) {
  if (!OnOwnDesktop()) return;
  std::vector<INPUT> in;
  for (wchar_t c : text) {
    in.push_back(KeyInput(0, static_cast<WORD>(c), KEYEVENTF_UNICODE));
    in.push_back(KeyInput(0, static_cast<WORD>(c), KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
  }
  Send(in);
}

}  // namespace testkit
