// The anti-aliased renderer's mask pipeline: averaging per quality, the
// mask effects, the blend of one channel, gradient lines and the effect
// settings read back from INI text with their ranges enforced.
#include "ui/core/aa_mask.h"

#include <gtest/gtest.h>
#include <vector>
using namespace base;
using namespace ui;

namespace {

// A work image: white (255) left of column `edge`, black from it on.
auto HalfWhite(int edge) {
  return [edge](int x, int) { return static_cast<uint8_t>(x < edge ? 255 : 0); };
}

TAAMask MaskOf(int w, int h, const std::vector<int>& rowsTopFirst) {
  TAAMask m;
  m.SetQuality(aqNone);
  m.DownSample(w, h, [&](int x, int y) { return static_cast<uint8_t>(rowsTopFirst[static_cast<size_t>(y * w + x)]); });
  return m;
}

}  // namespace

TEST(AAMask, AveragesEachBlockByQuality) {
  struct Case {
    TAAQuality q;
    int edge;  // columns of white in the first block
    int expected;
  } cases[] = {
      {aqHigh, 2, 127},    // half the 16 samples: 8 x 255 >> 4
      {aqHigh, 4, 255},    // 16 x 255 >> 4 = 255
      {aqNormal, 1, 79},   // column 0, bottom-left at half: (255 + 255 + 127) >> 3
      {aqNormal, 2, 175},  // (4 x 255 + 255 + 127) >> 3
      {aqLow, 1, 127},     // 2 x 255 >> 2
      {aqNone, 1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    TAAMask m;
    m.SetQuality(c.q);
    m.DownSample(3, 2, HalfWhite(c.edge));
    EXPECT_EQ(m.Width(), 3);
    EXPECT_EQ(m.Height(), 2);
    EXPECT_EQ(m.Stride(), 4);
    EXPECT_EQ(m.ScanLine(0)[0], c.expected);
    EXPECT_EQ(m.ScanLine(1)[0], c.expected);
    EXPECT_EQ(m.ScanLine(0)[2], 0);
  }
  TAAMask m;
  m.DownSample(5, 2, HalfWhite(0));
  EXPECT_EQ(m.Stride(), 8);
  EXPECT_THROW(m.ScanLine(2), EInvalidLine);
  EXPECT_THROW(m.ScanLine(-1), EInvalidLine);
  try {
    m.ScanLine(7);
  } catch (const EInvalidLine& e) {
    EXPECT_EQ(e.Message(), L"Invalid line!");
  }
}

TEST(AAMask, RowsAreKeptBottomFirst) {
  TAAMask m = MaskOf(1, 3, {10, 20, 30});
  EXPECT_EQ(m.ScanLine(0)[0], 10);
  EXPECT_EQ(m.ScanLine(2)[0], 30);
  // The buffer starts with the bottom row: row 2 is at the lowest address.
  EXPECT_LT(m.ScanLine(2), m.ScanLine(0));
  m.VertMirror();
  EXPECT_EQ(m.ScanLine(0)[0], 30);
  EXPECT_EQ(m.ScanLine(2)[0], 10);
  TAAMask h = MaskOf(3, 1, {1, 2, 3});
  h.HorzMirror();
  EXPECT_EQ(h.ScanLine(0)[0], 3);
  EXPECT_EQ(h.ScanLine(0)[2], 1);
}

TEST(AAMask, BlurAveragesFiveByFiveAndMovesPartWay) {
  // A single bright pixel in the middle of a 5 x 5 mask.
  std::vector<int> px(25, 0);
  px[12] = 250;
  TAAMask full = MaskOf(5, 5, px);
  full.Blur(100);
  EXPECT_EQ(full.ScanLine(2)[2], 10);  // 250 / 25
  EXPECT_EQ(full.ScanLine(0)[0], 10);  // its neighbourhood holds the centre once
  TAAMask half = MaskOf(5, 5, px);
  half.Blur(50);  // k = 128: 250 + ((10 - 250) x 128 >> 8) = 130
  EXPECT_EQ(half.ScanLine(2)[2], 130);
  EXPECT_EQ(half.ScanLine(0)[0], 5);  // 0 + (10 x 128 >> 8)
  // The corner pixel counts its edge neighbours several times.
  std::vector<int> corner(25, 0);
  corner[0] = 225;
  TAAMask c = MaskOf(5, 5, corner);
  c.Blur(100);
  EXPECT_EQ(c.ScanLine(0)[0], 81);  // 225 x 9 / 25
  TAAMask none = MaskOf(5, 5, px);
  none.Blur(0);
  EXPECT_EQ(none.ScanLine(2)[2], 250);
}

TEST(AAMask, OutlineKeepsTheBorderAndMarksEdges) {
  // Left two columns white, right two black, 4 x 3.
  TAAMask m = MaskOf(4, 3, {255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0});
  m.Outline();
  EXPECT_EQ(m.ScanLine(0)[1], 255);  // border row unchanged
  // Column 1: |0-255| + 0 + |0-255| + |0-255| = 765 -> 191; column 2 the same.
  EXPECT_EQ(m.ScanLine(1)[1], 191);
  EXPECT_EQ(m.ScanLine(1)[2], 191);
  EXPECT_EQ(m.ScanLine(1)[0], 255);  // border column unchanged
}

TEST(AAMask, SprayZeroChangesNothingAndOtherwiseStaysInside) {
  std::vector<int> px;
  for (int i = 0; i < 16; ++i) px.push_back(i * 10);
  TAAMask m = MaskOf(4, 4, px);
  int calls = 0;
  m.Spray(0, [&](int) { return ++calls, 0; });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(m.ScanLine(3)[3], 150);
  // A generator that always answers its largest value pushes every source
  // pixel to the bottom-right limit; the indices stay inside the mask.
  m.Spray(100, [](int n) { return n - 1; });
  EXPECT_EQ(m.ScanLine(0)[0], 0);  // r = 100, offset 100 - 199: clamped to 0
}

TEST(AAMask, BlendOfOneChannel) {
  EXPECT_EQ(AABlendChannel(10, 200, 255, 100), 200);
  EXPECT_EQ(AABlendChannel(10, 200, 0, 100), 10);
  EXPECT_EQ(AABlendChannel(10, 200, 255, 0), 10);
  EXPECT_EQ(AABlendChannel(10, 200, 128, 100), 105);  // k = 128: 10 + (190 x 128 >> 8)
  EXPECT_EQ(AABlendChannel(200, 10, 128, 100), 105);  // the other way: 200 + (-190 x 128 >> 8)
  EXPECT_EQ(AABlendChannel(200, 10, 1, 100), 199);    // weight 256, k = 1: 200 + floor(-190 / 256)
}

TEST(AAMask, GradientLines) {
  const auto ltr = AAGradualLine(gsLeftToRight, 0x000000, 0x0000FF, 4, 1);
  EXPECT_EQ(ltr, (std::vector<TColorRef>{0x00, 0x3F, 0x7F, 0xBF}));
  const auto rtl = AAGradualLine(gsRightToLeft, 0x000000, 0x0000FF, 4, 1);
  EXPECT_EQ(rtl[0], 0xFFu);
  const auto centre = AAGradualLine(gsCenterToLR, 0x0000FF, 0x000000, 5, 1);
  // From the end colour at the edges to the start colour in the middle.
  EXPECT_EQ(centre, (std::vector<TColorRef>{0x00, 0x55, 0xAA, 0x55, 0x00}));
  EXPECT_EQ(AAGradualLine(gsTopToBottom, 0, 0xFF, 9, 3).size(), 3u);
}

TEST(AAMask, EffectSettingsFromIniAreKeptInRange) {
  TIniText ini(
      L"[E]\nAlpha=250\nBlur=-3\nAngle=720\nShadow=1\nShadowOffsetX=-40\nGradualStyle=9\nTextureMode=2\n"
      L"Noise=300\nSpray=50\n");
  TAAEffectValues v;
  v.LoadFromIni(ini, L"E");
  EXPECT_EQ(v.alpha, 100);
  EXPECT_EQ(v.blur, 0);
  EXPECT_EQ(v.angle, 360);
  EXPECT_TRUE(v.shadow);
  EXPECT_EQ(v.shadowOffsetX, -20);
  EXPECT_EQ(v.shadowOffsetY, 2);  // missing: kept
  EXPECT_EQ(v.gradualStyle, gsLeftToRight);
  EXPECT_EQ(v.textureMode, tmCenter);
  EXPECT_EQ(v.noise, 255);
  EXPECT_EQ(v.spray, 50);
  TIniText out;
  v.SaveToIni(out, L"F");
  TAAEffectValues back;
  back.LoadFromIni(out, L"F");
  EXPECT_EQ(back.alpha, 100);
  EXPECT_EQ(back.angle, 360);
  EXPECT_EQ(back.textureMode, tmCenter);
  EXPECT_EQ(back.shadowOffsetX, -20);
}
