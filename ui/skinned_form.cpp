/*
 * Replaces the system's caption bar and frame with painted ones while leaving moving, sizing and
 * closing to the system. WM_NCCALCSIZE cuts the client area out, WM_NCPAINT and WM_NCACTIVATE
 * paint the rest, and WM_NCHITTEST turns the mouse position into the hit code that both painting
 * and clicks use. A press on a caption button takes the capture and is remembered until the
 * release, which decides whether ActOn posts the matching WM_SYSCOMMAND. A bsNone form skips this
 * message handling and gets the base behaviour.
 */
#include "ui/skinned_form.h"

#include <algorithm>
#include <vector>
#include <windowsx.h>

#include "framework/application.h"
#include "ui/skinned_painters.h"

namespace ui {

namespace {
RECT ToRect(const LayoutRect& r) { return {r.left, r.top, r.right, r.bottom}; }
}  // namespace

// The order of the items is fixed: PrepareSystemMenu and the shortcut below address them by index,
// 0 for Restore to 6 for Close, with the separator at 5.
TSkinnedForm::TSkinnedForm() {
  Tag = kPaintButtonsTag;
  systemMenu_.OwnerDraw = true;
  struct Item {
    const wchar_t* caption;
    UINT command;
  } items[] = {{L"Restore(&R)", SC_RESTORE},         {L"Size(&S)", SC_SIZE},         {L"Move(&M)", SC_MOVE},
               {L"Minimize(&N)", SC_MINIMIZE},       {L"Maximize(&X)", SC_MAXIMIZE}, {L"-", 0},
               {L"Close(&C)       ALT+F4", SC_CLOSE}};
  int tag = 0;
  for (const Item& it : items) {
    UINT command = it.command;
    TMenuItem& m = systemMenu_.Items().Add(it.caption, [this, command](TMenuItem&) {
      // Minimizing a secondary form minimizes the main form instead. The separator's command 0
      // matches neither branch and does nothing.
      if (command == SC_MINIMIZE && Application().MainForm() && Application().MainForm() != this)
        ::SendMessageW(Application().MainForm()->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
      else if (command)
        ::PostMessageW(Handle(), WM_SYSCOMMAND, command, 0);
    });
    m.Tag = tag++;
  }
  SetSkinnedShortCut(systemMenu_.Items()[6], L"ALT+F4");
  SkinMenuItems(systemMenu_.Items());
  systemMenu_.OnPopup = [this](TPopupMenu&) { PrepareSystemMenu(); };
}

TSkinnedForm::~TSkinnedForm() = default;

bool TSkinnedForm::Sizeable() const {
  return BorderStyle() == TFormBorderStyle::bsSizeable || BorderStyle() == TFormBorderStyle::bsSizeToolWin;
}

// Asked at the press and again before the action, so a disallowed button neither looks pressed nor
// acts. Close is allowed in every style, while bsDialog refuses the other two whatever the Bi
// flags say.
bool TSkinnedForm::ButtonAllowed(int hit) const {
  if (hit == chClose) return true;
  if (BorderStyle() == TFormBorderStyle::bsDialog) return false;
  if (hit == chMaximize) return BiMaximize;
  if (hit == chMinimize) return BiMinimize;
  return false;
}

void TSkinnedForm::PrepareSystemMenu() {
  TMenuItem& items = systemMenu_.Items();
  const bool dialog = BorderStyle() == TFormBorderStyle::bsDialog;
  const bool none = BorderStyle() == TFormBorderStyle::bsNone;
  HWND wnd = Handle();
  const bool normal = !::IsZoomed(wnd) && !::IsIconic(wnd);
  items[0].Visible = !none && !dialog;
  items[1].Visible = !none && !dialog;
  items[2].Visible = true;
  items[3].Visible = !dialog;
  items[4].Visible = !none && !dialog;
  items[5].Visible = !none && !dialog;
  items[6].Visible = true;
  items[0].Enabled = !normal;
  items[1].Enabled =
      BorderStyle() != TFormBorderStyle::bsSingle && BorderStyle() != TFormBorderStyle::bsToolWindow && normal;
  items[2].Enabled = normal;
  items[3].Enabled = !::IsIconic(wnd);
  items[4].Enabled = !::IsZoomed(wnd);
  items[6].Enabled = true;
  // Comes last so that it overrides the style rules above: a sizeable form without BiMaximize
  // keeps Move, Minimize, the separator and Close.
  if (!BiMaximize) items[0].Visible = items[1].Visible = items[4].Visible = false;
}

void TSkinnedForm::ShowSystemMenu(int x, int y) { systemMenu_.Popup(x, y, nullptr); }

void TSkinnedForm::ApplyWindowRegion() {
  if (BorderStyle() == TFormBorderStyle::bsNone || BorderStyle() == TFormBorderStyle::bsToolWindow) return;
  HRGN rgn = ::CreateRoundRectRgn(0, 0, Width() + 1, Height() + 1, 0, 0);
  // After a successful SetWindowRgn the system owns the region, so it is deleted here only on
  // failure.
  if (rgn && !::SetWindowRgn(Handle(), rgn, TRUE)) ::DeleteObject(rgn);
}

void TSkinnedForm::PaintCaption(TCanvas& canvas, bool buttonsOnly) {
  if (BorderStyle() == TFormBorderStyle::bsNone) return;
  const int w = Width(), h = Height();
  if (!buttonsOnly) {
    FillGradientRows(canvas, 0xEECEB2, 0xE0C0A3, false, {0, 0, w, 15});
    // Starts on the first band's last row and in its end colour, so the two gradients join
    // smoothly.
    FillGradientRows(canvas, 0xE0C0A3, 0xD7B79B, false, {0, 14, w, 30});
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Pen().SetColor(0xB3824E);
    canvas.Rectangle(0, 0, w, h);
    canvas.Rectangle(1, 30, w - 1, h - 1);
    canvas.Pen().SetColor(Color());
    canvas.Rectangle(2, 31, w - 2, h - 2);
    canvas.Font().SetName(L"Tahoma");
    canvas.Font().SetSize(11);
    canvas.Font().SetStyle(fsBold);
    const bool hasIcon = ::SendMessageW(Handle(), WM_GETICON, ICON_SMALL, 0) != 0;
    const int x = hasIcon ? 50 : 10;
    // Room is kept for the buttons, and for the icon if there is one: a 300-pixel window leaves
    // 235 pixels for the text, or 195 with an icon.
    const int avail = w - 65 - (hasIcon ? 40 : 0);
    std::wstring text = Caption();
    if (canvas.TextWidth(text) >= avail) text = FitTextToWidth(canvas, text, avail);
    canvas.Font().SetColor(0x000000);
    canvas.TextOut(x, 7, text);
    canvas.Font().SetColor(0xFFFFFF);
    canvas.TextOut(x, 7, text);
    canvas.Font().SetSize(8);
    canvas.Font().SetStyle(0);
    if (BiSystemMenu) {
      if (HICON icon = reinterpret_cast<HICON>(::SendMessageW(Handle(), WM_GETICON, ICON_SMALL, 0)))
        ::DrawIconEx(canvas.Handle(), 5, (30 - 16) / 2, icon, 16, 16, 0, nullptr, DI_NORMAL);
    }
  }
  PaintCaptionButtons(canvas);
}

void TSkinnedForm::PaintCaptionButtons(TCanvas& canvas) {
  if (Tag != kPaintButtonsTag) return;
  const CaptionRects rects = CaptionRectsFor(Width());
  const bool dialog = BorderStyle() == TFormBorderStyle::bsDialog;
  auto silverFor = [&](int hit) { return (hit == chMaximize && !BiMaximize) || (hit == chMinimize && !BiMinimize); };
  auto glyph = [&](int hit, const LayoutRect& r) {
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Rectangle(ToRect(r));
    if (hit == chClose) {
      canvas.MoveTo(r.left + 4, r.top + 4);
      canvas.LineTo(r.right - 4, r.bottom - 4);
      canvas.MoveTo(r.right - 4, r.top + 4);
      canvas.LineTo(r.left + 4, r.bottom - 4);
    } else if (hit == chMaximize) {
      canvas.Rectangle(r.left + 3, r.top + 3, r.left + 13, r.top + 13);
    } else {
      canvas.MoveTo(r.left + 4, r.bottom - 4);
      canvas.LineTo(r.right - 4, r.bottom - 4);
    }
  };
  struct Button {
    int hit;
    LayoutRect r;
  };
  std::vector<Button> buttons{{chClose, rects.close}};
  // A form that can be neither minimized nor maximized shows no boxes for
  // them (empty faint boxes read as broken); with one of them the other
  // shows greyed beside it.
  const bool anyBox = BiMaximize || BiMinimize;
  if (!dialog && anyBox) {
    buttons.push_back({chMaximize, rects.maximize});
    buttons.push_back({chMinimize, rects.minimize});
  }
  for (const Button& b : buttons) {
    if (b.hit == hitState_) continue;
    canvas.Pen().SetColor(silverFor(b.hit) ? 0xC0C0C0 : 0xFFFFFF);
    glyph(b.hit, b.r);
  }
  // The button under the mouse is drawn in a second pass, so its coloured outline ends up on top
  // of any neighbour's.
  for (const Button& b : buttons) {
    if (b.hit != hitState_) continue;
    COLORREF pen = buttonState_ == 1 ? 0x8000FF : buttonState_ == 2 ? 0x00FFFF : 0xFFFFFF;
    if (silverFor(b.hit)) pen = 0xC0C0C0;
    canvas.Pen().SetColor(pen);
    glyph(b.hit, b.r);
  }
}

void TSkinnedForm::PaintNow(bool buttonsOnly) {
  HDC dc = ::GetWindowDC(Handle());
  if (!dc) return;
  {
    // The inner scope ends the canvas before its DC is released.
    TCanvas canvas(dc);
    PaintCaption(canvas, buttonsOnly);
  }
  ::ReleaseDC(Handle(), dc);
}

// The command is posted, not sent, so the mouse message that led here finishes before the form
// closes or changes size.
void TSkinnedForm::ActOn(int hit) {
  if (!ButtonAllowed(hit)) return;
  HWND wnd = Handle();
  switch (hit) {
    case chClose: ::PostMessageW(wnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case chMaximize: ::PostMessageW(wnd, WM_SYSCOMMAND, ::IsZoomed(wnd) ? SC_RESTORE : SC_MAXIMIZE, 0); break;
    case chMinimize: ::PostMessageW(wnd, WM_SYSCOMMAND, SC_MINIMIZE, 0); break;
    default: break;
  }
}

LRESULT TSkinnedForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  const bool skinned = BorderStyle() != TFormBorderStyle::bsNone;
  if (!skinned) return TForm::WndProc(msg, wp, lp);
  switch (msg) {
    case WM_NCCALCSIZE: {
      // With wp zero, lp points to a single rectangle; left unchanged, it makes the client area as
      // large as the window.
      if (!wp) return 0;
      auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
      RECT win = p->rgrc[0];
      RECT client = win;
      client.top = win.top + 28;
      client.bottom = win.bottom - 2;
      client.right = win.right - 2;
      // With a frame metric of 4 this lands two pixels left of the window, which the next line
      // turns into an inset of 2; bsDialog keeps the window's left edge.
      if (BorderStyle() != TFormBorderStyle::bsDialog) client.left = win.left - ::GetSystemMetrics(SM_CYFRAME) + 2;
      if (client.left < win.left) client.left = win.left + 2;
      p->rgrc[0] = client;
      // With WVR_VALIDRECTS, entry 1 is where the old contents go and entry 2, still the old
      // client area, is where they come from.
      p->rgrc[1] = client;
      return WVR_VALIDRECTS;
    }
    case WM_NCHITTEST: {
      const int previousButton = buttonState_, previousHit = hitState_;
      // The signed macros matter on a monitor left of the primary one: a screen x of -100 with
      // Left() at -300 gives 200.
      const int x = GET_X_LPARAM(lp) - Left(), y = GET_Y_LPARAM(lp) - Top();
      hitState_ = HitTestCaption(x, y, Width(), Height(), Sizeable());
      if (pressedButton_ == 0) buttonState_ = IsCaptionButton(hitState_) ? 1 : 0;
      // Repaints only when a button stops being hot or the mouse arrives on a different one;
      // moving within one button paints nothing.
      if ((previousButton == 1 && buttonState_ != 1) || (IsCaptionButton(hitState_) && hitState_ != previousHit))
        PaintNow(true);
      // The own codes 19-22 never reach the system's handling (below);
      // to the system the whole bar is caption.
      return hitState_;
    }
    case WM_SETCURSOR:
      if (LOWORD(lp) >= chClose && LOWORD(lp) <= chIcon) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
      }
      return TForm::WndProc(msg, wp, lp);
    case WM_NCPAINT:
    // The base class is left out, since the default handling of either message would draw the
    // system caption over this one. TRUE lets the activation change go ahead.
    case WM_NCACTIVATE: PaintNow(false); return msg == WM_NCACTIVATE ? TRUE : 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // The second of two quick presses arrives as a double click, so buttons treat both messages
      // alike.
      if (IsCaptionButton(static_cast<int>(wp))) {
        hitState_ = static_cast<int>(wp);
        if (!ButtonAllowed(hitState_)) return 0;
        pressedButton_ = hitState_;
        buttonState_ = 2;
        PaintNow(true);
        ::SetCapture(Handle());
        return 0;
      }
      if (wp == chIcon) {
        if (msg == WM_NCLBUTTONDBLCLK)
          ::PostMessageW(Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        else
          ShowSystemMenu(std::max(Left(), 0), Top() + 25);
        return 0;
      }
      if (msg == WM_NCLBUTTONDOWN && wp == HTCAPTION && ::IsZoomed(Handle())) return 0;
      return TForm::WndProc(msg, wp, lp);
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP: {
      if (pressedButton_ == 0) {
        if (msg == WM_NCLBUTTONUP && wp >= chClose && wp <= chIcon) return 0;
        return TForm::WndProc(msg, wp, lp);
      }
      // Act only when released inside the button that was pressed.
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // Under capture the release arrives as WM_LBUTTONUP in client coordinates; WM_NCLBUTTONUP
      // already carries screen ones.
      if (msg == WM_LBUTTONUP) ::ClientToScreen(Handle(), &pt);
      const int hit = HitTestCaption(pt.x - Left(), pt.y - Top(), Width(), Height(), Sizeable());
      const int pressed = pressedButton_;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once: that handler would
      // otherwise take the press as cancelled and reset buttonState_.
      pressedButton_ = 0;
      buttonState_ = hit == pressed ? 1 : 0;
      hitState_ = hit;
      ::ReleaseCapture();
      PaintNow(true);
      if (hit == pressed) ActOn(pressed);
      return 0;
    }
    // When the capture goes elsewhere before the release, the press is dropped without acting.
    case WM_CAPTURECHANGED:
      if (pressedButton_ && reinterpret_cast<HWND>(lp) != Handle()) {
        pressedButton_ = 0;
        buttonState_ = 0;
      }
      return TForm::WndProc(msg, wp, lp);
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
      if (wp == chIcon || wp == HTCAPTION || wp == chCaption) {
        if (msg == WM_NCRBUTTONUP) {
          // The menu opens with its first item selected: the key goes to
          // the menu's own window once it is up, not to the desktop.
          ShowSystemMenu(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        }
        return 0;
      }
      return TForm::WndProc(msg, wp, lp);
    case WM_SYSCHAR:
      hitState_ = chIcon;
      ShowSystemMenu(std::max(Left(), 0), Top() + 25);
      return 0;
    case WM_SIZE:
    case WM_EXITSIZEMOVE: {
      LRESULT r = TForm::WndProc(msg, wp, lp);
      ApplyWindowRegion();
      return r;
    }
    // Forgets where the mouse was, so that the form is not shown with a button still in its hot
    // colour.
    case WM_SHOWWINDOW: hitState_ = chClient; return TForm::WndProc(msg, wp, lp);
    default: return TForm::WndProc(msg, wp, lp);
  }
}

}  // namespace ui
