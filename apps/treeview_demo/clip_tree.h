#pragma once
// A string tree built from a TREE.json description whose cell texts live in
// the nodes (and travel with them through OnSaveNode/OnLoadNode), for the
// clipboard commands and the periphery cases.
#include <memory>
#include <string>
#include <vector>

#include "testkit/tree_form.h"
#include "treeview/core/tree_json.h"

namespace apps {

struct ClipTree : testkit::TreeForm<> {
  ClipTree();
  // Columns and nodes of the description (added at the top level).
  void Fill(const treeview::TTreeJson& json);
  std::vector<std::wstring>* Cells(treeview::PTreeNode node) const;
  // "<level>\t<cells joined by \t>\n" for every node in tree order.
  std::string Listing() const;
  int copying = 0, copied = 0;
};

// The seven format names the clipboard commands offer.
const std::vector<std::wstring>& AllTreeFormatNames();

}  // namespace apps
