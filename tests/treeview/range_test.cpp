// Range selection, the keyboard block toggle, select all and the
// click-selection table, with the level and sibling constraints.
#include <vector>

#include "tree_fixture.h"
using namespace treeview;

namespace {

// Ten top-level rows; row 3 has two children, expanded.
struct Rows {
  TBaseTreeList tree;
  std::vector<PTreeNode> n;
  PTreeNode k1, k2;
  Rows() {
    tree.SelectionOptions |= toMultiSelect;
    tree.SetRootNodeCount(10);
    for (PTreeNode r = tree.GetFirstNode(); r; r = tree.GetNextSibling(r)) n.push_back(r);
    k1 = tree.AddChildNode(n[3]);
    k2 = tree.AddChildNode(n[3]);
    tree.SetNodeExpanded(n[3], true);
  }
  std::vector<PTreeNode> Selected() { return tree.GetSortedSelection(false); }
};

}  // namespace

TEST(TreeRanges, ShiftAndCtrlClicks) {
  Rows r;
  r.tree.ClickSelect(r.n[2], false, false, false);
  r.tree.ClickSelect(r.n[5], true, false, false);
  EXPECT_EQ(r.Selected(), (std::vector<PTreeNode>{r.n[2], r.n[3], r.k1, r.k2, r.n[4], r.n[5]}));
  // Shift again from the same anchor the other way: the range replaces.
  r.tree.ClickSelect(r.n[0], true, false, false);
  EXPECT_EQ(r.Selected(), (std::vector<PTreeNode>{r.n[0], r.n[1], r.n[2]}));
  EXPECT_EQ(r.tree.RangeAnchor(), r.n[2]);
  // Ctrl toggles one node and moves the anchor; Ctrl+Shift adds a range.
  r.tree.ClickSelect(r.n[1], false, true, false);
  EXPECT_EQ(r.Selected(), (std::vector<PTreeNode>{r.n[0], r.n[2]}));
  r.tree.ClickSelect(r.n[8], false, true, false);
  r.tree.ClickSelect(r.n[9], true, true, false);
  EXPECT_EQ(r.Selected(), (std::vector<PTreeNode>{r.n[0], r.n[2], r.n[8], r.n[9]}));
  // A pending drag defers the Ctrl toggle to the release.
  r.tree.ClickSelect(r.n[9], false, true, true);
  EXPECT_TRUE(r.n[9]->Has(nsSelected));
  EXPECT_TRUE(r.tree.InState(tsToggleFocusedSelection));
  EXPECT_CONSISTENT(r.tree);
}

TEST(TreeRanges, BlockToggleFollowsTheAnchor) {
  Rows r;
  r.tree.SetNodeSelected(r.n[5], true);
  ASSERT_EQ(r.tree.RangeAnchor(), r.n[5]);
  r.tree.ToggleRange(r.n[5], r.n[8]);  // End-like move down
  EXPECT_EQ(r.Selected(), (std::vector<PTreeNode>{r.n[5], r.n[6], r.n[7], r.n[8]}));
  r.tree.ToggleRange(r.n[8], r.n[6]);  // back toward the anchor
  EXPECT_EQ(r.Selected(), (std::vector<PTreeNode>{r.n[5], r.n[6]}));
  r.tree.ToggleRange(r.n[6], r.n[4]);  // across the anchor
  EXPECT_EQ(r.Selected(), (std::vector<PTreeNode>{r.n[4], r.n[5]}));
  r.tree.ToggleRange(r.n[4], r.n[4]);  // no move, nothing
  EXPECT_EQ(r.Selected(), (std::vector<PTreeNode>{r.n[4], r.n[5]}));
  r.tree.DeselectRange(r.n[9], r.n[5]);
  EXPECT_EQ(r.Selected(), std::vector<PTreeNode>{r.n[4]});
  EXPECT_CONSISTENT(r.tree);
}

TEST(TreeRanges, ConstraintsLimitWhatARangeAdds) {
  struct Case {
    uint32_t option;
    std::vector<int> expected;
  } cases[] = {
      {0, {2, 3, -1, -2, 4}},
      {toLevelSelectConstraint, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    Rows r;
    r.tree.SelectionOptions |= c.option;
    r.tree.SetNodeSelected(r.n[2], true);
    r.tree.SelectRange(r.n[2], r.n[4], false);
    std::vector<PTreeNode> want;
    for (int i : c.expected) want.push_back(i == -1 ? r.k1 : i == -2 ? r.k2 : r.n[i]);
    EXPECT_EQ(r.Selected(), want) << c.option;
  }
  // Siblings of the anchor only: a range from a child reaches no top row.
  Rows s;
  s.tree.SelectionOptions |= toSiblingSelectConstraint;
  s.tree.ClickSelect(s.k1, false, false, false);
  s.tree.SelectRange(s.k1, s.n[5], true);
  EXPECT_EQ(s.Selected(), (std::vector<PTreeNode>{s.k1, s.k2}));
  EXPECT_CONSISTENT(s.tree);
}

TEST(TreeRanges, SelectAllSkipsHiddenAndDisabledNodes) {
  Rows r;
  r.tree.SetNodeExpanded(r.n[3], false);
  r.n[7]->Include(nsDisabled);
  r.tree.SelectAllNodes(true);
  EXPECT_EQ(r.tree.SelectedCount(), 9u);
  EXPECT_FALSE(r.k1->Has(nsSelected));
  EXPECT_FALSE(r.n[7]->Has(nsSelected));
  r.tree.SelectAllNodes(false);
  EXPECT_EQ(r.tree.SelectedCount(), 11u);
  EXPECT_CONSISTENT(r.tree);

  Rows single;
  single.tree.SelectionOptions &= ~toMultiSelect;
  single.tree.SelectAllNodes(false);
  EXPECT_EQ(single.tree.SelectedCount(), 0u);
}
