// The selection store: node flags plus an array sorted by node address, so a
// membership test is a binary search. Bulk removals mark entries (address + 1,
// which no node address is) and a later packing drops them in one pass.
#include <algorithm>
#include <cstdint>
#include <span>

#include "treeview/core/base_tree_list.h"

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
  if (selection_count_ == 0) return;
  selection_count_ = static_cast<uint32_t>(PackNodeArray(selection_, static_cast<int>(selection_count_)));
  selection_.resize(selection_count_);
}

bool TBaseTreeList::FindInSelection(PTreeNode Node, int& Index, int Upper, int Lower) const {
  int lo = Lower < 0 ? 0 : Lower;
  int hi = Upper < 0 ? static_cast<int>(selection_count_) - 1 : Upper;
  uintptr_t key = reinterpret_cast<uintptr_t>(Node);
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    uintptr_t v = Address(selection_[mid]);
    if (v == key) {
      Index = mid;
      return !IsMarked(selection_[mid]);
    }
    if (v < key) lo = mid + 1;
    else hi = mid - 1;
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
      if (FindInSelection(n, index)) n = Marked(n);  // never twice in the array
      else n->Include(nsSelected);
    }
  } else {
    if ((SelectionOptions & toLevelSelectConstraint) && last_selection_level_ < 0)
      last_selection_level_ = static_cast<int>(GetNodeLevel(begin[0]));
    if ((SelectionOptions & toSiblingSelectConstraint) && !range_anchor_) range_anchor_ = begin[0];
    for (PTreeNode& n : std::span(begin, static_cast<size_t>(Count))) {
      bool skip = n->Has(nsSelected | nsDisabled) ||
                  ((SelectionOptions & toLevelSelectConstraint) &&
                   static_cast<int>(GetNodeLevel(n)) != last_selection_level_) ||
                  ((SelectionOptions & toSiblingSelectConstraint) && range_anchor_ &&
                   n->Parent != range_anchor_->Parent);
      if (skip) n = Marked(n);
      else n->Include(nsSelected);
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
  if (selection_count_ == 0) {
    // Into the selection's own storage: a cleared selection keeps its room.
    selection_.assign(begin, begin + count);
    sortUnique(selection_);
    selection_count_ = static_cast<uint32_t>(selection_.size());
    return true;
  }
  TNodeArray added(begin, begin + count);
  sortUnique(added);
  // Marked entries still sort by their address, so the merge keeps the order.
  TNodeArray merged;
  merged.reserve(selection_count_ + added.size());
  std::merge(selection_.begin(), selection_.begin() + selection_count_, added.begin(), added.end(),
             std::back_inserter(merged), [](PTreeNode a, PTreeNode b) { return Address(a) < Address(b); });
  selection_ = std::move(merged);
  selection_count_ = static_cast<uint32_t>(selection_.size());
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
    --selection_count_;
  }
  if (selection_count_ == 0) range_anchor_ = nullptr;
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
  if (update_count_ > 0) PackSelection();
  for (uint32_t i = 0; i < selection_count_; ++i)
    if (!IsMarked(selection_[i])) selection_[i]->Exclude(nsSelected);
  AnchorAtFocus();
  selection_.clear();
  selection_count_ = 0;
  DoStateChange(0, tsClearPending);
}

void TBaseTreeList::DeselectAll() {
  if (selection_count_ == 0 || destroying_) return;
  if (update_count_ == 0) InvalidateAll();
  ClearSelectionSilently();
  NotifyChange(nullptr);
}

void TBaseTreeList::AnchorAtFocus() {
  range_anchor_ = focused_node_;
  last_selection_level_ = -1;
}

void TBaseTreeList::SetNodeSelected(PTreeNode Node, bool Value) {
  if (!Node || Node == root_ || Node->Has(nsSelected) == Value) return;
  if (Value) {
    if (selection_count_ == 0) range_anchor_ = Node;
    else if (!(SelectionOptions & toMultiSelect)) DeselectAll();
    IncludeInSelection(Node);
    // A selected row shows its focus cell in the focused column, so that
    // column must be one the user sees and may focus.
    const TColumnIndex column = ColumnForSelectedNode(focused_column_);
    if (column != focused_column_) {
      InvalidateColumn(focused_column_);
      focused_column_ = column;
      InvalidateColumn(column);
    }
    if (!range_anchor_) range_anchor_ = Node;
  } else {
    ExcludeFromSelection(Node);
    if (selection_count_ == 0) AnchorAtFocus();
  }
  if (IsFullyVisible(Node)) InvalidateNode(Node);
}

void TBaseTreeList::AppendToNodeCache(PTreeNode Node) {
  // Room grows by a tenth; the slots are not filled before they are used.
  if (node_cache_.size() == node_cache_.capacity())
    node_cache_.reserve(node_cache_.capacity() < 100 ? 100 : node_cache_.capacity() + node_cache_.capacity() / 10);
  node_cache_.push_back(Node);
  node_cache_count_ = static_cast<uint32_t>(node_cache_.size());
}

void TBaseTreeList::EmptyNodeCache() {
  node_cache_.clear();
  node_cache_count_ = 0;
}

void TBaseTreeList::MoveFocus(PTreeNode Node) {
  if (Node == root_) Node = nullptr;
  const bool autoExpand = AutoOptions & toAutoExpand;
  if (Node != focused_node_) {
    PTreeNode old = focused_node_;
    // Only the branch in focus stays open while the focus walks along
    // siblings; a node reached from inside another branch leaves it open.
    if (autoExpand && old && Node && old->Parent == Node->Parent && old->Has(nsExpanded)) ToggleNode(old);
    InvalidateNode(old);
    focused_node_ = Node;
  }
  if (focused_node_) {
    focused_column_ = ColumnForFocusedNode(focused_column_);
    if (autoExpand && !focused_node_->Has(nsExpanded)) {
      EnsureInit(focused_node_);
      // A leaf has nothing to show: no expansion events for it.
      if (focused_node_->Has(nsHasChildren)) ToggleNode(focused_node_);
    }
    InvalidateNode(focused_node_);
    if (update_count_ == 0 && !(AutoOptions & toDisableAutoscrollOnFocus)) {
      // A centred jump under a held button would pull the row away from the mouse.
      const bool buttonDown = InState(tsLeftButtonDown | tsMiddleButtonDown | tsRightButtonDown);
      ScrollIntoView(focused_node_, (SelectionOptions & toCenterScrollIntoView) && !buttonDown, true);
    }
  }
  if (selection_count_ == 0) AnchorAtFocus();
}

bool TBaseTreeList::FireFocusChanging(PTreeNode, PTreeNode, TColumnIndex OldColumn, TColumnIndex NewColumn) {
  return OldColumn == NewColumn || ColumnAllowsFocus(NewColumn);
}

void TBaseTreeList::FireFocusChanged(PTreeNode Node, TColumnIndex Column) {
  if (OnFocusChanged) OnFocusChanged(*this, Node, Column);
}

void TBaseTreeList::SetFocusedNode(PTreeNode Node) {
  if (Node == root_) Node = nullptr;
  if (Node == focused_node_) return;
  if (InState(tsEditing) && !CompleteEditing()) return;
  if (!FireFocusChanging(focused_node_, Node, focused_column_, focused_column_)) return;
  MoveFocus(Node);
  FireFocusChanged(focused_node_, focused_column_);
}

void TBaseTreeList::SetFocusedColumn(TColumnIndex Column) {
  if (Column == focused_column_) return;
  if (!FireFocusChanging(focused_node_, focused_node_, focused_column_, Column)) return;
  CancelNodeEdit();
  const TColumnIndex old = focused_column_;
  focused_column_ = Column;
  InvalidateColumn(old);
  InvalidateColumn(Column);
  if (focused_node_ && !(AutoOptions & toDisableAutoscrollOnFocus) &&
      ScrollIntoView(focused_node_, SelectionOptions & toCenterScrollIntoView, true))
    InvalidateNode(focused_node_);
  InvalidateNode(DropTargetNode());
  FireFocusChanged(focused_node_, focused_column_);
}

void TBaseTreeList::FocusCell(PTreeNode Node, TColumnIndex Column, bool Ask) {
  if (Node == root_) Node = nullptr;
  if (!ColumnAllowsFocus(Column)) Column = focused_column_;
  const bool nodeChanged = Node != focused_node_, columnChanged = Column != focused_column_;
  if (!nodeChanged && !columnChanged) return;
  if (InState(tsEditing) && !CompleteEditing()) return;
  // One question for node and column together: a refusal changes neither,
  // and an allowed move never leaves half of the cell behind.
  if (Ask && !FireFocusChanging(focused_node_, Node, focused_column_, Column)) return;
  const TColumnIndex old = focused_column_;
  focused_column_ = Column;
  if (columnChanged) {
    InvalidateColumn(old);
    InvalidateColumn(Column);
  }
  if (nodeChanged) {
    MoveFocus(Node);
  } else if (focused_node_ && !(AutoOptions & toDisableAutoscrollOnFocus) &&
             ScrollIntoView(focused_node_, SelectionOptions & toCenterScrollIntoView, true)) {
    InvalidateNode(focused_node_);
  }
  CancelNodeEdit();
  FireFocusChanged(focused_node_, focused_column_);
}
