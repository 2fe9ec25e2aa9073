/*
 * Handles one typed character at a time: Search picks a start node and a new search text, then
 * uses Step to walk the tree and Matches to compare until a hit or a full cycle. The text and last
 * hit carry over between calls and change only on a hit, so a character that finds nothing is not
 * added.
 */
#include "treeview/core/incremental_search.h"

namespace treeview {

bool TIncrementalSearcher::Matches(PTreeNode Node, const std::wstring& Text, uint32_t& visited) const {
  ++visited;
  return !Compare || Compare(Node, Text) == 0;
}

PTreeNode TIncrementalSearcher::Step(TBaseTreeList& tree, PTreeNode Node, bool forward) const {
  switch (Mode) {
    case isVisibleOnly: {
      PTreeNode n = Node ? (forward ? tree.GetNextVisible(Node) : tree.GetPreviousVisible(Node)) : nullptr;
      return n ? n : (forward ? tree.GetFirstVisible() : tree.GetLastVisible());
    }
    case isInitializedOnly: {
      // Walks what exists without creating anything, passing uninitialised nodes.
      PTreeNode n = Node;
      // The guard ends the walk when no node is initialized, since wrapping around would otherwise
      // go on forever.
      for (uint32_t guard = tree.RootNode()->TotalCount; guard > 0; --guard) {
        n = n ? (forward ? tree.GetNextNoInit(n) : tree.GetPreviousNoInit(n)) : nullptr;
        if (!n) n = forward ? tree.GetFirstNoInit() : tree.GetLastNoInit();
        if (!n || n->Has(nsInitialized)) return n;
      }
      return nullptr;
    }
    default: {
      PTreeNode n = Node ? (forward ? tree.GetNextNode(Node) : tree.GetPreviousNode(Node)) : nullptr;
      return n ? n : (forward ? tree.GetFirstNode() : tree.GetLastNode());
    }
  }
}

TSearchOutcome TIncrementalSearcher::Search(TBaseTreeList& tree, wchar_t C) {
  TSearchOutcome out;
  if (Mode == isNone) return out;
  out.RestartTimer = true;
  if (C == 0) return out;
  tree.DoStateChange(tsIncrementalSearching);
  const bool backspace = C == 8;
  if (backspace && text_.empty()) return out;

  // The last hit is dereferenced below, so Forget must be called before that node is freed.
  PTreeNode start = Start == ssLastHit ? lastHit_ : Start == ssFocusedNode ? tree.FocusedNode() : nullptr;
  if (start && Mode == isInitializedOnly && !start->Has(nsInitialized)) start = nullptr;
  if (start && Mode == isVisibleOnly && !tree.IsFullyVisible(start)) start = nullptr;
  const bool forward = (Direction == sdForward) != backspace;

  uint32_t probe = 0;
  // With "a" typed, another "a" moves on to the next match, unless the start node already matches
  // "aa"; then the text grows instead.
  const bool repeat =
      text_.size() == 1 && !backspace && C == text_[0] && !(start && Matches(start, text_ + text_, probe));
  out.Visited += probe;

  PTreeNode candidate = start;
  // When the text grows, the start node is tested first, so focus stays put while it still
  // matches.
  if (text_.empty() || !start || repeat || backspace) candidate = Step(tree, start, forward);
  const std::wstring text = repeat ? text_ : backspace ? text_.substr(0, text_.size() - 1) : text_ + C;

  // Without a start node the walk would never come back to it: one full cycle
  // from the first candidate ends the search.
  const PTreeNode stop = start ? start : candidate;
  PTreeNode hit = nullptr;
  for (PTreeNode n = candidate; n;) {
    if (Matches(n, text, out.Visited)) {
      hit = n;
      break;
    }
    n = Step(tree, n, forward);
    // Checked after stepping, so a candidate equal to stop is still compared once.
    if (n == stop) break;
  }

  if (hit) {
    tree.DeselectAll();
    text_ = text;
    lastHit_ = hit;
    tree.SetFocusedNode(hit);
    tree.SetNodeSelected(hit, true);
    out.Hit = hit;
  } else if (candidate) {
    out.Beep = true;
  }
  return out;
}

}  // namespace treeview
