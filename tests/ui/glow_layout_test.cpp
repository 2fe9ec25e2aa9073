// The glow button's face geometry: caption box and glyph per layout on the
// two text paths, the content and auto sizes, caption line breaks.
#include "ui/core/glow_layout.h"

#include <gtest/gtest.h>
using namespace ui;

TEST(GlowLayout, CaptionBoxAndGlyphPerLayout) {
  // A 100 x 41 button, a 16 x 16 glyph, spacing 2 (added to the glyph's
  // width for the left layouts and to its height for the top ones), and a
  // caption measured 40 x 13.
  struct Case {
    TButtonLayout layout;
    bool gdi;
    int gw, gh;
    LayoutRect text;
    int gx, gy;
  } cases[] = {
      {blGlyphLeft, false, 18, 16, {20, 0, 100, 41}, 21, 12},
      {blGlyphLeft, true, 18, 16, {39, 0, 100, 41}, 21, 12},
      {blGlyphTop, false, 16, 18, {0, 18, 100, 39}, 42, 4},
      {blGlyphTop, true, 16, 18, {0, 18, 100, 39}, 42, 0},
      {blGlyphRight, false, 16, 16, {2, 0, 82, 41}, 64, 12},
      {blGlyphBottom, false, 16, 16, {0, 2, 100, 25}, 42, 20},
      {blGlyphBottom, true, 16, 16, {0, 2, 100, 25}, 42, 23},
      {blGlyphLeftAdjusted, false, 18, 16, {20, 0, 100, 41}, 2, 12},
      {blGlyphRightAdjusted, false, 16, 16, {2, 0, 82, 41}, 82, 12},
      {blGlyphTopAdjusted, false, 16, 18, {0, 18, 100, 39}, 42, 2},
      {blGlyphBottomAdjusted, false, 16, 16, {0, 2, 100, 25}, 42, 23},
      {blGlyphBottomAdjusted, true, 16, 16, {0, 2, 100, 23}, 42, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << (c.gdi ? " gdi" : " gdi+"));
    const GlowPlacement p = PlaceGlowContent(c.layout, 100, 41, c.gw, c.gh, 40, 13, true, c.gdi);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.glyphX, c.gx);
    EXPECT_EQ(p.glyphY, c.gy);
  }
  // A glyph pushed past the right or bottom edge is pulled back in.
  EXPECT_EQ(PlaceGlowContent(blGlyphRight, 50, 41, 16, 16, 40, 13, true, false).glyphX, 50 - 16 - 2);
  EXPECT_EQ(PlaceGlowContent(blGlyphBottom, 100, 30, 16, 16, 40, 13, true, false).glyphY, 30 - 16 - 2);
}

TEST(GlowLayout, WithoutCaptionTheGlyphIsCentredWhateverTheLayout) {
  for (int l = blGlyphLeft; l <= blGlyphBottomAdjusted; ++l) {
    const GlowPlacement p = PlaceGlowContent(static_cast<TButtonLayout>(l), 100, 41, 16, 16, 0, 0, false, l % 2);
    EXPECT_EQ(p.glyphX, 42) << l;
    EXPECT_EQ(p.glyphY, 12) << l;
  }
  // A glyph larger than the button stays at the corner, not outside it.
  const GlowPlacement big = PlaceGlowContent(blGlyphLeft, 10, 10, 32, 32, 0, 0, false, false);
  EXPECT_EQ(big.glyphX, 0);
  EXPECT_EQ(big.glyphY, 0);
}

TEST(GlowLayout, ContentAndAutoSize) {
  EXPECT_EQ(GlowContentSize(blGlyphLeft, true, 40, 13, 18, 16, 2, 0, 0), (GlowSize{60, 18}));
  EXPECT_EQ(GlowContentSize(blGlyphLeftAdjusted, true, 40, 13, 18, 16, 2, 70, 26), (GlowSize{90, 41}));
  EXPECT_EQ(GlowContentSize(blGlyphTop, true, 40, 13, 16, 18, 2, 0, 0), (GlowSize{42, 33}));
  EXPECT_EQ(GlowContentSize(blGlyphBottom, true, 10, 13, 32, 18, 2, 0, 0), (GlowSize{34, 33}));
  EXPECT_EQ(GlowContentSize(blGlyphTop, false, 40, 13, 16, 16, 2, 0, 0), (GlowSize{16, 16}));
  const GlowSize content{60, 18};
  EXPECT_EQ(GlowAutoSize(content, 2, 1, 1, false, false), (GlowSize{70, 24}));
  EXPECT_EQ(GlowAutoSize(content, 2, 1, 1, true, false), (GlowSize{83, 24}));
  EXPECT_EQ(GlowAutoSize(content, 2, 1, 1, true, true), (GlowSize{70, 37}));
}

TEST(GlowLayout, CaptionLineBreaksAndDropDownPart) {
  EXPECT_EQ(PrepareGlowCaption(L"Scan\\nnow", false), L"Scan\r\nnow");
  EXPECT_EQ(PrepareGlowCaption(L"Scan\\Nnow", false), L"Scan\r\nnow");
  EXPECT_EQ(PrepareGlowCaption(L"Scan\\nnow", true), L"Scan now");
  EXPECT_EQ(PrepareGlowCaption(L"C:\\x\\", false), L"C:\\x\\");
  EXPECT_EQ(PrepareGlowCaption(L"\\n", false), L"\r\n");

  EXPECT_FALSE(InGlowDropDownPart(87, 5, 100, 41, false));
  EXPECT_TRUE(InGlowDropDownPart(88, 5, 100, 41, false));
  EXPECT_FALSE(InGlowDropDownPart(95, 28, 100, 41, true));
  EXPECT_TRUE(InGlowDropDownPart(5, 29, 100, 41, true));
}
