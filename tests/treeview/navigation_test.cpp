// Walks that initialise, walks that must not, and the position queries.
#include <vector>

#include "tree_fixture.h"
using namespace treeview;

namespace {
// Top-level nodes 0..2; node 1 answers ivsHasChildren and gets two children.
struct LazyTree {
  TBaseTreeList tree;
  std::vector<PTreeNode> inited;
  int childAsks = 0;
  LazyTree() {
    // Set before SetRootNodeCount, so no initialisation can go unlogged. The order of inited is
    // the order in which the tree asked.
    tree.OnInitNode = [this](TBaseTreeList&, TInitNodeEvent& e) {
      inited.push_back(e.node);
      // The parentNode test limits this to the top-level node with Index 1. Without it the second
      // child of that node, which also has Index 1, would get children of its own, and so on down
      // without end for a walk that initialises.
      if (!e.parentNode && e.node->Index == 1) e.initialStates |= ivsHasChildren;
    };
    tree.OnInitChildren = [this](TBaseTreeList&, TInitChildrenEvent& e) {
      ++childAsks;
      e.childCount = 2;
    };
    tree.SetRootNodeCount(3);
  }
};
}  // namespace

TEST(TreeNavigation, FirstNodeInitialisesOnlyWhatItReturns) {
  TBaseTreeList empty;
  EXPECT_EQ(empty.GetFirstNode(), nullptr);
  LazyTree lazy;
  PTreeNode first = lazy.tree.GetFirstNode();
  // One entry shows two things: SetRootNodeCount initialised nothing, and GetFirstNode initialised
  // its result but not the siblings.
  EXPECT_EQ(lazy.inited, std::vector<PTreeNode>{first});
  EXPECT_EQ(lazy.childAsks, 0);
}

TEST(TreeNavigation, InitialisingWalkCreatesChildrenNoInitWalkDoesNot) {
  LazyTree plain;
  // Reached through the raw links, because GetFirstNode would initialise the first node and spoil
  // the check that inited is empty.
  PTreeNode second = plain.tree.RootNode()->FirstChild->NextSibling;
  // NoInit: the uninitialised node has no children yet, so its sibling is next.
  EXPECT_EQ(plain.tree.GetNextNoInit(second), second->NextSibling);
  EXPECT_TRUE(plain.inited.empty());
  PTreeNode first = plain.tree.GetFirstNode();
  PTreeNode n = plain.tree.GetNextNode(first);
  EXPECT_EQ(n, second);
  // The previous step initialised this node, which set ivsHasChildren. Only now, when the walk has
  // to go below it, is the child count asked for, once.
  PTreeNode child = plain.tree.GetNextNode(n);
  EXPECT_EQ(plain.childAsks, 1);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Parent, second);  // descends although the node is collapsed
  EXPECT_FALSE(second->Has(nsExpanded));
  EXPECT_CONSISTENT(plain.tree);
}

TEST(TreeNavigation, VisibleWalkSkipsHiddenAndFoldedNodes) {
  TBaseTreeList tree;
  PTreeNode a = tree.AddChildNode(nullptr);
  PTreeNode a1 = tree.AddChildNode(a);  // under a collapsed node
  PTreeNode b = tree.AddChildNode(nullptr);
  PTreeNode c = tree.AddChildNode(nullptr);
  PTreeNode c1 = tree.AddChildNode(c);
  PTreeNode c2 = tree.AddChildNode(c);
  // Added nodes start collapsed, so this toggle expands c, while a stays folded over a1.
  tree.ToggleNode(c);
  tree.SetNodeVisible(b, false);
  tree.SetNodeVisible(c1, false);
  std::vector<PTreeNode> rows;
  for (PTreeNode n = tree.GetFirstVisible(); n; n = tree.GetNextVisible(n)) rows.push_back(n);
  EXPECT_EQ(rows, (std::vector<PTreeNode>{a, c, c2}));
  std::vector<PTreeNode> back;
  for (PTreeNode n = tree.GetLastVisible(); n; n = tree.GetPreviousVisible(n)) back.push_back(n);
  EXPECT_EQ(back, (std::vector<PTreeNode>{c2, c, a}));
  // From a node that is not shown the walk goes on from its shown ancestor.
  EXPECT_EQ(tree.GetNextVisible(a1), c);
  EXPECT_EQ(tree.GetVisibleParent(c1), c);
  EXPECT_EQ(tree.GetFirstVisibleChild(c), c2);
}

TEST(TreeNavigation, PositionQueries) {
  TBaseTreeList tree;
  PTreeNode a = tree.AddChildNode(nullptr);
  tree.AddChildNode(a);
  tree.AddChildNode(tree.RootNode()->FirstChild->FirstChild);
  PTreeNode b = tree.AddChildNode(nullptr);
  PTreeNode b1 = tree.AddChildNode(b);
  // Pre-order is a, its child, its grandchild, b, b1, with indexes 0 to 4. TotalCount includes the
  // node itself, so a counts 3 and b1 is at 3 + 1 = 4.
  EXPECT_EQ(tree.GetAbsoluteIndex(b1), a->TotalCount + 1);
  EXPECT_EQ(tree.GetNodeLevel(b1), 1u);
  // The result is the second node's level minus the first's: 2 - 1 = 1.
  EXPECT_EQ(tree.LevelDifference(b1, a->FirstChild->FirstChild), 1);
  // Null is not taken for the root here, unlike in AddChildNode, where it means the top level.
  EXPECT_FALSE(tree.HasAsParent(b1, nullptr));
  EXPECT_TRUE(tree.HasAsParent(b1, tree.RootNode()));
  EXPECT_TRUE(tree.HasAsParent(a->FirstChild->FirstChild, a));
  EXPECT_LT(tree.CompareNodePositions(a->FirstChild, b), 0);
  EXPECT_GT(tree.CompareNodePositions(b1, a), 0);
  EXPECT_GT(tree.CompareNodePositions(a->FirstChild, a), 0);  // descendants come after
  EXPECT_EQ(tree.GetLastNode(), b1);
  EXPECT_THROW(tree.GetNextNode(tree.RootNode()), ETreeListAssertion);
}

TEST(TreeNavigation, HitTestClampsAboveAndMissesBelow) {
  TBaseTreeList tree;
  tree.SetRootNodeCount(3);
  // A start value no row can have, so a call that left top untouched would show.
  int top = 123;
  EXPECT_EQ(tree.GetNodeAtPosition(0, -5, true, top), tree.RootNode()->FirstChild);
  EXPECT_EQ(top, 0);
  // Three rows of 18 cover 0 to 53. Position 53 is the last one inside and belongs to the row
  // starting at 36; 54 is already a miss, reported as null with top -1.
  EXPECT_EQ(tree.GetNodeAtPosition(0, 3 * 18 - 1, true, top), tree.RootNode()->LastChild);
  EXPECT_EQ(top, 36);
  EXPECT_EQ(tree.GetNodeAtPosition(0, 3 * 18, true, top), nullptr);
  EXPECT_EQ(top, -1);
  // The offset is negative when scrolled down: client position 0 is then tree position 18, the
  // second row.
  tree.OffsetY = -18;  // scrolled by one row
  EXPECT_EQ(tree.GetNodeAt(0, 0), tree.RootNode()->FirstChild->NextSibling);
}

TEST(TreeNavigation, SortedSelectionResolvesDescendants) {
  TBaseTreeList tree;
  tree.SelectionOptions |= toMultiSelect;
  PTreeNode a = tree.AddChildNode(nullptr);
  PTreeNode a1 = tree.AddChildNode(a);
  PTreeNode b = tree.AddChildNode(nullptr);
  EXPECT_EQ(tree.GetFirstSelectedNode(), nullptr);
  // Selected in the reverse of tree order, so the results below can only come out right if they
  // are sorted by position. With true, a1 drops out because its ancestor a is selected too.
  tree.SetNodeSelected(b, true);
  tree.SetNodeSelected(a1, true);
  tree.SetNodeSelected(a, true);
  EXPECT_EQ(tree.GetSortedSelection(true), (TNodeArray{a, b}));
  EXPECT_EQ(tree.GetSortedSelection(false), (TNodeArray{a, a1, b}));
  EXPECT_EQ(tree.GetFirstSelectedNode(), a);
  EXPECT_EQ(tree.GetNextSelected(a), a1);
}

TEST(TreeNavigation, TopAndBottomNodesAreTheRowsAtTheViewsEdges) {
  // Rows of 18: a, b (with b1, b2), c (hidden), d (with d1, collapsed), e.
  ViewTree t;
  PTreeNode a = t.AddChildNode(nullptr);
  PTreeNode b = t.AddChildNode(nullptr);
  PTreeNode b1 = t.AddChildNode(b);
  PTreeNode b2 = t.AddChildNode(b);
  PTreeNode c = t.AddChildNode(nullptr);
  PTreeNode d = t.AddChildNode(nullptr);
  t.AddChildNode(d);
  PTreeNode e = t.AddChildNode(nullptr);
  t.SetNodeVisible(c, false);
  t.ToggleNode(b);
  // Visible rows: a b b1 b2 d e, tops 0 18 36 54 72 90.
  struct Case {
    const char* name;
    // The view covers positions -offsetY up to -offsetY + height - 1. With -20 and 36 that is 20
    // to 55: 20 lies in b (18 to 35) and 55 in b2 (54 to 71), so both cut rows count. When the
    // view ends below the last row, the bottom node is that last row.
    int offsetY, height;
    PTreeNode top, bottom;
  } cases[] = {
      {"unscrolled", 0, 36, a, b},
      {"a row cut at the bottom", 0, 40, a, b1},
      {"scrolled by whole rows", -36, 36, b1, b2},
      {"scrolled part way: partly shown rows count", -20, 36, b, b2},
      {"past the hidden node", -54, 36, b2, d},
      {"view below the last row", -72, 100, d, e},
      {"scrolled past every row", -200, 36, nullptr, nullptr},
      {"no view height", -18, 0, b, b},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    t.OffsetY = k.offsetY;
    t.height = k.height;
    EXPECT_EQ(t.GetTopNode(), k.top);
    EXPECT_EQ(t.GetBottomNode(), k.bottom);
  }
  // Collapsing b takes its children out of the rows.
  t.ToggleNode(b);
  // The rows are now a b d e with tops 0 18 36 54. The view covers 18 to 53, which is exactly b
  // and d.
  t.OffsetY = -18;
  t.height = 36;
  EXPECT_EQ(t.GetTopNode(), b);
  EXPECT_EQ(t.GetBottomNode(), d);
}
