// The tree under visual styles (Wine's theme engine): when it paints
// themed, and that themed rows, buttons, check boxes, header cells and the
// client edge are the theme's own parts, compared with the same parts drawn
// here straight through the theme functions in the same run.
#include <windows.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "framework/late_bound.h"
#include "tests/treeview/win32/tree_scene.h"
#include "treeview/core/paint_logic.h"
using namespace treeview;

namespace {
using namespace treetest;

// Checks themed painting by producing each picture twice and comparing pixels: once through the
// tree control, once by drawing theme parts straight into a ThemedReference of the same size.
// Scene starts with toThemeAware off, so a test switches it on before it captures anything. The
// control's picture comes from Print, from WM_PRINT for the header band, or from the window DC for
// the edge. Differences then has to be zero over the compared area, while NonWhite on the
// reference rules out a match between two blank pictures.
bool ThemesOn() {
  const auto& f = fw::LateBound();
  // The function pointers are tested before the two calls, so a missing entry yields false.
  // OpenThemeData is only tested here; ThemedReference calls it later.
  return f.IsThemeActive && f.IsAppThemed && f.OpenThemeData && f.IsThemeActive() && f.IsAppThemed();
}

// A white capture with theme parts drawn into it by the test.
struct ThemedReference {
  testkit::Capture capture;
  fw::ThemeHandle theme = nullptr;
  ThemedReference(HWND wnd, const wchar_t* cls, int w, int h) : capture(w, h) {
    RECT all{0, 0, w, h};
    HBRUSH white = ::CreateSolidBrush(kWhite);
    ::FillRect(capture.DC(), &all, white);
    ::DeleteObject(white);
    // A null handle is not reported here: Draw then returns false, and the ASSERT_TRUE around it
    // stops the test.
    theme = fw::LateBound().OpenThemeData(wnd, cls);
  }
  ~ThemedReference() {
    if (theme) fw::LateBound().CloseThemeData(theme);
  }
  // The clip limits which pixels are written without changing the part's geometry, which still
  // follows r. Null draws the whole of r.
  bool Draw(int part, int state, RECT r, const RECT* clip = nullptr) {
    return theme && SUCCEEDED(fw::LateBound().DrawThemeBackground(theme, capture.DC(), part, state, &r, clip));
  }
  SIZE PartSize(int part, int state) {
    // The HRESULT is dropped, so the size starts at zero and the caller asserts a positive width
    // before using it.
    SIZE s{};
    RECT r{0, 0, 100, 100};
    fw::LateBound().GetThemePartSize(theme, capture.DC(), part, state, &r, 1, &s);
    return s;
  }
};

// Right and bottom are exclusive, as in GDI, so neighbouring rectangles share no pixel. The full
// count shows in a failure message how far apart the pictures are.
int Differences(const testkit::Pixels& a, const testkit::Pixels& b, const RECT& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

int NonWhite(const testkit::Pixels& p, const RECT& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += p.At(x, y) != kWhite;
  return n;
}

// Three plain rows of 18 pixels in two columns (150 + 100), no lines, no
// grid, no texts: only what the theme draws differs from white.
struct ThemedScene : Scene {
  ThemedScene() : Scene(2) {
    // Scene has turned theming off and horizontal grid lines on; both are reversed here, after the
    // window is already shown.
    tree->SetPaintOptions((tree->PaintOptions & ~(toShowTreeLines | toShowButtons | toShowHorzGridLines)) |
                          toThemeAware | toUseExplorerTheme | toPopupMode);
    tree->SetRootNodeCount(3);
  }
  // Counts from 0 along the root siblings. i must stay below the root node count, or the walk runs
  // onto a null node.
  PTreeNode Row(int i) {
    PTreeNode n = tree->GetFirstNode();
    while (i-- > 0) n = n->NextSibling;
    return n;
  }
};

TEST(TreeThemes, StateFollowsTheOptionAndThemeChanges) {
  ASSERT_TRUE(ThemesOn()) << "the test prefix has visual styles on";
  Scene s;
  EXPECT_FALSE(s.tree->UsesThemes());
  s.tree->SetPaintOptions(s.tree->PaintOptions | toThemeAware);
  EXPECT_TRUE(s.tree->UsesThemes());
  // WM_THEMECHANGED decides again from the option as it now stands.
  s.tree->PaintOptions &= ~toThemeAware;
  ::SendMessageW(s.Wnd(), WM_THEMECHANGED, 0, 0);
  EXPECT_FALSE(s.tree->UsesThemes());
  // The option is changed directly, not through SetPaintOptions, which leaves it to the message to
  // bring the state up to date.
  s.tree->PaintOptions |= toThemeAware;
  ::SendMessageW(s.Wnd(), WM_THEMECHANGED, 0, 0);
  EXPECT_TRUE(s.tree->UsesThemes());
  EXPECT_FALSE(s.tree->UsesExplorerTheme());
  s.tree->SetPaintOptions(s.tree->PaintOptions | toUseExplorerTheme);
  EXPECT_TRUE(s.tree->UsesExplorerTheme());
  s.tree->SetPaintOptions(s.tree->PaintOptions & ~toThemeAware);
  // toUseExplorerTheme is still set at this point, so the explorer look must depend on theming as
  // well as on its own option.
  EXPECT_FALSE(s.tree->UsesThemes());
  EXPECT_FALSE(s.tree->UsesExplorerTheme());
}

TEST(TreeThemes, TreeLinesHiddenOnlyWhileThemed) {
  Scene s(1);
  s.tree->SetRootNodeCount(3);
  s.tree->SetPaintOptions(s.tree->PaintOptions | toHideTreeLinesIfThemed);
  auto linePixels = [&] {
    const auto p = s.Print();
    int n = 0;
    // Three rows of 18 pixels make 54, and the first 18 columns are the root level's indent.
    for (int y = 0; y < 54; ++y)
      for (int x = 0; x < 18; ++x) n += p.At(x, y) == kLine;
    return n;
  };
  EXPECT_GT(linePixels(), 10);
  s.tree->SetPaintOptions(s.tree->PaintOptions | toThemeAware);
  ASSERT_TRUE(s.tree->UsesThemes());
  EXPECT_EQ(linePixels(), 0);
}

// Selection and hot tracking in the explorer look: the tree-view item part
// across the row (full-row selection), clipped to each cell, by state.
TEST(TreeThemes, ExplorerRowsAreTheTreeItemPartInTheirState) {
  struct Case {
    const char* name;
    bool selected, hot;
    int state;  // 0: nothing themed
  };
  const Case cases[] = {
      {"selected", true, false, 3},
      {"hot", false, true, 2},
      {"hot_selected", true, true, 6},
      {"plain", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each case keeps selection and hot state from carrying over.
    ThemedScene s;
    s.tree->SetPaintOptions(s.tree->PaintOptions | toHotTrack);
    ASSERT_TRUE(s.tree->UsesExplorerTheme());
    PTreeNode row = s.Row(1);
    if (c.selected) s.tree->SetNodeSelected(row, true);
    if (c.hot) s.tree->SetHot(row, 0, false);
    const auto p = s.Print();
    ThemedReference ref(s.Wnd(), L"TREEVIEW", p.width, p.height);
    const RECT fullRow{0, 18, 250, 36};
    if (c.state) {
      // Both cells draw the same 250-pixel part and differ only in the clip. Drawing it to each
      // cell's own rectangle would put the part's side borders at x = 150, inside the row.
      for (RECT cell : {RECT{0, 18, 150, 36}, RECT{150, 18, 250, 36}})
        ASSERT_TRUE(ref.Draw(1, c.state, fullRow, &cell));
    }
    const auto r = ref.capture.Read();
    if (c.state) {
      EXPECT_GT(NonWhite(r, fullRow), 100) << "the theme has the part";
    }
    // The whole client area is compared, so anything drawn outside row 1 fails too, and the plain
    // case must be entirely white.
    EXPECT_EQ(Differences(p, r, {0, 0, p.width, p.height}), 0);
    testkit::KeepOnFailure(p, c.name);
  }
}

TEST(TreeThemes, ExplorerButtonsAreTheThemeGlyphs) {
  ThemedScene s;
  s.tree->SetPaintOptions(s.tree->PaintOptions | toShowButtons);
  PTreeNode first = s.tree->GetFirstNode();
  s.tree->AddChildNode(first);
  s.tree->AddChildNode(first->NextSibling);
  // Row 0 stays closed and row 1 is open. The child revealed lies below row 1, so both buttons
  // keep their places.
  s.tree->SetNodeExpanded(first->NextSibling, true);
  const auto p = s.Print();
  ThemedReference ref(s.Wnd(), L"TREEVIEW", p.width, p.height);
  const SIZE g = ref.PartSize(2, 2);
  ASSERT_GT(g.cx, 0);
  const int x = ButtonOffsetX(1, 18, g.cx);
  // MulDiv rounds halves up: a glyph 9 high gives 5 + 4 = 9 here and y = 5 below, where plain
  // division would give y = 4.
  const int vAlign = ::MulDiv(18 - g.cy, 50, 100) + g.cy / 2;
  const int y = vAlign - g.cy / 2;
  const RECT closed{x, y, x + g.cx, y + g.cy}, opened{x, 18 + y, x + g.cx, 18 + y + g.cy};
  ASSERT_TRUE(ref.Draw(2, 1, closed));
  ASSERT_TRUE(ref.Draw(2, 2, opened));
  const auto r = ref.capture.Read();
  EXPECT_GT(NonWhite(r, closed), 0);
  EXPECT_EQ(Differences(p, r, closed), 0) << "closed glyph";
  EXPECT_EQ(Differences(p, r, opened), 0) << "opened glyph";
  testkit::KeepOnFailure(p, "themed_buttons");
}

TEST(TreeThemes, SystemDefaultCheckBoxesAreThemedButtons) {
  struct Case {
    TCheckType type;
    TCheckState state;
    int part, partState;
  };
  const Case cases[] = {
      {ctCheckBox, csUncheckedNormal, 3, 1},
      {ctCheckBox, csCheckedNormal, 3, 5},
      {ctTriStateCheckBox, csMixedNormal, 3, 9},
      {ctRadioButton, csCheckedNormal, 2, 5},
  };
  ThemedScene s;
  s.tree->SetPaintOptions(s.tree->PaintOptions & ~toUseExplorerTheme);
  s.tree->SetMiscOptions(s.tree->MiscOptions | toCheckSupport);
  s.tree->SetCheckImageKind(ckSystemDefault);
  s.tree->SetRootNodeCount(4);
  PTreeNode n = s.tree->GetFirstNode();
  for (const Case& c : cases) {
    s.tree->SetNodeCheckType(n, c.type);
    s.tree->SetNodeCheckState(n, c.state);
    n = n->NextSibling;
  }
  const auto p = s.Print();
  ThemedReference ref(s.Wnd(), L"BUTTON", p.width, p.height);
  // Margin 4 plus one level of 18; the 16-pixel box centred on the row.
  const int x = 4 + 18, y = 9 - 8;
  // Each rectangle is 17 wide and 16 high, from x = 21 to 38. For row 2 it runs from y = 37 to 53.
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(ref.Draw(cases[i].part, cases[i].partState, {x - 1, 18 * i + y, x + 16, 18 * i + y + 16}));
  const auto r = ref.capture.Read();
  for (int i = 0; i < 4; ++i) {
    const RECT box{x - 1, 18 * i + y, x + 16, 18 * i + y + 16};
    EXPECT_GT(NonWhite(r, box), 0) << i;
    EXPECT_EQ(Differences(p, r, box), 0) << "row " << i;
  }
  testkit::KeepOnFailure(p, "themed_checks");

  // Without visual styles the system's look is the system-drawn set: the
  // boxes stay, in their classic form.
  s.tree->SetPaintOptions(s.tree->PaintOptions & ~toThemeAware);
  const auto classic = s.Print();
  for (int i = 0; i < 4; ++i) {
    const RECT box{x - 1, 18 * i + y, x + 16, 18 * i + y + 16};
    EXPECT_GT(NonWhite(classic, box), 20) << i;
    // The count above shows that a box is still drawn; this one shows that it is no longer the
    // themed one.
    EXPECT_GT(Differences(classic, r, box), 0) << i;
  }
}

TEST(TreeThemes, HeaderCellsAreTheThemeHeaderItems) {
  Scene s(3);
  auto& h = s.tree->Header();
  h.SetOptions(h.Options() | hoVisible | hoHotTrack);
  s.tree->SetPaintOptions(s.tree->PaintOptions | toThemeAware);
  ASSERT_TRUE(s.tree->UsesThemes());
  // Hot and pressed are set directly, so no mouse input is needed. The three cells then show item
  // states 1, 2 and 3 in order.
  h.Columns().HotColumn = 1;
  h.Columns().PressedColumn = 2;
  RECT w;
  ::GetWindowRect(s.Wnd(), &w);
  // The header band is outside the client area, so the capture has the size of the window and its
  // origin at the window's corner.
  testkit::Capture c(w.right - w.left, w.bottom - w.top);
  ::SendMessageW(s.Wnd(), WM_PRINT, reinterpret_cast<WPARAM>(c.DC()), PRF_NONCLIENT);
  const auto p = c.Read();
  const int bh = h.Height();
  ThemedReference ref(s.Wnd(), L"HEADER", p.width, p.height);
  const RECT band{0, 0, p.width, bh};
  // The band goes in first because the cells cover it: they end at 150 + 100 + 100 = 350, and the
  // rest stays visible.
  ASSERT_TRUE(ref.Draw(2, 1, band));  // the band right of the last cell
  ASSERT_TRUE(ref.Draw(1, 1, {0, 0, 150, bh}));
  ASSERT_TRUE(ref.Draw(1, 2, {150, 0, 250, bh}));
  ASSERT_TRUE(ref.Draw(1, 3, {250, 0, 350, bh}));
  const auto r = ref.capture.Read();
  EXPECT_GT(NonWhite(r, band), 0);
  EXPECT_EQ(Differences(p, r, band), 0);
  testkit::KeepOnFailure(p, "themed_header");
}

TEST(TreeThemes, ClientEdgeIsTheThemedEdge) {
  testkit::TreeForm<> scene(200, 150, ssNone, tbsSingle);
  TStringTreeList& tree = *scene.tree;
  tree.SetColor(kWhite);
  ASSERT_TRUE(scene.Show());
  tree.SetPaintOptions(tree.PaintOptions | toThemeAware);
  ASSERT_TRUE(tree.UsesThemes());
  ::RedrawWindow(tree.Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  RECT w;
  ::GetWindowRect(tree.Handle(), &w);
  const int width = w.right - w.left, height = w.bottom - w.top;
  testkit::Capture shot(width, height);
  // The window DC includes the non-client frame, so this copies the edge as it stands on the
  // window after the synchronous redraw above.
  HDC wdc = ::GetWindowDC(tree.Handle());
  ::BitBlt(shot.DC(), 0, 0, width, height, wdc, 0, 0, SRCCOPY);
  ::ReleaseDC(tree.Handle(), wdc);
  const auto p = shot.Read();
  ThemedReference ref(tree.Handle(), L"EDIT", width, height);
  ASSERT_TRUE(ref.Draw(1, 1, {0, 0, width, height}));
  const auto r = ref.capture.Read();
  const int ex = ::GetSystemMetrics(SM_CXEDGE), ey = ::GetSystemMetrics(SM_CYEDGE);
  int diff = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Only the border ring counts: the reference fills the whole rectangle with the edit part,
      // while the tree paints its own interior.
      const bool ring = x < ex || y < ey || x >= width - ex || y >= height - ey;
      if (ring) diff += p.At(x, y) != r.At(x, y);
    }
  EXPECT_EQ(diff, 0);
  testkit::KeepOnFailure(p, "themed_edge");
}

}  // namespace
