// The selection store: node flags plus an array sorted by node address, so a
// membership test is a binary search. Bulk removals mark entries (address + 1,
// which no node address is) and a later packing drops them in one pass.
#include <algorithm>
#include <cstdint>
#include <span>

#include "treeview/core/base_tree_list.h"

namespace treeview {

namespace {
bool IsMarked(PTreeNode n) { return (reinterpret_cast<uintptr_t>(n) & 1) != 0; }
PTreeNode Marked(PTreeNode n) { return reinterpret_cast<PTreeNode>(reinterpret_cast<uintptr_t>(n) | 1); }
uintptr_t Address(PTreeNode n) { return reinterpret_cast<uintptr_t>(n) & ~uintptr_t(1); }
}  // namespace

int TBaseTreeList::PackNodeArray(PTreeNode* Array, int Count) {
  int out = 0;
  for (int i = 0; i < Count; ++i)
    if (!IsMarked(Array[i])) Array[out++] = Array[i];
  return out;
}

int TBaseTreeList::PackNodeArray(TNodeArray& Array, int Count) { return PackNodeArray(Array.data(), Count); }

void TBaseTreeList::PackSelection() {
  if (selectionCount_ == 0) return;
  selectionCount_ = static_cast<uint32_t>(PackNodeArray(selection_, static_cast<int>(selectionCount_)));
  selection_.resize(selectionCount_);
}

bool TBaseTreeList::FindInSelection(PTreeNode Node, int& Index, int Upper, int Lower) const {
  int lo = Lower < 0 ? 0 : Lower;
  int hi = Upper < 0 ? static_cast<int>(selectionCount_) - 1 : Upper;
  uintptr_t key = reinterpret_cast<uintptr_t>(Node);
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    uintptr_t v = Address(selection_[mid]);
    if (v == key) {
      Index = mid;
      return !IsMarked(selection_[mid]);
    }
    if (v < key)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  Index = lo;
  return false;
}

bool TBaseTreeList::MergeIntoSelection(PTreeNode* Nodes, int Count, bool Force) {
  if (Count <= 0) return false;
  // The given array is marked and packed in place: a bulk add of a million
  // rows copies it once, into the selection.
  PTreeNode* const begin = Nodes;
  if (Force) {
    for (PTreeNode& n : std::span(begin, static_cast<size_t>(Count))) {
      int index;
      if (FindInSelection(n, index))
        n = Marked(n);  // never twice in the array
      else
        n->Include(nsSelected);
    }
  } else {
    if ((SelectionOptions & toLevelSelectConstraint) && lastSelectionLevel_ < 0)
      lastSelectionLevel_ = static_cast<int>(GetNodeLevel(begin[0]));
    if ((SelectionOptions & toSiblingSelectConstraint) && !rangeAnchor_) rangeAnchor_ = begin[0];
    for (PTreeNode& n : std::span(begin, static_cast<size_t>(Count))) {
      bool skip =
          n->Has(nsSelected | nsDisabled) ||
          ((SelectionOptions & toLevelSelectConstraint) && static_cast<int>(GetNodeLevel(n)) != lastSelectionLevel_) ||
          ((SelectionOptions & toSiblingSelectConstraint) && rangeAnchor_ && n->Parent != rangeAnchor_->Parent);
      if (skip)
        n = Marked(n);
      else
        n->Include(nsSelected);
    }
  }
  const int count = PackNodeArray(begin, Count);
  if (count == 0) return false;
  auto sortUnique = [](TNodeArray& a) {
    // Bulk adds usually arrive in pool order already; sorting them again
    // would dominate select-all.
    if (!std::is_sorted(a.begin(), a.end())) std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
  };
  if (selectionCount_ == 0) {
    // Into the selection's own storage: a cleared selection keeps its room.
    selection_.assign(begin, begin + count);
    sortUnique(selection_);
    selectionCount_ = static_cast<uint32_t>(selection_.size());
    return true;
  }
  TNodeArray added(begin, begin + count);
  sortUnique(added);
  // Marked entries still sort by their address, so the merge keeps the order.
  TNodeArray merged;
  merged.reserve(selectionCount_ + added.size());
  std::merge(selection_.begin(), selection_.begin() + selectionCount_, added.begin(), added.end(),
             std::back_inserter(merged), [](PTreeNode a, PTreeNode b) { return Address(a) < Address(b); });
  selection_ = std::move(merged);
  selectionCount_ = static_cast<uint32_t>(selection_.size());
  return true;
}

void TBaseTreeList::IncludeInSelection(PTreeNode Node) {
  if (!Node) TreeListAssert(L"Node must not be nil!");
  PTreeNode single[1] = {Node};
  if (MergeIntoSelection(single, 1, false)) {
    InvalidateNode(Node);
    NotifyChange(Node);
  }
}

void TBaseTreeList::IncludeInSelection(PTreeNode* Nodes, int Count, bool Force) {
  if (MergeIntoSelection(Nodes, Count, Force)) {
    if (Count == 1) {
      InvalidateNode(Nodes[0]);
      NotifyChange(Nodes[0]);
    } else {
      InvalidateAll();
      NotifyChange(nullptr);
    }
  }
}

void TBaseTreeList::ExcludeFromSelection(PTreeNode Node) {
  if (!Node) TreeListAssert(L"Node must not be nil!");
  if (!Node->Has(nsSelected)) return;
  Node->Exclude(nsSelected);
  int index;
  if (FindInSelection(Node, index)) {
    selection_.erase(selection_.begin() + index);
    --selectionCount_;
  }
  if (selectionCount_ == 0) rangeAnchor_ = nullptr;
  NotifyChange(Node);
}

void TBaseTreeList::MarkRemovedFromSelection(PTreeNode Node) {
  int index;
  if (Node && FindInSelection(Node, index)) {
    Node->Exclude(nsSelected);
    selection_[index] = Marked(selection_[index]);
  }
}

void TBaseTreeList::ClearSelectionSilently() {
  if (updateCount_ > 0) PackSelection();
  for (uint32_t i = 0; i < selectionCount_; ++i)
    if (!IsMarked(selection_[i])) selection_[i]->Exclude(nsSelected);
  AnchorAtFocus();
  selection_.clear();
  selectionCount_ = 0;
  DoStateChange(0, tsClearPending);
}

void TBaseTreeList::DeselectAll() {
  if (selectionCount_ == 0 || destroying_) return;
  if (updateCount_ == 0) InvalidateAll();
  ClearSelectionSilently();
  NotifyChange(nullptr);
}

void TBaseTreeList::AnchorAtFocus() {
  rangeAnchor_ = focusedNode_;
  lastSelectionLevel_ = -1;
}

void TBaseTreeList::SetNodeSelected(PTreeNode Node, bool Value) {
  if (!Node || Node == root_ || Node->Has(nsSelected) == Value) return;
  if (Value) {
    if (selectionCount_ == 0)
      rangeAnchor_ = Node;
    else if (!(SelectionOptions & toMultiSelect))
      DeselectAll();
    IncludeInSelection(Node);
    // A selected row shows its focus cell in the focused column, so that
    // column must be one the user sees and may focus.
    const TColumnIndex column = ColumnForSelectedNode(focusedColumn_);
    if (column != focusedColumn_) {
      InvalidateColumn(focusedColumn_);
      focusedColumn_ = column;
      InvalidateColumn(column);
    }
    if (!rangeAnchor_) rangeAnchor_ = Node;
  } else {
    ExcludeFromSelection(Node);
    if (selectionCount_ == 0) AnchorAtFocus();
  }
  if (IsFullyVisible(Node)) InvalidateNode(Node);
}

void TBaseTreeList::AppendToNodeCache(PTreeNode Node) {
  // Room grows by a tenth; the slots are not filled before they are used.
  if (nodeCache_.size() == nodeCache_.capacity())
    nodeCache_.reserve(nodeCache_.capacity() < 100 ? 100 : nodeCache_.capacity() + nodeCache_.capacity() / 10);
  nodeCache_.push_back(Node);
  nodeCacheCount_ = static_cast<uint32_t>(nodeCache_.size());
}

void TBaseTreeList::EmptyNodeCache() {
  nodeCache_.clear();
  nodeCacheCount_ = 0;
}

void TBaseTreeList::MoveFocus(PTreeNode Node) {
  if (Node == root_) Node = nullptr;
  const bool autoExpand = AutoOptions & toAutoExpand;
  if (Node != focusedNode_) {
    PTreeNode old = focusedNode_;
    // Only the branch in focus stays open while the focus walks along
    // siblings; a node reached from inside another branch leaves it open.
    if (autoExpand && old && Node && old->Parent == Node->Parent && old->Has(nsExpanded)) ToggleNode(old);
    InvalidateNode(old);
    focusedNode_ = Node;
  }
  if (focusedNode_) {
    focusedColumn_ = ColumnForFocusedNode(focusedColumn_);
    if (autoExpand && !focusedNode_->Has(nsExpanded)) {
      EnsureInit(focusedNode_);
      // A leaf has nothing to show: no expansion events for it.
      if (focusedNode_->Has(nsHasChildren)) ToggleNode(focusedNode_);
    }
    InvalidateNode(focusedNode_);
    if (updateCount_ == 0 && !(AutoOptions & toDisableAutoscrollOnFocus)) {
      // A centred jump under a held button would pull the row away from the mouse.
      const bool buttonDown = InState(tsLeftButtonDown | tsMiddleButtonDown | tsRightButtonDown);
      ScrollIntoView(focusedNode_, (SelectionOptions & toCenterScrollIntoView) && !buttonDown, true);
    }
  }
  if (selectionCount_ == 0) AnchorAtFocus();
}

bool TBaseTreeList::FireFocusChanging(PTreeNode, PTreeNode, TColumnIndex OldColumn, TColumnIndex NewColumn) {
  return OldColumn == NewColumn || ColumnAllowsFocus(NewColumn);
}

void TBaseTreeList::FireFocusChanged(PTreeNode Node, TColumnIndex Column) {
  if (OnFocusChanged) OnFocusChanged(*this, Node, Column);
  AccessibleFocusChanged();
}

void TBaseTreeList::SetFocusedNode(PTreeNode Node) {
  if (Node == root_) Node = nullptr;
  if (Node == focusedNode_) return;
  if (InState(tsEditing) && !CompleteEditing()) return;
  if (!FireFocusChanging(focusedNode_, Node, focusedColumn_, focusedColumn_)) return;
  MoveFocus(Node);
  FireFocusChanged(focusedNode_, focusedColumn_);
}

void TBaseTreeList::SetFocusedColumn(TColumnIndex Column) {
  if (Column == focusedColumn_) return;
  if (!FireFocusChanging(focusedNode_, focusedNode_, focusedColumn_, Column)) return;
  CancelNodeEdit();
  const TColumnIndex old = focusedColumn_;
  focusedColumn_ = Column;
  InvalidateColumn(old);
  InvalidateColumn(Column);
  if (focusedNode_ && !(AutoOptions & toDisableAutoscrollOnFocus) &&
      ScrollIntoView(focusedNode_, SelectionOptions & toCenterScrollIntoView, true))
    InvalidateNode(focusedNode_);
  InvalidateNode(DropTargetNode());
  FireFocusChanged(focusedNode_, focusedColumn_);
}

void TBaseTreeList::FocusCell(PTreeNode Node, TColumnIndex Column, bool Ask) {
  if (Node == root_) Node = nullptr;
  if (!ColumnAllowsFocus(Column)) Column = focusedColumn_;
  const bool nodeChanged = Node != focusedNode_, columnChanged = Column != focusedColumn_;
  if (!nodeChanged && !columnChanged) return;
  if (InState(tsEditing) && !CompleteEditing()) return;
  // One question for node and column together: a refusal changes neither,
  // and an allowed move never leaves half of the cell behind.
  if (Ask && !FireFocusChanging(focusedNode_, Node, focusedColumn_, Column)) return;
  const TColumnIndex old = focusedColumn_;
  focusedColumn_ = Column;
  if (columnChanged) {
    InvalidateColumn(old);
    InvalidateColumn(Column);
  }
  if (nodeChanged) {
    MoveFocus(Node);
  } else if (focusedNode_ && !(AutoOptions & toDisableAutoscrollOnFocus) &&
             ScrollIntoView(focusedNode_, SelectionOptions & toCenterScrollIntoView, true)) {
    InvalidateNode(focusedNode_);
  }
  CancelNodeEdit();
  FireFocusChanged(focusedNode_, focusedColumn_);
}

}  // namespace treeview
