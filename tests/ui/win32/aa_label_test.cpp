// The anti-aliased renderer on real GDI and the label built on it: exact
// blends in DIBs, smoothing by quality, the shadow's place and extent,
// alignment against the border, the opaque label's background, and the
// effect's sub-objects repainting the label only for changes that show.
#include "ui/aa_label.h"

#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "framework/form.h"
#include "framework/graphic.h"
#include "testkit/gui_wait.h"
#include "ui/aa_font.h"
using namespace ui;

namespace {

COLORREF PixelOf(TBitmap& b, int x, int y) {
  ::GdiFlush();
  const uint8_t* p = b.ScanLine(y) + x * (b.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3);
  return RGB(p[2], p[1], p[0]);
}

void Fill(TBitmap& b, COLORREF c) {
  b.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
  b.Canvas().Brush().SetColor(static_cast<TColor>(c));
  b.Canvas().FillRect(RECT{0, 0, b.Width(), b.Height()});
}

void TitleFont(TFont& f) {
  f.SetName(L"Tahoma");
  f.SetHeight(-24);
  f.SetStyle(fsBold);
  f.SetColor(static_cast<TColor>(RGB(0, 0, 0)));
}

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool operator==(const Box&) const = default;
};
// Where pixels darker than `limit` are.
Box DarkBox(TBitmap& b, int limit = 128) {
  Box box;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (GetGValue(PixelOf(b, x, y)) < limit) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

void RenderLabel(TAALabel& label, TBitmap& target) {
  target.SetPixelFormat(TPixelFormat::pf24bit);
  target.SetSize(label.Width(), label.Height());
  Fill(target, RGB(255, 255, 255));
  label.Paint(target.Canvas());
}

}  // namespace

TEST(UiAAFont, BlendIsExactOnTheBrushOrOnThePixelsBeneath) {
  TBitmap target(4, 1);
  Fill(target, RGB(0, 0, 255));
  TAAFont font(&target.Canvas());
  TAAMask mask;
  mask.SetQuality(aqNone);
  const uint8_t values[3] = {0, 128, 255};
  mask.DownSample(3, 1, [&](int x, int) { return values[x]; });

  // Solid white brush: the ground is white, whatever the target held.
  target.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
  target.Canvas().Brush().SetColor(static_cast<TColor>(RGB(255, 255, 255)));
  font.Blend(0, 0, mask, 100, static_cast<TColor>(RGB(255, 0, 0)));
  EXPECT_EQ(PixelOf(target, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(PixelOf(target, 1, 0), RGB(255, 127, 127));  // 255 + (-255 x 128 >> 8)
  EXPECT_EQ(PixelOf(target, 2, 0), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(target, 3, 0), RGB(0, 0, 255));  // outside the mask

  // Clear brush: blended over the blue already there; alpha 0 changes nothing.
  Fill(target, RGB(0, 0, 255));
  target.Canvas().Brush().SetStyle(TBrushStyle::bsClear);
  font.Blend(0, 0, mask, 0, static_cast<TColor>(RGB(255, 0, 0)));
  EXPECT_EQ(PixelOf(target, 2, 0), RGB(0, 0, 255));
  font.Blend(0, 0, mask, 100, static_cast<TColor>(RGB(255, 0, 0)));
  EXPECT_EQ(PixelOf(target, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(PixelOf(target, 2, 0), RGB(255, 0, 0));

  TBitmap wrong(2, 1);
  EXPECT_THROW(font.BlendEx(0, 0, mask, 100, wrong), EInvalidForeBmp);
}

TEST(UiAAFont, HighQualitySmoothsWhatNoQualityLeavesHard) {
  TBitmap target(1, 1);
  TitleFont(target.Canvas().Font());
  TAAFont font(&target.Canvas());
  auto levels = [&](TAAQuality q) {
    font.SetQuality(q);
    font.DrawMask(L"AWO", 0, 0);
    int between = 0, full = 0;
    for (int r = 0; r < font.Mask().Height(); ++r)
      for (int c = 0; c < font.Mask().Width(); ++c) {
        const uint8_t v = font.Mask().ScanLine(r)[c];
        if (v == 255) ++full;
        if (v > 20 && v < 235) ++between;
      }
    return std::make_pair(between, full);
  };
  const auto none = levels(aqNone);
  EXPECT_EQ(none.first, 0);
  EXPECT_GT(none.second, 0);
  const auto high = levels(aqHigh);
  EXPECT_GT(high.first, 10);
  EXPECT_GT(high.second, 0);
  // The mask is the text's size, whatever the quality.
  EXPECT_EQ(font.Mask().Width(), font.TextWidth(L"AWO"));
}

TEST(UiAALabel, ShadowOffsetsGrowTheSizeAndPlaceTextAndShadow) {
  TAALabel plain;
  TitleFont(plain.Font());
  plain.Effect.SetQuality(aqHigh);
  plain.SetCaption(L"Title");
  const int w = plain.Width(), h = plain.Height();
  ASSERT_GT(w, 20);

  TAALabel shadowed;
  TitleFont(shadowed.Font());
  shadowed.Effect.SetQuality(aqHigh);
  shadowed.Effect.FontEffect().Shadow().SetEnabled(true);
  shadowed.Effect.FontEffect().Shadow().SetOffsetX(1);
  shadowed.Effect.FontEffect().Shadow().SetOffsetY(1);
  shadowed.SetCaption(L"Title");
  EXPECT_EQ(shadowed.Width(), w + 1);
  EXPECT_EQ(shadowed.Height(), h + 1);

  // (-2, 3): the text 2 pixels right, the shadow 3 pixels down. With a
  // white text on white only the (unblurred, opaque) shadow shows, exactly
  // where the plain text is, 3 rows lower.
  TAAEffectValues e;
  e.shadow = true;
  e.shadowOffsetX = -2;
  e.shadowOffsetY = 3;
  e.shadowBlur = 0;
  e.shadowAlpha = 100;
  e.shadowColor = 0x000000;
  shadowed.Effect.SetFontEffect(e);
  shadowed.Font().SetColor(static_cast<TColor>(RGB(255, 255, 255)));
  EXPECT_EQ(shadowed.Width(), w + 2);
  EXPECT_EQ(shadowed.Height(), h + 3);
  TBitmap a, b;
  RenderLabel(plain, a);
  RenderLabel(shadowed, b);
  Box text = DarkBox(a), shadow = DarkBox(b);
  ASSERT_GE(text.right, 0);
  EXPECT_EQ(shadow.left, text.left);
  EXPECT_EQ(shadow.top, text.top + 3);
  EXPECT_EQ(shadow.right, text.right);
  // And the text itself, black again, starts 2 columns right of its shadow.
  shadowed.Font().SetColor(static_cast<TColor>(RGB(0, 0, 0)));
  e.shadowColor = 0xFFFFFF;
  shadowed.Effect.SetFontEffect(e);
  RenderLabel(shadowed, b);
  Box moved = DarkBox(b);
  EXPECT_EQ(moved.left, text.left + 2);
  EXPECT_EQ(moved.top, text.top);
}

TEST(UiAALabel, CentredLabelIgnoresTheBorder) {
  auto render = [](int border, TBitmap& out) {
    TAALabel label;
    TitleFont(label.Font());
    label.SetAutoSize(false);
    label.SetBounds(0, 0, 200, 60);
    label.Effect.SetAlignment(TAlignment::taCenter);
    label.Effect.SetLayout(TTextLayout::tlCenter);
    label.SetColor(static_cast<TColor>(RGB(255, 255, 255)));
    label.SetBorder(border);
    label.SetCaption(L"Centre");
    RenderLabel(label, out);
  };
  TBitmap a, b;
  render(0, a);
  render(12, b);
  const Box boxA = DarkBox(a);
  EXPECT_EQ(boxA, DarkBox(b));
  EXPECT_GT(boxA.left, 50);  // centred, not at the left

  // Left-justified, the border moves it.
  TAALabel left;
  TitleFont(left.Font());
  left.SetAutoSize(false);
  left.SetBounds(0, 0, 200, 60);
  left.SetColor(static_cast<TColor>(RGB(255, 255, 255)));
  left.SetBorder(12);
  left.SetCaption(L"Centre");
  TBitmap c;
  RenderLabel(left, c);
  EXPECT_GE(DarkBox(c).left, 12);
  EXPECT_LT(DarkBox(c).left, 20);
}

TEST(UiAALabel, OpaqueLabelCentresItsBackgroundPicture) {
  TAALabel label;
  label.SetAutoSize(false);
  label.SetBounds(0, 0, 100, 40);
  label.SetColor(static_cast<TColor>(RGB(255, 255, 255)));
  auto red = std::make_unique<TBitmap>(10, 10);
  Fill(*red, RGB(255, 0, 0));
  label.Effect.BackGround.SetGraphic(std::move(red));
  TBitmap out;
  RenderLabel(label, out);
  EXPECT_EQ(PixelOf(out, 45, 15), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(out, 54, 24), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(out, 44, 15), RGB(255, 255, 255));
  EXPECT_EQ(PixelOf(out, 2, 2), RGB(255, 255, 255));
  label.Effect.SetBackGroundMode(TBackGroundMode::bmTiled);
  RenderLabel(label, out);
  EXPECT_EQ(PixelOf(out, 2, 2), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(out, 95, 35), RGB(255, 0, 0));
}

namespace {

// Pixels where red (or blue) clearly leads the other channels.
int Tinted(TBitmap& b, bool red) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const COLORREF c = PixelOf(b, x, y);
      const int lead = red ? GetRValue(c) : GetBValue(c), other = red ? GetBValue(c) : GetRValue(c);
      n += lead > other + 80 && lead > GetGValue(c) + 80;
    }
  return n;
}

}  // namespace

TEST(UiAALabel, SubObjectChangesRepaintOnlyWhenTheyShow) {
  TForm form;
  form.SetBounds(40, 40, 300, 120);
  form.Show();
  auto* label = new TAALabel(&form.Client());
  label->SetParent(&form.Client());
  label->SetBounds(10, 10, label->Width(), label->Height());
  TitleFont(label->Font());
  label->SetCaption(L"Title");
  HWND parent = form.Client().Handle();
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(parent) != FALSE; }));
  auto repainting = [&] {
    RECT r{};
    return ::GetUpdateRect(parent, &r, FALSE) != FALSE;
  };
  auto settle = [&] {
    ::UpdateWindow(parent);
    ::ValidateRect(parent, nullptr);
  };
  TAAEffect& effect = label->Effect.FontEffect();
  TBitmap shot;

  // A switched-off shadow stores its settings without a repaint.
  settle();
  effect.Shadow().SetColor(0x0000FF);  // red, as 0x00BBGGRR
  effect.Shadow().SetBlur(0);
  effect.Shadow().SetAlpha(100);
  EXPECT_FALSE(repainting());
  RenderLabel(*label, shot);
  EXPECT_EQ(Tinted(shot, true), 0);

  // Switching it on repaints, with the colour set while it was off.
  effect.Shadow().SetEnabled(true);
  EXPECT_TRUE(repainting());
  RenderLabel(*label, shot);
  EXPECT_GT(Tinted(shot, true), 20);

  // While on, its changes repaint.
  settle();
  effect.Shadow().SetColor(0xFF0000);  // blue
  EXPECT_TRUE(repainting());
  RenderLabel(*label, shot);
  EXPECT_GT(Tinted(shot, false), 20);
  EXPECT_EQ(Tinted(shot, true), 0);

  // The same for the gradient; the effect's own values always report, and
  // an unchanged value does not.
  settle();
  effect.Gradual().SetStartColor(0x00FF00);
  EXPECT_FALSE(repainting());
  effect.Shadow().SetColor(0xFF0000);
  EXPECT_FALSE(repainting());
  effect.SetAlpha(50);
  EXPECT_TRUE(repainting());

  // Setting a sub-object copies the other's settings and reports.
  settle();
  TAAEffectValues otherValues;
  TPicture otherPicture;
  TAAEffect other(otherValues, otherPicture);
  other.Shadow().SetEnabled(false);
  effect.SetShadow(other.Shadow());
  EXPECT_TRUE(repainting());
  EXPECT_FALSE(effect.Shadow().Enabled());
  RenderLabel(*label, shot);
  EXPECT_EQ(Tinted(shot, false), 0);
}
