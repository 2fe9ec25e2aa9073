// The display-mode tree on a real window: the system image lists it binds,
// the columns, rows and header each mode builds (also for a tree too small
// for one cell), an owner's grid painted through the tree's own paint, the
// item painter's grey second lines, selection fill and Details columns, the
// expanded caption of Icons mode, and scrolling an item into view.
#include "ui/display_mode_tree.h"

#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <shellapi.h>
#include <shlobj.h>
#include <string>
#include <vector>

#include "framework/form.h"
#include "testkit/gui_wait.h"
#include "testkit/shot_on_failure.h"
#include "testkit/tree_form.h"
using namespace ui;
using namespace treeview;

namespace {

constexpr COLORREF kBack = RGB(255, 255, 255);
constexpr COLORREF kSel = RGB(51, 102, 204);

// A borderless form holding one display-mode tree of a known client size.
struct TreeScene : testkit::TreeForm<TDisplayModeStringTree> {
  TreeScene(int width, int height) : TreeForm(width, height) {
    tree->SetPaintOptions(tree->PaintOptions & ~(toThemeAware | toShowTreeLines | toShowButtons | toShowRoot));
    tree->SetColor(kBack);
    tree->OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) { e.cellText.clear(); };
    Show();
  }
};

// The shell's icon for a plain text file, in every system list.
int TextFileIcon() {
  SHFILEINFOW info{};
  ::SHGetFileInfoW(L"x.txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                   SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON);
  return info.iIcon;
}

COLORREF At(TBitmap& b, int x, int y) {
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return RGB(p[2], p[1], p[0]);
}

// Pixels of `r` in bitmap `b` for which `pred` holds.
template <class Pred>
int Count(TBitmap& b, const RECT& r, Pred pred) {
  int n = 0;
  for (int y = std::max(0L, r.top); y < std::min<LONG>(b.Height(), r.bottom); ++y)
    for (int x = std::max(0L, r.left); x < std::min<LONG>(b.Width(), r.right); ++x) n += pred(At(b, x, y)) ? 1 : 0;
  return n;
}

void Clear(TBitmap& b) {
  b.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
  b.Canvas().Brush().SetColor(clWhite);
  b.Canvas().FillRect({0, 0, b.Width(), b.Height()});
}

bool IsGrey(COLORREF c) { return c == RGB(0x80, 0x80, 0x80); }
bool IsInk(COLORREF c) { return c != kBack; }

TEST(UiDisplayModeTree, BindsTheSystemImageLists) {
  TreeScene s(400, 300);
  TDisplayModeStringTree& t = *s.tree;
  EXPECT_EQ(t.DisplayMode, dmTitles);
  EXPECT_EQ(t.ViewMode, dmIcons);
  EXPECT_EQ(t.FocusColumn, -1);
  EXPECT_EQ(t.FocusNode, nullptr);
  EXPECT_TRUE(t.SmallImages.Shared());
  EXPECT_EQ(t.SmallImages.Width(), 16);
  EXPECT_TRUE(t.LargeImages.Shared());
  EXPECT_EQ(t.LargeImages.Width(), 32);
  EXPECT_GT(t.SmallImages.Count(), 0);
  if (GetShellImageList(SHIL_EXTRALARGE)) {
    EXPECT_TRUE(t.ExtraLargeImages.Shared());
    EXPECT_EQ(t.ExtraLargeImages.Width(), 48);
  } else {
    EXPECT_EQ(t.ExtraLargeImages.Count(), 0);
  }
  EXPECT_EQ(t.Images(), &t.ExtraLargeImages);
}

TEST(UiDisplayModeTree, ModesBuildColumnsRowsAndHeader) {
  struct Case {
    int mode, items, width, height, listWidth;
    int columns, nodes, columnWidth, nodeHeight;
  } const cases[] = {
      {dmTitles, 8, 20 + 218 * 2, 300, 0, 2, 4, 218, 56},  // a multiple: no extra row
      {dmTitles, 9, 20 + 218 * 2, 300, 0, 2, 5, 218, 56},
      {dmIcons, 10, 20 + 76 * 5, 300, 0, 5, 4, 76, 76},  // framed by an empty row each side
      {dmList, 40, 500, 170, 120, 5, 10, 122, 17},       // 40 div 10 + 1 columns
      {dmDetails, 7, 500, 170, 120, 3, 7, 122, 17},
      {dmTitles, 5, 100, 300, 0, 1, 5, 218, 56},  // narrower than one cell
      {dmList, 5, 500, 10, 120, 6, 1, 122, 17},   // lower than one row
      {dmIcons, 0, 500, 300, 0, 6, 2, 76, 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.items << " items");
    TreeScene s(c.width, c.height);
    TDisplayModeStringTree& t = *s.tree;
    testkit::ShotOnFailure shot(t.Handle(), L"modes");
    t.FocusColumn = 2;
    t.FocusNode = t.AddChildNode(nullptr);
    t.SetDisplayMode(static_cast<uint8_t>(c.mode), c.items, c.listWidth);
    EXPECT_EQ(t.DisplayMode, c.mode);
    EXPECT_EQ(t.ViewMode, c.mode);
    EXPECT_EQ(t.FocusColumn, -1);
    EXPECT_EQ(t.FocusNode, nullptr);
    ASSERT_EQ(t.Header().Columns().GetCount(), c.columns);
    EXPECT_EQ(t.Header().Columns()[0]->Width(), c.columnWidth + TDisplayModeStringTree::ItemLeftMargin);
    for (int i = 1; i < c.columns; ++i) EXPECT_EQ(t.Header().Columns()[i]->Width(), c.columnWidth);
    EXPECT_EQ(t.GetRootNodeCount(), static_cast<uint32_t>(c.nodes));
    EXPECT_EQ(t.DefaultNodeHeight(), static_cast<uint32_t>(c.nodeHeight));
    EXPECT_EQ((t.Header().Options() & hoVisible) != 0, c.mode == dmDetails);
    EXPECT_EQ((t.AutoOptions & toDisableAutoscrollOnFocus) != 0, c.mode == dmList);
    EXPECT_EQ(t.Images(), &t.ModeImages(static_cast<uint8_t>(c.mode)));
  }
}

// Leaving Details hides the header before List counts its rows, so the
// rows fill the whole client height.
TEST(UiDisplayModeTree, ListAfterDetailsUsesTheWholeHeight) {
  TreeScene s(500, 170);
  TDisplayModeStringTree& t = *s.tree;
  t.SetDisplayMode(dmDetails, 5, 120);
  ASSERT_LT(t.ClientHeight(), 170);
  t.SetDisplayMode(dmList, 40, 120);
  EXPECT_EQ(t.ClientHeight(), 170);
  EXPECT_EQ(t.GetRootNodeCount(), 10u);
}

// The owner's mapping of items onto cells, as the programs page does it:
// item = row x columns + column, Icons mode skipping the framing row.
struct GridOwner {
  TDisplayModeStringTree& tree;
  int items;
  int index = 0;
  void Bind() {
    tree.OnAfterCellPaint = [this](TTreeListControl&, TAfterCellPaintEvent& e) {
      const int row = static_cast<int>(e.node->Index) - (tree.DisplayMode == dmIcons ? 1 : 0);
      const int item = row * tree.Header().Columns().GetCount() + e.column;
      if (row < 0 || item >= items) return;
      tree.PaintItemCell(e.canvas, false, std::wstring(L"Item\0Second", 11), index, e.cellRect, e.column);
    };
  }
};

TEST(UiDisplayModeTree, OwnerGridPaintsThroughTheTree) {
  for (int mode : {dmIcons, dmTitles}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    TreeScene s(20 + (mode == dmTitles ? 218 : 76) * 3, 400);
    TDisplayModeStringTree& t = *s.tree;
    testkit::ShotOnFailure shot(t.Handle(), L"grid");
    if (t.ModeImages(static_cast<uint8_t>(mode)).Count() == 0) GTEST_SKIP() << "no 48-pixel system list";
    GridOwner owner{t, 4, TextFileIcon()};
    owner.Bind();
    t.SetDisplayMode(static_cast<uint8_t>(mode), 4, 0);
    ASSERT_EQ(t.Header().Columns().GetCount(), 3);
    const testkit::Pixels p = testkit::PrintClient(t.Handle());
    const int cellW = mode == dmTitles ? 218 : 76, cellH = mode == dmTitles ? 56 : 76;
    const int firstRowTop = mode == dmIcons ? cellH : 0;
    auto inkIn = [&](RECT r) {
      int n = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += p.At(x, y) != kBack;
      return n;
    };
    for (int item = 0; item < 6; ++item) {
      const int col = item % 3, row = item / 3;
      RECT cell{col == 0 ? 0 : col * cellW + TDisplayModeStringTree::ItemLeftMargin, firstRowTop + row * cellH, 0, 0};
      cell.right = cell.left + cellW;
      cell.bottom = cell.top + cellH;
      if (col == 0) cell.right += TDisplayModeStringTree::ItemLeftMargin;
      const RECT icon = t.GetModeRect(static_cast<uint8_t>(mode), mrIcon, cell);
      if (item < 4) {
        EXPECT_GT(inkIn(icon), 20) << "item " << item;
      } else {
        EXPECT_EQ(inkIn(cell), 0) << "empty cell " << item;
      }
    }
    if (mode == dmIcons) {
      EXPECT_EQ(inkIn({0, 0, 3 * cellW, cellH}), 0) << "the framing row stays empty";
    }
    // Item queries through the tree: on the icon, not far right of the text.
    const RECT first{0, firstRowTop, cellW + TDisplayModeStringTree::ItemLeftMargin, firstRowTop + cellH};
    const RECT icon = t.GetModeRect(static_cast<uint8_t>(mode), mrIcon, first);
    EXPECT_TRUE(t.IsPointOnItem(first, {icon.left + 2, icon.top + 2}, L"Item"));
    EXPECT_FALSE(t.IsPointOnItem(first, {first.right - 2, icon.top + 2}, L"Item"));
  }
}

TEST(UiDisplayModeTree, TitlesLinesGreyUnlessSelected) {
  TreeScene s(400, 300);
  TDisplayModeStringTree& t = *s.tree;
  TBitmap b(300, 80);
  const RECT local{0, 0, 218, 56};  // the first column: moved by the margin
  const std::wstring text(L"Program\0Version 1.0\0Publisher", 29);
  const RECT textRect = t.GetModeRect(dmTitles, mrText, local);
  const int lineH = b.Canvas().TextHeight(L"A");
  const RECT line1{textRect.left, textRect.top, textRect.right, textRect.top + lineH};
  const RECT later{textRect.left, textRect.top + lineH, textRect.right, textRect.bottom};

  Clear(b);
  b.Canvas().Font().SetColor(clBlack);
  t.PaintItemCell(b.Canvas(), false, text, -1, local, 0);
  EXPECT_EQ(Count(b, line1, IsGrey), 0);
  EXPECT_GT(Count(b, later, IsGrey), 10);
  EXPECT_GT(Count(b, line1, [](COLORREF c) { return c == RGB(0, 0, 0); }), 10);

  Clear(b);
  b.Canvas().Brush().SetColor(static_cast<TColor>(kSel));
  b.Canvas().Font().SetColor(clWhite);
  t.PaintItemCell(b.Canvas(), true, text, -1, local, 0);
  EXPECT_EQ(Count(b, later, IsGrey), 0);
  EXPECT_GT(Count(b, line1, [](COLORREF c) { return c == kSel; }), 50);
  // Nothing beyond the text's own width is filled.
  EXPECT_EQ(Count(b, {textRect.right - 1, 0, 300, 80}, [](COLORREF c) { return c == kSel; }), 0);
}

TEST(UiDisplayModeTree, DetailsColumnsAfterTheFirstCarryNoIcon) {
  TreeScene s(500, 300);
  TDisplayModeStringTree& t = *s.tree;
  t.SetDisplayMode(dmDetails, 3, 120);
  TBitmap b(400, 17);
  const RECT second{132, 0, 254, 17};
  for (int column : {0, 1}) {
    SCOPED_TRACE(column);
    Clear(b);
    b.Canvas().Font().SetColor(clBlack);
    t.PaintItemCell(b.Canvas(), false, L"Size", TextFileIcon(), second, column);
    const RECT icon = t.GetModeRect(dmDetails, mrIcon, second);
    if (column == 0) {
      EXPECT_GT(Count(b, icon, IsInk), 10);
    } else {
      // The text starts at the cell's left edge where the icon would be.
      EXPECT_GT(Count(b, {second.left, 0, second.left + 16, 17}, IsInk), 0);
      EXPECT_EQ(Count(b, {second.left + 60, 0, 400, 17}, IsInk), 0);
    }
  }
}

TEST(UiDisplayModeTree, ExpandedCaptionInIconsMode) {
  TreeScene s(20 + 76 * 3, 300);
  TDisplayModeStringTree& t = *s.tree;
  testkit::ShotOnFailure shot(t.Handle(), L"caption");
  TBitmap b(t.ClientWidth(), t.ClientHeight());
  const std::wstring caption = L"A program with a rather long name";

  t.SetDisplayMode(dmTitles, 6, 0);
  t.FocusNode = t.GetFirstNode();
  t.FocusColumn = 0;
  Clear(b);
  t.PaintExpandedCaption(b.Canvas(), caption);
  EXPECT_EQ(Count(b, {0, 0, b.Width(), b.Height()}, IsInk), 0) << "only Icons mode expands";

  t.SetDisplayMode(dmIcons, 6, 0);
  t.FocusNode = t.GetNextNode(t.GetFirstNode());  // the first item row
  t.FocusColumn = 1;
  const RECT cell = t.GetNodeDisplayRect(t.FocusNode, 1, false);
  const RECT text = t.GetModeRect(dmIcons, mrText, cell);
  auto blue = [](COLORREF c) { return c == RGB(0, 0, 255); };
  auto face = [](COLORREF c) { return c == ::GetSysColor(COLOR_BTNFACE); };

  ::SetFocus(nullptr);
  Clear(b);
  t.PaintExpandedCaption(b.Canvas(), caption);
  EXPECT_GT(Count(b, text, face), 100);
  EXPECT_GT(Count(b, text, [](COLORREF c) { return c == RGB(0, 0, 0); }), 10);
  EXPECT_EQ(Count(b, {0, 0, b.Width(), b.Height()}, blue), 0);
  // The wrapped caption reaches below the one-line text area's top.
  EXPECT_GT(Count(b, {text.left, text.top + 20, text.right, text.bottom}, face), 0);

  t.SetFocus();
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::GetFocus() == t.Handle(); }));
  Clear(b);
  t.PaintExpandedCaption(b.Canvas(), caption);
  EXPECT_GT(Count(b, text, blue), 100);
  EXPECT_EQ(Count(b, {0, 0, text.left, b.Height()}, blue), 0);
}

TEST(UiDisplayModeTree, ScrollsItemsIntoView) {
  TreeScene s(500, 200);
  TDisplayModeStringTree& t = *s.tree;
  t.SetDisplayMode(dmTitles, 40, 0);  // 2 columns, 20 rows of 56
  PTreeNode row10 = t.GetFirstNode();
  for (int i = 0; i < 10; ++i) row10 = t.GetNextNode(row10);
  t.ScrollItemIntoView(dmTitles, row10, 1);
  EXPECT_EQ(t.GetNodeDisplayRect(row10, 1, false).bottom, t.ClientHeight());
  PTreeNode row2 = t.GetNextNode(t.GetNextNode(t.GetFirstNode()));
  t.ScrollItemIntoView(dmTitles, row2, 0);
  EXPECT_EQ(t.GetNodeDisplayRect(row2, 0, false).top, 0);
  // A fully visible row stays where it is.
  const int before = t.OffsetY;
  t.ScrollItemIntoView(dmTitles, t.GetNextNode(row2), 0);
  EXPECT_EQ(t.OffsetY, before);

  t.SetDisplayMode(dmList, 100, 120);  // 11 rows, 10 columns of 122
  t.FocusColumn = 3;
  t.ScrollItemIntoView(dmList, t.GetFirstNode(), 3);
  EXPECT_EQ(t.EffectiveOffsetX(), 3 * (122 + TDisplayModeStringTree::ItemLeftMargin));
}

}  // namespace
