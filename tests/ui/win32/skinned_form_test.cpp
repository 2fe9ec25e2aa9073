// The skinned caption: hit codes per form, a caption button acting only when
// pressed and released inside it, and the bar's pixels.
#include "ui/skinned_form.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "framework/graphic.h"
#include "tests/framework/gui/gui_test_util.h"
#include "ui/core/colour.h"
using namespace ui;

namespace {

LPARAM ScreenPoint(TSkinnedForm& f, int x, int y) { return MAKELPARAM(f.Left() + x, f.Top() + y); }

// A pixel of a 32-bit bitmap, as a COLORREF.
COLORREF PixelOf(TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + x * 4;
  return COLORREF{p[2]} | (COLORREF{p[1]} << 8) | (COLORREF{p[0]} << 16);
}

}  // namespace

TEST(UiSkinnedForm, HitTestIsPerFormAndReleaseOutsideDoesNothing) {
  TSkinnedForm a, b;
  a.SetBounds(100, 100, 300, 200);
  b.SetBounds(500, 100, 300, 200);
  a.Show();
  b.Show();
  const int w = a.Width();
  EXPECT_EQ(::SendMessageW(a.Handle(), WM_NCHITTEST, 0, ScreenPoint(a, w - 12, 12)), chClose);
  EXPECT_EQ(a.CaptionButtonState(), 1);
  EXPECT_EQ(::SendMessageW(b.Handle(), WM_NCHITTEST, 0, ScreenPoint(b, 100, 100)), chClient);
  EXPECT_EQ(a.CaptionHitState(), chClose);  // the other form's test left it alone
  EXPECT_EQ(::SendMessageW(a.Handle(), WM_NCHITTEST, 0, ScreenPoint(a, 10, 10)), chIcon);

  // Press on close, release over the caption: nothing happens.
  ::SendMessageW(a.Handle(), WM_NCLBUTTONDOWN, chClose, ScreenPoint(a, w - 12, 12));
  EXPECT_EQ(a.CaptionButtonState(), 2);
  EXPECT_EQ(a.PressedButton(), chClose);
  ::SendMessageW(a.Handle(), WM_NCLBUTTONUP, chCaption, ScreenPoint(a, 100, 12));
  EXPECT_EQ(a.PressedButton(), 0);
  fwtest::PumpFor(100);
  EXPECT_TRUE(::IsWindowVisible(a.Handle()));

  // Press and release inside: the form closes.
  ::SendMessageW(a.Handle(), WM_NCLBUTTONDOWN, chClose, ScreenPoint(a, w - 12, 12));
  ::SendMessageW(a.Handle(), WM_NCLBUTTONUP, chClose, ScreenPoint(a, w - 10, 14));
  EXPECT_TRUE(fwtest::PumpUntil([&] { return !::IsWindowVisible(a.Handle()); }));
}

TEST(UiSkinnedForm, MaximizeWithoutTheIconNeitherHighlightsNorActs) {
  TSkinnedForm f;
  f.BiMaximize = false;
  f.SetBounds(100, 100, 300, 200);
  f.Show();
  const int w = f.Width();
  ::SendMessageW(f.Handle(), WM_NCLBUTTONDOWN, chMaximize, ScreenPoint(f, w - 30, 12));
  EXPECT_EQ(f.PressedButton(), 0);
  ::SendMessageW(f.Handle(), WM_NCLBUTTONUP, chMaximize, ScreenPoint(f, w - 30, 12));
  fwtest::PumpFor(100);
  EXPECT_FALSE(::IsZoomed(f.Handle()));
  // A dialog's minimize area does nothing either.
  TSkinnedForm d;
  d.SetBorderStyle(TFormBorderStyle::bsDialog);
  d.SetBounds(100, 100, 300, 200);
  d.Show();
  ::SendMessageW(d.Handle(), WM_NCLBUTTONDOWN, chMinimize, ScreenPoint(d, d.Width() - 48, 12));
  ::SendMessageW(d.Handle(), WM_NCLBUTTONUP, chMinimize, ScreenPoint(d, d.Width() - 48, 12));
  fwtest::PumpFor(100);
  EXPECT_FALSE(::IsIconic(d.Handle()));
}

TEST(UiSkinnedForm, CaptionBarPixels) {
  TSkinnedForm f;
  f.SetCaption(L"A caption far too long for the bar of this small window, so it must end in dots");
  f.SetBounds(100, 100, 200, 120);
  f.Show();
  TBitmap b(f.Width(), f.Height(), TPixelFormat::pf32bit);
  f.PaintCaption(b.Canvas(), false);
  ::GdiFlush();
  auto at = [&](int x, int y) { return PixelOf(b, x, y); };
  EXPECT_EQ(at(60, 20), GradientColor(0xE0C0A3, 0xD7B79B, 6, 16));  // second band, left of the text
  EXPECT_EQ(at(0, 50), 0xB3824Eu);                                  // window outline
  EXPECT_EQ(at(1, 60), 0xB3824Eu);                                  // client frame
  // Close button: outlined and crossed in white.
  const CaptionRects r = CaptionRectsFor(f.Width());
  EXPECT_EQ(at(r.close.left, r.close.top + 5), 0xFFFFFFu);
  EXPECT_EQ(at(r.close.left + 4, r.close.top + 4), 0xFFFFFFu);
  // The text never runs under the caption buttons.
  for (int y = 7; y < 22; ++y)
    for (int x = r.minimize.left - 4; x < r.minimize.left; ++x) EXPECT_NE(at(x, y), 0xFFFFFFu) << x << "," << y;
}

// A form that can be neither minimized nor maximized shows the close box
// alone; with minimize allowed the maximize box shows greyed beside it.
TEST(UiSkinnedForm, NoEmptyBoxesForButtonsTheFormDoesNotHave) {
  for (const bool minimize : {false, true}) {
    TSkinnedForm f;
    f.BiMaximize = false;
    f.BiMinimize = minimize;
    f.SetBounds(100, 100, 300, 200);
    f.Show();
    TBitmap b(f.Width(), f.Height(), TPixelFormat::pf32bit);
    f.PaintCaption(b.Canvas(), false);
    ::GdiFlush();
    auto at = [&](int x, int y) { return PixelOf(b, x, y); };
    const CaptionRects r = CaptionRectsFor(f.Width());
    const int y = (r.minimize.top + r.minimize.bottom) / 2;
    EXPECT_EQ(at(r.close.left, r.close.top + 5), 0xFFFFFFu) << "the close box shows";
    EXPECT_EQ(at(r.maximize.left, y), minimize ? 0xC0C0C0u : at(r.maximize.left - 2, y)) << minimize;
    EXPECT_EQ(at(r.minimize.left, y), minimize ? 0xFFFFFFu : at(r.minimize.left - 2, y)) << minimize;
  }
}
