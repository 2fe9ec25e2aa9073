// Range operations on the selection store: ranges for Shift, the toggle of a
// keyboard block move, select all and the click-selection table.
#include <utility>

#include "treeview/core/base_tree_list.h"

namespace treeview {

namespace {

// A start outside the rows stands for the row above it.
PTreeNode RowOrAbove(TBaseTreeList& tree, PTreeNode Node) {
  // Null stays null, and the step up can also end in null, so callers test the result again.
  if (Node && !tree.IsFullyVisible(Node)) Node = tree.GetPreviousVisibleNoInit(Node);
  return Node;
}

}  // namespace

// Collects the visible rows from the upper end to the lower, both included, in the node cache and
// merges them in one go. The ends may come in either order.
void TBaseTreeList::SelectRange(PTreeNode StartNode, PTreeNode EndNode, bool AddOnly) {
  if (!EndNode) TreeListAssert(L"EndNode must not be nil!");
  EmptyNodeCache();
  StartNode = RowOrAbove(*this, StartNode);
  if (!StartNode) StartNode = GetFirstVisibleNoInit();
  if (!StartNode) return;
  PTreeNode first = StartNode, last = EndNode;
  // The walk only goes down, so starting at the lower end would miss the other one and run on to
  // the last row.
  if (CompareNodePositions(first, last, true) > 0) std::swap(first, last);
  // Saved because ClearSelectionSilently moves the anchor to the focused node.
  PTreeNode anchor = rangeAnchor_;
  if (!AddOnly) ClearSelectionSilently();
  for (PTreeNode n = first; n; n = GetNextVisibleNoInit(n)) {
    AppendToNodeCache(n);
    if (n == last) break;
  }
  // Without Force the merge skips rows that are disabled, already selected or outside the level
  // and sibling constraints.
  IncludeInSelection(nodeCache_.data(), static_cast<int>(nodeCacheCount_), false);
  EmptyNodeCache();
  if (anchor && anchor->Has(nsSelected)) rangeAnchor_ = anchor;
}

// Rows between the ends flip; an end flips only if it lies beyond the anchor. With the anchor at
// row 3, a move from 3 to 5 flips 4 and 5, and moving back from 5 to 3 flips the same two again.
void TBaseTreeList::ToggleRange(PTreeNode StartNode, PTreeNode EndNode) {
  if (!EndNode) TreeListAssert(L"EndNode must not be nil!");
  StartNode = StartNode ? RowOrAbove(*this, StartNode) : GetFirstNoInit();
  if (!StartNode || StartNode == EndNode) return;
  EmptyNodeCache();
  PTreeNode first = StartNode, last = EndNode;
  if (CompareNodePositions(first, last, true) > 0) std::swap(first, last);
  auto toggle = [this](PTreeNode n) {
    if (n->Has(nsSelected))
      MarkRemovedFromSelection(n);
    else
      AppendToNodeCache(n);
  };
  PTreeNode anchor = rangeAnchor_;
  if (!anchor || CompareNodePositions(first, anchor, true) < 0) toggle(first);
  for (PTreeNode n = GetNextVisibleNoInit(first); n && n != last; n = GetNextVisibleNoInit(n)) toggle(n);
  if (anchor && CompareNodePositions(last, anchor, true) > 0) toggle(last);
  // Marked entries must go before the merge, or a re-added anchor would be stored twice, once
  // marked and once live.
  PackSelection();
  if (anchor && !anchor->Has(nsSelected)) AppendToNodeCache(anchor);
  IncludeInSelection(nodeCache_.data(), static_cast<int>(nodeCacheCount_), false);
  EmptyNodeCache();
  InvalidateAll();
  NotifyChange(nullptr);
}

void TBaseTreeList::DeselectRange(PTreeNode StartNode, PTreeNode EndNode) {
  if (!EndNode) TreeListAssert(L"EndNode must not be nil!");
  StartNode = StartNode ? RowOrAbove(*this, StartNode) : nullptr;
  if (!StartNode) StartNode = GetFirstNoInit();
  if (!StartNode) return;
  PTreeNode first = StartNode, last = EndNode;
  if (CompareNodePositions(first, last, true) > 0) std::swap(first, last);
  for (PTreeNode n = first; n; n = GetNextVisibleNoInit(n)) {
    MarkRemovedFromSelection(n);
    if (n == last) break;
  }
  // One pass drops all marked entries, instead of shifting the array for each row.
  PackSelection();
  InvalidateAll();
  NotifyChange(nullptr);
}

void TBaseTreeList::SelectAllNodes(bool VisibleOnly) {
  if (!(SelectionOptions & toMultiSelect)) return;
  EmptyNodeCache();
  nodeCache_.reserve(VisibleOnly ? VisibleCount() : RootNode()->TotalCount);
  for (PTreeNode n = VisibleOnly ? GetFirstVisibleNoInit() : GetFirstNoInit(); n;
       n = VisibleOnly ? GetNextVisibleNoInit(n) : GetNextNoInit(n))
    if (!n->Has(nsSelected)) AppendToNodeCache(n);
  IncludeInSelection(nodeCache_.data(), static_cast<int>(nodeCacheCount_), false);
  EmptyNodeCache();
  InvalidateAll();
}

void TBaseTreeList::ClickSelect(PTreeNode Node, bool Shift, bool Ctrl, bool DragPending) {
  if (!Node) return;
  if (Shift && Ctrl) {
    SelectRange(rangeAnchor_, Node, true);
    InvalidateAll();
  } else if (Ctrl) {
    // Under the sibling constraint the anchor stays, since its parent decides which nodes may
    // join.
    if (!(SelectionOptions & toSiblingSelectConstraint)) rangeAnchor_ = Node;
    // With a drag pending only the state is set; the selection stays as it is here.
    if (DragPending)
      DoStateChange(tsToggleFocusedSelection);
    else if (Node->Has(nsSelected))
      ExcludeFromSelection(Node);
    else
      IncludeInSelection(Node);
  } else if (Shift) {
    if (!rangeAnchor_) rangeAnchor_ = GetFirstNoInit();
    SelectRange(rangeAnchor_, Node, false);
    InvalidateAll();
  } else {
    if (!Node->Has(nsSelected)) IncludeInSelection(Node);
    rangeAnchor_ = Node;
  }
}

}  // namespace treeview
