#pragma once
// Trees of paths: each node owns a TPathNodeData (its path, its size or
// number of entries, its small system icon looked up on first paint) and
// opens one folder level at a time. The Start-menu picker's two trees and
// the forcible remover's file tree are such trees.
#include <string>

#include "treeview/core/tree_types.h"
#include "uninstall/complete/picker_rules.h"

namespace treeview {
class TTreeListControl;
}
namespace treeview {
struct TGetImageIndexEvent;
}

namespace uninstall {

// Makes `tree` hold path nodes: node data sized for the record's pointer,
// records freed with their nodes.
void InitPathTree(treeview::TTreeListControl& tree);
// A new child of `parent` (null: a top-level node) holding a copy of `data`.
treeview::PTreeNode AddPathNode(treeview::TTreeListControl& tree, treeview::PTreeNode parent,
                                const TPathNodeData& data);
// The record of a node of a path tree; null for none.
TPathNodeData* PathNodeOf(const treeview::TTreeListControl& tree, treeview::PTreeNode node);

// The OnGetImageIndex handler of a path tree: column 0, normal and selected
// images, the small system icon of the node's path (looked up once).
// Returns false, as the event's default is not stopped.
bool GetPathNodeImageIndex(treeview::TTreeListControl& tree, treeview::TGetImageIndexEvent& event);
// Lists the node's folder one level deep and adds its entries as children
// (FillPathChildren), unless the node has children already.
void ExpandPathNode(treeview::TTreeListControl& tree, treeview::PTreeNode node, const std::wstring& excludedName,
                    bool showFiles);
// Adds the children of one listing under `parent` (see FillPathChildren).
void AddPathChildren(treeview::TTreeListControl& tree, treeview::PTreeNode parent,
                     const std::vector<TPathListingLine>& listing, const std::wstring& excludedName, bool showFiles);

// The file-system questions of FillPathChildren and ProcessIconPath.
class TPickerFsWin32 : public TPickerFs {
 public:
  uint32_t Attributes(const std::wstring& path) override;
  bool HasSubFolders(const std::wstring& folder) override;
};
// One level of `folder` as listing lines (files and folders).
std::vector<TPathListingLine> ListFolderLevel(const std::wstring& folder);

}  // namespace uninstall
