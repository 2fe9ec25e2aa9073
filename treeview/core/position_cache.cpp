// The position cache: every 2000th visible row with its absolute top, so a
// hit test or a row top costs a binary search plus at most 2000 row steps.
//
// The cache is built on the thread that owns the tree, at the first lookup
// after an invalidation, instead of on a shared worker thread: a worker that
// walks node links without locks while the window thread relinks them cannot
// be made race-free without stopping it around every change, and building
// 500 entries for a million rows is a single linear walk.
#include <algorithm>

#include "treeview/core/base_tree_list.h"

namespace treeview {

uint32_t TBaseTreeList::CacheEntryCount() const {
  if (visibleCount_ < 2) return 0;
  return (visibleCount_ + CacheThreshold - 1) / CacheThreshold;
}

void TBaseTreeList::InvalidatePositionCache() {
  if (!InState(tsValidationNeeded) || InState(tsUseCache)) DoStateChange(tsValidationNeeded, tsUseCache);
}

void TBaseTreeList::StartCacheValidation() {
  StopCacheValidation();
  cacheStartIndex_ = 0;
}

void TBaseTreeList::StopCacheValidation() {
  // Nothing to stop: a build only runs inside a lookup, never across a change.
}

bool TBaseTreeList::BuildPositionCache() {
  if (InState(tsStopValidation)) return false;
  if (cacheStartIndex_ == 0) cache_.clear();
  if (visibleCount_ <= CacheThreshold) return false;
  uint32_t slots = CacheEntryCount();
  cache_.assign(slots, TCacheEntry{nullptr, 0});
  cacheStartIndex_ = 0;
  PTreeNode node = GetFirstVisibleNoInit(nullptr, true);
  uint64_t top = 0;
  uint32_t slot = 0;
  uint64_t step = 0;
  PTreeNode last = nullptr;
  uint64_t lastTop = 0;
  while (node) {
    if (step % CacheThreshold == 0) {
      if (slot == slots) break;
      cache_[slot++] = TCacheEntry{node, static_cast<uint32_t>(top)};
    }
    last = node;
    lastTop = top;
    top += GetNodeHeight(node);
    node = NextRow(node);
    ++step;
  }
  if (step == 0) {
    cache_.clear();
    return false;
  }
  if (slot < slots) {
    cache_.resize(slot + 1);
    cache_[slot] = TCacheEntry{last, static_cast<uint32_t>(lastTop)};
  }
  return true;
}

bool TBaseTreeList::EnsurePositionCache() {
  if (InState(tsUseCache)) return true;
  if (visibleCount_ <= CacheThreshold) return false;
  DoStateChange(tsValidating, tsStopValidation);
  bool ok = false;
  try {
    ok = BuildPositionCache();
  } catch (...) {
    DoStateChange(0, tsValidating);
    cache_.clear();
    throw;
  }
  if (ok)
    DoStateChange(tsUseCache, tsValidating | tsValidationNeeded);
  else
    DoStateChange(0, tsValidating);
  return ok;
}

PTreeNode TBaseTreeList::FindCacheEntryByPosition(int64_t Position, uint32_t& Top) const {
  auto it = std::upper_bound(cache_.begin(), cache_.end(), Position,
                             [](int64_t p, const TCacheEntry& e) { return p < static_cast<int64_t>(e.AbsoluteTop); });
  if (it == cache_.begin()) {
    Top = 0;
    return nullptr;
  }
  --it;
  Top = it->AbsoluteTop;
  return it->Node;
}

PTreeNode TBaseTreeList::FindCacheEntryByNode(PTreeNode Node, uint32_t& Top) const {
  size_t lo = 0, hi = cache_.size();
  // Last entry whose node is at or before Node in tree order.
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (CompareNodePositions(cache_[mid].Node, Node, true) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) {
    Top = 0;
    return nullptr;
  }
  Top = cache_[lo - 1].AbsoluteTop;
  return cache_[lo - 1].Node;
}

PTreeNode TBaseTreeList::GetNodeAtPosition(int /*X*/, int Y, bool Relative, int& NodeTop) {
  int64_t y = Y < 0 ? 0 : Y;
  if (Relative) y -= OffsetY;
  PTreeNode node = nullptr;
  int64_t top = 0;
  if (EnsurePositionCache()) {
    uint32_t cachedTop;
    node = FindCacheEntryByPosition(y, cachedTop);
    top = cachedTop;
  }
  if (!node) {
    node = GetFirstVisibleNoInit(nullptr, true);
    top = 0;
  }
  while (node) {
    int64_t height = GetNodeHeight(node);
    if (y < top + height) break;
    top += height;
    node = NextRow(node);
  }
  if (!node) {
    NodeTop = -1;
    return nullptr;
  }
  NodeTop = static_cast<int>(Relative ? top + OffsetY : top);
  return node;
}

PTreeNode TBaseTreeList::GetNodeAt(int X, int Y) {
  int top;
  return GetNodeAtPosition(X, Y, true, top);
}

PTreeNode TBaseTreeList::GetTopNode() { return GetNodeAt(0, 0); }

PTreeNode TBaseTreeList::GetBottomNode() {
  if (PTreeNode node = GetNodeAt(0, ViewHeight() - 1)) return node;
  // The view reaches past the rows: the last of them is the bottom one,
  // provided any row is in view at all.
  return GetTopNode() ? GetLastVisible(nullptr, true) : nullptr;
}

int64_t TBaseTreeList::GetNodeTop(PTreeNode Node) {
  if (!Node || Node == root_ || !IsFullyVisible(Node)) return -1;
  if (EnsurePositionCache()) {
    uint32_t cachedTop;
    PTreeNode start = FindCacheEntryByNode(Node, cachedTop);
    if (start) {
      int64_t top = cachedTop;
      for (PTreeNode n = start; n; n = NextRow(n)) {
        if (n == Node) return top;
        top += GetNodeHeight(n);
      }
      return -1;
    }
  }
  int64_t top = 0;
  for (PTreeNode n = PreviousRow(Node); n; n = PreviousRow(n)) top += GetNodeHeight(n);
  return top;
}

}  // namespace treeview
