// The background picture behind the rows and below them: tiled in the
// client from the background offset's phase, or fixed in the client at the
// offset (staying put while the rows scroll), transparent colour kept.
#include <windows.h>
#include <gtest/gtest.h>
#include <memory>

#include "tests/treeview/win32/tree_scene.h"
using namespace treeview;

namespace {
using namespace treetest;

// Builds a tiny picture whose pixels all differ, sets it as the tree's background, prints the
// client and compares the result with colours worked out from the same formula. Picture paints
// with PicColor and the expectations call PicColor again, so a changed formula moves both sides
// together. The first test runs its table on one shared scene, so each case has to set every
// property it depends on. The second hands the area to a paint handler and expects none of the
// picture to show at the sampled points.
constexpr int kPicW = 5, kPicH = 3;
// Each pixel gets its own colour, from RGB(10, 20, 200) at 0,0 to RGB(170, 140, 200) at 4,2, so a
// shift by a single pixel shows; none of them is white.
COLORREF PicColor(int x, int y) { return RGB(10 + 40 * x, 20 + 60 * y, 200); }

std::unique_ptr<TBitmap> Picture() {
  auto bm = std::make_unique<TBitmap>(kPicW, kPicH);
  for (int y = 0; y < kPicH; ++y) {
    uint8_t* line = bm->ScanLine(y);
    for (int x = 0; x < kPicW; ++x) {
      const COLORREF c = PicColor(x, y);
      // Three bytes per pixel in the order blue, green, red.
      line[3 * x] = GetBValue(c);
      line[3 * x + 1] = GetGValue(c);
      line[3 * x + 2] = GetRValue(c);
    }
  }
  return bm;
}

// Needed because % keeps the sign of a negative left operand: for -3 and 5 it yields -3, then 2
// after adding 5. The second % brings an already positive remainder back below m.
int Mod(int a, int m) { return ((a % m) + m) % m; }

TEST(TreeBackground, TiledAndStaticPicturesInClientCoordinates) {
  struct Case {
    const char* name;
    bool shown, isStatic, transparent;
    int offsetX, offsetY, scrollY;
  };
  const Case cases[] = {
      {"tiled", true, false, false, 0, 0, 0},
      {"tiled_offset", true, false, false, -3, 7, 0},
      {"tiled_scrolled", true, false, false, 2, 1, -7},
      {"static", true, true, false, 40, 20, 0},
      {"static_scrolled", true, true, false, 40, 20, -7},
      {"static_below_rows", true, true, false, 10, 40, 0},
      {"static_transparent", true, true, true, 12, 5, 0},
      {"not_shown", false, false, false, 0, 0, 0},
  };
  Scene s(2);
  s.tree->SetRootNodeCount(3);  // rows down to 54, the area below after them
  // Lines and buttons would paint over the picture and break the exact comparison.
  const uint32_t plain =
      s.tree->PaintOptions & ~(toShowTreeLines | toShowButtons | toShowHorzGridLines | toShowBackground);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.tree->SetPaintOptions(plain | (c.shown ? toShowBackground : 0u) | (c.isStatic ? toStaticBackground : 0u));
    auto picture = Picture();
    if (c.transparent) {
      picture->SetTransparent(true);
      picture->SetTransparentColor(PicColor(1, 1));
    }
    s.tree->Background().SetGraphic(std::move(picture));
    s.tree->SetBackgroundOffsetX(c.offsetX);
    s.tree->SetBackgroundOffsetY(c.offsetY);
    s.tree->SetOffsetXY(0, c.scrollY);
    const auto p = s.Print();
    int wrong = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        COLORREF want = kWhite;
        if (c.shown && !c.isStatic) {
          // scrollY is deliberately absent: tiles stay put while rows scroll. In "tiled_offset"
          // the pixel 0,0 takes picture column Mod(-3, 5) = 2 and row Mod(7, 3) = 1.
          want = PicColor(Mod(x + c.offsetX, kPicW), Mod(y + c.offsetY, kPicH));
        } else if (c.shown) {
          const int px = x - c.offsetX, py = y - c.offsetY;
          if (px >= 0 && px < kPicW && py >= 0 && py < kPicH) want = PicColor(px, py);
          if (c.transparent && want == PicColor(1, 1)) want = kWhite;
        }
        // Counts every mismatch but reports only the first three.
        if (p.At(x, y) != want && wrong++ < 3) ADD_FAILURE() << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
    testkit::KeepOnFailure(p, c.name);
  }
}

TEST(TreeBackground, PaintBackgroundHandlerStillWinsBelowTheRows) {
  Scene s(1);
  s.tree->SetPaintOptions(s.tree->PaintOptions | toShowBackground);
  s.tree->Background().SetGraphic(Picture());
  s.tree->OnPaintBackground = [](TTreeListControl&, TPaintBackgroundEvent& e) {
    HBRUSH b = ::CreateSolidBrush(RGB(1, 2, 3));
    ::FillRect(e.canvas.Handle(), &e.rect, b);
    ::DeleteObject(b);
    e.handled = true;
  };
  const auto p = s.Print();
  EXPECT_EQ(p.At(10, 10), RGB(1, 2, 3));
  EXPECT_EQ(p.At(p.width - 1, p.height - 1), RGB(1, 2, 3));
}

}  // namespace
