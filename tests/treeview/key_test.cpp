// Navigation keys on the model: the selection after each key in a
// multi-select tree, expansion with Left/Right, page and end keys, and the
// keys that only scroll, and the focus opening branches with toAutoExpand.
#include <string>
#include <vector>

#include "tree_fixture.h"
#include "treeview/core/key_navigation.h"
using namespace treeview;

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
  k.Press(tkDown, ksCtrl);                // Ctrl+Down adds the next row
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

namespace {

// Rows A, B, C with two children each (A1, A2, ...), all collapsed, in a
// tree whose focus expands; every expansion event is logged.
class AutoTree : public TBaseTreeList {
 public:
  bool refuseFocus = false;
  bool FireFocusChanging(PTreeNode o, PTreeNode n, TColumnIndex oc, TColumnIndex nc) override {
    return !refuseFocus && TBaseTreeList::FireFocusChanging(o, n, oc, nc);
  }
};

struct AutoExpand {
  AutoTree tree;
  View view;
  std::vector<PTreeNode> n;
  std::vector<std::string> log;
  std::string refuseCollapse, refuseExpand;
  explicit AutoExpand(bool childrenAbove = false) {
    if (childrenAbove) tree.PaintOptions |= toChildrenAbove;
    tree.SetRootNodeCount(3);
    for (PTreeNode r = tree.GetFirstNode(); r; r = tree.GetNextSibling(r)) {
      n.push_back(r);
      tree.AddChildNode(r);
      tree.AddChildNode(r);
      tree.SetNodeExpanded(r, false);
    }
    tree.OnCollapsing = [this](TBaseTreeList&, TCollapsingEvent& e) {
      log.push_back("collapse " + Name(e.node));
      e.allowed = Name(e.node) != refuseCollapse;
    };
    tree.OnExpanding = [this](TBaseTreeList&, TExpandingEvent& e) {
      log.push_back("expand " + Name(e.node));
      e.allowed = Name(e.node) != refuseExpand;
    };
    tree.AutoOptions |= toAutoExpand;
  }
  std::string Name(PTreeNode node) const {
    if (!node) return "nil";
    if (node->Parent == tree.RootNode()) return std::string(1, static_cast<char>('A' + node->Index));
    return Name(node->Parent) + std::to_string(node->Index + 1);
  }
  std::string Expanded() const {
    std::string out;
    for (PTreeNode r : n)
      if (r->Has(nsExpanded)) out += Name(r);
    return out;
  }
};

}  // namespace

TEST(TreeKeys, AutoExpandOpensTheFocusedBranchAndClosesTheSiblingLeft) {
  struct Step {
    unsigned key;
    std::string focus, expanded;
    std::vector<std::string> events;
  };
  struct Case {
    const char* name;
    bool childrenAbove;
    std::string refuseCollapse, refuseExpand;
    std::string start;
    std::vector<Step> steps;
  } cases[] = {
      {"up through siblings",
       false,
       "",
       "",
       "C",
       {{tkUp, "B", "B", {"collapse C", "expand B"}},
        {tkUp, "A", "A", {"collapse B", "expand A"}},
        {tkDown, "A1", "A", {}},  // a leaf: no expansion asked for
        {tkDown, "A2", "A", {}},
        // Reached from inside A, not from a sibling: A stays open.
        {tkDown, "B", "AB", {"expand B"}},
        {tkHome, "A", "A", {"collapse B"}},
        {tkEnd, "C", "C", {"collapse A", "expand C"}},
        {tkLeft, "C", "", {"collapse C"}}}},  // the keys still collapse
      // Children shown above their parent: Down passes from sibling to sibling.
      {"down through siblings",
       true,
       "",
       "",
       "A",
       {{tkDown, "B", "B", {"collapse A", "expand B"}}, {tkDown, "C", "C", {"collapse B", "expand C"}}}},
      {"collapse refused",
       false,
       "B",
       "",
       "C",
       {{tkUp, "B", "B", {"collapse C", "expand B"}}, {tkUp, "A", "AB", {"collapse B", "expand A"}}}},
      {"expansion refused",
       false,
       "",
       "A",
       "C",
       {{tkUp, "B", "B", {"collapse C", "expand B"}},
        {tkUp, "A", "", {"collapse B", "expand A"}},
        {tkDown, "B", "B", {"expand B"}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AutoExpand t(k.childrenAbove);
    t.refuseCollapse = k.refuseCollapse;
    t.refuseExpand = k.refuseExpand;
    t.tree.SetFocusedNode(t.n[static_cast<size_t>(k.start[0] - 'A')]);
    EXPECT_EQ(t.Expanded(), k.start == k.refuseExpand ? "" : k.start);
    t.log.clear();
    for (const Step& st : k.steps) {
      EXPECT_TRUE(NavigateByKey(t.tree, t.view, st.key, 0));
      EXPECT_EQ(t.Name(t.tree.FocusedNode()), st.focus) << "key " << st.key;
      EXPECT_EQ(t.Expanded(), st.expanded) << "key " << st.key;
      EXPECT_EQ(t.log, st.events) << "key " << st.key;
      t.log.clear();
    }
    EXPECT_CONSISTENT(t.tree);
  }
}

TEST(TreeKeys, AutoExpandLeavesBranchesAloneWhenTheFocusDoesNotMove) {
  AutoExpand t;
  t.tree.SetFocusedNode(t.n[1]);
  t.log.clear();
  t.tree.refuseFocus = true;
  for (unsigned key : {tkUp, tkDown, tkEnd}) NavigateByKey(t.tree, t.view, key, 0);
  EXPECT_EQ(t.Name(t.tree.FocusedNode()), "B");
  EXPECT_EQ(t.Expanded(), "B");
  EXPECT_TRUE(t.log.empty());
  // Without the option the focus opens and closes nothing.
  t.tree.refuseFocus = false;
  t.tree.AutoOptions &= ~toAutoExpand;
  t.tree.SetFocusedNode(t.n[2]);
  t.tree.SetFocusedNode(t.n[0]);
  EXPECT_EQ(t.Expanded(), "B");
  EXPECT_TRUE(t.log.empty());
}
