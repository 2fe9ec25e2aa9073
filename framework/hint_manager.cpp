/*
 * Shows a tooltip for the control under the mouse and takes it away again. Observe turns window
 * messages into calls to MouseAt or CancelHint; MouseAt remembers the control and starts a pause,
 * after which PauseExpired has ShowFor ask the control for its text and put up the hint window.
 * One timer serves both the pause and the later hiding, so starting either step replaces the
 * other. The hint window takes mouse input itself and posts it to the window beneath.
 */
#include "framework/hint_manager.h"

#include <windowsx.h>

#include "framework/application.h"
#include "framework/controls.h"
#include "framework/gdi_handles.h"
#include "framework/messages.h"
#include "framework/portable/hint_text.h"
#include "framework/timer.h"

namespace {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Presses and wheel turns end a hint; releases and plain moves don't count.
bool IsMouseButton(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: return true;
    default: return false;
  }
}

// The tooltip font of the system (the status font of the non-client
// metrics), made once.
HFONT SystemHintFont() {
  static fw::FontHandle font = [] {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof(m);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0))
      return fw::FontHandle(::CreateFontIndirectW(&m.lfStatusFont));
    return fw::FontHandle(nullptr);
  }();
  // The stock font is the fallback when the metrics or the creation fail. It stays out of the
  // FontHandle, which would delete it.
  return font.Get() ? font.Get() : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace

namespace fw {

// Windows keeps an owned window above its owner. For a top-level window GWLP_HWNDPARENT sets the
// owner, not a parent. A null subject clears the owner, and a subject inside the tip is skipped,
// as a window can't own itself.
void OwnTipWindow(HWND tip, HWND subject) {
  if (!tip) return;
  HWND owner = subject ? ::GetAncestor(subject, GA_ROOT) : nullptr;
  if (owner == tip) return;
  if (::GetWindow(tip, GW_OWNER) != owner) ::SetWindowLongPtrW(tip, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

}  // namespace fw

// ---- THintWindow ----

THintWindow::THintWindow() = default;
THintWindow::~THintWindow() = default;

HFONT THintWindow::HintFont() const { return SystemHintFont(); }

void THintWindow::FillCreateParams(CreateParams& params) {
  params.className = L"TwHintWindow";
  params.style = WS_POPUP | WS_BORDER;
  params.exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  params.x = params.y = 0;
  params.width = params.height = 1;
  params.classStyle = CS_SAVEBITS;
  params.background = nullptr;
}

RECT THintWindow::CalcHintRect(int MaxWidth, const std::wstring& Hint, void*) {
  RECT r{0, 0, MaxWidth, 0};
  fw::ClientDC dc;
  fw::SelectGuard font(dc.Get(), HintFont());
  ::DrawTextW(dc.Get(), Hint.c_str(), static_cast<int>(Hint.size()), &r,
              DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  // Frame and a margin around the text.
  r.right += 6 + 2;
  r.bottom += 2 + 2;
  return r;
}

// Rect is in screen coordinates; clamping moves it but keeps its size. The repaint is forced
// because new text may come with an unchanged size and place.
void THintWindow::ActivateHint(RECT Rect, const std::wstring& Hint, void*) {
  text_ = Hint;
  const int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
  const RECT work = Screen().WorkArea();
  const fw::HintPlace at = fw::ClampHintPlace(Rect.left, Rect.top, w, h, work.left, work.top, work.right, work.bottom);
  Rect = {at.Left, at.Top, at.Left + w, at.Top + h};
  ::SetWindowPos(Handle(), HWND_TOPMOST, Rect.left, Rect.top, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ::InvalidateRect(Handle(), nullptr, TRUE);
}

bool THintWindow::IsHintMsg(const MSG& Msg) {
  return (Msg.message >= WM_KEYFIRST && Msg.message <= WM_KEYLAST) || IsMouseButton(Msg.message) ||
         Msg.message == WM_ACTIVATE || Msg.message == WM_ACTIVATEAPP;
}

void THintWindow::ReleaseHint() {
  if (HandleAllocated()) ::ShowWindow(Handle(), SW_HIDE);
}

void THintWindow::Paint(HDC dc) {
  RECT r;
  ::GetClientRect(Handle(), &r);
  ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_INFOBK));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
  fw::SelectGuard font(dc, HintFont());
  ::InflateRect(&r, -2, -1);
  // The insets match what CalcHintRect adds. Text of 100 x 13 gives a window of 108 x 17; a
  // one-pixel border leaves 106 x 15, and the insets leave 101 x 13, so the text wraps as it was
  // measured.
  r.left += 1;
  ::DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

namespace {

// The visible window of this thread below `above` in the z-order at a
// screen point, as deep as its children go; null when another thread's
// window (or none) lies there.
HWND WindowBelow(HWND above, POINT screen) {
  for (HWND top = ::GetWindow(above, GW_HWNDNEXT); top; top = ::GetWindow(top, GW_HWNDNEXT)) {
    RECT r{};
    if (!::IsWindowVisible(top) || !::GetWindowRect(top, &r) || !::PtInRect(&r, screen)) continue;
    // A window of another thread covers whatever lies further down, so the search ends here
    // instead of reaching through it.
    if (::GetWindowThreadProcessId(top, nullptr) != ::GetCurrentThreadId()) return nullptr;
    HWND at = top;
    for (;;) {
      POINT client = screen;
      ::ScreenToClient(at, &client);
      HWND child = ::ChildWindowFromPointEx(at, client, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
      // The call returns the parent itself when no child is at the point, and null when the point
      // is outside the client area, as on a frame.
      if (!child || child == at) return at;
      at = child;
    }
  }
  return nullptr;
}

}  // namespace

void THintWindow::PassMouseOn(UINT msg, WPARAM wp, LPARAM lp) {
  POINT screen{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  const bool wheel = msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL;
  // Wheel messages already carry screen coordinates; the others are relative to the hint's client
  // area.
  if (!wheel) ::ClientToScreen(Handle(), &screen);
  // A press ends the hint, as a press anywhere does.
  if (IsMouseButton(msg)) HintManager().CancelHint();
  HWND below = WindowBelow(Handle(), screen);
  if (!below) return;
  if (wheel) {
    ::PostMessageW(below, msg, wp, lp);
    return;
  }
  // Over a window's frame or caption the window gets the frame's message,
  // with the part the system names there.
  const LRESULT hit = ::SendMessageW(below, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  if (hit != HTCLIENT) {
    // The client and frame messages run in the same order: WM_LBUTTONDOWN 0x201 - 0x200 + 0xA0 =
    // 0xA1, WM_NCLBUTTONDOWN. The range check below keeps to the messages for which this holds.
    const UINT frame = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK && hit != HTNOWHERE && hit != HTTRANSPARENT)
      ::PostMessageW(below, frame, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
    return;
  }
  POINT client = screen;
  ::ScreenToClient(below, &client);
  ::PostMessageW(below, msg, wp, MAKELPARAM(client.x, client.y));
}

LRESULT THintWindow::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) {
    PassMouseOn(msg, wp, lp);
    return 0;
  }
  switch (msg) {
    case WM_NCHITTEST:
      // The hint takes the mouse itself and hands it on (PassMouseOn): a
      // window the system leaves transparent reaches only its own kin
      // under Wine, whose click then lands nowhere.
      return HTCLIENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // Paint fills the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(Handle(), &ps);
      Paint(dc);
      ::EndPaint(Handle(), &ps);
      return 0;
    }
    default: return HwndBase::WndProc(msg, wp, lp);
  }
}

// ---- THintManager ----

THintManager& HintManager() {
  static THintManager manager;
  return manager;
}

THintManager::THintManager() : timer_(std::make_unique<TTimer>()) {
  timer_->SetEnabled(false);
  timer_->SetOnTimer([this](TTimer&) {
    // The step is copied before StopTimer clears it, and the timer is stopped before the step
    // runs. In the other order, the hide timer that ShowFor starts would be switched off at once.
    auto step = timerStep_;
    StopTimer();
    if (step) (this->*step)();
  });
}

bool THintManager::Watches(UINT msg) {
  return msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE || msg == WM_MOUSELEAVE || msg == fw::CM_MOUSELEAVE ||
         msg == WM_ACTIVATEAPP || msg == WM_DESTROY || IsMouseButton(msg) || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST);
}

// control_ is a plain pointer that may outlive its control; controlLife_ tells whether it still
// exists. Go through here before using control_.
TControl* THintManager::Live() const { return control_ && !controlLife_.expired() ? control_ : nullptr; }

TControl* THintManager::HintControl() const { return Live(); }

THintWindow* THintManager::ActiveHintWindow() const {
  return shown_ && window_ && window_->Showing() ? window_.get() : nullptr;
}

// Looks at the nearest windowed control, starting with the hinted one: for a windowless control on
// a panel, that is the panel.
bool THintManager::OwnsWindow(fw::HwndBase& window) const {
  TControl* c = Live();
  for (; c; c = c->Parent()) {
    if (c->IsWindowed()) return static_cast<fw::HwndBase*>(static_cast<TWinControl*>(c)) == &window;
  }
  return false;
}

void THintManager::StartTimer(UINT ms, void (THintManager::*step)()) {
  timerStep_ = step;
  timer_->SetEnabled(false);
  timer_->SetInterval(ms ? ms : 1);
  timer_->SetEnabled(true);
}

void THintManager::StopTimer() {
  timerStep_ = nullptr;
  timer_->SetEnabled(false);
}

// control_ and cursorRect_ stay, unlike in CancelHint. After a hint times out, a mouse still
// inside the rectangle therefore doesn't bring it up again. The time is noted only if a hint was
// really up, for the short pause in MouseAt.
void THintManager::HideWindow() {
  if (shown_) lastShown_ = ::GetTickCount64();
  shown_ = false;
  if (window_) window_->ReleaseHint();
}

void THintManager::HideHint() {
  StopTimer();
  HideWindow();
}

void THintManager::CancelHint() {
  HideHint();
  control_ = nullptr;
  controlLife_.reset();
  cursorRect_ = {};
}

void THintManager::Observe(fw::HwndBase& window, UINT msg, WPARAM wp, LPARAM lp) {
  // Without this, moving over the hint would cancel it, as it is no TWinControl.
  if (dynamic_cast<THintWindow*>(&window)) return;
  auto* owner = dynamic_cast<TWinControl*>(&window);
  switch (msg) {
    case WM_MOUSEMOVE: {
      if (!owner) return CancelHint();
      const POINT client{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      TControl* c = owner->ControlAtPos(client);
      POINT screen = client;
      ::ClientToScreen(owner->Handle(), &screen);
      return MouseAt(c ? c : owner, screen);
    }
    case WM_NCMOUSEMOVE:
      // A band of a control in its non-client area (a header) may have hints.
      if (!owner) return CancelHint();
      return MouseAt(owner, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    case WM_MOUSELEAVE:
    case WM_DESTROY:
      if (OwnsWindow(window)) CancelHint();
      return;
    case fw::CM_MOUSELEAVE:
      // The pointer in lp is only compared, never followed.
      if (Live() && reinterpret_cast<TControl*>(lp) == control_) CancelHint();
      return;
    case WM_ACTIVATEAPP:
      if (!wp) CancelHint();
      return;
    default: break;
  }
  if (!Live()) return;
  if (IsMouseButton(msg)) return CancelHint();
  // Keys: a visible hint's window decides; a pending one is dropped.
  const MSG m{window.HandleAllocated() ? window.Handle() : nullptr, msg, wp, lp, 0, {}};
  if (!ActiveHintWindow() || window_->IsHintMsg(m)) CancelHint();
}

void THintManager::MouseAt(TControl* control, POINT screen) {
  // Noted on every move, even when the pause is already running, so the hint appears where the
  // mouse ends up.
  lastScreen_ = screen;
  if (!ShowHint || !control || !control->ShowHint || !control->Enabled()) {
    if (Live()) CancelHint();
    return;
  }
  if (control == Live()) {
    const POINT client = control->ScreenToClient(screen);
    if (::PtInRect(&cursorRect_, client)) return;
    // Out of the rectangle the hint was for: ask again at once (a list
    // shows one hint per item).
    const bool wasShown = shown_;
    HideWindow();
    // Until ShowFor gets a narrower rectangle from the control, the whole client area counts, so
    // moves within it don't restart the pause. If a list then gives y 0 to 16 for an item, a move
    // to y 20 asks again.
    cursorRect_ = control->ClientRect();
    THintInfo info;
    info.HintControl = control;
    info.CursorPos = client;
    unsigned pause = wasShown ? HintShortPause : HintPause;
    control->HintShowPause(info, pause);
    StartTimer(pause, &THintManager::PauseExpired);
    return;
  }
  // Another control: a hint that follows a visible one comes up sooner.
  const bool recent = shown_ || (lastShown_ && ::GetTickCount64() - lastShown_ < HintPause);
  // Clears shown_, so it has to come after recent is worked out. With a HintPause of 500, a hint
  // hidden 300 ms ago still earns the short pause.
  CancelHint();
  control_ = control;
  controlLife_ = control->Target();
  cursorRect_ = control->ClientRect();
  THintInfo info;
  info.HintControl = control;
  info.CursorPos = control->ScreenToClient(screen);
  unsigned pause = recent ? HintShortPause : HintPause;
  control->HintShowPause(info, pause);
  StartTimer(pause, &THintManager::PauseExpired);
}

void THintManager::PauseExpired() {
  if (TControl* c = Live()) ShowFor(c, lastScreen_);
}

void THintManager::HideExpired() { HideWindow(); }

void THintManager::ShowFor(TControl* control, POINT screen) {
  THintInfo info;
  info.HintControl = control;
  info.CursorPos = control->ScreenToClient(screen);
  info.CursorRect = control->ClientRect();
  info.HintStr = fw::GetShortHint(control->Hint);
  info.HintMaxWidth = ::GetSystemMetrics(SM_CXSCREEN);
  // Below the arrow cursor's tip.
  info.HintPos = {screen.x, screen.y + ::GetSystemMetrics(SM_CYCURSOR) * 2 / 3};
  // The control may change the values filled in above, or refuse the hint. With a cursor height of
  // 32, the default position is 32 * 2 / 3 = 21 pixels below the mouse.
  const bool show = control->HintShow(info);
  // The rectangle holds either way: no new question while the mouse stays.
  cursorRect_ = info.CursorRect;
  // Live is asked again because HintShow runs the control's own code, which may have cancelled the
  // hint or destroyed the control.
  if (!show || info.HintStr.empty() || !Live()) return;
  // The window is kept from hint to hint and replaced only when the control asks for a different
  // key.
  if (!window_ || windowKey_ != info.HintWindowKey) {
    if (window_) window_->ReleaseHint();
    window_ = info.HintWindowClass ? info.HintWindowClass() : std::make_unique<THintWindow>();
    windowKey_ = info.HintWindowKey;
  }
  RECT r = window_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  if (Empty(r)) return;
  ::OffsetRect(&r, info.HintPos.x, info.HintPos.y);
  TControl* windowed = control;
  while (windowed && !dynamic_cast<TWinControl*>(windowed)) windowed = windowed->Parent();
  // The owner is set before the hint is shown, so that it comes up above the right form.
  if (windowed) fw::OwnTipWindow(window_->Handle(), static_cast<TWinControl*>(windowed)->Handle());
  window_->ActivateHint(r, info.HintStr, info.HintData);
  shown_ = true;
  // A timeout of 0 from the control means one worked out from the text and HintHidePause.
  StartTimer(info.HideTimeout ? info.HideTimeout : fw::HintHideTimeoutFor(info.HintStr, HintHidePause),
             &THintManager::HideExpired);
}
