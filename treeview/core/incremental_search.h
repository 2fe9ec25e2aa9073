#pragma once
// Incremental search over a tree's nodes: typed characters extend a search
// text, the walk wraps around the tree, a repeated single letter cycles
// through the nodes starting with it and Backspace shortens the text and
// searches backwards. The window side feeds characters, runs the timeout
// timer and beeps when told to.
#include <cstdint>
#include <functional>
#include <string>

#include "treeview/core/base_tree_list.h"

namespace treeview {

enum TTLIncrementalSearch : uint8_t { isAll, isNone, isInitializedOnly, isVisibleOnly };
enum TTLSearchDirection : uint8_t { sdForward, sdBackward };
enum TTLSearchStart : uint8_t { ssAlwaysStartOver, ssLastHit, ssFocusedNode };

struct TSearchOutcome {
  PTreeNode Hit = nullptr;    // the node now focused and selected
  bool Beep = false;          // nothing matched: the user hears it
  bool RestartTimer = false;  // the timeout starts again (never with isNone)
  uint32_t Visited = 0;       // nodes compared
};

class TIncrementalSearcher {
 public:
  TTLIncrementalSearch Mode = isNone;
  TTLSearchDirection Direction = sdForward;
  TTLSearchStart Start = ssFocusedNode;
  // Compares Node with the search text; 0 means a match. Unassigned, every
  // node matches (a string tree compares its captions).
  std::function<int(PTreeNode Node, const std::wstring& Text)> Compare;

  // One typed UTF-16 unit (8 = Backspace); 0 only restarts the timeout.
  TSearchOutcome Search(TBaseTreeList& tree, wchar_t C);
  // The timeout ran out, the focus left or the mode changed.
  void Reset() {
    text_.clear();
    lastHit_ = nullptr;
  }
  // A node is about to be freed.
  void Forget(PTreeNode Node) {
    if (lastHit_ == Node) lastHit_ = nullptr;
  }
  const std::wstring& Text() const { return text_; }
  PTreeNode LastHit() const { return lastHit_; }

 private:
  bool Matches(PTreeNode Node, const std::wstring& Text, uint32_t& visited) const;
  PTreeNode Step(TBaseTreeList& tree, PTreeNode Node, bool forward) const;

  std::wstring text_;
  PTreeNode lastHit_ = nullptr;
};

}  // namespace treeview
