// Colour services: the lookups' rules, Floyd-Steinberg against a matrix
// worked by hand, every ditherer in bounds at narrow widths, the octree's
// limits, and sorting a table by use without changing what is shown.
#include "ui/core/gif/gif_color.h"

#include <gtest/gtest.h>

#include "tests/ui/gif_test_util.h"
#include "ui/core/gif/gif_compose.h"
using namespace ui;

using namespace giftest;

TEST(GifColor, LookupRules) {
  struct Case {
    const TColorLookup& lookup;
    TGifRgb in;
    int index;
    TGifRgb chosen;
  };
  TMonochromeLookup mono;
  TNetscapeColorLookup web;
  TGrayScaleLookup gray;
  TSlowColorLookup slow({{0, 0, 0}, {250, 10, 10}, {10, 250, 10}});
  const Case cases[] = {
      {mono, {127, 127, 127}, 0, {0, 0, 0}},
      {mono, {128, 128, 128}, 1, {255, 255, 255}},
      {web, {24, 25, 26}, 0, {0, 0, 0}},
      {web, {48, 48, 48}, 36 + 6 + 1, {51, 51, 51}},
      {web, {255, 0, 128}, 36 * 5 + 0 + 2, {255, 0, 102}},
      {gray, {255, 255, 255}, 255, {255, 255, 255}},
      {gray, {100, 0, 0}, 30, {30, 30, 30}},
      {slow, {200, 40, 0}, 1, {250, 10, 10}},
      {slow, {20, 20, 20}, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    TGifRgb chosen;
    EXPECT_EQ(c.lookup.Lookup(c.in.r, c.in.g, c.in.b, chosen), c.index);
    EXPECT_EQ(chosen, c.chosen);
  }
}

TEST(GifColor, FloydSteinbergOnARampMatchesTheHandMatrix) {
  // 16 x 4 grey ramp (0, 17, ..., 255) to black and white. Row 0 was
  // worked by hand (error flows only to the right there); the rows after it
  // run right to left, then left to right again.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) rgb.insert(rgb.end(), 3, static_cast<uint8_t>(x * 17));
  std::vector<uint8_t> indices;
  TGifPalette palette;
  ASSERT_TRUE(ReduceColors(rgb.data(), 16, 4, TGifReductionMethod::crMonochrome, TGifDitherKind::dkFloydSteinberg, 8,
                           {}, indices, palette));
  const std::vector<uint8_t> want = {
      0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1,
      0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1,
  };
  EXPECT_EQ(indices, want);
  // The ramp's mean brightness (127.5 of 255) survives within a pixel a row.
  EXPECT_NEAR(std::count(indices.begin(), indices.end(), 1), 32, 4);
}

TEST(GifColor, EveryDithererStaysInsideItsPaletteAtNarrowWidths) {
  const TGifReductionMethod methods[] = {TGifReductionMethod::crWeb216, TGifReductionMethod::crMonochrome,
                                         TGifReductionMethod::crQuantize, TGifReductionMethod::crSystemGray4,
                                         TGifReductionMethod::crQuantizeWithSystem};
  for (int width = 1; width <= 5; ++width)
    for (int kind = 0; kind <= 6; ++kind)
      for (TGifReductionMethod method : methods) {
        SCOPED_TRACE(testing::Message() << "width " << width << " kind " << kind << " method " << int(method));
        std::vector<uint8_t> rgb;
        for (int i = 0; i < width * 7; ++i)
          rgb.insert(rgb.end(),
                     {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11), static_cast<uint8_t>(i * i)});
        std::vector<uint8_t> indices;
        TGifPalette palette;
        ASSERT_TRUE(
            ReduceColors(rgb.data(), width, 7, method, static_cast<TGifDitherKind>(kind), 3, {}, indices, palette));
        ASSERT_EQ(indices.size(), static_cast<size_t>(width) * 7);
        for (uint8_t i : indices) EXPECT_LT(i, palette.size());
      }
}

TEST(GifColor, ReductionLimits) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 64 * 64; ++i)
    rgb.insert(rgb.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 4), static_cast<uint8_t>(i * 7)});
  std::vector<uint8_t> indices;
  TGifPalette palette;
  // Unknown method or dither kind: nothing, no failure.
  EXPECT_FALSE(ReduceColors(rgb.data(), 64, 64, static_cast<TGifReductionMethod>(10), TGifDitherKind::dkNearest, 8, {},
                            indices, palette));
  EXPECT_FALSE(ReduceColors(rgb.data(), 64, 64, TGifReductionMethod::crWeb216, static_cast<TGifDitherKind>(7), 8, {},
                            indices, palette));
  EXPECT_FALSE(ReduceColors(rgb.data(), 64, 64, TGifReductionMethod::crGivenPalette, TGifDitherKind::dkNearest, 8, {},
                            indices, palette));
  EXPECT_TRUE(indices.empty());
  // Reduction bits are clamped to 1-8.
  for (auto [bits, most] : {std::pair{0, 2}, {1, 2}, {4, 16}, {12, 256}}) {
    ASSERT_TRUE(ReduceColors(rgb.data(), 64, 64, TGifReductionMethod::crQuantize, TGifDitherKind::dkNearest, bits, {},
                             indices, palette));
    EXPECT_LE(palette.size(), static_cast<size_t>(most)) << bits;
    EXPECT_GE(palette.size(), 1u) << bits;
  }
  ASSERT_TRUE(ReduceColors(rgb.data(), 64, 64, TGifReductionMethod::crQuantizeWithSystem, TGifDitherKind::dkNearest, 8,
                           {}, indices, palette));
  const TGifPalette sys = System20Palette();
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_TRUE(std::equal(sys.begin(), sys.begin() + 10, palette.begin()));
  EXPECT_TRUE(std::equal(sys.end() - 10, sys.end(), palette.end() - 10));
  // A one-colour octree folds everything into its root without running dry.
  TColorQuantizer one(1, 8);
  for (int i = 0; i < 300; ++i) one.AddColor(static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), 9);
  EXPECT_EQ(one.LeafCount(), 1);
  EXPECT_EQ(one.Palette().size(), 1u);
}

TEST(GifColor, SortByUseKeepsWhatIsShown) {
  // Global 8-entry table; frame 0 uses entries 5 (often), 2, and the
  // transparent index 7 (no pixel shows it); frame 1 has a local table and
  // is left alone; a pixel past the table (index 9) reads as entry 0.
  const Bytes file = Cat({Header(4, 2, 3),
                          Gce(1, 0, true, 7),
                          Descriptor(0, 0, 4, 2),
                          CodeData(3, {{8, 4}, {5, 4}, {5, 4}, {5, 4}, {2, 4}, {5, 4}, {9, 4}, {5, 4}, {5, 4}, {9, 5}}),
                          Descriptor(1, 0, 2, 1, false, 1),
                          CodeData(2, {{4, 3}, {1, 3}, {0, 3}, {5, 3}}),
                          {';'}});
  TGifImage image;
  ASSERT_EQ(Load(image, file).error, L"");
  auto compose = [&] {
    std::vector<Bytes> out;
    TGifCompositor c(image);
    while (c.Next()) out.push_back(c.Rgba());
    return out;
  };
  const std::vector<Bytes> before = compose();
  const TGifColorMap localBefore = image.Frame(1).ColorMap();
  ASSERT_TRUE(SortColorMapByUse(image, image.GlobalColorMap()));
  EXPECT_EQ(compose(), before);
  const TGifColorMap& map = image.GlobalColorMap();
  EXPECT_TRUE(map.Sorted());
  EXPECT_EQ(map.Color(0), GifRgb(182, 182, 182));  // entry 5 of the grey ramp
  EXPECT_LT(image.Frame(0).TransparentIndex(), map.Count());
  EXPECT_LT(map.Count(), 8);
  EXPECT_EQ(image.Frame(1).ColorMap().Count(), localBefore.Count());
  TGifColorMap single;
  single.Add(0);
  EXPECT_FALSE(SortColorMapByUse(image, single));
}
