// Any byte string as a TREE.json: it is refused with a message, or the tree
// it describes builds and exports; the HTML is valid UTF-8 and the RTF
// 7-bit, whatever the texts hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "treeview/core/base_tree_list.h"
#include "treeview/core/export.h"
#include "treeview/core/tree_checker.h"
#include "treeview/core/tree_json.h"
using namespace base;
using namespace treeview;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TTreeJson json;
  std::string error;
  if (!ParseTreeJson(text, json, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  TBaseTreeList tree;
  FillTreeFromJson(tree, json);
  if (!CheckTreeConsistency(tree).empty()) std::abort();
  TTreeJsonExportHost host(tree);
  TExportLayout layout = TreeJsonExportLayout(json);
  TTreeExport e(tree, host, layout);
  std::string html = e.ExportHTML(esAllNodes, L"c");
  if (!IsValidUtf8(html)) std::abort();
  WrapClipboardHTML(html);
  for (unsigned char c : e.ExportRTF(esVisibleNodes))
    if (c >= 0x80) std::abort();
  e.ExportText(esSelectedNodes, L"\t");
  e.ExportUnicode(esAllNodes, L",");
  return 0;
}
