// Any byte string as a block of tree data pasted into a small tree: it is
// refused with the tree as it was, or read; either way the tree stays
// consistent, and what was read travels again to the same nodes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "treeview/core/base_tree_list.h"
#include "treeview/core/tree_checker.h"
#include "treeview/core/tree_transfer.h"
using namespace treeview;

namespace {
void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "%s %s\n", what, detail.c_str());
  std::abort();
}

void Build(TBaseTreeList& tree) {
  for (int i = 0; i < 2; ++i) {
    PTreeNode n = tree.AddChildNode(nullptr);
    tree.AddChildNode(n);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBaseTreeList tree;
  Build(tree);
  const uint32_t before = tree.RootNode()->TotalCount;
  // The first byte picks the attach mode and whether the first node is the target.
  const auto mode = static_cast<TTLNodeAttachMode>(size ? 1 + data[0] % 4 : 1);
  PTreeNode target = size && (data[0] & 0x10) ? tree.GetFirstNoInit() : nullptr;
  const bool read = InsertTreeData(tree, data, size, target, mode, crNodeAdded);
  std::string problem = CheckTreeConsistency(tree);
  if (!problem.empty()) Fail("inconsistent tree:", problem);
  if (!read && tree.RootNode()->TotalCount != before) Fail("a refused block changed the tree");
  if (read) {
    // The nodes read copy again into a fresh tree with the same count.
    TNodeArray top;
    for (PTreeNode n = tree.GetFirstNoInit(); n; n = n->NextSibling) top.push_back(n);
    const std::vector<uint8_t> again = EncodeTreeData(tree, top);
    TBaseTreeList copy;
    if (!InsertTreeData(copy, again.data(), again.size(), nullptr, amAddChildLast, crNodeAdded))
      Fail("re-encoded data does not read");
    if (copy.RootNode()->TotalCount != tree.RootNode()->TotalCount) Fail("re-encoded data lost nodes");
  }
  return 0;
}
