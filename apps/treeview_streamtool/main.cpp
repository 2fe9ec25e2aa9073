// treeview_streamtool: makes, checks and re-writes tree streams (usage in
// kDriver). User-data chunks are carried over unchanged; chunk types this
// tool does not know (captions of string trees, for one) are not written
// again.
#include <filesystem>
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
  tree.OnLoadNode = [](TBaseTreeList& t, TLoadNodeEvent& e) {
    PTreeNode node = e.node;
    TStream& chunk = e.stream;
    auto* bytes = new std::vector<uint8_t>(static_cast<size_t>(chunk.Size()));
    chunk.ReadBuffer(bytes->data(), chunk.Size());
    auto** slot = t.GetNodeDataAs<std::vector<uint8_t>*>(node);
    delete *slot;
    *slot = bytes;
    node->Include(nsInitialUserData);  // so that OnFreeNode releases it
  };
  tree.OnSaveNode = [](TBaseTreeList& t, TSaveNodeEvent& e) {
    std::vector<uint8_t>* bytes = *t.GetNodeDataAs<std::vector<uint8_t>*>(e.node);
    if (bytes && !bytes->empty()) e.stream.WriteBuffer(bytes->data(), static_cast<int64_t>(bytes->size()));
  };
  tree.OnFreeNode = [](TBaseTreeList& t, PTreeNode node) {
    auto** slot = t.GetNodeDataAs<std::vector<uint8_t>*>(node);
    delete *slot;
    *slot = nullptr;
  };
}

const DriverInfo kDriver{
    "treeview_streamtool",
    "usage: treeview_streamtool make [--force] <count> <out>\n"
    "       treeview_streamtool load <in>\n"
    "       treeview_streamtool resave [--force] <in> <out>\n"
    "  make:   <count> top-level nodes with 8 bytes of user data each, saved to <out>\n"
    "  load:   loads <in>, checks the tree and prints \"nodes=<n> top=<k>\"\n"
    "  resave: loads and checks <in>, then saves it to <out>\n"
    "An existing <out> is replaced only with --force. A rejected stream exits 1\n"
    "with nothing written (the message ends in the stream error's [code]); a tree\n"
    "that fails its consistency check exits 2.\n"};

// Loads into `tree`; returns an exit code other than kExitDone on failure.
int LoadChecked(TBaseTreeList& tree, const std::wstring& path) {
  const std::string what = "loading " + WideToUtf8(path);
  TMemoryStream bytes;
  try {
    bytes.LoadFromFile(path);
  } catch (const Exception& e) {
    return ReportError(kDriver, Utf8ToWide(what), e.Message());
  }
  try {
    tree.LoadFromStream(bytes);
  } catch (const ETreeListError& e) {
    return ReportError(kDriver, what, std::string(e.what()) + " [" + std::to_string(e.Code()) + "]");
  }
  std::string problem = CheckTreeConsistency(tree);
  if (!problem.empty()) return ReportError(kDriver, what, "inconsistent tree: " + problem, kExitPartial);
  return kExitDone;
}

// Refuses an existing file unless --force was given; kExitDone when saved.
int Save(TBaseTreeList& tree, const std::wstring& path, bool force) {
  const std::string what = "writing " + WideToUtf8(path);
  std::error_code ec;
  if (!force && std::filesystem::exists(std::filesystem::path(path), ec))
    return ReportError(kDriver, what, "the file exists (--force replaces it)", kExitRefused);
  // Built in memory first, so a failure leaves no half-written file.
  TMemoryStream out;
  tree.SaveToStream(out);
  try {
    out.SaveToFile(path);
  } catch (const Exception& e) {
    return ReportError(kDriver, Utf8ToWide(what), e.Message());
  }
  return kExitDone;
}

int Body(const std::vector<std::wstring>& given) {
  std::vector<std::wstring> args;
  bool force = false;
  for (const auto& a : given) {
    if (a == L"--force")
      force = true;
    else if (a.rfind(L"--", 0) == 0)
      return UnknownCommand(kDriver, a);
    else
      args.push_back(a);
  }
  if (args.empty()) return UsageError(kDriver, "no command given");
  const std::wstring& command = args[0];
  if (command != L"make" && command != L"load" && command != L"resave") return UnknownCommand(kDriver, command);
  const size_t want = command == L"load" ? 2 : 3;
  if (args.size() != want) return UsageError(kDriver, "wrong number of arguments for " + WideToUtf8(command));
  if (command == L"make") {
    int64_t count;
    if (!TryStrToInt64(args[1], count) || count < 0 || count > 0x7FFFFFFF)
      return UsageError(kDriver, "make needs a count from 0 to 2147483647");
    TBaseTreeList tree;
    tree.SetNodeDataSize(8);
    tree.SetRootNodeCount(static_cast<uint32_t>(count));
    return Save(tree, args[2], force);
  }
  if (command == L"load") {
    TBaseTreeList tree;
    CarryUserData(tree);
    int rc = LoadChecked(tree, args[1]);
    if (rc != kExitDone) return rc;
    ConsoleOut("nodes=" + std::to_string(tree.RootNode()->TotalCount - 1) +
               " top=" + std::to_string(tree.GetRootNodeCount()) + "\n");
    return kExitDone;
  }
  TBaseTreeList tree;
  CarryUserData(tree);
  int rc = LoadChecked(tree, args[1]);
  if (rc != kExitDone) return rc;
  return Save(tree, args[2], force);
}
}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Body)
