// The selection rectangle: rows it covers as it grows and shrinks, in both
// reading orders and text alignments, with Ctrl's toggling, the simple
// vertical rule and the selection constraints.
#include "treeview/core/rubber_band.h"

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "tree_fixture.h"
using namespace treeview;

namespace {

constexpr int kRow = 18;

// Ten rows of 18 pixels; row 3 holds two children (rows "30" and "31"),
// expanded, so the rows below them sit two rows lower.
struct Band {
  TBaseTreeList tree;
  std::vector<PTreeNode> rows;  // in display order
  std::vector<std::string> names;
  TRubberBandInput in;
  Band() {
    tree.SelectionOptions |= toMultiSelect;
    tree.SetRootNodeCount(10);
    PTreeNode three = tree.GetFirstNode();
    for (int i = 0; i < 3; ++i) three = tree.GetNextSibling(three);
    tree.AddChildNode(three);
    tree.AddChildNode(three);
    tree.SetNodeExpanded(three, true);
    for (PTreeNode n = tree.GetFirstVisible(); n; n = tree.GetNextVisible(n)) {
      rows.push_back(n);
      names.push_back(n->Parent == tree.RootNode() ? std::to_string(n->Index)
                                                   : std::to_string(n->Parent->Index) + std::to_string(n->Index));
    }
    in.CellLeft = 0;
    in.CellRight = 200;
    in.TextWidth = [](PTreeNode) { return 40; };
    tree.DoStateChange(tsDrawSelecting);
  }
  // Presses at the first point and drags through the others.
  void Drag(std::vector<std::pair<int, int>> points) {
    in.Current = {points[0].first, points[0].second, points[0].first, points[0].second};
    in.Previous = in.Current;
    for (size_t i = 1; i < points.size(); ++i) {
      UpdateBandRect(in.Current, in.Previous, true, points[i].first, points[i].second, 0, 0, 1000, 1000);
      RubberBandSelect(tree, in);
    }
  }
  std::set<std::string> Selected() {
    std::set<std::string> out;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->Has(nsSelected)) out.insert(names[i]);
    return out;
  }
  PTreeNode Row(const std::string& name) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (names[i] == name) return rows[i];
    return nullptr;
  }
};

using Names = std::set<std::string>;
int Y(int row) { return row * kRow + kRow / 2; }  // middle of a display row

TEST(TreeRubberBand, RowsFollowTheBand) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> drag;
    TTLAlignment alignment;
    bool rtl, simple;
    Names expected;
  } cases[] = {
      // Level-0 text spans x 22..62, level-1 text 40..80.
      {"grows over three rows", {{100, Y(1)}, {50, Y(3)}}, taLeftJustify, false, false, {"1", "2", "3"}},
      {"shrinks back", {{100, Y(1)}, {50, Y(4)}, {50, Y(2)}}, taLeftJustify, false, false, {"1", "2"}},
      {"misses text to its left", {{70, Y(0)}, {100, Y(6)}}, taLeftJustify, false, false, {"30", "31"}},
      {"upwards", {{30, Y(6)}, {45, Y(5)}, {45, Y(4)}}, taLeftJustify, false, false, {"30", "31", "4"}},
      {"left of indented text", {{30, Y(6)}, {35, Y(4)}}, taLeftJustify, false, false, {"4"}},
      {"right-aligned text", {{150, Y(0)}, {170, Y(2)}}, taRightJustify, false, false, {"0", "1", "2"}},
      {"right-aligned, band on the left", {{30, Y(0)}, {60, Y(2)}}, taRightJustify, false, false, {}},
      {"centred text", {{100, Y(0)}, {105, Y(1)}}, taCenter, false, false, {"0", "1"}},
      {"centred, band at the cell end", {{170, Y(0)}, {190, Y(1)}}, taCenter, false, false, {}},
      // Right to left the indentation starts at the right edge: right-
      // aligned level-0 text spans 138..178, level-1 120..160; left-aligned
      // text sits at the cell's left edge, 0..40.
      {"right to left", {{170, Y(0)}, {175, Y(4)}}, taRightJustify, true, false, {"0", "1", "2", "3"}},
      {"right to left, left side", {{30, Y(0)}, {60, Y(4)}}, taRightJustify, true, false, {}},
      {"right to left, left-aligned", {{30, Y(0)}, {35, Y(3)}}, taLeftJustify, true, false, {"0", "1", "2", "3"}},
      {"simple rule counts rows only", {{190, Y(2)}, {195, Y(3)}}, taLeftJustify, false, true, {"2", "3"}},
  };
  for (const Case& c : cases) {
    Band b;
    b.in.Alignment = c.alignment;
    b.in.RightToLeft = c.rtl;
    b.in.Simple = c.simple;
    b.Drag(c.drag);
    EXPECT_EQ(b.Selected(), c.expected) << c.what;
    EXPECT_CONSISTENT(b.tree);
  }
}

TEST(TreeRubberBand, CtrlTogglesWhatTheBandPasses) {
  Band b;
  b.tree.SetNodeSelected(b.Row("1"), true);
  b.tree.SetNodeSelected(b.Row("4"), true);
  b.in.Toggle = true;
  b.Drag({{30, Y(0)}, {35, Y(2)}});
  EXPECT_EQ(b.Selected(), (Names{"0", "2", "4"}));
  // Leaving row 2 again flips it back; rows never reached keep their state.
  b.Drag({{30, Y(0)}, {35, Y(2)}, {35, Y(1)}});
  EXPECT_EQ(b.Selected(), (Names{"1", "2", "4"}));
  EXPECT_CONSISTENT(b.tree);
}

TEST(TreeRubberBand, WithoutCtrlRowsLeftBehindAreDeselected) {
  Band b;
  b.tree.SetNodeSelected(b.Row("2"), true);  // kept with Shift, say
  int changes = 0;
  b.tree.OnChange = [&](TBaseTreeList&, PTreeNode n) {
    EXPECT_EQ(n, nullptr);
    ++changes;
  };
  b.Drag({{30, Y(0)}, {35, Y(3)}});
  EXPECT_EQ(b.Selected(), (Names{"0", "1", "2", "3"}));
  EXPECT_EQ(changes, 1);
  b.Drag({{30, Y(0)}, {35, Y(3)}, {35, Y(0) + 5}});
  EXPECT_EQ(b.Selected(), Names{"0"});
  // A move inside the same rows changes nothing and reports nothing.
  changes = 0;
  b.in.Previous = b.in.Current;
  UpdateBandRect(b.in.Current, b.in.Previous, true, 36, Y(0) + 6, 0, 0, 1000, 1000);
  EXPECT_FALSE(RubberBandSelect(b.tree, b.in));
  EXPECT_EQ(changes, 0);
}

TEST(TreeRubberBand, ConstraintsLimitWhatIsAdded) {
  Band b;
  b.tree.SelectionOptions |= toLevelSelectConstraint;
  b.tree.SetNodeSelected(b.Row("30"), true);
  b.Drag({{45, Y(0)}, {50, Y(7)}});
  EXPECT_EQ(b.Selected(), (Names{"30", "31"}));
  // Nothing happens outside a drawn band or in an empty tree.
  Band idle;
  idle.tree.DoStateChange(0, tsDrawSelecting);
  idle.Drag({{30, Y(0)}, {35, Y(3)}});
  EXPECT_TRUE(idle.Selected().empty());
  TBaseTreeList empty;
  empty.DoStateChange(tsDrawSelecting);
  TRubberBandInput in;
  in.Current = {0, 0, 100, 100};
  EXPECT_FALSE(RubberBandSelect(empty, in));
}

TEST(TreeRubberBand, CornerFollowsTheMouseInTreeCoordinates) {
  TTLRect cur{40, 60, 40, 60}, prev = cur;
  // Scrolled 100 down and 30 right: client (10, 20) is tree (40, 120).
  EXPECT_TRUE(UpdateBandRect(cur, prev, false, 10, 20, 30, -100, 500, 900));
  EXPECT_EQ(cur, (TTLRect{40, 60, 40, 120}));
  EXPECT_EQ(prev, (TTLRect{40, 60, 40, 60}));  // only a drawn band keeps the previous one
  EXPECT_TRUE(UpdateBandRect(cur, prev, true, -50, 5000, 30, -100, 500, 900));
  EXPECT_EQ(cur, (TTLRect{40, 60, 0, 900}));  // clamped to 0 and to the extent
  EXPECT_EQ(prev, (TTLRect{40, 60, 40, 120}));
  EXPECT_FALSE(UpdateBandRect(cur, prev, true, -60, 6000, 30, -100, 500, 900));
  // Extreme points do not wrap.
  EXPECT_TRUE(UpdateBandRect(cur, prev, true, INT_MAX, INT_MIN, INT_MAX, INT_MIN, 500, 900));
  EXPECT_EQ(cur, (TTLRect{40, 60, 500, 0}));
}

}  // namespace
