// Colour maths, text fitting and the caption and message-box geometry, as
// tables: each row a case the painters rely on.
#include "ui/core/colour.h"

#include <gtest/gtest.h>

#include "ui/core/fit_text.h"
#include "ui/core/skin_layout.h"
using namespace ui;

TEST(UiColour, BrightnessAndBlendRoundHalvesToEven) {
  struct Case {
    TColorRef color;
    int dr, dg, db;
    TColorRef want;
  } cases[] = {
      {0xF5F0E1, -10, -10, 0, 0xF5D8CA},                                      // 202.5 -> 202 (even), 216, 245
      {0x000000, 10, 10, 10, 0x0A0A0A},                                       // a zero channel takes max(0, d)
      {0x000000, -10, -10, -10, 0x000000}, {0x808080, 20, 20, 20, 0x808080},  // a positive d never brightens
      {0x030303, -50, -50, -50, 0x020202},                                    // 1.5 -> 2 (even)
      {0x050505, -50, -50, -50, 0x020202},                                    // 2.5 -> 2 (even)
      {0xFFFFFF, -5, -5, -5, 0xF2F2F2},                                       // 242.25
  };
  for (const Case& c : cases) EXPECT_EQ(BrightnessColor(c.color, c.dr, c.dg, c.db), c.want) << std::hex << c.color;

  EXPECT_EQ(BlendColor(0x0000FF, 0xFF0000, 100), 0x0000FFu);
  EXPECT_EQ(BlendColor(0x0000FF, 0xFF0000, 150), 0x0000FFu);
  EXPECT_EQ(BlendColor(0x0000FF, 0xFF0000, 0), 0xFF0000u);
  EXPECT_EQ(BlendColor(0x0000FF, 0xFF0000, -3), 0xFF0000u);
  // 50 % of 255 and 0 is 127.5 -> 128 (even); of 1 and 0 is 0.5 -> 0.
  EXPECT_EQ(BlendColor(0x0000FF, 0xFF0000, 50), 0x800080u);
  EXPECT_EQ(BlendColor(0x000001, 0x000000, 50), 0x000000u);
  EXPECT_EQ(BlendColor(0x000003, 0x000000, 50), 0x000002u);
}

TEST(UiColour, GradientEndsAndMiddle) {
  EXPECT_EQ(GradientColor(0xDF9C20, 0xFFFFFF, 0, 10), 0xDF9C20u);
  EXPECT_EQ(GradientColor(0xDF9C20, 0xFFFFFF, 10, 10), 0xFFFFFFu);
  // red 0x20 -> 0xFF halfway: 32 + round(223/2 = 111.5) = 32 + 112
  EXPECT_EQ(RedOf(GradientColor(0xDF9C20, 0xFFFFFF, 1, 2)), 144);
  EXPECT_EQ(GradientColor(0x123456, 0xABCDEF, 3, 0), 0x123456u);  // no range: the first colour
  // Positions outside 0..1 stay within the channel range.
  EXPECT_EQ(GradientColor(0x000000, 0xFFFFFF, 2, 1), 0xFFFFFFu);
  EXPECT_EQ(GradientColor(0xFFFFFF, 0x000000, 2, 1), 0x000000u);
}

TEST(UiColour, HlsOnTheColourDialogScale) {
  struct Case {
    TColorRef color;
    int h, l, s;
  } cases[] = {
      {0x0000FF, 0, 120, 240},    // red
      {0x00FF00, 80, 120, 240},   // green
      {0xFF0000, 160, 120, 240},  // blue
      {0xFFFFFF, 160, 240, 0},    // white: grey hue
      {0x000000, 160, 0, 0},     {0x808080, 160, 120, 0},
  };
  for (const Case& c : cases) {
    Hls hls = ColorToHls(c.color);
    EXPECT_EQ(hls.hue, c.h) << std::hex << c.color;
    EXPECT_EQ(hls.luminance, c.l) << std::hex << c.color;
    EXPECT_EQ(hls.saturation, c.s) << std::hex << c.color;
  }
  // Round trips stay within one step of each channel.
  for (TColorRef c : {0x336699u, 0xE88B46u, 0xD5A554u, 0x0A0B0Cu, 0xFEFDFCu}) {
    TColorRef back = HlsToColor(ColorToHls(c));
    EXPECT_LE(std::abs(RedOf(back) - RedOf(c)), 2) << std::hex << c;
    EXPECT_LE(std::abs(GreenOf(back) - GreenOf(c)), 2) << std::hex << c;
    EXPECT_LE(std::abs(BlueOf(back) - BlueOf(c)), 2) << std::hex << c;
  }
}

TEST(UiFitText, Table) {
  // Every character 10 pixels wide, "..." 9.
  auto measure = [](std::wstring_view t) { return t == L"..." ? 9 : static_cast<int>(t.size()) * 10; };
  struct Case {
    const wchar_t* text;
    int width;
    const wchar_t* want;
  } cases[] = {
      {L"", 100, L""},
      {L"abcdef", 0, L""},
      {L"abcdef", 9, L""},      // "..." alone is not narrower
      {L"abcdef", 10, L"..."},  // every prefix too wide
      {L"abcdef", 29, L"ab..."},
      {L"abcdef", 28, L"a..."},
      {L"abcdef", 1000, L"abcde..."},  // callers pass only texts that are too wide
  };
  for (const Case& c : cases) EXPECT_EQ(FitTextToWidth(c.text, c.width, measure), c.want) << c.width;
  int calls = 0;
  auto counting = [&](std::wstring_view t) {
    ++calls;
    return static_cast<int>(t.size()) * 10;
  };
  EXPECT_EQ(FitTextToWidth(std::wstring(1000, L'x'), 500, counting, 30), std::wstring(47, L'x') + L"...");
  EXPECT_LE(calls, 11);  // a binary search, not a scan
}

TEST(UiSkinLayout, HitTestCaptionTable) {
  const int W = 400, H = 300;
  struct Case {
    int x, y;
    bool sizeable;
    int want;
  } cases[] = {
      {W - 12, 10, false, chClose}, {W - 30, 10, false, chMaximize}, {W - 48, 10, false, chMinimize},
      {10, 10, false, chIcon},      {100, 10, false, chCaption},     {100, 100, false, chClient},
      {2, 100, false, chClient},    {2, 100, true, chLeft},          {W - 2, 100, true, chRight},
      {100, 2, true, chTop},        {100, H - 2, true, chBottom},    {2, 2, true, chTopLeft},
      {W - 2, 2, true, chTopRight}, {2, H - 2, true, chBottomLeft},  {W - 2, H - 2, true, chBottomRight},
      {W - 5, 10, true, chClose},  // the button wins over the corner
      {W - 4, 2, true, chTopRight},
  };
  for (const Case& c : cases) EXPECT_EQ(HitTestCaption(c.x, c.y, W, H, c.sizeable), c.want) << c.x << "," << c.y;
}

TEST(UiSkinLayout, MessageBoxTable) {
  struct Case {
    int lw, lh, buttons;
    bool never;
    int width, height, firstLeft, top;
  } cases[] = {
      {200, 26, 1, false, 288, 119, 102, 56},  // block 75 < 250: centred
      {100, 13, 2, false, 188, 106, 13, 43},   // block 156 < 150? no: 156 >= 150 -> width 194
      {300, 13, 0, false, 388, 106, 0, 0},     // no buttons: LW + 88
      {50, 13, 4, true, 356, 124, 19, 61},     // block 318: width 356, check box 18 high
  };
  // Row 2 restated: 81*2-6 = 156 is not less than 100 + 50, so width 156 + 38.
  cases[1].width = 194;
  cases[1].firstLeft = 19;
  for (const Case& c : cases) {
    MessageBoxLayout m = LayoutMessageBox(c.lw, c.lh, c.buttons, c.never, 18);
    EXPECT_EQ(m.width, c.width) << c.lw;
    EXPECT_EQ(m.height, c.height) << c.lw;
    ASSERT_EQ(static_cast<int>(m.buttons.size()), c.buttons);
    if (c.buttons) {
      EXPECT_EQ(m.buttons[0].left, c.firstLeft) << c.lw;
      EXPECT_EQ(m.buttons[0].top, c.top) << c.lw;
      EXPECT_EQ(m.buttons.back().left - m.buttons[0].left, 82 * (c.buttons - 1));  // 7 apart
    }
  }
  // A huge text stays inside the work area with its buttons visible.
  MessageBoxLayout big = LayoutMessageBox(3000, 2000, 2, false, 18, 1024, 768);
  EXPECT_EQ(big.width, 1024);
  EXPECT_EQ(big.height, 768);
  for (const LayoutRect& b : big.buttons) {
    EXPECT_GE(b.left, 0);
    EXPECT_LE(b.right, big.width);
    EXPECT_LE(b.bottom, big.height);
  }
}
