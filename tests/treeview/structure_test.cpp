// Node store, totals, child counts, deletion, moving and the update bracket.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "tree_fixture.h"
using namespace base;
using namespace treeview;

namespace {
// Changes the node structure step by step and compares counts, heights, flags and reported events
// with values worked out by hand. A recorder attached to the tree's handlers collects events until
// a test reads or clears them. The root counts itself in TotalCount and TotalHeight, so expected
// totals have one node or one row height more than the visible rows. Many tests walk the sibling
// links directly, because methods such as GetFirstNode initialise nodes on the way.
struct Recorder {
  std::vector<std::pair<PTreeNode, TChangeReason>> structure;
  std::vector<PTreeNode> freed;
  std::vector<TTLUpdateState> updating;
  int inits = 0;
  void Attach(TBaseTreeList& t) {
    t.OnStructureChange = [this](TBaseTreeList&, TStructureChangeEvent& e) { structure.push_back({e.node, e.reason}); };
    t.OnFreeNode = [this](TBaseTreeList&, PTreeNode n) { freed.push_back(n); };
    t.OnUpdating = [this](TBaseTreeList&, TUpdatingEvent& e) { updating.push_back(e.state); };
    t.OnInitNode = [this](TBaseTreeList&, TInitNodeEvent&) { ++inits; };
  }
};
}  // namespace

TEST(TreeStructure, RootNodeCountCreatesLazyNodesAndReportsOnce) {
  Recorder rec;  // outlives the tree, whose destructor frees nodes
  TBaseTreeList tree;
  rec.Attach(tree);
  tree.SetRootNodeCount(5);
  PTreeNode root = tree.RootNode();
  EXPECT_EQ(root->TotalCount, 6u);
  // Six times 18: the five rows and the root's own height.
  EXPECT_EQ(root->TotalHeight, 108u);
  EXPECT_EQ(tree.VisibleCount(), 5u);
  EXPECT_EQ(rec.inits, 0);
  uint32_t i = 0;
  for (PTreeNode n = root->FirstChild; n; n = n->NextSibling, ++i) {
    EXPECT_EQ(n->Index, i);
    // The states are compared as a whole, which also shows that the nodes are not yet initialised.
    EXPECT_EQ(n->States, nsVisible);
  }
  ASSERT_EQ(rec.structure.size(), 1u);
  EXPECT_EQ(rec.structure[0], std::make_pair(PTreeNode(nullptr), crChildAdded));
  EXPECT_CONSISTENT(tree);

  // Shrinking frees the last nodes first and reports one accumulated change.
  std::vector<PTreeNode> nodes = AllNodes(tree);
  for (PTreeNode n : nodes) tree.ValidateNode(n, false);
  rec.structure.clear();
  tree.SetRootNodeCount(2);
  EXPECT_EQ(rec.freed, (std::vector<PTreeNode>{nodes[4], nodes[3], nodes[2]}));
  ASSERT_EQ(rec.structure.size(), 1u);
  EXPECT_EQ(rec.structure[0].second, crAccumulated);
  EXPECT_EQ(root->TotalHeight, 18u + 2 * 18u);
  EXPECT_CONSISTENT(tree);

  rec.structure.clear();
  tree.SetRootNodeCount(0);
  ASSERT_EQ(rec.structure.size(), 1u);
  // Emptying the list is reported as children deleted, with the root as the node, although two
  // nodes went. The partial shrink above gave an accumulated change.
  EXPECT_EQ(rec.structure[0], std::make_pair(root, crChildDeleted));
  EXPECT_EQ(root->TotalCount, 1u);
  EXPECT_EQ(tree.VisibleCount(), 0u);
  EXPECT_CONSISTENT(tree);
}

TEST(TreeStructure, UserDataNeedsPointerSizedAreaAndChangesNothingWithout) {
  int dummy = 0;
  // A pointer takes 8 bytes here, so each of these sizes is too small. The size is left unset on
  // the tree, which makes it ask the owner through the event.
  for (int size : {0, 4, 7}) {
    TBaseTreeList tree;
    tree.OnGetNodeDataSize = [size](TBaseTreeList&, TGetNodeDataSizeEvent& e) { e.nodeDataSize = size; };
    try {
      tree.AddChildNode(nullptr, &dummy);
      FAIL() << "no error for NodeDataSize " << size;
    } catch (const ETreeListError& e) {
      EXPECT_EQ(e.Code(), 2008);
    }
    // The error has to come before the node is linked in, or the count would be 1.
    EXPECT_EQ(tree.GetRootNodeCount(), 0u) << size;
    EXPECT_CONSISTENT(tree);
  }
  // Declared before the tree, so it still exists when the destructor frees nodes and the handler
  // writes to it.
  std::vector<PTreeNode> freed;
  TBaseTreeList tree;
  tree.SetNodeDataSize(8);
  tree.OnFreeNode = [&](TBaseTreeList&, PTreeNode n) { freed.push_back(n); };
  PTreeNode n = tree.AddChildNode(nullptr, &dummy);
  void* stored;
  std::memcpy(&stored, tree.GetNodeData(n), sizeof stored);
  EXPECT_EQ(stored, &dummy);
  // Storing user data does not initialise a node, yet the free handler below is still called for
  // it, so the owner can release what it stored.
  EXPECT_FALSE(n->Has(nsInitialized));
  tree.Clear();
  EXPECT_EQ(freed, std::vector<PTreeNode>{n});
}

TEST(TreeStructure, PropertyClampsAndNodeDataAsserts) {
  TBaseTreeList tree;
  tree.SetDefaultNodeHeight(0);
  EXPECT_EQ(tree.DefaultNodeHeight(), 18u);
  tree.SetNodeDataSize(-5);
  EXPECT_EQ(tree.NodeDataSize(), -1);
  EXPECT_THROW(tree.GetNodeData(nullptr), ETreeListAssertion);
  tree.SetNodeDataSize(8);
  // The same call with a null node throws while the size is -1 and returns null once a size is
  // set.
  EXPECT_EQ(tree.GetNodeData(nullptr), nullptr);
  tree.SetRootNodeCount(3);
  tree.SetDefaultNodeHeight(30);  // existing rows keep their height
  // The root takes the new default of 30 at once, while the three existing rows stay at 18.
  EXPECT_EQ(tree.RootNode()->TotalHeight, 30u + 3 * 18u);
  EXPECT_CONSISTENT(tree);
  PTreeNode first = tree.GetFirstNode();
  tree.SetNodeHeight(first, 100000);  // heights are 16-bit
  EXPECT_EQ(first->NodeHeight, 65535u);
  EXPECT_CONSISTENT(tree);
}

TEST(TreeStructure, DeletingTheOnlyChildFoldsTheParentButNeverTheRoot) {
  TBaseTreeList tree;
  PTreeNode a = tree.AddChildNode(nullptr);
  PTreeNode child = tree.AddChildNode(a);
  tree.AddChildNode(child);
  tree.ToggleNode(child);
  tree.ToggleNode(a);
  EXPECT_EQ(tree.VisibleCount(), 3u);
  // This removes the grandchild too. The parent then has no children left and loses both its flag
  // for them and its expanded state.
  tree.DeleteNode(child);
  EXPECT_FALSE(a->Has(nsHasChildren));
  EXPECT_FALSE(a->Has(nsExpanded));
  EXPECT_EQ(tree.VisibleCount(), 1u);
  EXPECT_CONSISTENT(tree);
  tree.DeleteNode(a);
  // The root stays expanded even when empty; otherwise top-level nodes added later would not count
  // as visible.
  EXPECT_TRUE(tree.RootNode()->Has(nsExpanded));
  EXPECT_FALSE(tree.RootNode()->Has(nsHasChildren));
  EXPECT_CONSISTENT(tree);
  // Without children the flag stays, even when asked to reset it.
  PTreeNode b = tree.AddChildNode(nullptr);
  tree.SetNodeHasChildren(b, true);
  tree.DeleteChildren(b, true);
  EXPECT_TRUE(b->Has(nsHasChildren));
}

TEST(TreeStructure, HidingChangesTotalsOnlyWhereRowsAreShown) {
  TBaseTreeList tree;
  PTreeNode a = tree.AddChildNode(nullptr);
  PTreeNode b = tree.AddChildNode(a);
  tree.AddChildNode(b);
  // Expanding a node below a collapsed parent shows no rows, so the root height taken next covers
  // only the top-level row.
  tree.ToggleNode(b);
  uint32_t rootHeight = tree.RootNode()->TotalHeight;
  tree.SetNodeVisible(b, false);  // a is collapsed
  EXPECT_EQ(tree.RootNode()->TotalHeight, rootHeight);
  EXPECT_EQ(tree.VisibleCount(), 1u);
  EXPECT_TRUE(a->Has(nsAllChildrenHidden));
  EXPECT_CONSISTENT(tree);
  tree.SetNodeVisible(b, true);
  tree.ToggleNode(a);
  EXPECT_EQ(tree.VisibleCount(), 3u);
  tree.SetNodeVisible(b, false);
  // What remains is the root's own 18 and the 18 of the one visible row.
  EXPECT_EQ(tree.RootNode()->TotalHeight, 2u * 18u);
  EXPECT_EQ(tree.VisibleCount(), 1u);
  EXPECT_CONSISTENT(tree);
  // A hidden node inserted after a sibling adds no height in any mode.
  for (TTLNodeAttachMode mode : {amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast}) {
    // The sibling modes insert next to the hidden node and the child modes insert under its
    // parent, so all four put the new node into the same list.
    PTreeNode target = (mode == amAddChildFirst || mode == amAddChildLast) ? a : b;
    uint32_t before = tree.RootNode()->TotalHeight;
    tree.BeginUpdate();
    PTreeNode n = tree.InsertNode(target, mode);
    // The new node starts out visible and is hidden within the same bracket, so its height must be
    // taken out again before the totals are compared.
    tree.SetNodeVisible(n, false);
    tree.EndUpdate();
    EXPECT_EQ(tree.RootNode()->TotalHeight, before);
    EXPECT_CONSISTENT(tree);
  }
}

TEST(TreeStructure, MoveIntoOwnSubtreeFailsAndChangesNothing) {
  TBaseTreeList tree;
  tree.SetNodeDataSize(8);
  PTreeNode a = tree.AddChildNode(nullptr);
  PTreeNode b = tree.AddChildNode(a);
  PTreeNode c = tree.AddChildNode(b);
  tree.AddChildNode(nullptr);
  tree.FullExpand();
  std::vector<uint8_t> before = SaveBytes(tree);
  // The targets are a child and a grandchild. In the last pair only the children move, but the
  // grandchild still lies below one of them, so that is a cycle as well.
  for (auto [target, childrenOnly] : {std::pair{b, false}, std::pair{c, false}, std::pair{c, true}}) {
    try {
      tree.MoveTo(a, target, amAddChildLast, childrenOnly);
      FAIL() << "moved into its own subtree";
    } catch (const ETreeListError& e) {
      EXPECT_EQ(e.Code(), 2001);
    }
    // The saved bytes cover structure, states and heights, so even a partly undone move would show
    // up.
    EXPECT_EQ(SaveBytes(tree), before);
    EXPECT_CONSISTENT(tree);
  }
}

TEST(TreeStructure, MovingChildrenKeepsTheirOrderInEveryMode) {
  for (TTLNodeAttachMode mode : {amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast}) {
    TBaseTreeList tree;
    tree.SetNodeDataSize(8);
    PTreeNode source = tree.AddChildNode(nullptr);
    PTreeNode target = tree.AddChildNode(nullptr);
    PTreeNode existing = tree.AddChildNode(target);
    SetId(tree, existing, 99);
    for (uint64_t id = 1; id <= 3; ++id) SetId(tree, tree.AddChildNode(source), id);
    tree.ToggleNode(target);
    // The insert modes take the target as a sibling and the child modes as a parent. Either way
    // the three nodes end up beside the one with id 99.
    PTreeNode where = (mode == amAddChildFirst || mode == amAddChildLast) ? target : existing;
    tree.MoveTo(source, where, mode, true);
    std::vector<uint64_t> ids;
    for (PTreeNode n = target->FirstChild; n; n = n->NextSibling) ids.push_back(IdOf(tree, n));
    // Moving the nodes one by one to the same place would reverse them in some modes. The expected
    // lists therefore ask for 1, 2, 3 in sequence, before or after 99.
    std::vector<uint64_t> expected = mode == amInsertAfter || mode == amAddChildLast
                                         ? std::vector<uint64_t>{99, 1, 2, 3}
                                         : std::vector<uint64_t>{1, 2, 3, 99};
    EXPECT_EQ(ids, expected) << "mode " << int(mode);
    EXPECT_EQ(source->ChildCount, 0u);
    EXPECT_CONSISTENT(tree);
  }
}

TEST(TreeStructure, MoveBetweenTreesCarriesTheSubtree) {
  TBaseTreeList from, to;
  from.SetNodeDataSize(8);
  to.SetNodeDataSize(8);
  auto save = [](TBaseTreeList& t, TSaveNodeEvent& e) {
    uint64_t id = IdOf(t, e.node);
    e.stream.WriteBuffer(&id, 8);
  };
  auto load = [](TBaseTreeList& t, TLoadNodeEvent& e) {
    uint64_t id;
    e.stream.ReadBuffer(&id, 8);
    SetId(t, e.node, id);
  };
  // Only the source gets a save handler and only the target a load handler, which is the direction
  // this move needs.
  from.OnSaveNode = save;
  to.OnLoadNode = load;
  PTreeNode a = from.AddChildNode(nullptr);
  SetId(from, a, 1);
  SetId(from, from.AddChildNode(a), 2);
  from.ValidateNode(nullptr, true);
  PTreeNode anchor = to.AddChildNode(nullptr);
  SetId(to, anchor, 7);
  from.MoveTo(a, anchor, amInsertAfter, false);
  EXPECT_EQ(from.GetRootNodeCount(), 0u);
  ASSERT_EQ(to.GetRootNodeCount(), 2u);
  // The subtree was inserted after the one existing node, so it is now last at the top level.
  PTreeNode moved = to.RootNode()->LastChild;
  EXPECT_EQ(IdOf(to, moved), 1u);
  ASSERT_EQ(moved->ChildCount, 1u);
  EXPECT_EQ(IdOf(to, moved->FirstChild), 2u);
  EXPECT_CONSISTENT(from);
  EXPECT_CONSISTENT(to);
}

TEST(TreeStructure, NestedBracketsDeferToTheOutermostEnd) {
  Recorder rec;  // outlives the tree, whose destructor frees nodes
  TBaseTreeList tree;
  rec.Attach(tree);
  tree.BeginUpdate();
  tree.BeginUpdate();
  tree.AddChildNode(nullptr);
  PTreeNode n = tree.AddChildNode(nullptr);
  tree.DeleteNode(n);
  tree.EndUpdate();
  EXPECT_TRUE(rec.structure.empty());
  tree.EndUpdate();
  // Only the outermost pair gives usBegin and usEnd; the inner begin and the inner end each report
  // usUpdate.
  EXPECT_EQ(rec.updating, (std::vector<TTLUpdateState>{usBegin, usUpdate, usUpdate, usEnd}));
  ASSERT_EQ(rec.structure.size(), 1u);
  // Two adds and a delete are merged into one accumulated change, sent when the outer bracket
  // closes.
  EXPECT_EQ(rec.structure[0].second, crAccumulated);
  // A single add outside a bracket is reported as what it is.
  rec.structure.clear();
  tree.AddChildNode(nullptr);
  ASSERT_EQ(rec.structure.size(), 1u);
  EXPECT_EQ(rec.structure[0], std::make_pair(PTreeNode(nullptr), crChildAdded));
}

TEST(TreeStructure, FreeNodeForgetsEveryReference) {
  TBaseTreeList tree;
  tree.SelectionOptions |= toMultiSelect;
  PTreeNode a = tree.AddChildNode(nullptr);
  PTreeNode b = tree.AddChildNode(a);
  PTreeNode c = tree.AddChildNode(b);
  tree.FullExpand();
  tree.SetFocusedNode(c);
  tree.SetNodeSelected(c, true);
  tree.SetRangeAnchor(b);
  tree.BeginUpdate();
  // Inside the bracket both notices wait with a pointer to a node that is about to be freed.
  tree.NotifyStructureChange(c, crNodeMoved);
  tree.NotifyChange(c);
  // The deleted node takes its child along, so focus, selection and both pending notices lose
  // their node, and the range anchor loses the deleted node itself.
  tree.DeleteNode(b);
  EXPECT_EQ(tree.FocusedNode(), nullptr);
  EXPECT_EQ(tree.RangeAnchor(), nullptr);
  EXPECT_EQ(tree.PendingChangeNode(), nullptr);
  // The pending structure change moves up to a node that still exists.
  EXPECT_EQ(tree.PendingStructureChangeNode(), a);
  tree.EndUpdate();
  EXPECT_EQ(tree.SelectedCount(), 0u);
  EXPECT_CONSISTENT(tree);
}

TEST(TreeStructure, ReadOnlyTreesRefuseStructuralChanges) {
  TBaseTreeList tree;
  tree.SetRootNodeCount(2);
  // Set only after the two nodes exist, since a read-only tree would refuse to create them.
  tree.MiscOptions |= toReadOnly;
  EXPECT_EQ(tree.AddChildNode(nullptr), nullptr);
  tree.DeleteNode(tree.GetFirstNode());
  tree.Clear();
  tree.SetRootNodeCount(5);
  EXPECT_EQ(tree.GetRootNodeCount(), 2u);
  tree.SetNodeVisible(tree.GetFirstNode(), false);  // showing and hiding are not refused
  EXPECT_EQ(tree.VisibleCount(), 1u);
  EXPECT_CONSISTENT(tree);
}

TEST(TreeStructure, InitialisationAsksTheOwnerOnce) {
  TBaseTreeList tree;
  int inits = 0, childAsks = 0;
  tree.OnInitNode = [&](TBaseTreeList&, TInitNodeEvent& e) {
    ++inits;
    if (!e.parentNode) e.initialStates |= ivsHasChildren;  // top-level nodes have three children each
  };
  tree.OnInitChildren = [&](TBaseTreeList&, TInitChildrenEvent& e) {
    ++childAsks;
    e.childCount = 3;
  };
  tree.SetRootNodeCount(3);
  PTreeNode first = tree.GetFirstNode();
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(childAsks, 0);
  PTreeNode next = tree.GetNextNode(first);  // descends even though collapsed
  // The step to the next node had to know whether there are children, so the owner was asked once
  // and three nodes were created under the first.
  EXPECT_EQ(childAsks, 1);
  EXPECT_EQ(first->ChildCount, 3u);
  EXPECT_EQ(next, first->FirstChild);
  EXPECT_EQ(tree.RootNode()->TotalCount, 1u + 3u + 3u);
  tree.ValidateNode(nullptr, true);
  EXPECT_EQ(tree.RootNode()->TotalCount, 1u + 3u * 4u);
  // Three top-level nodes and nine children make 12. The nodes initialised by the earlier calls
  // are not asked about again.
  EXPECT_EQ(inits, 12);
  EXPECT_CONSISTENT(tree);
  tree.ResetNode(first);
  EXPECT_FALSE(first->Has(nsInitialized));
  EXPECT_EQ(first->ChildCount, 0u);
  EXPECT_CONSISTENT(tree);
}

// Every walk over depth runs without recursion: a 100,000-deep chain on a
// 1 MB stack.
TEST(TreeStructure, DeepChainWorksOnASmallStack) {
  RunOnSmallStack([] {
    constexpr int kDepth = 100000;
    TBaseTreeList tree;
    tree.SetNodeDataSize(8);
    // Built bottom-up, so that each link touches one level only.
    PTreeNode below = tree.AddChildNode(nullptr);
    for (int i = 1; i < kDepth; ++i) {
      PTreeNode above = tree.InsertNode(nullptr, amAddChildFirst);
      // The whole chain built so far becomes the child of a fresh top-level node. Adding at the
      // bottom instead would mean updating the totals of all ancestors for each new node.
      tree.MoveTo(below, above, amAddChildFirst, false);
      tree.ToggleNode(below);
      below = above;
    }
    // The loop expands a node after giving it a parent, so the final topmost one is still
    // collapsed here.
    tree.ToggleNode(below);
    ASSERT_EQ(tree.RootNode()->TotalCount, static_cast<uint32_t>(kDepth + 1));
    ASSERT_EQ(tree.VisibleCount(), static_cast<uint32_t>(kDepth));
    ASSERT_EQ(CheckTreeConsistency(tree), "");
    PTreeNode last = tree.GetLastNoInit();
    EXPECT_EQ(tree.GetNodeLevel(last), static_cast<uint32_t>(kDepth - 1));
    EXPECT_EQ(tree.GetAbsoluteIndex(last), static_cast<uint32_t>(kDepth - 1));
    int top;
    // All rows are 18 high and expanded, so the deepest of the 100,000 starts at 18 * 99,999 =
    // 1,799,982.
    EXPECT_EQ(tree.GetNodeAtPosition(0, 18 * (kDepth - 1), false, top), last);
    EXPECT_EQ(tree.GetNodeTop(last), 18LL * (kDepth - 1));
    tree.ValidateNode(nullptr, true);
    tree.SortTree(0, sdAscending, true);
    TMemoryStream s;
    tree.SaveToStream(s);
    // Each node takes at least 33 bytes and the header adds to that, so the size must be strictly
    // greater.
    EXPECT_GT(s.Size(), 33LL * kDepth);
    // Deleting the second node removes 99,999 levels at once and leaves the root and the top of
    // the chain.
    tree.DeleteNode(tree.GetFirstNoInit()->FirstChild);
    EXPECT_EQ(tree.RootNode()->TotalCount, 2u);
    EXPECT_EQ(CheckTreeConsistency(tree), "");
  });
}

TEST(TreeStructure, ThrowingFreeHandlerLeavesTheRestConsistent) {
  // The tree has 4 top-level nodes with 2 children each, 12 in all, so the handler fails at the
  // first, fourth, seventh and tenth node freed.
  for (int throwAt = 0; throwAt < 12; throwAt += 3) {
    int calls = 0;
    TBaseTreeList tree;
    tree.SetRootNodeCount(4);
    tree.ValidateNode(nullptr, true);
    for (PTreeNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) {
      tree.SetChildCount(n, 2);
      tree.ToggleNode(n);
      tree.ValidateNode(n, true);
    }
    tree.OnFreeNode = [&](TBaseTreeList&, PTreeNode) {
      if (calls++ == throwAt) throw std::runtime_error("owner failed");
    };
    EXPECT_THROW(tree.Clear(), std::runtime_error);
    // The exception passes through the update bracket, which must still be closed, or later
    // changes would wait for an end that never comes.
    EXPECT_EQ(tree.UpdateCount(), 0);
    EXPECT_CONSISTENT(tree) << throwAt;
    // Nodes that survived the failed clear are freed by the destructor, and detaching the handler
    // keeps it out of that.
    tree.OnFreeNode = nullptr;
  }
}

// Positions are 32-bit: however tall the rows are made, no total overflows.
TEST(TreeStructure, RowHeightsStayWithinScrollPositions) {
  TBaseTreeList tree;
  tree.SetRootNodeCount(40000);
  for (PTreeNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) tree.SetNodeHeight(n, 65535);
  EXPECT_LE(tree.RootNode()->TotalHeight, static_cast<uint32_t>(INT32_MAX));
  // 40,000 rows of 65,535 would total 2,621,400,000, more than INT32_MAX. Later rows are therefore
  // given less than was asked for, and no error is raised.
  EXPECT_LT(tree.RootNode()->LastChild->NodeHeight, 65535u);
  EXPECT_CONSISTENT(tree);
  // The total is now so close to the limit that another row of default height does not fit. Adding
  // has no smaller height to fall back on, so it throws and leaves the count as it was.
  EXPECT_THROW(tree.AddChildNode(nullptr), ETreeListError);
  EXPECT_EQ(tree.GetRootNodeCount(), 40000u);
  EXPECT_CONSISTENT(tree);
}
