// The selection store: sorted by address, marked entries dropped by packing,
// deleted nodes leaving it.
#include <algorithm>
#include <random>
#include <vector>

#include "tree_fixture.h"
using namespace treeview;

// Compares the tree's array of selected nodes with a selection the test makes itself. Nodes are
// selected in shuffled order and leave it by marking inside an update bracket, by deletion, or
// because a single selection replaces them. The count is compared along the way, and the
// consistency check covers the tree as a whole.
TEST(TreeSelection, ArrayStaysSortedAndAnswersInTreeOrder) {
  TBaseTreeList tree;
  tree.SelectionOptions |= toMultiSelect;
  tree.SetRootNodeCount(200);
  std::vector<PTreeNode> nodes = AllNodes(tree);
  std::vector<PTreeNode> order = nodes;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  order.resize(60);
  for (PTreeNode n : order) tree.SetNodeSelected(n, true);
  EXPECT_EQ(tree.SelectedCount(), 60u);
  EXPECT_TRUE(std::is_sorted(tree.Selection().begin(), tree.Selection().end()));
  // The array is ordered by address, so its front need not be the topmost node. The lowest Index
  // is the right answer because all nodes here are siblings.
  PTreeNode first =
      *std::min_element(order.begin(), order.end(), [](PTreeNode a, PTreeNode b) { return a->Index < b->Index; });
  EXPECT_EQ(tree.GetFirstSelectedNode(), first);
  EXPECT_CONSISTENT(tree);

  // Marked removals keep the array until it is packed.
  tree.BeginUpdate();
  for (size_t i = 0; i < 20; ++i) tree.MarkRemovedFromSelection(order[i]);
  EXPECT_FALSE(order[0]->Has(nsSelected));
  tree.EndUpdate();
  EXPECT_EQ(tree.SelectedCount(), 40u);
  EXPECT_CONSISTENT(tree);

  // Deleting selected nodes, inside a bracket or not, takes them out.
  tree.DeleteNode(order[20]);
  tree.BeginUpdate();
  tree.DeleteNode(order[21]);
  tree.EndUpdate();
  EXPECT_EQ(tree.SelectedCount(), 38u);
  EXPECT_CONSISTENT(tree);
  tree.DeleteSelectedNodes();
  EXPECT_EQ(tree.SelectedCount(), 0u);
  // Two nodes were deleted singly and 38 with the selection, so 40 of the 200 are gone.
  EXPECT_EQ(tree.GetRootNodeCount(), 200u - 40u);
  EXPECT_CONSISTENT(tree);
}

TEST(TreeSelection, SingleSelectionReplacesAndPackingIgnoresEmptyArrays) {
  TBaseTreeList tree;
  tree.SetRootNodeCount(3);
  PTreeNode a = tree.GetFirstNode();
  PTreeNode b = tree.GetNextNode(a);
  tree.SetNodeSelected(a, true);
  tree.SetNodeSelected(b, true);
  EXPECT_FALSE(a->Has(nsSelected));
  EXPECT_EQ(tree.SelectedCount(), 1u);
  TNodeArray empty;
  EXPECT_EQ(TBaseTreeList::PackNodeArray(empty, 0), 0);
  tree.DeselectAll();
  EXPECT_EQ(tree.SelectedCount(), 0u);
  EXPECT_CONSISTENT(tree);
}
