// treeview_streamtool make <count> <out> | load <in> | resave <in> <out>
//
// make:   <count> top-level nodes with 8 bytes of user data each, defaults,
//         no handlers, saved to <out>.
// load:   loads <in>, checks the tree and prints "nodes=<n> top=<k>".
// resave: loads and checks <in>, then saves it to <out>.
// User-data chunks are carried over unchanged; chunk types this tool does not
// know (captions of string trees, for one) are not written again.
// A rejected stream prints "error <code>: <text>" and exits 1 with nothing
// written; a tree that fails its consistency check exits 2.
#include <string>
#include <vector>

#include "base/console.h"
#include "base/number.h"
#include "base/stream.h"
#include "base/text.h"
#include "treeview/core/base_tree_list.h"
#include "treeview/core/tree_checker.h"

namespace {
// Keeps each node's user-data chunk as it came, so that a resave writes it
// back unchanged although this tool knows nothing about its meaning.
void CarryUserData(TBaseTreeList& tree) {
  tree.SetNodeDataSize(8);
  // Without handlers initialising would only flip the stored flag.
  tree.MiscOptions &= ~toInitOnSave;
  tree.OnLoadNode = [](TBaseTreeList* t, PTreeNode node, TStream& chunk) {
    auto* bytes = new std::vector<uint8_t>(static_cast<size_t>(chunk.Size()));
    chunk.ReadBuffer(bytes->data(), chunk.Size());
    auto** slot = t->GetNodeDataAs<std::vector<uint8_t>*>(node);
    delete *slot;
    *slot = bytes;
    node->Include(nsInitialUserData);  // so that OnFreeNode releases it
  };
  tree.OnSaveNode = [](TBaseTreeList* t, PTreeNode node, TStream& stream) {
    std::vector<uint8_t>* bytes = *t->GetNodeDataAs<std::vector<uint8_t>*>(node);
    if (bytes && !bytes->empty()) stream.WriteBuffer(bytes->data(), static_cast<int64_t>(bytes->size()));
  };
  tree.OnFreeNode = [](TBaseTreeList* t, PTreeNode node) {
    auto** slot = t->GetNodeDataAs<std::vector<uint8_t>*>(node);
    delete *slot;
    *slot = nullptr;
  };
}

int Usage() {
  ConsoleErr("usage: treeview_streamtool make <count> <out> | load <in> | resave <in> <out>\n");
  return kExitUsage;
}

// Loads into `tree`; returns an exit code other than kExitDone on failure.
int LoadChecked(TBaseTreeList& tree, const std::wstring& path) {
  TMemoryStream bytes;
  bytes.LoadFromFile(path);
  try {
    tree.LoadFromStream(bytes);
  } catch (const ETreeListError& e) {
    ConsoleErr("error " + std::to_string(e.Code()) + ": " + e.what() + "\n");
    return kExitError;
  }
  std::string problem = CheckTreeConsistency(tree);
  if (!problem.empty()) {
    ConsoleErr("inconsistent tree: " + problem + "\n");
    return kExitPartial;
  }
  return kExitDone;
}

void Save(TBaseTreeList& tree, const std::wstring& path) {
  // Built in memory first, so a failure leaves no half-written file.
  TMemoryStream out;
  tree.SaveToStream(out);
  out.SaveToFile(path);
}

int Body(const std::vector<std::wstring>& args) {
  if (args.empty()) return Usage();
  const std::wstring& command = args[0];
  if (command == L"make" && args.size() == 3) {
    int64_t count;
    if (!TryStrToInt64(args[1], count) || count < 0 || count > 0x7FFFFFFF) return Usage();
    TBaseTreeList tree;
    tree.SetNodeDataSize(8);
    tree.SetRootNodeCount(static_cast<uint32_t>(count));
    Save(tree, args[2]);
    return kExitDone;
  }
  if (command == L"load" && args.size() == 2) {
    TBaseTreeList tree;
    CarryUserData(tree);
    int rc = LoadChecked(tree, args[1]);
    if (rc != kExitDone) return rc;
    ConsoleOut("nodes=" + std::to_string(tree.RootNode()->TotalCount - 1) +
               " top=" + std::to_string(tree.GetRootNodeCount()) + "\n");
    return kExitDone;
  }
  if (command == L"resave" && args.size() == 3) {
    TBaseTreeList tree;
    CarryUserData(tree);
    int rc = LoadChecked(tree, args[1]);
    if (rc != kExitDone) return rc;
    Save(tree, args[2]);
    return kExitDone;
  }
  return Usage();
}
}  // namespace

TW_DRIVER_MAIN(Body)
