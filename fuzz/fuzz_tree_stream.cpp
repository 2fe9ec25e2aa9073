// Any byte string loaded as a tree stream either fails with ETreeListError or
// loads; either way the tree is consistent, and what it saves loads again
// without error and saves to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/stream.h"
#include "treeview/core/base_tree_list.h"
#include "treeview/core/tree_checker.h"
using namespace base;
using namespace treeview;

namespace {
void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "%s %s\n", what, detail.c_str());
  std::abort();
}

// Up to 8 bytes of each user-data chunk come back on saving.
void Wire(TBaseTreeList& tree, bool multiSelect) {
  tree.SetNodeDataSize(8);
  if (multiSelect) tree.SelectionOptions |= toMultiSelect;
  tree.OnLoadNode = [](TBaseTreeList& t, TLoadNodeEvent& e) {
    uint64_t id = 0;
    int64_t got = e.stream.Read(&id, sizeof id);
    (void)got;
    std::memcpy(t.GetNodeData(e.node), &id, sizeof id);
  };
  tree.OnSaveNode = [](TBaseTreeList& t, TSaveNodeEvent& e) {
    uint64_t id;
    std::memcpy(&id, t.GetNodeData(e.node), sizeof id);
    if (id) e.stream.WriteBuffer(&id, sizeof id);
  };
}

std::vector<uint8_t> Save(TBaseTreeList& tree) {
  TMemoryStream out;
  tree.SaveToStream(out);
  return out.Bytes();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool multiSelect = size > 0 && (data[size - 1] & 1);
  TBaseTreeList tree;
  Wire(tree, multiSelect);
  TMemoryStream input(std::vector<uint8_t>(data, data + size));
  try {
    tree.LoadFromStream(input);
  } catch (const ETreeListError&) {
    // Rejected input: the tree must still be whole.
  }
  if (tree.UpdateCount() != 0) Fail("update bracket left open");
  std::string problem = CheckTreeConsistency(tree);
  if (!problem.empty()) Fail("inconsistent after load:", problem);
  int top;
  tree.GetNodeAtPosition(0, static_cast<int>(tree.RootNode()->TotalHeight / 2), false, top);

  std::vector<uint8_t> first = Save(tree);
  TBaseTreeList again;
  Wire(again, multiSelect);
  TMemoryStream saved(first);
  try {
    again.LoadFromStream(saved);
  } catch (const ETreeListError& e) {
    Fail("a saved tree does not load:", e.what());
  }
  problem = CheckTreeConsistency(again);
  if (!problem.empty()) Fail("inconsistent after reload:", problem);
  if (Save(again) != first) Fail("save, load, save changed the bytes");
  return 0;
}
