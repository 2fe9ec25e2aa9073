/*
 * Compares a tree's stored counts, links and flags with values worked out afresh and names the
 * first mismatch. One walk with an explicit stack checks each node against its direct children;
 * that is enough for the running totals, because the children are checked in their own turn. The
 * walk also gathers the row count, the selected count and, when needed, the set of nodes for the
 * later selection, focus and cache checks. Those come last because the cache check follows rows
 * through links that must already have proved sound.
 */
#include "treeview/core/tree_checker.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "treeview/core/base_tree_list.h"

namespace treeview {

namespace {
std::string Where(const char* what, uint64_t ordinal) {
  return std::string(what) + " (node #" + std::to_string(ordinal) + " in tree order)";
}
}  // namespace

std::string CheckTreeConsistency(const TBaseTreeList& tree) {
  PTreeNode root = tree.RootNode();
  if (root->NextSibling != root || root->PrevSibling != root) return "root sibling links";
  // The root has no parent node; its Parent field holds the address of the tree itself.
  if (reinterpret_cast<const TBaseTreeList*>(root->Parent) != &tree) return "root does not point to its tree";
  // TotalCount includes the root. The bound ends a walk caught in a cycle; a smaller excess is
  // left to the exact comparison after the loop.
  const uint64_t limit = static_cast<uint64_t>(root->TotalCount) + 1;
  const bool flagsSettled = !tree.InState(tsUpdateHiddenChildrenNeeded);
  const TNodeStates transient = nsChecking | nsDeleting | nsClearing | nsToggling;

  struct Item {
    PTreeNode node;
    bool shown;  // the node is a row: visible and every ancestor expanded and visible
  };
  std::vector<Item> stack{{root, false}};
  uint64_t visited = 0, rows = 0, selected = 0;
  std::unordered_set<PTreeNode> seen;
  // The set costs memory for each node, so it is filled only when a focused node, a range anchor
  // or a cache entry has to be looked up.
  bool wantSeen = tree.FocusedNode() || tree.RangeAnchor() || !tree.PositionCache().empty();
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    PTreeNode n = it.node;
    if (++visited > limit) return "more nodes than the root's TotalCount (a cycle?)";
    if (wantSeen) seen.insert(n);
    if (n != root) {
      if (it.shown) ++rows;
      if (n->Has(nsSelected)) ++selected;
      if (n->States & transient) return Where("transient state left on a node", visited);
      if (n->CheckState > csMixedPressed || n->CheckType > ctButton) return Where("check state or type", visited);
    }
    uint32_t count = 0, total = 1;
    uint64_t height = n->NodeHeight;
    bool anyVisible = false;
    PTreeNode prev = nullptr;
    for (PTreeNode c = n->FirstChild; c; c = c->NextSibling) {
      // Without this bound a sibling list that loops back on itself might never end. One child too
      // many still passes here and is caught by the exact comparison below.
      if (count > n->ChildCount) return Where("sibling list longer than ChildCount", visited);
      if (c->Parent != n) return Where("child with a wrong Parent", visited);
      if (c->PrevSibling != prev) return Where("broken PrevSibling link", visited);
      if (c->Index != count) return Where("Index not contiguous", visited);
      total += c->TotalCount;
      if (c->Has(nsVisible)) {
        anyVisible = true;
        // An expanded node of height 18 with two visible leaf children of 18 and a hidden one must
        // have a TotalHeight of 54; collapsed, it must have 18.
        if (n->Has(nsExpanded)) height += c->TotalHeight;
      }
      prev = c;
      ++count;
    }
    if (n->LastChild != prev) return Where("LastChild does not end the list", visited);
    if (count != n->ChildCount) return Where("ChildCount differs from the list", visited);
    if (total != n->TotalCount) return Where("TotalCount", visited);
    if (height != n->TotalHeight) return Where("TotalHeight", visited);
    if (count > 0 && !n->Has(nsHasChildren)) return Where("children without nsHasChildren", visited);
    // The flag must be the opposite of anyVisible, so equal values are the error. While an update
    // of the hidden-children flags is still due, they may lag and are not compared.
    if (n != root && count > 0 && flagsSettled && n->Has(nsAllChildrenHidden) == anyVisible)
      return Where("nsAllChildrenHidden", visited);
    // The root is no row itself, yet its visible children are rows whatever its own flags say.
    bool childrenShown = n == root ? true : (it.shown && n->Has(nsExpanded));
    std::vector<PTreeNode> children;
    for (PTreeNode c = n->FirstChild; c; c = c->NextSibling) children.push_back(c);
    // Pushing the children last to first makes the first one come off the stack next, so visited
    // numbers the nodes in tree order for the messages.
    for (auto c = children.rbegin(); c != children.rend(); ++c)
      stack.push_back({*c, childrenShown && (*c)->Has(nsVisible)});
  }
  if (visited != root->TotalCount) return "root TotalCount differs from the node count";
  if (root->TotalHeight > static_cast<uint32_t>(INT32_MAX)) return "root TotalHeight beyond 32-bit scroll positions";
  if (rows != tree.VisibleCount()) {
    return "visible-node count " + std::to_string(tree.VisibleCount()) + " but " + std::to_string(rows) + " rows";
  }
  const TNodeArray& sel = tree.Selection();
  if (sel.size() < tree.SelectedCount()) return "selection count beyond the array";
  // Inside an update the selection store may be unsettled, so only its size was checked above.
  if (!tree.InState(tsUpdating)) {
    if (selected != tree.SelectedCount()) return "selected nodes differ from the selection count";
    for (uint32_t i = 0; i < tree.SelectedCount(); ++i) {
      // The lowest address bit serves as a mark. It must be tested before the entry is
      // dereferenced, as a marked pointer does not point at the node.
      if (reinterpret_cast<uintptr_t>(sel[i]) & 1) return "marked entry left in the selection";
      if (!sel[i]->Has(nsSelected)) return "selection entry without nsSelected";
      // The order is strict, so a node entered twice fails here as well.
      if (i > 0 && !(sel[i - 1] < sel[i])) return "selection not sorted by address";
    }
  }
  if (wantSeen) {
    if (tree.FocusedNode() && !seen.count(tree.FocusedNode())) return "focused node is not in the tree";
    if (tree.RangeAnchor() && !seen.count(tree.RangeAnchor())) return "range anchor is not in the tree";
  }
  if (tree.InState(tsUseCache)) {
    // A usable cache holds every 2000th row with its top, ending with the
    // last row when that one falls between two entries.
    const auto& cache = tree.PositionCache();
    for (const TCacheEntry& e : cache)
      if (!seen.count(e.Node)) return "cache entry is not in the tree";
    size_t slot = 0;
    uint64_t row = 0, top = 0;
    PTreeNode last = nullptr;
    uint64_t lastTop = 0;
    // Both the row number and the top are recounted from the first row, so a cached position is
    // compared with a sum of NodeHeight values and not with another stored one.
    for (PTreeNode n = tree.GetFirstVisibleNoInit(); n; n = tree.GetNextVisibleNoInit(n), ++row) {
      if (row % TBaseTreeList::CacheThreshold == 0 && slot < cache.size()) {
        if (cache[slot].Node != n || cache[slot].AbsoluteTop != top) return "stale cache entry " + std::to_string(slot);
        ++slot;
      }
      last = n;
      lastTop = top;
      top += n->NodeHeight;
    }
    // Slots matched in the loop are used up, so one left over must be the closing entry. With 4500
    // rows, slots 0 to 2 match rows 0, 2000 and 4000, and a fourth must hold row 4499.
    if (slot + 1 == cache.size() && (cache[slot].Node != last || cache[slot].AbsoluteTop != lastTop))
      return "cache does not end with the last row";
    if (slot + 1 < cache.size()) return "cache longer than the rows";
  }
  return {};
}

}  // namespace treeview
