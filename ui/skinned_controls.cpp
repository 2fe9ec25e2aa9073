/*
 * Lets the system windows draw themselves, then paints a flat frame over the result. Each WndProc
 * gives the message to its base class before painting, keeps that result, and paints when the
 * message was one that drew the window, on a DC fetched for the purpose or on the one a print
 * message carries. The edit works in window coordinates, the other two on the client DC. The combo
 * box and the picker share PaintFlatComboFrame, so a change there shows in both.
 */
#include "ui/skinned_controls.h"

#include <commctrl.h>

namespace ui {

namespace {

// The null brush leaves the inside untouched, and Rectangle stops one pixel short of right and
// bottom, so {0, 0, w, h} draws on the outermost pixels of a w x h window.
void Outline(HDC dc, const RECT& r, COLORREF colour) {
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
}

constexpr COLORREF kComboFrame = 0xD5A554;
constexpr COLORREF kButtonFrame = 0xD79E79;

// The window's own painting first, then the frame on the window's DC.
template <typename Paint>
void AfterPaint(HWND wnd, Paint paint) {
  HDC dc = ::GetWindowDC(wnd);
  if (!dc) return;
  paint(dc);
  ::ReleaseDC(wnd, dc);
}

}  // namespace

// For a framed 100 x 21 control the button is filled from 82 to 98 across and 2 to 19 down, inside
// both outlines; unframed, it reaches 99 and starts at row 1. The fill comes before the button's
// outline and the arrow, which it would otherwise cover.
void PaintFlatComboFrame(HDC dc, int width, int height, bool framed) {
  Outline(dc, RECT{0, 0, width, height}, kComboFrame);
  if (framed) Outline(dc, RECT{1, 1, width - 1, height - 1}, kComboFrame);
  const int inset = framed ? 2 : 1;
  RECT button{width - 18, inset, width - inset, height - inset};
  ::FillRect(dc, &button, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  if (framed) Outline(dc, RECT{width - 18, 1, width - 1, height - 1}, kButtonFrame);
  const POINT arrow[3] = {{width - 15, 6}, {width - 5, 6}, {width - 10, 11}};
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
  HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
  ::Polygon(dc, arrow, 3);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
}

// With the sunken edges gone, WS_BORDER leaves a one-pixel non-client border: PaintFrame's outer
// ring covers it and the white ring falls inside the client area.
void TSkinnedEdit::FillCreateParams(CreateParams& params) {
  TEdit::FillCreateParams(params);
  params.exStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE);
  params.style |= WS_BORDER;
}

void TSkinnedEdit::PaintFrame(HDC dc) {
  RECT r;
  ::GetWindowRect(Handle(), &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  Outline(dc, RECT{0, 0, w, h}, kFrame);
  Outline(dc, RECT{1, 1, w - 1, h - 1}, RGB(255, 255, 255));
}

LRESULT TSkinnedEdit::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PRINT && wp && (lp & PRF_NONCLIENT)) {
    // The system's printing may leave the DC clipped to the client area:
    // the frame goes on the DC as the caller gave it.
    HDC dc = reinterpret_cast<HDC>(wp);
    const int saved = ::SaveDC(dc);
    const LRESULT result = TEdit::WndProc(msg, wp, lp);
    ::RestoreDC(dc, saved);
    PaintFrame(dc);
    return result;
  }
  const LRESULT result = TEdit::WndProc(msg, wp, lp);
  // Both messages matter, because the outer ring is non-client and the inner one lies on client
  // pixels that WM_PAINT has just redrawn.
  if (msg == WM_PAINT || msg == WM_NCPAINT) AfterPaint(Handle(), [this](HDC dc) { PaintFrame(dc); });
  return result;
}

void TSkinnedComboBox::PaintFrame(HDC dc) {
  RECT r;
  ::GetWindowRect(Handle(), &r);
  PaintFlatComboFrame(dc, r.right - r.left, r.bottom - r.top, Tag == -10);
  if (Tag != -10) {
    // The chosen text again, clear of the button.
    const std::wstring text = Text();
    HGDIOBJ oldFont = ::SelectObject(dc, EffectiveFont().Handle());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ColorToRGB(EffectiveFont().Color()));
    // Ends one pixel before the button: at width 100 the text is clipped at 81 and the button
    // starts at 82.
    RECT clip{3, 2, r.right - r.left - 19, r.bottom - r.top - 2};
    ::ExtTextOutW(dc, 4, 3, ETO_CLIPPED, &clip, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    ::SelectObject(dc, oldFont);
  }
}

namespace {

// The system class paints its face first; the flat frame goes over it, on
// screen and into a print alike.
template <class Paint>
void PaintFrameAfter(HWND wnd, UINT msg, WPARAM wp, Paint paint) {
  // The system has finished its own painting by now, so a fresh DC is needed; it is not limited to
  // the update region.
  if (msg == WM_PAINT) {
    if (HDC dc = ::GetDC(wnd)) {
      paint(dc);
      ::ReleaseDC(wnd, dc);
    }
  } else if (msg == WM_PRINTCLIENT && wp) {
    paint(reinterpret_cast<HDC>(wp));
  }
}

}  // namespace

LRESULT TSkinnedComboBox::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
    // Flat scroll bars before the list scrolls (once is enough).
    static_cast<void>(::InitializeFlatSB(Handle()));
  }
  const LRESULT result = TComboBox::WndProc(msg, wp, lp);
  PaintFrameAfter(Handle(), msg, wp, [this](HDC dc) { PaintFrame(dc); });
  return result;
}

TSkinnedDateTimePicker::TSkinnedDateTimePicker(TComponent* owner) : TWinControl(owner) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_DATE_CLASSES};
  ::InitCommonControlsEx(&icc);
  SetBounds(0, 0, 186, 21);
  SetTabStop(true);
}

void TSkinnedDateTimePicker::FillCreateParams(CreateParams& params) {
  TWinControl::FillCreateParams(params);
  UseSystemClass(params, DATETIMEPICK_CLASSW, DTS_SHORTDATEFORMAT);
  // The flat frame replaces the sunken edge.
  params.exStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE);
  params.style &= ~static_cast<DWORD>(WS_BORDER);
}

// Without a window there is nothing to ask, and the result is all zeros rather than a date.
SYSTEMTIME TSkinnedDateTimePicker::Date() {
  SYSTEMTIME st{};
  if (HandleAllocated()) ::SendMessageW(Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
  return st;
}

void TSkinnedDateTimePicker::SetDate(const SYSTEMTIME& date) {
  SYSTEMTIME st = date;
  ::SendMessageW(Handle(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

// SWP_FRAMECHANGED makes the system recalculate the frame; without it the changed extended style
// would not take effect in the layout.
void TSkinnedDateTimePicker::CreateHandle() {
  TWinControl::CreateHandle();
  // The system class adds its sunken edge itself; the flat frame replaces it.
  const LONG_PTR ex = ::GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
  ::SetWindowLongPtrW(Handle(), GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  ::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TSkinnedDateTimePicker::PaintFrame(HDC dc) {
  RECT r;
  ::GetClientRect(Handle(), &r);
  PaintFlatComboFrame(dc, r.right, r.bottom, true);
}

LRESULT TSkinnedDateTimePicker::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  const LRESULT result = TWinControl::WndProc(msg, wp, lp);
  PaintFrameAfter(Handle(), msg, wp, [this](HDC dc) { PaintFrame(dc); });
  return result;
}

}  // namespace ui
