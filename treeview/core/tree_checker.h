#pragma once
// An O(n) consistency check of a tree's model: links, indices, running
// totals, the visible-node count, flags derived from children, the selection
// store and the position cache. Empty text means consistent. Tests, the
// stream driver and the fuzzer run it after every step.
#include <string>

namespace treeview {

class TBaseTreeList;

std::string CheckTreeConsistency(const TBaseTreeList& tree);

}  // namespace treeview
