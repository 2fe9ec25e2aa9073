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
#include "treeview/core/export.h"
#include "treeview/core/tree_checker.h"
#include "treeview/core/tree_json.h"
using namespace base;
using namespace treeview;

namespace {
// Keeps each node's user-data chunk as it came, so that a resave writes it
// back unchanged although this tool knows nothing about its meaning.
void CarryUserData(TBaseTreeList& tree) {
  // Room in each node for the one pointer that the three handlers below share. The slot must hold
  // null or a live vector at all times, because the load and free handlers both delete whatever
  // they find in it.
  tree.SetNodeDataSize(8);
  // Without handlers initialising would only flip the stored flag.
  tree.MiscOptions &= ~toInitOnSave;
  // The node owns the vector through its slot. It lives until OnFreeNode deletes it or a second
  // load of the same node replaces it.
  tree.OnLoadNode = [](TBaseTreeList& t, TLoadNodeEvent& e) {
    PTreeNode node = e.node;
    TStream& chunk = e.stream;
    // An empty chunk gives an empty vector rather than a null slot; the save handler treats both
    // alike and writes nothing.
    auto* bytes = new std::vector<uint8_t>(static_cast<size_t>(chunk.Size()));
    chunk.ReadBuffer(bytes->data(), chunk.Size());
    auto** slot = t.GetNodeDataAs<std::vector<uint8_t>*>(node);
    delete *slot;
    *slot = bytes;
    node->Include(nsInitialUserData);  // so that OnFreeNode releases it
  };
  // The slot is null for a node that came without a chunk, so the pointer is tested before the
  // size. The bytes go out exactly as they were read.
  tree.OnSaveNode = [](TBaseTreeList& t, TSaveNodeEvent& e) {
    std::vector<uint8_t>* bytes = *t.GetNodeDataAs<std::vector<uint8_t>*>(e.node);
    if (bytes && !bytes->empty()) e.stream.WriteBuffer(bytes->data(), static_cast<int64_t>(bytes->size()));
  };
  // Setting the slot to null after the delete keeps a repeated free, or a later load into the same
  // node, from deleting the vector twice.
  tree.OnFreeNode = [](TBaseTreeList& t, PTreeNode node) {
    auto** slot = t.GetNodeDataAs<std::vector<uint8_t>*>(node);
    delete *slot;
    *slot = nullptr;
  };
}

const DriverInfo kDriver{"treeview_streamtool",
                         "usage: treeview_streamtool make [--force] <count> <out>\n"
                         "       treeview_streamtool load <in>\n"
                         "       treeview_streamtool resave [--force] <in> <out>\n"
                         "       treeview_streamtool export FORMAT TREE.json [--source all|selected|visible]\n"
                         "                           [--mode all|checked|unchecked] [--sep S] [--caption C]\n"
                         "  make:   <count> top-level nodes with 8 bytes of user data each, saved to <out>\n"
                         "  load:   loads <in>, checks the tree and prints \"nodes=<n> top=<k>\"\n"
                         "  resave: loads and checks <in>, then saves it to <out>\n"
                         "An existing <out> is replaced only with --force. A rejected stream exits 1\n"
                         "with nothing written (the message ends in the stream error's [code]); a tree\n"
                         "that fails its consistency check exits 2.\n"
                         "  export: builds the tree TREE.json describes and writes its export as raw bytes\n"
                         "          to stdout; FORMAT is text (code page 1252), unicode (UTF-16LE), html,\n"
                         "          rtf or clipboard-html. The separator defaults to a tab. The look is\n"
                         "          fixed: 96 DPI, a white tree, a black 8 pt font, width 300. A malformed\n"
                         "          TREE.json exits 1 with nothing written.\n"};

// Loads into `tree`; returns an exit code other than kExitDone on failure.
int LoadChecked(TBaseTreeList& tree, const std::wstring& path) {
  // Kept in UTF-8 because the stream errors and the checker's text are narrow strings; the file
  // error below carries a wide message, so that branch converts it back.
  const std::string what = "loading " + WideToUtf8(path);
  TMemoryStream bytes;
  try {
    bytes.LoadFromFile(path);
  } catch (const Exception& e) {
    return ReportError(kDriver, Utf8ToWide(what), e.Message());
  }
  // A separate try block, since the stream's own errors carry a numeric code that belongs in the
  // message: code 3 would end it in "[3]". Other exception types pass through to the caller.
  try {
    tree.LoadFromStream(bytes);
  } catch (const ETreeListError& e) {
    return ReportError(kDriver, what, std::string(e.what()) + " [" + std::to_string(e.Code()) + "]");
  }
  // An empty string means the tree is consistent. Otherwise the tree did load but cannot be relied
  // on, hence kExitPartial instead of the plain error of the branches above.
  std::string problem = CheckTreeConsistency(tree);
  if (!problem.empty()) return ReportError(kDriver, what, "inconsistent tree: " + problem, kExitPartial);
  return kExitDone;
}

// Refuses an existing file unless --force was given; kExitDone when saved.
int Save(TBaseTreeList& tree, const std::wstring& path, bool force) {
  const std::string what = "writing " + WideToUtf8(path);
  std::error_code ec;
  // With --force the test is skipped altogether. The error_code form does not throw: a path that
  // cannot be queried counts as absent, and it is then SaveToFile that succeeds or reports the
  // failure.
  if (!force && std::filesystem::exists(std::filesystem::path(path), ec))
    return ReportError(kDriver, what, "the file exists (--force replaces it)", kExitRefused);
  // Built in memory first, so a failure leaves no half-written file.
  TMemoryStream out;
  // Outside the try block: an exception from here goes up to the caller before the file at `path`
  // has been touched.
  tree.SaveToStream(out);
  try {
    out.SaveToFile(path);
  } catch (const Exception& e) {
    return ReportError(kDriver, Utf8ToWide(what), e.Message());
  }
  return kExitDone;
}

// args[0] is the word "export" itself, so FORMAT is args[1], the tree file args[2], and options
// start at index 3. Every check comes before the single write at the end, so a failure leaves
// stdout without partial data.
int Export(const std::vector<std::wstring>& args) {
  if (args.size() < 3) return UsageError(kDriver, "export needs FORMAT and TREE.json");
  const std::wstring& format = args[1];
  // Checked before the file is read. The last branch of the format choice below relies on it:
  // whatever is not text, unicode or rtf must be one of the two HTML forms.
  if (format != L"text" && format != L"unicode" && format != L"html" && format != L"rtf" && format != L"clipboard-html")
    return UsageError(kDriver, "unknown export format " + WideToUtf8(format));
  TExportSource source = esAllNodes;
  TTLExportMode mode = emAll;
  std::wstring sep = L"\t", caption;
  // Options come in pairs, and the inner ++i steps onto the value. With "--sep" at 3 and ";" at 4,
  // i goes from 3 to 4 and the loop moves it to 5. A value is taken as it stands even if it begins
  // with "--", and a repeated option overrides the earlier one.
  for (size_t i = 3; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a != L"--source" && a != L"--mode" && a != L"--sep" && a != L"--caption") return UnknownCommand(kDriver, a);
    if (i + 1 >= args.size()) return UsageError(kDriver, "a value must follow " + WideToUtf8(a));
    const std::wstring& v = args[++i];
    if (a == L"--source") {
      if (v == L"all")
        source = esAllNodes;
      else if (v == L"selected")
        source = esSelectedNodes;
      else if (v == L"visible")
        source = esVisibleNodes;
      else
        return UsageError(kDriver, "--source is all, selected or visible");
    } else if (a == L"--mode") {
      if (v == L"all")
        mode = emAll;
      else if (v == L"checked")
        mode = emChecked;
      else if (v == L"unchecked")
        mode = emUnchecked;
      else
        return UsageError(kDriver, "--mode is all, checked or unchecked");
    } else if (a == L"--sep") {
      // Only text and unicode use the separator, and only the two HTML forms use the caption; with
      // other formats they are accepted without effect.
      sep = v;
    } else {
      caption = v;
    }
  }
  const std::string what = "reading " + WideToUtf8(args[2]);
  TMemoryStream bytes;
  try {
    bytes.LoadFromFile(args[2]);
  } catch (const Exception& e) {
    return ReportError(kDriver, Utf8ToWide(what), e.Message());
  }
  TTreeJson json;
  std::string error;
  // A view into the stream's own memory, not a copy, so `bytes` must stay alive and unchanged
  // while the parser reads it.
  const std::string_view text(reinterpret_cast<const char*>(bytes.Memory()), static_cast<size_t>(bytes.Size()));
  if (!ParseTreeJson(text, json, error)) return ReportError(kDriver, what, error);
  // The tree is filled before the host and the exporter are built on it. Being declared first, it
  // is also destroyed last, after both of them.
  TBaseTreeList tree;
  FillTreeFromJson(tree, json);
  TTreeJsonExportHost host(tree);
  TExportLayout layout = TreeJsonExportLayout(json);
  // The mode has to be in the layout before the exporter is constructed, as it receives the layout
  // there.
  layout.ExportMode = mode;
  TTreeExport exporter(tree, host, layout);
  std::string out;
  if (format == L"text") {
    out = exporter.ExportText(source, sep);
  } else if (format == L"unicode") {
    const std::u16string units = exporter.ExportUnicode(source, sep);
    out.reserve(units.size() * 2);
    // Each unit is written low byte first, whatever the machine's byte order: 0x20AC becomes AC
    // 20. A surrogate pair is two units and so gives four bytes. No byte order mark is added here.
    for (char16_t u : units) {
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    }
  } else if (format == L"rtf") {
    out = exporter.ExportRTF(source);
  } else {
    out = exporter.ExportHTML(source, caption);
    if (format == L"clipboard-html") WrapClipboardHTML(out);
  }
  // Passed as pointer and length because UTF-16 output contains zero bytes, which would cut short
  // a null-terminated string.
  ConsoleOutBytes(out.data(), out.size());
  return kExitDone;
}

int Body(const std::vector<std::wstring>& given) {
  // Export parses its own options, so it branches off first; the loop below would reject
  // "--source" and the others as unknown.
  if (!given.empty() && given[0] == L"export") return Export(given);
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
  // Must come before the count check, which takes any command other than "load" for one with two
  // operands.
  if (command != L"make" && command != L"load" && command != L"resave") return UnknownCommand(kDriver, command);
  // The counts include the command word: "load" and <in> make 2, the other two commands make 3.
  // --force was taken out above and is not counted, so it may stand anywhere.
  const size_t want = command == L"load" ? 2 : 3;
  if (args.size() != want) return UsageError(kDriver, "wrong number of arguments for " + WideToUtf8(command));
  if (command == L"make") {
    int64_t count;
    // `count` is read only once the conversion has succeeded. The upper bound also makes the cast
    // to uint32_t below lossless.
    if (!TryStrToInt64(args[1], count) || count < 0 || count > 0x7FFFFFFF)
      return UsageError(kDriver, "make needs a count from 0 to 2147483647");
    TBaseTreeList tree;
    // Set before the node count goes up, so that the size is already in force for the new nodes.
    tree.SetNodeDataSize(8);
    tree.SetRootNodeCount(static_cast<uint32_t>(count));
    return Save(tree, args[2], force);
  }
  if (command == L"load") {
    TBaseTreeList tree;
    CarryUserData(tree);
    int rc = LoadChecked(tree, args[1]);
    if (rc != kExitDone) return rc;
    // TotalCount includes the root node itself, hence the 1 taken off: three top-level nodes with
    // two children each count 10 and print "nodes=9 top=3".
    ConsoleOut("nodes=" + std::to_string(tree.RootNode()->TotalCount - 1) +
               " top=" + std::to_string(tree.GetRootNodeCount()) + "\n");
    return kExitDone;
  }
  TBaseTreeList tree;
  // The handlers have to be in place before the load; chunks read without them would not be in the
  // nodes for Save to write back.
  CarryUserData(tree);
  int rc = LoadChecked(tree, args[1]);
  if (rc != kExitDone) return rc;
  // LoadChecked has already read <in> fully into memory and released it, so with --force <in> and
  // <out> may be the same file.
  return Save(tree, args[2], force);
}
}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Body)
