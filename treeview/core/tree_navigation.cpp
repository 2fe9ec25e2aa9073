// Walks over the tree. The initialising members create children on the way and
// initialise what they return; the NoInit members follow existing links only
// and never call the owner. Each pair shares one walker with an `Init` switch.
#include "treeview/core/base_tree_list.h"

namespace treeview {

namespace {
void AssertNotRoot(bool isRoot) {
  if (isRoot) TreeListAssert(L"Node must not be the hidden root node.");
}
}  // namespace

// ---------------------------------------------------------------- order

PTreeNode TBaseTreeList::NextInOrder(PTreeNode Node, bool ChildrenAbove, bool Init) {
  // Take A holding B and C, followed by D. Parents first, the order is A, B, C, D; with children
  // above it is B, C, A, D. Nil comes back after the last node.
  if (!Node) return nullptr;
  AssertNotRoot(Node == root_);
  PTreeNode result;
  if (!ChildrenAbove) {
    if (Init) EnsureChildren(Node);
    if (Node->FirstChild) {
      result = Node->FirstChild;
    } else {
      // No children, so the next node is the next sibling of the nearest node on the way up that
      // has one. The root is tested first because it ends the climb.
      PTreeNode n = Node;
      while (n != root_ && !n->NextSibling) n = n->Parent;
      result = n == root_ ? nullptr : n->NextSibling;
    }
  } else if (Node->NextSibling) {
    // With children above, a sibling's whole subtree comes before the sibling itself, so the walk
    // goes down its first children to the deepest one.
    result = Node->NextSibling;
    for (;;) {
      if (Init) EnsureChildren(result);
      if (!result->FirstChild) break;
      result = result->FirstChild;
    }
  } else {
    // The last sibling is followed by its parent, whose children are now all done.
    result = Node->Parent == root_ ? nullptr : Node->Parent;
  }
  // Nodes passed on the way down only had their children created; the one returned is initialised
  // here. At the end of the order this is called with nil.
  if (Init) EnsureInit(result);
  return result;
}

// The mirror of NextInOrder: for any node with a successor, stepping forward and then back returns
// to it as long as the tree does not change.
PTreeNode TBaseTreeList::PreviousInOrder(PTreeNode Node, bool ChildrenAbove, bool Init) {
  if (!Node) return nullptr;
  AssertNotRoot(Node == root_);
  PTreeNode result;
  if (!ChildrenAbove) {
    if (Node->PrevSibling) {
      result = Node->PrevSibling;
      for (;;) {
        // The node before is the deepest last descendant of the previous sibling. Every node on
        // that path is initialised before its children are created.
        if (Init) {
          EnsureInit(result);
          EnsureChildren(result);
        }
        if (!result->LastChild) break;
        result = result->LastChild;
      }
    } else {
      result = Node->Parent == root_ ? nullptr : Node->Parent;
    }
  } else {
    if (Init) EnsureChildren(Node);
    // With children above, a node's last child stands directly before it. A leaf is preceded by
    // the nearest earlier sibling of itself or of an ancestor: in B, C, A, D that leads from D to
    // A if D has no children.
    if (Node->LastChild) {
      result = Node->LastChild;
    } else {
      PTreeNode n = Node;
      while (n != root_ && !n->PrevSibling) n = n->Parent;
      result = n == root_ ? nullptr : n->PrevSibling;
    }
  }
  if (Init) EnsureInit(result);
  return result;
}

PTreeNode TBaseTreeList::GetFirstNode(bool ConsiderChildrenAbove) {
  PTreeNode result = root_->FirstChild;
  // With children above, the first node is the deepest one reached through first children, not the
  // first top-level node.
  if (result && UseChildrenAbove(ConsiderChildrenAbove)) {
    for (;;) {
      EnsureChildren(result);
      if (!result->FirstChild) break;
      result = result->FirstChild;
    }
  }
  EnsureInit(result);
  return result;
}

PTreeNode TBaseTreeList::GetFirstNoInit(bool ConsiderChildrenAbove) const {
  PTreeNode result = root_->FirstChild;
  if (result && UseChildrenAbove(ConsiderChildrenAbove))
    while (result->FirstChild) result = result->FirstChild;
  return result;
}

PTreeNode TBaseTreeList::GetNextNode(PTreeNode Node, bool ConsiderChildrenAbove) {
  return NextInOrder(Node, UseChildrenAbove(ConsiderChildrenAbove), true);
}

PTreeNode TBaseTreeList::GetNextNoInit(PTreeNode Node, bool ConsiderChildrenAbove) const {
  // The walker is shared and not const; with Init false it only follows links, which is what lets
  // a const member call it.
  return const_cast<TBaseTreeList*>(this)->NextInOrder(Node, UseChildrenAbove(ConsiderChildrenAbove), false);
}

PTreeNode TBaseTreeList::GetPreviousNode(PTreeNode Node, bool ConsiderChildrenAbove) {
  return PreviousInOrder(Node, UseChildrenAbove(ConsiderChildrenAbove), true);
}

PTreeNode TBaseTreeList::GetPreviousNoInit(PTreeNode Node, bool ConsiderChildrenAbove) const {
  return const_cast<TBaseTreeList*>(this)->PreviousInOrder(Node, UseChildrenAbove(ConsiderChildrenAbove), false);
}

// ---------------------------------------------------------------- filtered

PTreeNode TBaseTreeList::FilteredFirst(PTreeNode Start, bool Cca, const std::function<bool(PTreeNode)>& test) {
  // The search begins after Start, never at it; nil or the root means from the first node. The
  // test sees nodes as they are now, initialised or not, and only the match is initialised. Nodes
  // not yet created are not found.
  PTreeNode n = (!Start || Start == root_) ? GetFirstNoInit(Cca) : GetNextNoInit(Start, Cca);
  while (n && !test(n)) n = GetNextNoInit(n, Cca);
  EnsureInit(n);
  return n;
}

PTreeNode TBaseTreeList::GetFirstInitialized(bool ConsiderChildrenAbove) {
  return FilteredFirst(nullptr, ConsiderChildrenAbove, [](PTreeNode n) { return n->Has(nsInitialized); });
}

PTreeNode TBaseTreeList::GetNextInitialized(PTreeNode Node, bool ConsiderChildrenAbove) {
  return FilteredFirst(Node, ConsiderChildrenAbove, [](PTreeNode n) { return n->Has(nsInitialized); });
}

PTreeNode TBaseTreeList::GetFirstCheckedNode(TCheckState State, bool ConsiderChildrenAbove) {
  return GetNextChecked(nullptr, State, ConsiderChildrenAbove);
}

PTreeNode TBaseTreeList::GetNextChecked(PTreeNode Node, TCheckState State, bool ConsiderChildrenAbove) {
  return FilteredFirst(Node, ConsiderChildrenAbove, [State](PTreeNode n) { return n->CheckState == State; });
}

PTreeNode TBaseTreeList::GetFirstCutCopy(bool ConsiderChildrenAbove) {
  return GetNextCutCopy(nullptr, ConsiderChildrenAbove);
}

PTreeNode TBaseTreeList::GetNextCutCopy(PTreeNode Node, bool ConsiderChildrenAbove) {
  // With no cut or copy pending the walk over the whole tree is spared.
  if (!InState(tsCopyPending | tsCutPending)) return nullptr;
  return FilteredFirst(Node, ConsiderChildrenAbove, [](PTreeNode n) { return n->Has(nsCutOrCopy); });
}

PTreeNode TBaseTreeList::GetFirstSelectedNode(bool ConsiderChildrenAbove) {
  return GetNextSelected(nullptr, ConsiderChildrenAbove);
}

PTreeNode TBaseTreeList::GetNextSelected(PTreeNode Node, bool ConsiderChildrenAbove) {
  // The count spares a full walk when nothing is selected.
  if (selectionCount_ == 0) return nullptr;
  return FilteredFirst(Node, ConsiderChildrenAbove, [](PTreeNode n) { return n->Has(nsSelected); });
}

// ---------------------------------------------------------------- children and siblings

PTreeNode TBaseTreeList::GetFirstChild(PTreeNode Node) {
  // Nil stands for the root, whose children are the top-level nodes; the root itself is never
  // initialised here.
  if (!Node) Node = root_;
  if (Node != root_) {
    EnsureInit(Node);
    EnsureChildren(Node);
  }
  PTreeNode result = Node->FirstChild;
  EnsureInit(result);
  return result;
}

// Each sibling is initialised before its nsVisible is read, because GetNextSibling does so. Only
// the child's own flag counts: a folded parent does not matter.
PTreeNode TBaseTreeList::GetFirstVisibleChild(PTreeNode Node) {
  PTreeNode result = GetFirstChild(Node);
  while (result && !result->Has(nsVisible)) result = GetNextSibling(result);
  return result;
}

PTreeNode TBaseTreeList::GetLastChild(PTreeNode Node) {
  PTreeNode result;
  if (!Node || Node == root_) {
    result = root_->LastChild;
  } else {
    EnsureInit(Node);
    // Read after EnsureInit, so the flag reflects what initialising the node decided, and a node
    // without children is not asked for any.
    if (!Node->Has(nsHasChildren)) return nullptr;
    EnsureChildren(Node);
    result = Node->LastChild;
  }
  EnsureInit(result);
  return result;
}

PTreeNode TBaseTreeList::GetLastChildNoInit(PTreeNode Node) const {
  if (!Node) Node = root_;
  return Node->Has(nsHasChildren) ? Node->LastChild : nullptr;
}

PTreeNode TBaseTreeList::GetLastNode(PTreeNode Node, bool ConsiderChildrenAbove) {
  PTreeNode result = GetLastChild(Node);
  // With children above, everything under the last child comes before it, so it is the last node
  // already. Otherwise the walk goes on down through last children.
  if (UseChildrenAbove(ConsiderChildrenAbove)) return result;
  while (result) {
    PTreeNode next = GetLastChild(result);
    if (!next) break;
    result = next;
  }
  return result;
}

PTreeNode TBaseTreeList::GetLastNoInit(PTreeNode Node, bool ConsiderChildrenAbove) const {
  PTreeNode result = GetLastChildNoInit(Node);
  if (UseChildrenAbove(ConsiderChildrenAbove)) return result;
  while (result && result->LastChild) result = result->LastChild;
  return result;
}

PTreeNode TBaseTreeList::GetNextSibling(PTreeNode Node) {
  if (!Node) return nullptr;
  AssertNotRoot(Node == root_);
  PTreeNode result = Node->NextSibling;
  EnsureInit(result);
  return result;
}

PTreeNode TBaseTreeList::GetPreviousSibling(PTreeNode Node) {
  if (!Node) return nullptr;
  AssertNotRoot(Node == root_);
  PTreeNode result = Node->PrevSibling;
  EnsureInit(result);
  return result;
}

// Unlike GetFirstVisibleChild, this reads nsVisible without initialising the siblings it passes;
// only the result is initialised.
PTreeNode TBaseTreeList::GetNextVisibleSibling(PTreeNode Node) {
  if (!Node || Node == root_) TreeListAssert(L"Invalid parameter.");
  PTreeNode result = Node->NextSibling;
  while (result && !result->Has(nsVisible)) result = result->NextSibling;
  EnsureInit(result);
  return result;
}

PTreeNode TBaseTreeList::GetPreviousVisibleSibling(PTreeNode Node) {
  PTreeNode result = GetPreviousVisibleSiblingNoInit(Node);
  EnsureInit(result);
  return result;
}

PTreeNode TBaseTreeList::GetPreviousVisibleSiblingNoInit(PTreeNode Node) const {
  if (!Node || Node == root_) TreeListAssert(L"Invalid parameter.");
  PTreeNode result = Node->PrevSibling;
  while (result && !result->Has(nsVisible)) result = result->PrevSibling;
  return result;
}

// ---------------------------------------------------------------- visible rows

bool TBaseTreeList::AreAncestorsVisible(PTreeNode Node) const {
  if (!Node || Node == root_) TreeListAssert(L"Invalid parameters.");
  return IsReachable(Node);
}

// A node needs its own flag and a way down to it through its ancestors. The root has no ancestors,
// so its flag alone decides.
bool TBaseTreeList::IsFullyVisible(PTreeNode Node) const {
  if (!Node) TreeListAssert(L"Invalid parameter.");
  if (Node == root_) return Node->Has(nsVisible);
  return Node->Has(nsVisible) && IsReachable(Node);
}

// The search starts at Node itself, so a fully visible node is its own answer. It may return the
// root, but never nil, and callers handle the root themselves.
PTreeNode TBaseTreeList::GetVisibleParent(PTreeNode Node) const {
  if (!Node) TreeListAssert(L"Node must not be nil.");
  PTreeNode result = Node;
  while (result != root_ && !IsFullyVisible(result)) result = result->Parent;
  return result;
}

PTreeNode TBaseTreeList::NextVisibleWalk(PTreeNode Node, bool ChildrenAbove, bool Init, bool KnownShown) {
  // Take the expanded A holding B and the folded C, followed by D. From C the next row is D. A
  // node inside C is no row, so the walk first moves up to C and finds D as well.
  if (!Node) return nullptr;
  AssertNotRoot(Node == root_);
  // Climbing to the root costs the node's depth; walks over rows skip it.
  if (!KnownShown && !IsFullyVisible(Node)) Node = GetVisibleParent(Node);
  auto visible = [&](PTreeNode n) {
    if (Init) EnsureInit(n);
    return n->Has(nsVisible);
  };
  if (!ChildrenAbove) {
    PTreeNode start = Node;
    // Folded nodes are passed over before EnsureChildren, so the walk creates no children that
    // would not show.
    if (Node->Has(nsExpanded)) {
      if (Init && Node != root_) EnsureChildren(Node);
      if (Node->FirstChild) {
        if (visible(Node->FirstChild)) return Node->FirstChild;
        // The first child is hidden, so the search goes on among its siblings. If none shows, the
        // climb below comes back to Node and tries what follows it.
        start = Node->FirstChild;
      }
    }
    // Node may have become the root when no ancestor was shown; the root has no siblings to go on
    // with.
    if (start == root_) return nullptr;
    for (;;) {
      for (PTreeNode s = start->NextSibling; s; s = s->NextSibling)
        if (visible(s)) return s;
      start = start->Parent;
      if (start == root_) return nullptr;
    }
  }
  if (Node == root_) return FirstVisibleWalk(root_, true, Init);
  // In this order a parent's row follows the rows of its children, so when no visible sibling is
  // left the next row is the parent.
  PTreeNode s = Node->NextSibling;
  while (s && !visible(s)) s = s->NextSibling;
  if (!s) return Node->Parent == root_ ? nullptr : Node->Parent;
  for (;;) {
    if (!s->Has(nsExpanded)) break;
    if (Init) EnsureChildren(s);
    PTreeNode c = s->FirstChild;
    if (!c || !visible(c)) break;
    s = c;
  }
  return s;
}

PTreeNode TBaseTreeList::GetNextVisible(PTreeNode Node, bool ConsiderChildrenAbove) {
  return NextVisibleWalk(Node, UseChildrenAbove(ConsiderChildrenAbove), true);
}

PTreeNode TBaseTreeList::GetNextVisibleNoInit(PTreeNode Node, bool ConsiderChildrenAbove) const {
  return const_cast<TBaseTreeList*>(this)->NextVisibleWalk(Node, UseChildrenAbove(ConsiderChildrenAbove), false);
}

PTreeNode TBaseTreeList::LastVisibleWalk(PTreeNode Node, bool ChildrenAbove, bool Init, bool KnownShown) {
  // Only the start needs the climb: a visible child of a shown, expanded
  // node is shown itself.
  auto lastVisibleChild = [&](PTreeNode n) -> PTreeNode {
    // Nothing below a folded or unshown node is a row, so the answer is nil. The root passes
    // without any test.
    if (n != root_ && !(n->Has(nsExpanded) && (KnownShown || IsFullyVisible(n)))) return nullptr;
    // This changes the walker's own parameter, so the climb is made at most once, for the starting
    // node, and skipped at each deeper level.
    KnownShown = true;
    if (Init && n != root_) EnsureChildren(n);
    PTreeNode c = n->LastChild;
    while (c) {
      if (Init) EnsureInit(c);
      if (c->Has(nsVisible)) break;
      c = c->PrevSibling;
    }
    return c;
  };
  if (!Node) Node = root_;
  PTreeNode result = lastVisibleChild(Node);
  // With children above, the last visible child is the last row under Node, as its own subtree
  // stands before it. Otherwise the walk repeats on each child until one is folded or shows no
  // children.
  if (ChildrenAbove) return result;
  while (result) {
    PTreeNode next = lastVisibleChild(result);
    if (!next) break;
    result = next;
  }
  return result;
}

// Passing true for ChildrenAbove stops the walk after one level, which leaves just the last
// visible child.
PTreeNode TBaseTreeList::GetLastVisibleChild(PTreeNode Node) { return LastVisibleWalk(Node, true, true); }

PTreeNode TBaseTreeList::GetLastVisibleChildNoInit(PTreeNode Node) const {
  return const_cast<TBaseTreeList*>(this)->LastVisibleWalk(Node, true, false);
}

PTreeNode TBaseTreeList::GetLastVisible(PTreeNode Node, bool ConsiderChildrenAbove) {
  return LastVisibleWalk(Node, UseChildrenAbove(ConsiderChildrenAbove), true);
}

PTreeNode TBaseTreeList::GetLastVisibleNoInit(PTreeNode Node, bool ConsiderChildrenAbove) const {
  return const_cast<TBaseTreeList*>(this)->LastVisibleWalk(Node, UseChildrenAbove(ConsiderChildrenAbove), false);
}

PTreeNode TBaseTreeList::FirstVisibleWalk(PTreeNode Node, bool ChildrenAbove, bool Init) {
  if (!Node) Node = root_;
  if (!Node->Has(nsHasChildren)) return nullptr;
  if (Init && Node != root_) EnsureChildren(Node);
  PTreeNode n = Node->FirstChild;
  if (!n) return nullptr;
  auto visible = [&](PTreeNode x) {
    if (Init) EnsureInit(x);
    return x->Has(nsVisible);
  };
  if (!ChildrenAbove) {
    if (visible(n)) return n;
    // A hidden node hides all its descendants, so the search moves along siblings and never looks
    // inside one that does not show.
    PTreeNode start = n;
    for (;;) {
      for (PTreeNode s = start->NextSibling; s; s = s->NextSibling)
        if (visible(s)) return s;
      start = start->Parent;
      if (start == root_) return nullptr;
    }
  }
  for (;;) {
    if (!visible(n)) {
      if (n->NextSibling) {
        n = n->NextSibling;
        continue;
      }
      // Reached when no child of Node shows. The answer is then Node itself, whose row follows its
      // children's, or nil if Node is the root.
      return n->Parent == root_ ? nullptr : n->Parent;
    }
    for (;;) {
      if (!n->Has(nsExpanded)) return n;
      if (Init) EnsureChildren(n);
      PTreeNode c = n->FirstChild;
      if (!c || !visible(c)) return n;
      n = c;
    }
  }
}

PTreeNode TBaseTreeList::GetFirstVisible(PTreeNode Node, bool ConsiderChildrenAbove) {
  return FirstVisibleWalk(Node, UseChildrenAbove(ConsiderChildrenAbove), true);
}

PTreeNode TBaseTreeList::GetFirstVisibleNoInit(PTreeNode Node, bool ConsiderChildrenAbove) const {
  return const_cast<TBaseTreeList*>(this)->FirstVisibleWalk(Node, UseChildrenAbove(ConsiderChildrenAbove), false);
}

PTreeNode TBaseTreeList::PreviousVisibleWalk(PTreeNode Node, bool ChildrenAbove, bool Init, bool KnownShown) {
  if (!Node) return nullptr;
  AssertNotRoot(Node == root_);
  if (!KnownShown && !IsFullyVisible(Node)) {
    // The row a hidden or folded-away node belongs to is its nearest shown ancestor.
    PTreeNode a = GetVisibleParent(Node);
    // The root is no row, so a node without a shown ancestor has no previous one.
    return a == root_ ? nullptr : a;
  }
  auto visible = [&](PTreeNode x) {
    if (Init) EnsureInit(x);
    return x->Has(nsVisible);
  };
  if (ChildrenAbove) {
    if (Node->Has(nsExpanded)) {
      // Node is known to be shown at this point, so the last argument spares the walk a second
      // climb.
      PTreeNode c = LastVisibleWalk(Node, true, Init, true);
      if (c) return c;
    }
    // Without a visible child, the previous row is the nearest visible earlier sibling of Node or
    // of an ancestor. Ancestors need no test for being expanded, since Node is shown.
    for (PTreeNode n = Node; n != root_; n = n->Parent) {
      for (PTreeNode s = n->PrevSibling; s; s = s->PrevSibling)
        if (visible(s)) return s;
    }
    return nullptr;
  }
  PTreeNode s = Node->PrevSibling;
  while (s && !visible(s)) s = s->PrevSibling;
  if (!s) return Node->Parent == root_ ? nullptr : Node->Parent;
  // Parents first, the previous row is the last one under the previous visible sibling. With A
  // holding B and C, followed by D, the walk from D starts at A and ends at C; nil means A is
  // folded or shows no children, and then A is the row.
  PTreeNode deeper = LastVisibleWalk(s, false, Init, true);
  return deeper ? deeper : s;
}

PTreeNode TBaseTreeList::GetPreviousVisible(PTreeNode Node, bool ConsiderChildrenAbove) {
  return PreviousVisibleWalk(Node, UseChildrenAbove(ConsiderChildrenAbove), true);
}

PTreeNode TBaseTreeList::GetPreviousVisibleNoInit(PTreeNode Node, bool ConsiderChildrenAbove) const {
  return const_cast<TBaseTreeList*>(this)->PreviousVisibleWalk(Node, UseChildrenAbove(ConsiderChildrenAbove), false);
}

// ---------------------------------------------------------------- positions and relations

uint32_t TBaseTreeList::GetAbsoluteIndex(PTreeNode Node) {
  // Counts the nodes before Node, parents first, without visiting them all: an earlier sibling
  // adds its TotalCount, itself included, and each ancestor adds 1. With A holding B and C,
  // followed by D, C gets 1 for B and 1 for A, so 2; D gets 3 for A's subtree. Nil and the root
  // give 0, like the first node.
  uint32_t result = 0;
  while (Node && Node != root_) {
    EnsureInit(Node);
    if (Node->PrevSibling) {
      Node = Node->PrevSibling;
      result += Node->TotalCount;
    } else {
      Node = Node->Parent;
      if (Node != root_) ++result;
    }
  }
  return result;
}

// Top-level nodes have level 0, the same as nil and the root. Node must belong to this tree, as
// the climb ends only at this tree's root.
uint32_t TBaseTreeList::GetNodeLevel(PTreeNode Node) const {
  uint32_t level = 0;
  if (!Node || Node == root_) return 0;
  for (PTreeNode p = Node->Parent; p != root_; p = p->Parent) ++level;
  return level;
}

int TBaseTreeList::LevelDifference(PTreeNode Node1, PTreeNode Node2) const {
  if (!Node1 || !Node2) TreeListAssert(L"Both nodes must be Assigned.");
  // Cast before subtracting, because the levels are unsigned: from level 3 to level 1 must give
  // -2, not a huge number.
  return static_cast<int>(GetNodeLevel(Node2)) - static_cast<int>(GetNodeLevel(Node1));
}

// Looks at every ancestor, not just the direct parent. A node is not its own parent, and the root
// is above every other node.
bool TBaseTreeList::HasAsParent(PTreeNode Node, PTreeNode PotentialParent) const {
  if (!Node || !PotentialParent || Node == PotentialParent || Node == root_) return false;
  if (PotentialParent == root_) return true;
  for (PTreeNode p = Node->Parent; p != root_; p = p->Parent)
    if (p == PotentialParent) return true;
  return false;
}

int TBaseTreeList::CompareNodePositions(PTreeNode Node1, PTreeNode Node2, bool ConsiderChildrenAbove) const {
  if (!Node1 || !Node2) TreeListAssert(L"Nodes must never be nil.");
  if (Node1 == Node2) return 0;
  bool cca = UseChildrenAbove(ConsiderChildrenAbove);
  // Only between a node and its own ancestor does the order depend on children above. Separate
  // branches compare the same either way.
  if (HasAsParent(Node1, Node2)) return cca ? -1 : 1;
  if (HasAsParent(Node2, Node1)) return cca ? 1 : -1;
  uint32_t l1 = GetNodeLevel(Node1), l2 = GetNodeLevel(Node2);
  // The deeper node climbs to the other's level, then both climb until they are siblings, whose
  // Index decides. With C under A and D after A, C is replaced by A, and A's 0 against D's 1 gives
  // -1.
  while (l1 > l2) {
    Node1 = Node1->Parent;
    --l1;
  }
  while (l2 > l1) {
    Node2 = Node2->Parent;
    --l2;
  }
  // The two cannot meet in one node here, because the ancestor cases have already returned.
  while (Node1->Parent != Node2->Parent) {
    Node1 = Node1->Parent;
    Node2 = Node2->Parent;
  }
  return Node1->Index < Node2->Index ? -1 : (Node1->Index > Node2->Index ? 1 : 0);
}

namespace {
// Gives the next node, parents first, that is not below n, or nil when n's subtree is the last.
PTreeNode SkipSubtree(PTreeNode n, PTreeNode root) {
  while (n != root && !n->NextSibling) n = n->Parent;
  return n == root ? nullptr : n->NextSibling;
}
}  // namespace

// Resolve keeps only the topmost selected nodes: if A and its child B are both selected, only A is
// returned. The walk follows existing links, so it neither creates nor initialises nodes.
TNodeArray TBaseTreeList::GetSortedSelection(bool Resolve) {
  TNodeArray result;
  if (selectionCount_ == 0) return result;
  // An upper bound when Resolve is set, since nested nodes are left out.
  result.reserve(selectionCount_);
  PTreeNode n = GetFirstNoInit();
  while (n) {
    if (n->Has(nsSelected)) {
      result.push_back(n);
      if (Resolve) {
        n = SkipSubtree(n, root_);
        continue;
      }
    }
    n = GetNextNoInit(n);
  }
  return result;
}

TNodeArray TBaseTreeList::GetSortedCutCopySet(bool Resolve) {
  TNodeArray result;
  PTreeNode n = GetFirstNoInit();
  while (n) {
    if (n->Has(nsCutOrCopy)) {
      // No count of marked nodes is at hand, so the room grows in steps: 100 first, then a tenth
      // more each time, such as 110 and 121. The surplus is handed back at the end.
      if (result.size() == result.capacity())
        result.reserve(result.empty() ? 100 : result.capacity() + result.capacity() / 10);
      result.push_back(n);
      if (Resolve) {
        n = SkipSubtree(n, root_);
        continue;
      }
    }
    n = GetNextNoInit(n);
  }
  result.shrink_to_fit();
  return result;
}

}  // namespace treeview
