// The model tree's events that report or ask about one node: where they
// fire, what they carry, and what a refusal leaves.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/treeview/tree_fixture.h"
using namespace treeview;

namespace {

// Drives a model tree through reset, move, expand and collapse, and records what its handlers are
// told. The asking events come before the change and can refuse it through their allowed flag, in
// which case the tree stays as it was and no report follows. The reporting events for moves,
// expanding and collapsing come once the change is visible in the tree, while the reset event
// comes before it.
class EventTree : public ViewTree {};

TEST(TreeCoreEvents, ResetNodeReportsTheNodeBeforeItsChildrenGo) {
  EventTree tree;
  tree.SetRootNodeCount(2);
  PTreeNode first = tree.GetFirstNode();
  tree.SetChildCount(first, 3);
  std::vector<std::pair<PTreeNode, uint32_t>> reset;
  // The child count is copied during the call, because the node pointer alone would show 0 by the
  // time of the check.
  tree.OnResetNode = [&](TBaseTreeList&, PTreeNode n) { reset.emplace_back(n, n->ChildCount); };
  tree.ResetNode(first);
  EXPECT_EQ(reset, (std::vector<std::pair<PTreeNode, uint32_t>>{{first, 3u}}));
  EXPECT_EQ(first->ChildCount, 0u);
  EXPECT_FALSE(first->Has(nsInitialized));
  EXPECT_CONSISTENT(tree);
}

TEST(TreeCoreEvents, MovingAsksFirstAndMovedReportsEveryMovedNode) {
  EventTree tree;
  tree.SetRootNodeCount(3);
  PTreeNode a = tree.GetFirstNode(), b = a->NextSibling, c = b->NextSibling;
  tree.SetChildCount(a, 2);
  bool allow = false;
  std::vector<std::pair<PTreeNode, PTreeNode>> asked;
  std::vector<PTreeNode> moved;
  tree.OnNodeMoving = [&](TBaseTreeList&, TNodeMovingEvent& e) {
    EXPECT_TRUE(e.allowed);
    asked.emplace_back(e.node, e.target);
    // The flag arrives as true, so a handler that leaves it alone permits the move.
    e.allowed = allow;
  };
  tree.OnNodeMoved = [&](TBaseTreeList&, PTreeNode n) {
    EXPECT_EQ(n->Parent, c) << "reported once it is in place";
    moved.push_back(n);
  };
  tree.MoveTo(b, c, amAddChildLast, false);
  EXPECT_EQ(b->Parent, tree.RootNode()) << "refused: nothing moves";
  EXPECT_TRUE(moved.empty());
  allow = true;
  // The children are fetched before the move, while they can still be reached through a.
  PTreeNode a0 = a->FirstChild, a1 = a0->NextSibling;
  tree.MoveTo(a, c, amAddChildLast, true);  // the children only
  EXPECT_EQ(moved, (std::vector<PTreeNode>{a0, a1}));
  // Moving only the children asks once, for their parent a, yet reports each child that moved.
  EXPECT_EQ(asked, (std::vector<std::pair<PTreeNode, PTreeNode>>{{b, c}, {a, c}}));
  EXPECT_CONSISTENT(tree);
}

TEST(TreeCoreEvents, ExpandAndCollapseAskThenReport) {
  EventTree tree;
  tree.SetRootNodeCount(1);
  PTreeNode n = tree.GetFirstNode();
  tree.SetChildCount(n, 2);
  std::vector<std::string> got;
  bool allow = false;
  tree.OnExpanding = [&](TBaseTreeList&, TExpandingEvent& e) {
    got.push_back("expanding");
    e.allowed = allow;
  };
  tree.OnExpanded = [&](TBaseTreeList&, PTreeNode x) {
    EXPECT_TRUE(tree.IsNodeExpanded(x));
    got.push_back("expanded");
  };
  tree.OnCollapsing = [&](TBaseTreeList&, TCollapsingEvent& e) {
    got.push_back("collapsing");
    e.allowed = allow;
  };
  tree.OnCollapsed = [&](TBaseTreeList&, PTreeNode x) {
    EXPECT_FALSE(tree.IsNodeExpanded(x));
    got.push_back("collapsed");
  };
  tree.ToggleNode(n);
  EXPECT_FALSE(tree.IsNodeExpanded(n));
  allow = true;
  tree.ToggleNode(n);
  allow = false;
  tree.ToggleNode(n);
  EXPECT_TRUE(tree.IsNodeExpanded(n));
  allow = true;
  tree.ToggleNode(n);
  // Four toggles, of which the first and third are refused. Each refused one leaves just its
  // question in the log, and the node keeps its state, so the next toggle asks the same question
  // again.
  EXPECT_EQ(got,
            (std::vector<std::string>{"expanding", "expanding", "expanded", "collapsing", "collapsing", "collapsed"}));
}

}  // namespace
