// Navigation keys on the model: the selection after each key in a
// multi-select tree, expansion with Left/Right, page and end keys, and the
// keys that only scroll.
#include <vector>

#include "tree_fixture.h"
#include "treeview/core/key_navigation.h"

namespace {

struct View : ITreeKeyView {
  int height = 18 * 5;  // five rows
  std::vector<int> scrolled;
  int ClientHeight() const override { return height; }
  void ScrollRows(int delta) override { scrolled.push_back(delta); }
};

// Twenty top-level rows; row 1 has three children, collapsed.
struct Keys {
  TBaseTreeList tree;
  View view;
  std::vector<PTreeNode> n;
  PTreeNode c[3];
  Keys() {
    tree.SelectionOptions |= toMultiSelect;
    tree.SetRootNodeCount(20);
    for (PTreeNode r = tree.GetFirstNode(); r; r = tree.GetNextSibling(r)) n.push_back(r);
    for (PTreeNode& k : c) k = tree.AddChildNode(n[1]);
    tree.SetNodeExpanded(n[1], false);
  }
  void Press(unsigned key, unsigned shift = 0) { EXPECT_TRUE(NavigateByKey(tree, view, key, shift)); }
  std::vector<PTreeNode> Selected() { return tree.GetSortedSelection(false); }
  std::vector<PTreeNode> Rows(int from, int to) { return {n.begin() + from, n.begin() + to + 1}; }
};

}  // namespace

TEST(TreeKeys, ArrowsReplaceAddAndExtend) {
  Keys k;
  k.tree.SetNodeExpanded(k.n[1], false);
  k.Press(tkDown);  // nothing focused: the first row
  EXPECT_EQ(k.Selected(), k.Rows(0, 0));
  k.Press(tkDown);
  k.Press(tkDown);
  EXPECT_EQ(k.tree.FocusedNode(), k.n[2]);
  EXPECT_EQ(k.Selected(), k.Rows(2, 2));  // plain Down replaces
  k.Press(tkDown, ksCtrl);                 // Ctrl+Down adds the next row
  EXPECT_TRUE(k.view.scrolled.empty());
  EXPECT_EQ(k.tree.FocusedNode(), k.n[3]);
  EXPECT_EQ(k.Selected(), k.Rows(2, 3));
  k.Press(tkUp);
  k.Press(tkUp);
  k.Press(tkDown);
  EXPECT_EQ(k.Selected(), k.Rows(2, 2));

  k.Press(tkDown, ksShift);
  k.Press(tkDown, ksShift);
  k.Press(tkDown, ksShift);
  EXPECT_EQ(k.Selected(), k.Rows(2, 5));
  k.Press(tkUp, ksShift);  // back toward the anchor gives up row 5
  EXPECT_EQ(k.Selected(), k.Rows(2, 4));
  k.Press(tkUp, ksShift);
  k.Press(tkUp, ksShift);
  k.Press(tkUp, ksShift);  // past the anchor: extends upward
  EXPECT_EQ(k.Selected(), k.Rows(1, 2));
  EXPECT_EQ(k.tree.RangeAnchor(), k.n[2]);

  k.Press(tkDown);
  EXPECT_EQ(k.Selected(), k.Rows(2, 2));
  EXPECT_CONSISTENT(k.tree);
}

TEST(TreeKeys, RightExpandsLeftCollapsesThenClimbs) {
  Keys k;
  k.tree.SetFocusedNode(k.n[1]);
  k.Press(tkRight);
  EXPECT_TRUE(k.tree.IsNodeExpanded(k.n[1]));
  EXPECT_EQ(k.tree.FocusedNode(), k.n[1]);
  k.Press(tkRight);
  EXPECT_EQ(k.tree.FocusedNode(), k.c[0]);
  k.Press(tkDown);
  k.Press(tkLeft);  // a child without children: to its parent
  EXPECT_EQ(k.tree.FocusedNode(), k.n[1]);
  EXPECT_TRUE(k.tree.IsNodeExpanded(k.n[1]));
  k.Press(tkLeft);
  EXPECT_FALSE(k.tree.IsNodeExpanded(k.n[1]));
  k.Press(tkLeft);  // top level: stays
  EXPECT_EQ(k.tree.FocusedNode(), k.n[1]);
  EXPECT_EQ(k.Selected(), k.Rows(1, 1));
  k.Press(tkBack);
  EXPECT_EQ(k.tree.FocusedNode(), k.n[1]);
}

TEST(TreeKeys, PagesEndsAndBlockRanges) {
  Keys k;
  k.Press(tkHome);
  EXPECT_EQ(k.tree.FocusedNode(), k.n[0]);
  k.Press(tkNext);  // a page of five rows: four steps
  EXPECT_EQ(k.tree.FocusedNode(), k.n[4]);
  k.Press(tkPrior);
  EXPECT_EQ(k.tree.FocusedNode(), k.n[0]);
  k.Press(tkEnd);
  EXPECT_EQ(k.tree.FocusedNode(), k.n[19]);
  EXPECT_EQ(k.Selected(), k.Rows(19, 19));

  k.Press(tkPrior, ksShift | ksCtrl);  // horizontal page: no node move
  k.Press(tkPrior, ksCtrl);
  EXPECT_EQ(k.view.scrolled, std::vector<int>{90});
  EXPECT_EQ(k.tree.FocusedNode(), k.n[19]);

  k.Press(tkPrior);
  k.Press(tkHome, ksShift);  // block range up to the first row
  EXPECT_EQ(k.Selected(), k.Rows(0, 15));
  k.Press(tkNext, ksCtrl | ksShift);
  k.Press(tkEnd, ksShift);  // across the anchor: the other side
  EXPECT_EQ(k.Selected(), k.Rows(15, 19));
  EXPECT_CONSISTENT(k.tree);
  // Without columns a column page moves nothing, and Tab is no tree key.
  PTreeNode focused = k.tree.FocusedNode();
  EXPECT_TRUE(NavigateByKey(k.tree, k.view, tkPrior, ksShift));
  EXPECT_EQ(k.tree.FocusedNode(), focused);
  EXPECT_EQ(k.Selected(), k.Rows(15, 19));
  EXPECT_FALSE(NavigateByKey(k.tree, k.view, tkTab, 0));
  EXPECT_FALSE(NavigateByKey(k.tree, k.view, 'A', 0));
}

TEST(TreeKeys, SingleSelectTreeKeepsOneNode) {
  Keys k;
  k.tree.SelectionOptions &= ~toMultiSelect;
  k.Press(tkDown);
  k.Press(tkDown, ksShift);
  k.Press(tkDown, ksCtrl | ksShift);
  EXPECT_EQ(k.Selected(), k.Rows(1, 1));
  EXPECT_EQ(k.tree.SelectedCount(), 1u);
  k.Press(tkDown, ksCtrl);  // without multi-selection Ctrl scrolls by a row
  EXPECT_EQ(k.view.scrolled, (std::vector<int>{-18, -18}));
  EXPECT_EQ(k.tree.FocusedNode(), k.n[1]);
}
