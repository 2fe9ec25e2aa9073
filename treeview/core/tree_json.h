#pragma once
// A tree described in JSON, for the console drivers and tests that export
// or transfer a known tree:
//   {"font":"Tahoma","main":0,"columns":[{"text":"Name","width":150}],
//    "nodes":[{"cells":["A","1"],"check":"checked","selected":true,
//              "bold":true,"expanded":true,"children":[...]}]}
// Every key is optional. The text is untrusted: a parse error names what
// and where, and nesting is bounded.
#include <string>
#include <string_view>
#include <vector>

#include "treeview/core/export.h"
#include "treeview/core/tree_types.h"

namespace treeview {

class TBaseTreeList;

struct TTreeJsonNode {
  std::vector<std::wstring> Cells;
  TCheckState Check = csUncheckedNormal;
  bool HasCheck = false;
  bool Selected = false;
  bool Bold = false;
  bool Expanded = true;
  std::vector<TTreeJsonNode> Children;
};

struct TTreeJsonColumn {
  std::wstring Text;
  int Width = 50;
};

struct TTreeJson {
  std::wstring Font = L"Tahoma";
  TColumnIndex Main = 0;
  std::vector<TTreeJsonColumn> Columns;
  std::vector<TTreeJsonNode> Nodes;
};

constexpr int kTreeJsonMaxDepth = 200;

// False with Error ("what at byte N") on malformed JSON or a wrong shape.
bool ParseTreeJson(std::string_view Text, TTreeJson& Tree, std::string& Error);

// Adds the described nodes (each node's data is a pointer to its
// description, which must outlive the tree), with their check states,
// selection (multi-select is switched on) and expansion.
void FillTreeFromJson(TBaseTreeList& Tree, const TTreeJson& Json);
const TTreeJsonNode* TreeJsonNodeOf(const TBaseTreeList& Tree, PTreeNode Node);
// A node's cell text: column -1 (no columns) is the first cell.
std::wstring TreeJsonCellText(const TTreeJsonNode& Node, TColumnIndex Column);

// The fixed look of the driver's exports: 96 DPI, a white tree, a black
// 8 pt font, width 300, code page 1252.
TExportLayout TreeJsonExportLayout(const TTreeJson& Json);

// Cell texts from the descriptions; a bold node paints its cells bold.
class TTreeJsonExportHost : public TExportHost {
 public:
  explicit TTreeJsonExportHost(TBaseTreeList& Tree) : tree_(Tree) {}
  std::wstring ExportCellText(PTreeNode Node, TColumnIndex Column) override;
  void ExportPaintText(PTreeNode Node, TColumnIndex Column, TExportFont& Font) override;

 private:
  TBaseTreeList& tree_;
};

}  // namespace treeview
