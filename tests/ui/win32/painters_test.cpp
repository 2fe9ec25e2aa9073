// The skinned painters drawn into 32-bit DIBs and read back exactly: GDI
// only, so every pixel is known.
#include <windows.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "framework/form.h"
#include "framework/gdi_handles.h"
#include "framework/graphic.h"
#include "ui/core/colour.h"
#include "ui/flat_button.h"
#include "ui/skinned_painters.h"
using namespace ui;

namespace {

COLORREF At(TBitmap& b, int x, int y) {
  ::GdiFlush();
  const uint8_t* p = b.ScanLine(y) + x * 4;
  return COLORREF{p[2]} | (COLORREF{p[1]} << 8) | (COLORREF{p[0]} << 16);
}

void Fill(TBitmap& b, COLORREF c) {
  b.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
  b.Canvas().Brush().SetColor(c);
  b.Canvas().FillRect({0, 0, b.Width(), b.Height()});
}

}  // namespace

TEST(UiPainters, GradientRowsColumnsAndLine) {
  TBitmap b(40, 30, TPixelFormat::pf32bit);
  Fill(b, 0x000000);
  FillGradientRows(b.Canvas(), 0xEECEB2, 0xE0C0A3, false, {0, 0, 40, 15});
  EXPECT_EQ(At(b, 5, 0), 0x000000u);  // the top row is left alone
  for (int y = 1; y <= 14; ++y) {
    EXPECT_EQ(At(b, 0, y), GradientColor(0xEECEB2, 0xE0C0A3, y, 15)) << y;
    EXPECT_EQ(At(b, 38, y), GradientColor(0xEECEB2, 0xE0C0A3, y, 15)) << y;
    EXPECT_EQ(At(b, 39, y), 0x000000u) << y;  // the line ends before Right - 1
  }
  Fill(b, 0x000000);
  FillGradientColumns(b.Canvas(), 0xDF9C20, 0xFFFFFF, false, {0, 0, 20, 10});
  for (int x = 0; x <= 18; ++x) EXPECT_EQ(At(b, x, 5), GradientColor(0xDF9C20, 0xFFFFFF, x - 1, 20)) << x;
  EXPECT_EQ(At(b, 19, 5), 0x000000u);
  Fill(b, 0x000000);
  DrawGradientLine(b.Canvas(), 0xFFB56A, 0xFFFFFF, true, 20, 30, 8);
  EXPECT_EQ(At(b, 8, 20), 0xFFB56Au);
  EXPECT_EQ(At(b, 30, 20), 0xFFFFFFu);
  EXPECT_EQ(At(b, 19, 20), GradientColor(0xFFB56A, 0xFFFFFF, 11, 22));
  DrawGradientLine(b.Canvas(), 0x123456, 0xFFFFFF, false, 2, 5, 5);  // a single pixel
  EXPECT_EQ(At(b, 2, 5), 0x123456u);
}

TEST(UiPainters, GaugeRowsFrameAndNoTextWithoutMaximum) {
  TGauge gauge;
  gauge.SetBounds(0, 0, 100, 25);
  EXPECT_EQ(gauge.Height(), 19);
  gauge.SetMaxValue(200);
  gauge.SetProgress(101);  // 50.5 % of 100 pixels: 50 (halves to even)
  EXPECT_EQ(gauge.FilledWidth(), 50);
  gauge.ShowText = false;
  TBitmap b(100, 19, TPixelFormat::pf32bit);
  Fill(b, 0x00FF00);
  gauge.Paint(b.Canvas());
  EXPECT_EQ(At(b, 0, 0), 0x000000u);  // frame
  EXPECT_EQ(At(b, 99, 18), 0x000000u);
  for (int row = 1; row <= 17; ++row) {
    EXPECT_EQ(At(b, 1, row), kGaugeRowColors[row - 1]) << row;
    EXPECT_EQ(At(b, 49, row), kGaugeRowColors[row - 1]) << row;
    EXPECT_EQ(At(b, 50, row), 0xFFFFFFu) << row;
  }
  gauge.SetProgress(100000);
  EXPECT_EQ(gauge.Progress(), 200);
  EXPECT_EQ(gauge.FilledWidth(), 99);
  EXPECT_EQ(gauge.Percent(), 100);

  // MaxValue 0: the frame only.
  gauge.SetMaxValue(0);
  gauge.ShowText = true;
  Fill(b, 0x00FF00);
  gauge.Paint(b.Canvas());
  int inside = 0;
  for (int y = 1; y < 18; ++y)
    for (int x = 1; x < 99; ++x) inside += At(b, x, y) != 0xFFFFFFu;
  EXPECT_EQ(inside, 0);
}

TEST(UiPainters, GaugeTextIsBlue) {
  TGauge gauge;
  gauge.SetBounds(0, 0, 120, 19);
  gauge.SetProgress(40);
  TBitmap b(120, 19, TPixelFormat::pf32bit);
  gauge.Paint(b.Canvas());
  int blue = 0;
  for (int y = 0; y < 19; ++y)
    for (int x = 55; x < 120; ++x) blue += At(b, x, y) == 0xFF0000u;
  EXPECT_GT(blue, 5);
}

TEST(UiPainters, MenuItemsMeasureAndDraw) {
  TBitmap b(120, 40, TPixelFormat::pf32bit);
  TMenuItem separator(L"-"), plain(L"Restore"), parent(L"More");
  parent.Add(L"child");
  int w = 50, h = 20;
  MeasureSkinnedMenuItem(separator, b.Canvas(), w, h);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(w, 50);
  w = 0, h = 15;
  MeasureSkinnedMenuItem(plain, b.Canvas(), w, h);
  EXPECT_EQ(h, 18);
  EXPECT_EQ(w, b.Canvas().TextWidth(L"Restore") + 15);
  MeasureSkinnedMenuItem(parent, b.Canvas(), w, h);
  EXPECT_EQ(w, b.Canvas().TextWidth(L"More") + 25);

  // Selected: the frame in 0x666666 around the clip area, the bar a
  // gradient from 0xDF9C20 to white, one pixel in from each side.
  Fill(b, 0x000000);
  DrawSkinnedMenuItem(plain, b.Canvas(), {0, 0, 120, 20}, true);
  EXPECT_EQ(At(b, 0, 10), 0x666666u);
  EXPECT_EQ(At(b, 119, 30), 0x666666u);
  EXPECT_EQ(At(b, 1, 1), GradientColor(0xDF9C20, 0xFFFFFF, -1, 118));
  EXPECT_EQ(At(b, 60, 18), GradientColor(0xDF9C20, 0xFFFFFF, 60 - 1 - 1, 118));
  // Not selected: white; the separator a line in 0x99A8AC two rows down.
  Fill(b, 0x000000);
  DrawSkinnedMenuItem(separator, b.Canvas(), {0, 20, 120, 30}, false);
  EXPECT_EQ(At(b, 50, 25), 0xFFFFFFu);
  EXPECT_EQ(At(b, 2, 22), 0x99A8ACu);
  EXPECT_EQ(At(b, 118, 22), 0x99A8ACu);
}

TEST(UiPainters, AltF4ItemIsBoldWhateverItsCaption) {
  auto inkOf = [](const TMenuItem& item, std::wstring_view shortCut) {
    TBitmap b(200, 30, TPixelFormat::pf32bit);
    Fill(b, 0xFFFFFF);
    DrawSkinnedMenuItem(item, b.Canvas(), {0, 0, 200, 20}, false, shortCut);
    int ink = 0;
    for (int y = 2; y < 28; ++y)
      for (int x = 10; x < 190; ++x) ink += At(b, x, y) != 0xFFFFFFu;
    return ink;
  };
  TMenuItem item(L"Quit now");
  EXPECT_GT(inkOf(item, L"ALT+F4"), inkOf(item, L""));
}

// A check mark is the symbol font's glyph, not the letter that stands for
// it in a text font: the mark of a checked item has the pixels of Marlett's
// "a" and not those of Tahoma's, and the caption buttons' font is Marlett.
TEST(UiPainters, CheckMarksAndCaptionGlyphsComeFromTheSymbolFont) {
  const auto markArea = [](const std::function<void(TCanvas&)>& draw) {
    TBitmap b(20, 20, TPixelFormat::pf32bit);
    Fill(b, 0xFFFFFF);
    draw(b.Canvas());
    // Inside the item's frame, which the painter draws along the edges.
    std::wstring pixels;
    for (int y = 1; y < 19; ++y)
      for (int x = 1; x < 19; ++x) pixels += At(b, x, y) == 0xFFFFFFu ? L'.' : L'#';
    return pixels;
  };
  const auto letter = [&](bool symbol, const wchar_t* text) {
    return markArea([&](TCanvas& c) {
      c.Brush().SetStyle(TBrushStyle::bsClear);
      c.Font().SetColor(0x000000);
      if (symbol) c.Font().SetSymbolName(L"Marlett");
      c.TextOut(1 + 5, (1 + 19) / 2 - 4, text);  // where the painter puts it, inside the frame
    });
  };
  for (bool radio : {false, true}) {
    TMenuItem item(L"");
    item.RadioItem = radio;
    item.SetChecked(true);
    const std::wstring mark = markArea([&](TCanvas& c) { DrawSkinnedMenuItem(item, c, {0, 0, 120, 20}, false); });
    const wchar_t* glyph = radio ? L"h" : L"a";
    ASSERT_NE(letter(true, glyph), letter(false, glyph)) << "the prefix has no Marlett to tell them apart";
    EXPECT_EQ(mark, letter(true, glyph)) << (radio ? "radio" : "check");
  }

  TForm form;
  TMyFlatButton* close = CreateCaptionGlyphButton(form.Client(), L"Close", L"r", 0, [] {});
  fw::ClientDC screen;
  fw::SelectGuard font(screen.Get(), close->Font().Handle());
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(screen.Get(), LF_FACESIZE, face);
  EXPECT_STREQ(face, L"Marlett");
}
