#include "mainwnd/main_wnd_proc.h"

#include <algorithm>
#include <windowsx.h>

#include "framework/form.h"
#include "mainwnd/caption_bar.h"
#include "mainwnd/window_log.h"

namespace mainwnd {

TMainWndProc::TMainWndProc(TForm& form, TCaptionBar& bar, Actions actions)
    : form_(form), bar_(bar), actions_(std::move(actions)) {}

void TMainWndProc::Install() {
  form_.WindowProcHook = [this](TMessageEvent& e) { MainWndProc(e); };
  if (form_.HandleAllocated())
    ::SetWindowPos(form_.Handle(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TMainWndProc::Uninstall() { form_.WindowProcHook = nullptr; }

void TMainWndProc::MainWndProc(TMessageEvent& e) {
  HWND wnd = form_.Handle();
  e.handled = true;
  switch (e.msg) {
    case WM_ACTIVATE:
      e.result = e.msg;
      Activate(e.wp);
      return;
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      e.result = e.msg;
      bar_.PaintCaptionBar(wnd);
      return;
    case WM_SETCURSOR:
      if (LOWORD(e.lp) == kCaptionItemHit) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        e.result = TRUE;
        return;
      }
      break;
    case WM_NCRBUTTONDOWN: {
      // The band's own menu in place of the system's caption menu (which
      // would wait for the release first).
      RECT wr{};
      ::GetWindowRect(wnd, &wr);
      const POINT p{GET_X_LPARAM(e.lp), GET_Y_LPARAM(e.lp)};
      if (p.y >= wr.top && p.y < wr.top + bar_.bandHeight && p.x >= wr.left && p.x < wr.right &&
          bar_.hotItem == ciNone) {
        e.result = 0;
        if (actions_.onBandMenu) actions_.onBandMenu(p);
        return;
      }
      break;
    }
  }

  e.result = form_.InheritedProc(e.msg, e.wp, e.lp);
  switch (e.msg) {
    case WM_NCCALCSIZE: e.result = CalcSize(e.wp, e.lp, e.result); break;
    case WM_NCHITTEST: e.result = HitTest(e.lp, e.result); break;
    case WM_PAINT:
    case WM_SETTEXT:  // the system draws its own caption text for these
    case WM_SETICON: bar_.PaintCaptionBar(wnd); break;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: bar_.pressedItem = bar_.hotItem; break;
    case WM_NCLBUTTONUP: {
      const int item = bar_.hotItem;
      const int pressed = bar_.pressedItem;
      bar_.hotItem = ciNone;
      bar_.pressedItem = ciNone;
      if (item != ciNone && item == pressed) {
        WindowLog(L"caption action item=" + std::to_wstring(item));
        if (actions_.onItem) actions_.onItem(item);
      }
      break;
    }
    case WM_NCMOUSELEAVE:
      trackingLeave_ = false;
      SetHot(ciNone);
      break;
  }
}

LRESULT TMainWndProc::CalcSize(WPARAM wp, LPARAM lp, LRESULT inherited) {
  if (form_.BorderStyle() == TFormBorderStyle::bsNone) return inherited;
  const int border = bar_.borderWidth, band = bar_.bandHeight;
  if (wp) {
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
    const WINDOWPOS* pos = params->lppos;
    RECT& client = params->rgrc[0];
    client.left = pos->x + border;
    client.top = pos->y + band + 1;
    client.right = pos->x + pos->cx - border;
    client.bottom = pos->y + pos->cy - border;
    if (client.bottom < client.top) client.bottom = client.top;
    if (client.right < client.left) client.right = client.left;
    params->rgrc[1] = client;
    return WVR_VALIDRECTS;
  }
  // The same rule for the window rectangle alone, so the client area is
  // right from the window's creation on.
  RECT* r = reinterpret_cast<RECT*>(lp);
  const RECT window = *r;
  r->left = window.left + border;
  r->top = std::min<LONG>(window.top + band + 1, window.bottom);
  r->right = std::max<LONG>(window.right - border, r->left);
  r->bottom = std::max<LONG>(window.bottom - border, r->top);
  return 0;
}

LRESULT TMainWndProc::HitTest(LPARAM lp, LRESULT inherited) {
  RECT wr{};
  ::GetWindowRect(form_.Handle(), &wr);
  // Signed: a window on a monitor left of or above the primary one has
  // negative screen coordinates.
  const int x = GET_X_LPARAM(lp) - wr.left, y = GET_Y_LPARAM(lp) - wr.top;
  const int item = bar_.ItemAt(x, y, wr.right - wr.left);
  SetHot(item);
  if (item != ciNone) {
    if (!trackingLeave_) {
      TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_NONCLIENT, form_.Handle(), 0};
      trackingLeave_ = ::TrackMouseEvent(&track) != FALSE;
    }
    return kCaptionItemHit;
  }
  // The band outside the items moves the window, as a caption does.
  if (y >= 0 && y <= bar_.bandHeight && x >= 0 && x < wr.right - wr.left &&
      (inherited == HTNOWHERE || inherited == HTBORDER || inherited == HTCAPTION))
    return HTCAPTION;
  return inherited;
}

void TMainWndProc::SetHot(int item) {
  if (bar_.hotItem == item) return;
  bar_.hotItem = item;
  bar_.PaintCaptionBar(form_.Handle());
}

void TMainWndProc::Activate(WPARAM wp) {
  HWND wnd = form_.Handle();
  if (LOWORD(wp) == WA_INACTIVE) {
    HWND focus = ::GetFocus();
    if (focus && ::IsChild(wnd, focus)) lastFocus_ = focus;
    return;
  }
  if (HIWORD(wp)) return;  // minimised
  // The system would have put the focus on the window itself; give it back
  // to the control that had it.
  HWND focus = ::GetFocus();
  if (focus && ::IsChild(wnd, focus)) return;
  if (lastFocus_ && ::IsWindow(lastFocus_) && ::IsChild(wnd, lastFocus_) && ::IsWindowVisible(lastFocus_) &&
      ::IsWindowEnabled(lastFocus_)) {
    ::SetFocus(lastFocus_);
  } else {
    ::SetFocus(wnd);
  }
}

}  // namespace mainwnd
