// The flat button's image styles drawn into 32-bit DIBs and compared pixel
// by pixel with references the test builds from the looks' colour tables:
// which look each state, transparency mode, Reversed and Tag choose, and
// what each look puts where.
#include "ui/flat_button_looks.h"

#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>

#include "framework/graphic.h"
#include "ui/core/colour.h"
#include "ui/flat_button.h"
using namespace ui;

namespace {

COLORREF At(TBitmap& b, int x, int y) {
  ::GdiFlush();
  const uint8_t* p = b.ScanLine(y) + x * 4;
  return COLORREF{p[2]} | (COLORREF{p[1]} << 8) | (COLORREF{p[0]} << 16);
}

enum class Act { None, Hover, Press, Exclusive, ExclusiveHover, Disabled };
enum class Want { Normal, Hot, Pressed, Plain };

constexpr COLORREF kPlain = 0x3377AA;

void Put(TMyFlatButton& b, Act act) {
  if (act == Act::Exclusive || act == Act::ExclusiveHover) {
    b.SetGroupIndex(1);
    b.SetDown(true);
  }
  if (act == Act::Hover || act == Act::ExclusiveHover) b.MouseEnter();
  if (act == Act::Press) {
    TMouseEvent e;
    e.x = 3;
    e.y = 3;
    b.MouseDown(e);
  }
  if (act == Act::Disabled) b.SetEnabled(false);
}

// The Vista image as the test reads the look: each row runs from its left
// colour to its middle colour and back, 1:1 at (1, 2) in a 77 x 24 button.
COLORREF VistaExpected(TFlatLook look, int x, int y) {
  const int ix = x - 1, iy = y - 2;
  const int t = ix <= 37 ? ix : 74 - ix;
  return GradientColor(kVistaLeft[static_cast<int>(look)][iy], kVistaRight[static_cast<int>(look)][iy], t, 37);
}

// Compares the inside of the button (the frame is the button's, not the
// look's) with the reference; reports the first differing pixel.
template <class Ref>
std::string Compare(TBitmap& b, int x0, int y0, int x1, int y1, Ref ref) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (At(b, x, y) != ref(x, y)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%d,%d) is %06lX, expected %06lX", x, y,
                      static_cast<unsigned long>(At(b, x, y)), static_cast<unsigned long>(ref(x, y)));
        return buf;
      }
  return {};
}

// `want` names the look painted (for a tagged smApple button, the list it
// swapped to).
void CheckLook(TBitmap& b, TShowEffectMode mode, Want want) {
  const int w = b.Width(), h = b.Height();
  if (want == Want::Plain) {
    EXPECT_EQ(Compare(b, 1, 1, w - 1, h - 1, [](int, int) { return kPlain; }), "");
    return;
  }
  const TFlatLook look = want == Want::Hot       ? TFlatLook::Hot
                         : want == Want::Pressed ? TFlatLook::Pressed
                                                 : TFlatLook::Normal;
  if (mode == TShowEffectMode::smVista) {
    EXPECT_EQ(Compare(b, 2, 2, w - 2, h - 2, [&](int x, int y) { return VistaExpected(look, x, y); }), "");
    EXPECT_EQ(Compare(b, 1, 1, w - 1, 2, [](int, int) { return COLORREF{0xFFFFFF}; }), "");
    EXPECT_EQ(Compare(b, 1, h - 2, w - 1, h - 1, [](int, int) { return COLORREF{0xC0C0C0}; }), "");
    for (int x : {1, w - 2}) {
      EXPECT_EQ(Compare(b, x, 2, x + 1, h / 2, [](int, int) { return COLORREF{0xF0F0F0}; }), "") << x;
      EXPECT_EQ(Compare(b, x, h / 2, x + 1, h - 2, [](int, int) { return COLORREF{0xC0C0C0}; }), "") << x;
    }
  } else if (mode == TShowEffectMode::smSkeyEx) {
    // 1:1 at (2, 2) in an 82 x 28 button; the rounded outline's corners
    // reach into the image, so they are left out.
    auto ref = [&](int x, int y) {
      const int ix = x - 2, edge = std::min(ix, 77 - ix);
      const COLORREF c = kSkeyExRows[static_cast<int>(look)][y - 2];
      return edge < 3 ? BrightnessColor(c, -4 * (3 - edge)) : c;
    };
    EXPECT_EQ(Compare(b, 5, 2, w - 5, h - 2, ref), "");
    EXPECT_EQ(Compare(b, 2, 5, w - 2, h - 5, ref), "");
  } else if (mode == TShowEffectMode::sBlue) {
    const COLORREF(&set)[4] = kBlueColors[static_cast<int>(look)];
    auto ref = [&](int, int y) {
      const int iy = y - 1;
      return iy < 12 ? GradientColor(set[0], set[1], iy, 11) : GradientColor(set[2], set[3], iy - 12, 11);
    };
    EXPECT_EQ(Compare(b, 4, 1, w - 4, h - 1, ref), "");
    EXPECT_EQ(Compare(b, 1, 4, w - 1, h - 4, ref), "");
  } else if (mode == TShowEffectMode::smZunMode) {
    const COLORREF(&set)[5] = kZunColors[static_cast<int>(look)];
    const int mid = h / 2;
    EXPECT_EQ(Compare(b, 1, 1, w - 1, h - 1,
                      [&](int, int y) {
                        return y < mid ? GradientColor(set[0], set[1], y, mid - 1)
                                       : GradientColor(set[2], set[3], y - mid, h - mid - 1);
                      }),
              "");
  } else if (mode == TShowEffectMode::smApple) {
    const COLORREF(&rows)[20] = kAppleRows[static_cast<int>(look)];
    // Upper rows from the start of the list, lower rows from its end, the
    // eleventh colour between.
    const int upper = std::min(10, h / 2), lower = std::min(9, h - upper);
    EXPECT_EQ(Compare(b, 1, 1, w - 1, h - 1,
                      [&](int, int y) { return y < upper        ? rows[y]
                                               : y >= h - lower ? rows[20 - (h - y)]
                                                                : rows[10]; }),
              "");
  }
}

}  // namespace

TEST(UiFlatButtonLooks, StatesPickTheirLookAndEachLookPaintsItsTable) {
  using M = TShowEffectMode;
  using T = TTransparentMode;
  struct Case {
    M mode;
    T transparent;
    Act act;
    bool reversed;
    bool tagged;
    int w, h;
    Want want;
  } cases[] = {
      {M::smVista, T::tmNone, Act::None, false, false, 77, 24, Want::Normal},
      {M::smVista, T::tmNone, Act::Hover, false, false, 77, 24, Want::Hot},
      {M::smVista, T::tmNone, Act::Press, false, false, 77, 24, Want::Pressed},
      {M::smVista, T::tmNone, Act::Exclusive, false, false, 77, 24, Want::Pressed},
      {M::smVista, T::tmNone, Act::ExclusiveHover, false, false, 77, 24, Want::Hot},
      {M::smVista, T::tmNone, Act::Disabled, false, false, 77, 24, Want::Plain},
      {M::smVista, T::tmNone, Act::None, true, false, 77, 24, Want::Pressed},
      {M::smVista, T::tmNone, Act::Press, true, false, 77, 24, Want::Normal},
      {M::smVista, T::tmNone, Act::Hover, true, false, 77, 24, Want::Hot},
      {M::smVista, T::tmNotFocused, Act::None, false, false, 77, 24, Want::Plain},
      {M::smVista, T::tmNotFocused, Act::Hover, false, false, 77, 24, Want::Hot},
      {M::smZunMode, T::tmNone, Act::None, false, false, 60, 22, Want::Normal},
      {M::smZunMode, T::tmNone, Act::Hover, false, false, 60, 21, Want::Hot},
      {M::smZunMode, T::tmNone, Act::Press, true, false, 60, 22, Want::Pressed},  // not reversed
      {M::smZunMode, T::tmNone, Act::Disabled, false, false, 60, 22, Want::Plain},
      {M::smApple, T::tmNone, Act::None, false, false, 50, 24, Want::Normal},
      {M::smApple, T::tmNone, Act::Hover, false, false, 50, 20, Want::Hot},
      {M::smApple, T::tmNone, Act::Press, false, false, 50, 12, Want::Pressed},
      {M::smApple, T::tmNone, Act::None, false, true, 50, 24, Want::Hot},
      {M::smApple, T::tmNone, Act::Hover, false, true, 50, 24, Want::Normal},
      {M::smApple, T::tmNone, Act::Press, false, true, 50, 24, Want::Pressed},
      {M::smApple, T::tmNotFocused, Act::Press, false, false, 50, 24, Want::Plain},  // pressed, not hovered
      {M::smSkeyEx, T::tmNone, Act::None, false, false, 82, 28, Want::Normal},
      {M::smSkeyEx, T::tmNone, Act::Hover, false, false, 82, 28, Want::Hot},
      {M::smSkeyEx, T::tmNone, Act::Press, false, false, 82, 28, Want::Pressed},
      {M::smSkeyEx, T::tmNone, Act::None, true, false, 82, 28, Want::Pressed},
      {M::smSkeyEx, T::tmNone, Act::Press, true, false, 82, 28, Want::Normal},
      {M::smSkeyEx, T::tmNone, Act::Disabled, false, false, 82, 28, Want::Plain},
      {M::sBlue, T::tmNone, Act::None, false, false, 77, 26, Want::Normal},
      {M::sBlue, T::tmNone, Act::Hover, false, false, 77, 26, Want::Hot},
      {M::sBlue, T::tmNone, Act::Exclusive, false, false, 77, 26, Want::Pressed},
      {M::sBlue, T::tmNone, Act::Press, true, false, 77, 26, Want::Pressed},  // not reversed
      {M::sBlue, T::tmNotFocused, Act::None, false, false, 77, 26, Want::Plain},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    TMyFlatButton b;
    b.ShowEffectMode = c.mode;
    b.TransparentMode = c.transparent;
    b.Reversed = c.reversed;
    b.Tag = c.tagged ? 1 : 0;
    b.SetColor(kPlain);
    b.SetBounds(0, 0, c.w, c.h);
    Put(b, c.act);
    TBitmap bitmap(c.w, c.h, TPixelFormat::pf32bit);
    b.Paint(bitmap.Canvas());
    CheckLook(bitmap, c.mode, c.want);
  }
}

// The frame goes over every look: raised while hovered, sunken while
// pressed, the border colour otherwise.
TEST(UiFlatButtonLooks, FrameOverTheLook) {
  struct Case {
    Act act;
    COLORREF top, bottom;
  } cases[] = {
      {Act::None, 0x8396A0, 0x8396A0},
      {Act::Hover, 0xFFFFFF, 0x000000},
      {Act::Press, 0x000000, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    TMyFlatButton b;
    b.ShowEffectMode = TShowEffectMode::smVista;
    b.SetBounds(0, 0, 77, 24);
    Put(b, c.act);
    TBitmap bitmap(77, 24, TPixelFormat::pf32bit);
    b.Paint(bitmap.Canvas());
    EXPECT_EQ(At(bitmap, 10, 0), c.top) << static_cast<int>(c.act);
    EXPECT_EQ(At(bitmap, 0, 10), c.top) << static_cast<int>(c.act);
    EXPECT_EQ(At(bitmap, 10, 23), c.bottom) << static_cast<int>(c.act);
    EXPECT_EQ(At(bitmap, 76, 10), c.bottom) << static_cast<int>(c.act);
  }
}

// The looks on their own: the Vista outline leaves its corners out, the
// Zun bands end in edge lines, the rounded styles keep their brush outside
// their outline, and a stretched Vista image keeps its
// columns symmetric.
TEST(UiFlatButtonLooks, LooksAloneShowTheirEdges) {
  TBitmap b(77, 24, TPixelFormat::pf32bit);
  PaintVistaLook(b.Canvas(), 77, 24, TFlatLook::Normal);
  for (auto [x, y] : {std::pair{0, 0}, {76, 0}, {0, 23}, {76, 23}}) EXPECT_EQ(At(b, x, y), 0xFFFFFFu) << x << "," << y;
  for (auto [x, y] : {std::pair{1, 0}, {75, 0}, {0, 1}, {0, 22}, {76, 1}, {76, 22}, {1, 23}, {75, 23}})
    EXPECT_EQ(At(b, x, y), 0x808080u) << x << "," << y;

  TBitmap z(30, 16, TPixelFormat::pf32bit);
  PaintZunLook(z.Canvas(), 30, 16, TFlatLook::Pressed);
  for (int x = 0; x < 30; ++x) {
    EXPECT_EQ(At(z, x, 0), kZunColors[2][4]);
    EXPECT_EQ(At(z, x, 15), kZunColors[2][4]);
  }
  EXPECT_EQ(At(z, 0, 7), kZunColors[2][1]);
  EXPECT_EQ(At(z, 0, 8), kZunColors[2][2]);

  // The rounded outlines, and the state's brush outside them.
  TBitmap blue(77, 26, TPixelFormat::pf32bit);
  PaintBlueLook(blue.Canvas(), 77, 26, TFlatLook::Normal, 0x00FF00, 6);
  EXPECT_EQ(At(blue, 38, 0), 0x800000u);
  EXPECT_EQ(At(blue, 0, 13), 0x800000u);
  EXPECT_EQ(At(blue, 76, 13), 0x800000u);
  EXPECT_EQ(At(blue, 38, 25), 0x800000u);
  EXPECT_EQ(At(blue, 0, 0), 0x00FF00u);
  TBitmap skey(82, 28, TPixelFormat::pf32bit);
  PaintSkeyExLook(skey.Canvas(), 82, 28, TFlatLook::Hot, 0x00FF00, 6);
  EXPECT_EQ(At(skey, 40, 1), 0xFEFCF7u);
  EXPECT_EQ(At(skey, 1, 14), 0xFEFCF7u);
  EXPECT_EQ(At(skey, 80, 14), 0xFEFCF7u);
  EXPECT_EQ(At(skey, 40, 26), 0xFEFCF7u);
  for (auto [x, y] : {std::pair{0, 14}, {40, 0}, {81, 14}, {40, 27}, {1, 1}})
    EXPECT_EQ(At(skey, x, y), 0x00FF00u) << x << "," << y;

  TBitmap wide(152, 24, TPixelFormat::pf32bit);  // twice the image width
  PaintVistaLook(wide.Canvas(), 152, 24, TFlatLook::Hot);
  for (int y = 2; y < 22; ++y) {
    EXPECT_EQ(At(wide, 2, y), At(wide, 149, y)) << y;
    EXPECT_EQ(At(wide, 2, y), kVistaLeft[1][y - 2]) << y;
  }
}
