// What the tree draws beyond plain cells, against references drawn here
// with plain GDI: the drop mark and drop-target highlight, the rubber band
// over rows and below them, images a handler takes from its own list, the
// content margin a cell handler asks for, and cells and the header laid
// out right to left.
#include <windows.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "tests/treeview/win32/tree_scene.h"
using namespace treeview;

namespace {
using namespace treetest;

constexpr COLORREF kMark = RGB(200, 0, 0);
constexpr COLORREF kTarget = RGB(0, 150, 0);

int Differences(const testkit::Pixels& a, const testkit::Pixels& b, const RECT& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

// A white reference of the scene's size.
struct Reference {
  testkit::Capture capture;
  Reference(int w, int h) : capture(w, h) { Fill({0, 0, w, h}, kWhite); }
  HDC DC() const { return capture.DC(); }
  void Fill(RECT r, COLORREF c) {
    HBRUSH b = ::CreateSolidBrush(c);
    ::FillRect(capture.DC(), &r, b);
    ::DeleteObject(b);
  }
  void Polygon(const POINT* pts, COLORREF c) {
    HBRUSH b = ::CreateSolidBrush(c);
    HGDIOBJ ob = ::SelectObject(capture.DC(), b);
    HGDIOBJ op = ::SelectObject(capture.DC(), ::GetStockObject(NULL_PEN));
    ::Polygon(capture.DC(), pts, 6);
    ::SelectObject(capture.DC(), ob);
    ::SelectObject(capture.DC(), op);
    ::DeleteObject(b);
  }
};

// Rows without lines, buttons or grid: only what a test adds shows.
struct PlainScene : Scene {
  explicit PlainScene(int columns = 0) : Scene(columns) {
    tree->SetPaintOptions(tree->PaintOptions & ~(toShowTreeLines | toShowButtons | toShowHorzGridLines));
    tree->Colors.SetColor(TTLColors::DropMarkColor, kMark);
    tree->Colors.SetColor(TTLColors::DropTargetColor, kTarget);
    tree->Colors.SetColor(TTLColors::DropTargetBorderColor, kTarget);
    tree->SetRootNodeCount(3);
  }
  PTreeNode Row(int i) {
    PTreeNode n = tree->GetFirstNode();
    while (i-- > 0) n = n->NextSibling;
    return n;
  }
};

TEST(TreeMarks, DropMarkAndDropTargetByMode) {
  struct Case {
    const char* name;
    TDropMode mode;
    bool showDropmark;
  };
  const Case cases[] = {
      {"above", dmAbove, true},     {"below", dmBelow, true},   {"on_node", dmOnNode, true},
      {"nowhere", dmNowhere, true}, {"hidden", dmAbove, false},
  };
  PlainScene s;
  const uint32_t base = s.tree->PaintOptions & ~toShowDropmark;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.tree->SetPaintOptions(base | (c.showDropmark ? toShowDropmark : 0u));
    s.tree->SetDropTarget(s.Row(1), c.mode);
    const auto p = s.Print();
    Reference ref(p.width, p.height);
    const RECT R{0, 18, p.width, 36};
    if (c.mode == dmOnNode) ref.Fill(R, kTarget);  // full-row selection: the whole cell
    if (c.showDropmark && c.mode == dmAbove) {
      const POINT pts[6] = {{R.left + 2, R.top},      {R.right - 2, R.top},    {R.right - 2, R.top + 6},
                            {R.right - 6, R.top + 2}, {R.left + 6, R.top + 2}, {R.left + 2, R.top + 6}};
      ref.Polygon(pts, kMark);
    }
    if (c.showDropmark && c.mode == dmBelow) {
      const POINT pts[6] = {{R.left + 2, R.bottom - 1},  {R.right - 2, R.bottom - 1}, {R.right - 2, R.bottom - 8},
                            {R.right - 7, R.bottom - 3}, {R.left + 7, R.bottom - 3},  {R.left + 2, R.bottom - 8}};
      ref.Polygon(pts, kMark);
    }
    EXPECT_EQ(Differences(p, ref.capture.Read(), {0, 0, p.width, p.height}), 0);
    testkit::KeepOnFailure(p, c.name);
  }
  s.tree->SetDropTarget(nullptr, dmNowhere);
}

TEST(TreeMarks, RubberBandOverRowsAndBelowThem) {
  PlainScene s;
  constexpr COLORREF kBlend = RGB(0, 0, 255), kBorder = RGB(0, 0, 128);
  s.tree->Colors.SetColor(TTLColors::SelectionRectangleBlendColor, kBlend);
  s.tree->Colors.SetColor(TTLColors::SelectionRectangleBorderColor, kBorder);
  // Given with its corners swapped: from the lower right to the upper left,
  // across all three rows (54 pixels) into the area below.
  s.tree->SetSelectionBand({120, 70, 30, 10});
  const RECT band{30, 10, 120, 70};
  {
    const auto p = s.Print();
    EXPECT_EQ(Differences(p, Reference(p.width, p.height).capture.Read(), {0, 0, p.width, p.height}), 0)
        << "no band outside rubber-band selecting";
  }
  static_cast<TBaseTreeList&>(*s.tree).DoStateChange(tsDrawSelecting);
  s.tree->DrawSelectionMode = smBlendedRectangle;
  auto p = s.Print();
  Reference ref(p.width, p.height);
  // Mode 3 at factor 128 over white, then the one-pixel frame.
  ref.Fill(band, RGB((128 * 0 + 128 * 255) / 256, (128 * 0 + 128 * 255) / 256, (128 * 255 + 128 * 255) / 256));
  HBRUSH frame = ::CreateSolidBrush(kBorder);
  ::FrameRect(ref.DC(), &band, frame);
  ::DeleteObject(frame);
  EXPECT_EQ(Differences(p, ref.capture.Read(), {0, 0, p.width, p.height}), 0);
  testkit::KeepOnFailure(p, "band_blended");

  // The dotted look: the edges change, the inside stays as it was.
  s.tree->DrawSelectionMode = smDottedRectangle;
  p = s.Print();
  int edge = 0, inside = 0;
  for (int x = band.left; x < band.right; ++x)
    edge += (p.At(x, band.top) != kWhite) + (p.At(x, band.bottom - 1) != kWhite);
  for (int y = band.top; y < band.bottom; ++y)
    edge += (p.At(band.left, y) != kWhite) + (p.At(band.right - 1, y) != kWhite);
  for (int y = band.top + 1; y < band.bottom - 1; ++y)
    for (int x = band.left + 1; x < band.right - 1; ++x) inside += p.At(x, y) != kWhite;
  EXPECT_GE(edge, (2 * 90 + 2 * 60) / 2 - 4);
  EXPECT_EQ(inside, 0);
  testkit::KeepOnFailure(p, "band_dotted");
  static_cast<TBaseTreeList&>(*s.tree).DoStateChange(0, tsDrawSelecting);
}

// A list of `count` solid 16 x 16 images.
std::unique_ptr<TImageList> SolidList(COLORREF c, int count) {
  TBitmap strip(16 * count, 16);
  for (int y = 0; y < 16; ++y) {
    uint8_t* line = strip.ScanLine(y);
    for (int x = 0; x < 16 * count; ++x) {
      line[3 * x] = GetBValue(c);
      line[3 * x + 1] = GetGValue(c);
      line[3 * x + 2] = GetRValue(c);
    }
  }
  auto list = std::make_unique<TImageList>(16, 16);
  list->AddMasked(strip, RGB(255, 0, 255));
  return list;
}

TEST(TreeMarks, ImageIndexExNamesItsOwnListAndReplacesThePlainQuery) {
  PlainScene s;
  auto red = SolidList(RGB(255, 0, 0), 1), blue = SolidList(RGB(0, 0, 255), 1);
  s.tree->SetImages(red.get());
  int plainCalls = 0;
  s.tree->OnGetImageIndex = [&](TTreeListControl&, TGetImageIndexEvent& e) {
    ++plainCalls;
    e.imageIndex = 0;
  };
  auto at = [](const testkit::Pixels& p, int row) { return p.At(4 + 18 + 8, 18 * row + 9); };
  auto p = s.Print();
  EXPECT_EQ(at(p, 0), RGB(255, 0, 0));
  EXPECT_GT(plainCalls, 0);
  plainCalls = 0;
  s.tree->OnGetImageIndexEx = [&](TTreeListControl& t, TGetImageIndexExEvent& e) {
    if (e.kind != ikNormal) return;
    e.imageIndex = 0;
    if (e.node == t.GetFirstNode()) e.imageList = blue.get();  // the others keep Images
  };
  p = s.Print();
  EXPECT_EQ(plainCalls, 0);
  EXPECT_EQ(at(p, 0), RGB(0, 0, 255));
  EXPECT_EQ(at(p, 1), RGB(255, 0, 0));
  s.tree->SetImages(nullptr);
}

TEST(TreeMarks, ContentMarginIsWhatTheCellHandlerInsets) {
  PlainScene s(2);
  PTreeNode n = s.Row(1);
  EXPECT_EQ(s.tree->GetCellContentMargin(n, 0, cmkAllSides).x, 0);  // no handler
  int painted = 0;
  s.tree->OnBeforeCellPaint = [&](TTreeListControl&, TBeforeCellPaintEvent& e) {
    if (e.cellPaintMode != cpmGetContentMargin) return;
    const RECT& cell = e.cellRect;
    e.contentRect = {cell.left + 3, cell.top + 2, cell.right - 5, cell.bottom - 4};
    // Drawn while asked: must not reach the window.
    HBRUSH b = ::CreateSolidBrush(RGB(255, 0, 0));
    ::FillRect(e.canvas.Handle(), &cell, b);
    ::DeleteObject(b);
    ++painted;
  };
  struct Case {
    TCellMarginKind kind;
    POINT want;
  };
  for (const Case& c : {Case{cmkAllSides, {8, 6}}, Case{cmkTopLeft, {3, 2}}, Case{cmkBottomRight, {5, 4}}}) {
    const POINT m = s.tree->GetCellContentMargin(n, 1, c.kind);
    EXPECT_EQ(m.x, c.want.x) << c.kind;
    EXPECT_EQ(m.y, c.want.y) << c.kind;
  }
  EXPECT_EQ(painted, 3);
  ::UpdateWindow(s.Wnd());
  HDC dc = ::GetDC(s.Wnd());
  const COLORREF shown = ::GetPixel(dc, 200, 27);
  ::ReleaseDC(s.Wnd(), dc);
  EXPECT_NE(shown, RGB(255, 0, 0));
}

// The main column right to left is the left-to-right column mirrored in its
// cell: button, check image and image step in from the right edge.
TEST(TreeMarks, RightToLeftColumnMirrorsItsCell) {
  Scene s(2);
  s.tree->SetPaintOptions(s.tree->PaintOptions & ~(toShowTreeLines | toShowHorzGridLines));
  s.tree->SetRootNodeCount(2);
  s.tree->AddChildNode(s.tree->GetFirstNode());
  auto checks = SolidList(RGB(0, 160, 0), 25), images = SolidList(RGB(0, 0, 255), 1);
  s.tree->SetCheckImageKind(ckCustom);
  s.tree->SetCustomCheckImages(checks.get());
  s.tree->SetMiscOptions(s.tree->MiscOptions | toCheckSupport);
  s.tree->SetImages(images.get());
  s.tree->OnGetImageIndex = [](TTreeListControl&, TGetImageIndexEvent& e) {
    if (e.kind == ikNormal && e.column == 0) e.imageIndex = 0;
  };
  for (PTreeNode n = s.tree->GetFirstNode(); n; n = n->NextSibling) s.tree->SetNodeCheckType(n, ctCheckBox);
  const auto ltr = s.Print();
  s.tree->Header().Columns()[0]->SetBiDiMode(bdRightToLeft);
  const auto rtl = s.Print();
  int diff = 0, marks = 0;
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 150; ++x) {
      diff += rtl.At(149 - x, y) != ltr.At(x, y);
      marks += ltr.At(x, y) != kWhite;
    }
  EXPECT_GT(marks, 2 * (16 * 16 * 2));  // both rows show check and image
  EXPECT_EQ(diff, 0);
  // The button of node 0: x + 4 from the right edge.
  EXPECT_EQ(rtl.At(150 - 4 - 1, 9), kLine);
  testkit::KeepOnFailure(rtl, "rtl_cell");
  s.tree->SetImages(nullptr);
  s.tree->SetCustomCheckImages(nullptr);
}

// A right-to-left tree puts its columns against the right edge, in the rows
// and in the header band alike.
TEST(TreeMarks, RightToLeftTreeAlignsColumnsRight) {
  Scene s(2);  // 150 + 100 in 400
  s.tree->SetPaintOptions(s.tree->PaintOptions & ~(toShowTreeLines | toShowHorzGridLines));
  s.tree->SetRootNodeCount(1);
  s.tree->AddChildNode(s.tree->GetFirstNode());
  auto& h = s.tree->Header();
  h.SetStyle(hsXPStyle);
  h.SetOptions(h.Options() | hoVisible);
  EXPECT_EQ(s.tree->ComputeRightToLeftOffset(true), 150);
  s.tree->SetBiDiMode(bdRightToLeft);
  const auto p = s.Print();
  // The button of the first column sits 4 pixels into the column at 150.
  int buttonLTR = 0, buttonShifted = 0;
  for (int y = 0; y < 18; ++y) {
    buttonLTR += p.At(4, y) == kLine;
    buttonShifted += p.At(150 + 4, y) == kLine;
  }
  EXPECT_EQ(buttonLTR, 0);
  EXPECT_GE(buttonShifted, 9);
  RECT w;
  ::GetWindowRect(s.Wnd(), &w);
  testkit::Capture c(w.right - w.left, w.bottom - w.top);
  ::SendMessageW(s.Wnd(), WM_PRINT, reinterpret_cast<WPARAM>(c.DC()), PRF_NONCLIENT);
  const auto band = c.Read();
  EXPECT_EQ(band.At(150 + 148, 5), RGB(199, 197, 178));  // the right edge of cell 0, moved by 150
  EXPECT_NE(band.At(148, 5), RGB(199, 197, 178));
  testkit::KeepOnFailure(p, "rtl_tree");
}

// The header's utility glyphs in an XP-style band: the hot strip under the
// hot cell, the sort glyph of the sort column (classic, pointing by
// direction), the drop mark on the side a dragged column will land.
TEST(TreeMarks, HeaderGlyphsSortDropAndHotStrip) {
  Scene s(3);  // cells 0-150, 150-250, 250-350
  auto& h = s.tree->Header();
  h.SetStyle(hsXPStyle);
  h.SetOptions(h.Options() | hoVisible | hoHotTrack | hoShowSortGlyphs);
  auto print = [&] {
    RECT w;
    ::GetWindowRect(s.Wnd(), &w);
    testkit::Capture c(w.right - w.left, w.bottom - w.top);
    ::SendMessageW(s.Wnd(), WM_PRINT, reinterpret_cast<WPARAM>(c.DC()), PRF_NONCLIENT);
    return c.Read();
  };
  const int bottom = h.Height();
  auto count = [](const testkit::Pixels& p, RECT r, COLORREF c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += p.At(x, y) == c;
    return n;
  };
  constexpr COLORREF kOrange = RGB(248, 169, 0), kGlyph = RGB(96, 96, 96), kDrop = RGB(0, 0, 160);
  auto p = print();
  EXPECT_EQ(count(p, {0, 0, 350, bottom}, kOrange), 0);
  EXPECT_EQ(count(p, {0, 0, 350, bottom}, kGlyph), 0);

  h.Columns().HotColumn = 1;
  h.SetSortColumn(2);
  h.SetSortDirection(sdAscending);
  h.Columns()[0]->SetOptions(h.Columns()[0]->Options() | coShowDropMark);
  h.Columns().DropColumn = 0;
  h.Columns().DropOnLeft = true;
  p = print();
  // The strip: three rows at the bottom of the hot cell, nowhere else.
  EXPECT_GE(count(p, {152, bottom - 3, 248, bottom}, kOrange), 3 * 90);
  EXPECT_EQ(count(p, {0, 0, 150, bottom}, kOrange) + count(p, {250, 0, 350, bottom}, kOrange), 0);
  // The glyph: in the sort cell only; ascending is widest at its bottom.
  RECT sortCell{250, 0, 350, bottom};
  EXPECT_GT(count(p, sortCell, kGlyph), 10);
  // Widths of the glyph's first and last rows.
  int topWidth = 0, lastWidth = 0;
  auto glyphEnds = [&] {
    topWidth = lastWidth = 0;
    for (int y = 0; y < bottom; ++y) {
      const int n = count(p, {250, y, 350, y + 1}, kGlyph);
      if (n && !topWidth) topWidth = n;
      if (n) lastWidth = n;
    }
  };
  glyphEnds();
  EXPECT_LT(topWidth, lastWidth);
  // The drop mark: the bar at the left edge of the shrunk cell 0.
  EXPECT_GE(count(p, {2, 2, 4, bottom - 2}, kDrop), 2 * (bottom - 6));
  h.Columns().DropOnLeft = false;
  p = print();
  EXPECT_EQ(count(p, {2, 2, 4, bottom - 2}, kDrop), 0);
  EXPECT_GE(count(p, {146, 2, 148, bottom - 2}, kDrop), 2 * (bottom - 6));
  // Descending turns the glyph over.
  h.SetSortDirection(sdDescending);
  p = print();
  glyphEnds();
  EXPECT_GT(topWidth, lastWidth);
  testkit::KeepOnFailure(p, "header_glyphs");
}

}  // namespace
