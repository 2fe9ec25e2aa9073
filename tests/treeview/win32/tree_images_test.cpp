// Images the tree lays over others and the pictures in header captions,
// against references drawn here with plain GDI: overlays by the list's own
// masks and as a second image, caption images and check boxes, and the
// column order following the reading order.
#include <windows.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "tests/treeview/win32/tree_scene.h"
using namespace treeview;

namespace {
using namespace treetest;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kMarkGreen = RGB(0, 160, 0);
constexpr COLORREF kKey = RGB(255, 0, 255);  // transparent in the lists

// A list of `count` 16 x 16 images, pixel (x, y) of image i coloured by
// `color`; the key colour is transparent.
std::unique_ptr<TImageList> MakeList(int count, const std::function<COLORREF(int, int, int)>& color) {
  TBitmap strip(16 * count, 16);
  for (int y = 0; y < 16; ++y) {
    uint8_t* line = strip.ScanLine(y);
    for (int x = 0; x < 16 * count; ++x) {
      const COLORREF c = color(x / 16, x % 16, y);
      line[3 * x] = GetBValue(c);
      line[3 * x + 1] = GetGValue(c);
      line[3 * x + 2] = GetRValue(c);
    }
  }
  auto list = std::make_unique<TImageList>(16, 16);
  list->AddMasked(strip, kKey);
  return list;
}

// Image 0 solid red; every other image transparent but for a 6 x 6 green
// corner, so an overlay shows where it was drawn over the red.
std::unique_ptr<TImageList> OverlayList(int count) {
  return MakeList(count, [](int i, int x, int y) {
    if (i == 0) return kRed;
    return x < 6 && y < 6 ? kMarkGreen : kKey;
  });
}

int Differences(const testkit::Pixels& a, const testkit::Pixels& b, const RECT& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = ::CreateSolidBrush(c);
  ::FillRect(dc, &r, b);
  ::DeleteObject(b);
}

// One row, no lines, buttons or grid: the image of row 0 sits at the
// margin plus one indent, centred in the 18-pixel row.
struct ImageScene : Scene {
  ImageScene() : Scene(0) {
    tree->SetPaintOptions(tree->PaintOptions & ~(toShowTreeLines | toShowButtons | toShowHorzGridLines));
    tree->SetRootNodeCount(1);
  }
};
constexpr RECT kImage{4 + 18, 1, 4 + 18 + 16, 17};

TEST(TreeImages, OverlayByMaskOrAsSecondImage) {
  struct Case {
    const char* name;
    int overlay;  // the overlay index the handler answers, -1 none
    bool marked;  // the green corner shows over the red image
  };
  const Case cases[] = {
      {"none", -1, false},
      {"mask_1", 0, true},         // overlay number 1 of the list
      {"mask_15", 14, true},       // the last number the list's masks hold
      {"second_image", 15, true},  // beyond the masks: drawn from the list
      {"second_image_far", 20, true},
  };
  ImageScene s;
  auto list = OverlayList(22);
  // Overlay number n of the list is image n; past the masks, index n is
  // image n itself: either way the handler's index n shows a green corner.
  for (int n = 1; n <= 15; ++n) ASSERT_TRUE(ImageList_SetOverlayImage(list->Handle(), n, n));
  s.tree->SetImages(list.get());
  int overlayIndex = -1;
  std::vector<TTLImageKind> asked;
  s.tree->OnGetImageIndex = [&](TTreeListControl&, TGetImageIndexEvent& e) {
    asked.push_back(e.kind);
    if (e.kind == ikNormal) e.imageIndex = 0;
    if (e.kind == ikOverlay) e.imageIndex = overlayIndex;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    overlayIndex = c.overlay;
    asked.clear();
    const auto p = s.Print();
    testkit::Capture ref(p.width, p.height);
    Fill(ref.DC(), {0, 0, p.width, p.height}, kWhite);
    Fill(ref.DC(), kImage, kRed);
    if (c.marked) Fill(ref.DC(), {kImage.left, kImage.top, kImage.left + 6, kImage.top + 6}, kMarkGreen);
    EXPECT_EQ(Differences(p, ref.Read(), {0, 0, 200, 18}), 0);
    // State image first, then the normal image, whose drawing asks for its
    // overlay once.
    int overlayQueries = 0;
    for (TTLImageKind k : asked) overlayQueries += k == ikOverlay;
    EXPECT_EQ(overlayQueries, 1);
    testkit::KeepOnFailure(p, c.name);
  }
  s.tree->SetImages(nullptr);
}

TEST(TreeImages, StateImageCarriesNoOverlay) {
  ImageScene s;
  auto list = OverlayList(17);
  ImageList_SetOverlayImage(list->Handle(), 1, 1);
  s.tree->SetStateImages(list.get());
  int overlayQueries = 0;
  s.tree->OnGetImageIndex = [&](TTreeListControl&, TGetImageIndexEvent& e) {
    if (e.kind == ikState) e.imageIndex = 0;
    if (e.kind == ikOverlay) {
      ++overlayQueries;
      e.imageIndex = 16;
    }
  };
  const auto p = s.Print();
  testkit::Capture ref(p.width, p.height);
  Fill(ref.DC(), {0, 0, p.width, p.height}, kWhite);
  Fill(ref.DC(), kImage, kRed);
  EXPECT_EQ(Differences(p, ref.Read(), {0, 0, 200, 18}), 0);
  EXPECT_EQ(overlayQueries, 0);
  testkit::KeepOnFailure(p, "state_no_overlay");
  s.tree->SetStateImages(nullptr);
}

// The header band as the window prints its non-client area.
testkit::Pixels PrintBand(HWND wnd) {
  RECT w;
  ::GetWindowRect(wnd, &w);
  testkit::Capture c(w.right - w.left, w.bottom - w.top);
  ::SendMessageW(wnd, WM_PRINT, reinterpret_cast<WPARAM>(c.DC()), PRF_NONCLIENT);
  return c.Read();
}

int Count(const testkit::Pixels& p, RECT r, COLORREF c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += p.At(x, y) == c;
  return n;
}

// A 24-pixel band of flat cells 0-150 and 150-250: a caption image of
// column 0 sits at the 2-pixel shrink plus the margin, centred in the
// 20 pixels left.
struct HeaderScene : Scene {
  std::unique_ptr<TImageList> images;
  HeaderScene() : Scene(2) {
    auto& h = tree->Header();
    h.SetStyle(hsFlatButtons);
    h.SetHeight(24);
    h.SetOptions(h.Options() | hoVisible | hoShowImages);
    // Image i: a solid colour telling the index.
    images = MakeList(25, [](int i, int, int) { return RGB(10 * i, 40, 200); });
    h.SetImages(images.get());
  }
};
constexpr RECT kCaptionImage{2 + 4, 2 + 2, 2 + 4 + 16, 2 + 2 + 16};

TEST(TreeImages, HeaderCaptionImage) {
  HeaderScene s;
  auto& h = s.tree->Header();
  auto* c0 = h.Columns()[0];
  const COLORREF image3 = RGB(30, 40, 200);
  struct Case {
    const char* name;
    int imageIndex;
    bool showImages;
    bool shown;
  };
  const Case cases[] = {
      {"shown", 3, true, true},
      {"no_index", -1, true, false},
      {"option_off", 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c0->ImageIndex = c.imageIndex;
    h.SetOptions(c.showImages ? h.Options() | hoShowImages : h.Options() & ~hoShowImages);
    const auto p = PrintBand(s.Wnd());
    EXPECT_EQ(Count(p, kCaptionImage, image3), c.shown ? 16 * 16 : 0);
    EXPECT_EQ(Count(p, {0, 0, 250, 24}, image3), c.shown ? 16 * 16 : 0);
    testkit::KeepOnFailure(p, c.name);
  }
  // Without a list nothing is drawn, and the band repaints when it changes.
  c0->ImageIndex = 3;
  h.SetOptions(h.Options() | hoShowImages);
  h.SetImages(nullptr);
  EXPECT_EQ(Count(PrintBand(s.Wnd()), {0, 0, 250, 24}, image3), 0);
  h.SetImages(s.images.get());
  EXPECT_EQ(Count(PrintBand(s.Wnd()), kCaptionImage, image3), 16 * 16);
}

// In a cell too narrow for both, the sort glyph pushed back over the image
// wins and the image is left out; with room both show.
TEST(TreeImages, HeaderImageGivesWayToSortGlyph) {
  HeaderScene s;
  auto& h = s.tree->Header();
  h.SetOptions(h.Options() | hoShowSortGlyphs);
  h.SetSortColumn(0);
  h.Columns()[0]->ImageIndex = 3;
  const COLORREF image3 = RGB(30, 40, 200);
  auto p = PrintBand(s.Wnd());
  EXPECT_EQ(Count(p, kCaptionImage, image3), 16 * 16);
  h.Columns()[0]->SetWidth(30);
  p = PrintBand(s.Wnd());
  EXPECT_EQ(Count(p, {0, 0, 30, 24}, image3), 0);
  testkit::KeepOnFailure(p, "sort_over_image");
}

// A check box column shows the tree's check image for its type and state,
// read from the same index table as the rows' check boxes.
TEST(TreeImages, HeaderCheckBoxUsesTheCheckIndexTable) {
  HeaderScene s;
  auto checks = MakeList(25, [](int i, int, int) { return RGB(10 * i, 120, 0); });
  s.tree->SetCheckImageKind(ckCustom);
  s.tree->SetCustomCheckImages(checks.get());
  auto* c0 = s.tree->Header().Columns()[0];
  c0->ImageIndex = 3;  // ignored for a check box
  c0->CheckBox = true;
  struct Case {
    TCheckType type;
    TCheckState state;
    int index;
  };
  const Case cases[] = {
      {ctCheckBox, csUncheckedNormal, 9},  {ctCheckBox, csCheckedNormal, 13},  {ctTriStateCheckBox, csMixedPressed, 19},
      {ctRadioButton, csCheckedNormal, 5}, {ctButton, csUncheckedPressed, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    c0->CheckType = c.type;
    c0->CheckState = c.state;
    const auto p = PrintBand(s.Wnd());
    EXPECT_EQ(Count(p, kCaptionImage, RGB(10 * c.index, 120, 0)), 16 * 16);
    EXPECT_EQ(Count(p, kCaptionImage, RGB(30, 40, 200)), 0);
    testkit::KeepOnFailure(p, "header_check");
  }
  s.tree->SetCustomCheckImages(nullptr);
}

TEST(TreeImages, ColumnOrderFollowsReadingOrderWhenAsked) {
  Scene s(3);
  auto& cols = s.tree->Header().Columns();
  auto order = [&] { return std::vector<TColumnIndex>(cols.PositionMap().begin(), cols.PositionMap().end()); };
  const std::vector<TColumnIndex> ltr{0, 1, 2}, mirrored{2, 1, 0};
  s.tree->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(order(), ltr) << "kept without the option";
  s.tree->SetBiDiMode(bdLeftToRight);
  s.tree->AutoOptions |= toAutoBidiColumnOrdering;
  s.tree->SetBiDiMode(bdRightToLeft);
  EXPECT_EQ(order(), mirrored);
  EXPECT_EQ(cols[2]->Position(), 0);
  EXPECT_EQ(cols[0]->Position(), 2);
  s.tree->SetBiDiMode(bdLeftToRight);
  EXPECT_EQ(order(), ltr);
  EXPECT_EQ(cols[0]->Position(), 0);
}

}  // namespace
