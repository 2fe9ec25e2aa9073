/*
 * Runs a single speech-bubble window through its life. ShowTip measures the text, picks a side of
 * the point that fits the monitor, starts schedule_ and shows the window at alpha 0; from then on
 * a timer calls Tick, which applies the schedule's alpha until it says to close. While the timer
 * runs, a message hook passes mouse presses to MousePressed, which can start the fade-out early.
 * PaintBubble relies on the size and stem position ShowTip stored, and both must use the same
 * fonts and margins.
 */
#include "ui/alpha_tool_tips.h"

#include <algorithm>

#include "framework/exception_barrier.h"
#include "framework/graphics.h"
#include "framework/hint_manager.h"
#include "shell/helpers/win32/ui_helpers.h"
#include "ui/gdiplus_start.h"
using namespace shell;

namespace ui {

Tfrm_AlphaToolTips* AlphaToolTip = nullptr;

namespace {

constexpr UINT_PTR kExitTimer = 1;
constexpr UINT kExitInterval = 100;
constexpr COLORREF kBubble = 0xB0FFFF;
constexpr COLORREF kSeeThrough = 0xFFFFFF;

}  // namespace

// The program's own queue, as a message hook: every press taken from the
// queue of the GUI thread while a tip shows (a thread hook, never a global
// one).
LRESULT CALLBACK AlphaTipMessageHook(int code, WPARAM wp, LPARAM lp) {
  // A message peeked without removal comes past the hook again, so only its removal counts;
  // otherwise one press could run the click action twice.
  if (code == HC_ACTION && wp == PM_REMOVE && AlphaToolTip) {
    const MSG* msg = reinterpret_cast<const MSG*>(lp);
    switch (msg->message) {
      case WM_LBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
        // The click action is the caller's code: nothing it throws may
        // leave the hook.
        fw::Guarded([&] { AlphaToolTip->MousePressed(msg->hwnd, msg->message); });
        break;
    }
  }
  return ::CallNextHookEx(nullptr, code, wp, lp);
}

Tfrm_AlphaToolTips::Tfrm_AlphaToolTips() {
  SetCaption(L"Tool Tips Hint Form");
  SetBorderStyle(TFormBorderStyle::bsNone);
  SetStayOnTop(true);
  SetColor(static_cast<TColor>(kSeeThrough));
  Client().Font().SetName(L"Tahoma");
  Client().Font().SetSize(8);
  // LR_SHARED leaves the icon to the system, so the destructor must not destroy it.
  icon_ = static_cast<HICON>(
      ::LoadImageW(nullptr, MAKEINTRESOURCEW(32516) /* IDI_INFORMATION */, IMAGE_ICON, 16, 16, LR_SHARED));
  OnPaint = [this](TForm&, TPaintEvent& e) {
    TCanvas canvas(e.dc);
    PaintBubble(canvas);
    e.handled = true;
  };
}

Tfrm_AlphaToolTips::~Tfrm_AlphaToolTips() {
  if (hook_) ::UnhookWindowsHookEx(hook_);
  if (AlphaToolTip == this) AlphaToolTip = nullptr;
}

void Tfrm_AlphaToolTips::FillCreateParams(CreateParams& params) {
  TForm::FillCreateParams(params);
  // WS_EX_LAYERED is what lets ApplyAlpha work; WS_EX_TOOLWINDOW without WS_EX_APPWINDOW keeps the
  // tip off the taskbar.
  params.exStyle = (params.exStyle & ~static_cast<DWORD>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE |
                   WS_EX_LAYERED | WS_EX_TOPMOST;
}

bool Tfrm_AlphaToolTips::IsTipWindow(HWND wnd) {
  if (!HandleAllocated() || !wnd) return false;
  return wnd == Handle() || ::IsChild(Handle(), wnd);
}

// The click action runs only for a left press in the tip's client area, before the fade-out
// starts. A right press on another window does nothing, while a left press there still ends the
// tip.
void Tfrm_AlphaToolTips::MousePressed(HWND target, UINT msg) {
  if (!timerOn_) return;
  const bool onTip = IsTipWindow(target);
  if (onTip && msg == WM_LBUTTONDOWN && OnClickTip) OnClickTip(UserData);
  if (msg == WM_LBUTTONDOWN || msg == WM_NCLBUTTONDOWN || onTip) StartFadeOut();
}

// Only the schedule changes here; the window follows at the next Tick.
void Tfrm_AlphaToolTips::StartFadeOut() { schedule_.StartFadeOut(); }

void Tfrm_AlphaToolTips::ApplyAlpha(bool blending, int alpha) {
  blending_ = blending;
  alpha_ = blending ? std::clamp(alpha, 0, 255) : 255;
  if (!HandleAllocated()) return;
  // The colour key stays on in both modes, or the white corners around the bubble would show once
  // it is opaque.
  DWORD flags = LWA_COLORKEY;
  if (blending) flags |= LWA_ALPHA;
  ::SetLayeredWindowAttributes(Handle(), kSeeThrough, static_cast<BYTE>(alpha_), flags);
}

// The hook lives exactly as long as the timer, so hiding, showing anew and destroying the window
// all come through here. A second call does nothing.
void Tfrm_AlphaToolTips::StopTimer() {
  if (timerOn_) Client().StopTimer(kExitTimer);
  timerOn_ = false;
  if (hook_) {
    ::UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
  }
}

void Tfrm_AlphaToolTips::HideTip() {
  StopTimer();
  Hide();
}

void Tfrm_AlphaToolTips::ShowTip(POINT point, const std::wstring& title, const std::wstring& text, int placement,
                                 int width, int height, int seconds, TClickTipProc onClickTip, void* userData) {
  OnClickTip = onClickTip;
  UserData = userData;
  Client().Cursor = onClickTip ? crHandPoint : crDefault;
  StopTimer();
  Hide();
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The bubble grows to hold its whole text (the caller's height is the
  // least it gets), and opens on whichever side keeps it on the screen.
  {
    TFont textFont;
    textFont.Assign(Client().Font());
    textFont.SetSize(8);
    textFont.SetStyle(0);
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, textFont.Handle());
    // The 24 are the margins of 12 on each side that PaintBubble leaves: a tip 200 wide wraps its
    // text at 176.
    RECT need{0, 0, std::max(width - 24, 1), 0};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    // Text from 32 below the body's top, 8 spare under it, and the stem.
    height = std::max(height, static_cast<int>(need.bottom) + 32 + 8 + 21);
  }
  if (placement < 0 || placement > 3) placement = 0;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (::GetMonitorInfoW(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT work = monitor.rcWork;
    const TipPlacement first = PlaceTip(point.x, point.y, placement, width, height);
    // Bit 1 of placement means below and bit 0 means left, so adding 2 turns 0 into 2 or 1 into 3
    // and keeps the direction. Moving up from below needs room above the point; moving down is
    // done without such a test.
    if (!first.below && first.top < work.top)
      placement += 2;
    else if (first.below && first.top + height > work.bottom && point.y - height - 20 >= work.top)
      placement -= 2;
    // Turning left needs the full width free to the left of the point; otherwise the tip keeps its
    // direction.
    if (first.dir > 0 && first.left + width > work.right && point.x - width >= work.left)
      placement |= 1;
    else if (first.dir < 0 && first.left < work.left)
      placement &= ~1;
  }
  // Worked out again because the tests above may have changed placement; PaintBubble needs the
  // stem that belongs to the final one.
  place_ = PlaceTip(point.x, point.y, placement, width, height);
  tipLeft_ = place_.left;
  tipTop_ = place_.top;
  tipWidth_ = width;
  tipHeight_ = height;
  title_ = title;
  text_ = text;
  schedule_.Start(seconds, onClickTip != nullptr, static_cast<int>(kExitInterval));

  // The window it speaks for owns it: the active one of this thread, else
  // this process's window under the point.
  HWND subject = ::GetActiveWindow();
  if (!subject) {
    HWND under = ::WindowFromPoint(point);
    DWORD pid = 0;
    if (under) ::GetWindowThreadProcessId(under, &pid);
    // A window of another process, or the tip itself, is never taken as owner; subject then stays
    // null.
    if (pid == ::GetCurrentProcessId() && !IsTipWindow(under)) subject = under;
  }
  fw::OwnTipWindow(Handle(), subject);

  // Shown see-through, topmost and without taking the activation.
  ApplyAlpha(true, 0);
  ::SetWindowPos(Handle(), HWND_TOPMOST, tipLeft_, tipTop_, tipWidth_, tipHeight_, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  timerOn_ = true;
  Client().StartTimer(kExitTimer, kExitInterval, [this] { Tick(); });
  // If the hook cannot be set, hook_ stays null and the tip still closes by its timer, but presses
  // go unnoticed.
  if (!hook_) hook_ = ::SetWindowsHookExW(WH_GETMESSAGE, AlphaTipMessageHook, nullptr, ::GetCurrentThreadId());
  Invalidate();
}

void Tfrm_AlphaToolTips::Tick() {
  // Ignores a tick that arrives after StopTimer.
  if (!timerOn_) return;
  const AlphaTipSchedule::Step step = schedule_.Tick();
  if (step.close) {
    HideTip();
    return;
  }
  ApplyAlpha(step.blending, step.alpha);
}

void Tfrm_AlphaToolTips::PaintBubble(TCanvas& canvas) {
  const int w = tipWidth_, h = tipHeight_;
  if (w <= 0 || h <= 0) return;
  const int below = place_.below ? 1 : 0;
  const int sx = place_.stemX, sy = place_.stemY, dir = place_.dir;
  HDC dc = canvas.Handle();
  RECT all{0, 0, w, h};
  canvas.Brush().SetColor(static_cast<TColor>(kSeeThrough));
  canvas.FillRect(all);

  canvas.Pen().SetColor(static_cast<TColor>(0));
  canvas.Brush().SetColor(static_cast<TColor>(kBubble));
  // The stem takes 21 rows of the height. With h = 100 the body covers 0 to 79 when the tip is
  // above the point and 21 to 100 when it is below.
  canvas.RoundRect(0, 21 * below, w, 21 * below + h - 21, 16, 16);

  // The stem: a vertical edge and a slanted one, filled up to the black.
  canvas.MoveTo(sx, sy);
  canvas.LineTo(sx, sy + 21);
  if (below) {
    canvas.MoveTo(sx, sy);
    canvas.LineTo(sx + 21 * dir, sy + 21);
  } else {
    canvas.MoveTo(sx, sy + 21);
    canvas.LineTo(sx + 22 * dir, sy - 1);
  }
  {
    // The fill spreads until it meets black, so it needs the closed outline and must run before
    // the joint is painted over. Its seed lies inside the stem either way: 8 rows down, the
    // slanted edge is 8 pixels from the vertical one below the point and 13 above it, and the seed
    // is at 5.
    HBRUSH fill = ::CreateSolidBrush(kBubble);
    HGDIOBJ old = ::SelectObject(dc, fill);
    ::ExtFloodFill(dc, sx + 5 * dir, sy + 8, 0, FLOODFILLBORDER);
    ::SelectObject(dc, old);
    ::DeleteObject(fill);
  }

  // The body's outline where the stem joins it.
  canvas.Pen().SetColor(static_cast<TColor>(kBubble));
  // Covers the black line between stem and body, so that the two look like one shape.
  if (below) {
    canvas.MoveTo(sx, sy + 21);
    canvas.LineTo(sx + 21 * dir, sy + 21);
  } else {
    canvas.MoveTo(sx, sy - 1);
    canvas.LineTo(sx + 22 * dir, sy - 1);
  }

  TFont titleFont;
  titleFont.Assign(Client().Font());
  titleFont.SetSize(10);
  titleFont.SetStyle(titleFont.Style() | fsBold);
  if (ui::EnsureGdiplus()) {
    DrawTextGdiPlus(canvas, titleFont, RECT{35, 8 + 21 * below, 1024, 1024}, false, title_);
  } else {
    canvas.Font().Assign(titleFont);
    ::SetBkMode(dc, TRANSPARENT);
    RECT r{35, 8 + 21 * below, w, h};
    canvas.DrawText(title_, r, DT_SINGLELINE | DT_NOPREFIX);
  }

  // Size 8 and plain style repeat what ShowTip measured with; another font would wrap differently
  // and could outgrow the height.
  canvas.Font().Assign(Client().Font());
  canvas.Font().SetSize(8);
  canvas.Font().SetStyle(0);
  ::SetBkMode(dc, TRANSPARENT);
  RECT textRect{12, 32 + 21 * below, w - 12, h};
  canvas.DrawText(text_, textRect, DT_WORDBREAK | DT_NOPREFIX);

  if (icon_) ::DrawIconEx(dc, 12, 8 + 21 * below, icon_, 16, 16, 0, nullptr, DI_NORMAL);
}

LRESULT Tfrm_AlphaToolTips::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ACTIVATEAPP:
      // A zero wp means the program is losing the activation.
      if (!wp && timerOn_) StartFadeOut();
      break;
    case WM_DESTROY: StopTimer(); break;
  }
  return TForm::WndProc(msg, wp, lp);
}

void ShowAlphaToolTip(POINT point, const std::wstring& title, const std::wstring& text, int placement, int width,
                      int height, int seconds, TClickTipProc onClickTip, void* userData) {
  // Created on the first call and reused afterwards. The destructor clears the pointer, so a call
  // after that makes a new window.
  if (!AlphaToolTip) AlphaToolTip = new Tfrm_AlphaToolTips();
  AlphaToolTip->ShowTip(point, title, text, placement, width, height, seconds, onClickTip, userData);
}

}  // namespace ui
