// Sorting sibling lists. The merge runs over an array of child pointers with
// the top-down split of the linked-list sort (first n/2, then the rest; on a
// tie the head of the first run wins), so the owner sees the same sequence of
// comparisons. The links are rewritten only once the whole sort succeeded: a
// comparison that throws leaves the sibling list exactly as it was.
#include <vector>

#include "treeview/core/base_tree_list.h"

namespace treeview {

namespace {
struct Merger {
  TBaseTreeList* tree;
  TColumnIndex column;
  bool descending;
  std::vector<PTreeNode> tmp;

  bool TakeSecond(PTreeNode a, PTreeNode b) {
    int r = tree->CompareNodes(a, b, column);
    return descending ? r < 0 : r > 0;
  }

  void SortRun(PTreeNode* items, size_t n) {
    if (n < 2) return;
    size_t half = n / 2;
    SortRun(items, half);
    SortRun(items + half, n - half);
    tmp.assign(items, items + half);
    size_t i = 0, j = half, out = 0;
    while (i < half && j < n) {
      if (TakeSecond(tmp[i], items[j]))
        items[out++] = items[j++];
      else
        items[out++] = tmp[i++];
    }
    while (i < half) items[out++] = tmp[i++];
  }
};
}  // namespace

int TBaseTreeList::CompareNodes(PTreeNode Node1, PTreeNode Node2, TColumnIndex Column) {
  TCompareNodesEvent e{Node1, Node2, Column};
  if (OnCompareNodes) OnCompareNodes(*this, e);
  return e.result;
}

void TBaseTreeList::SortChildren(PTreeNode Node, TColumnIndex Column, TSortDirection Direction) {
  if (Node->ChildCount < 2) return;
  std::vector<PTreeNode> items;
  items.reserve(Node->ChildCount);
  for (PTreeNode c = Node->FirstChild; c; c = c->NextSibling) items.push_back(c);
  Merger merger{this, Column, Direction == sdDescending, {}};
  merger.SortRun(items.data(), items.size());
  PTreeNode prev = nullptr;
  uint32_t index = 0;
  for (PTreeNode c : items) {
    c->Index = index++;
    c->PrevSibling = prev;
    if (prev) prev->NextSibling = c;
    prev = c;
  }
  prev->NextSibling = nullptr;
  Node->FirstChild = items.front();
  Node->LastChild = prev;
}

void TBaseTreeList::Sort(PTreeNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  StopCacheValidation();
  if (InState(tsEditPending)) {
    StopChangeTimer(2);
    DoStateChange(0, tsEditPending);
  }
  if (InState(tsEditing) && !CompleteEditing()) return;
  if (!Node) Node = root_;
  if (!Node->Has(nsHasChildren)) return;
  if (DoInit) {
    if (Node != root_ && Node->ChildCount == 0) InitChildren(Node);
    for (PTreeNode c = Node->FirstChild; c; c = c->NextSibling) EnsureInit(c);
  }
  if (Node->ChildCount > 1) {
    SortChildren(Node, Column, Direction);
    InvalidatePositionCache();
  }
  if (updateCount_ == 0) {
    StartCacheValidation();
    InvalidateAll();
  }
}

void TBaseTreeList::SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  ++updateCount_;
  try {
    if (Column >= ColumnNone) {
      // Pre-order with an explicit stack: a list is sorted before its members
      // are descended into, in their new order.
      std::vector<PTreeNode> stack{root_};
      while (!stack.empty()) {
        PTreeNode n = stack.back();
        stack.pop_back();
        Sort(n, Column, Direction, DoInit);
        std::vector<PTreeNode> next;
        for (PTreeNode c = n->FirstChild; c; c = c->NextSibling) {
          if (DoInit) EnsureInit(c);
          if (c->Has(nsInitialized)) next.push_back(c);
        }
        for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
      }
    }
    InvalidatePositionCache();
  } catch (...) {
    --updateCount_;
    if (updateCount_ == 0) StartCacheValidation();
    throw;
  }
  --updateCount_;
  if (updateCount_ == 0) {
    StartCacheValidation();
    InvalidateAll();
  }
}

}  // namespace treeview
