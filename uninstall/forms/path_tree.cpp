/*
 * Fills path trees one folder level at a time. ExpandPathNode lists a node's folder, merges in a
 * second folder if the node names one, and passes the lines to AddPathChildren, which adds a node
 * for each child that FillPathChildren returns. InitPathTree has to run before nodes are added,
 * because it sizes the slot that holds each node's record pointer and sets the handler that frees
 * the record.
 */
#include "uninstall/forms/path_tree.h"

#include <windows.h>

#include "framework/ui_job.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/shell_helpers.h"
#include "treeview/win/tree_list_control.h"
using namespace shell;

using namespace treeview;

namespace uninstall {

void InitPathTree(TTreeListControl& tree) {
  tree.SetNodeDataSize(static_cast<int>(sizeof(TPathNodeData*)));
  tree.OnFreeNode = [](TBaseTreeList& t, PTreeNode node) {
    auto** slot = t.GetNodeDataAs<TPathNodeData*>(node);
    if (!slot) return;
    delete *slot;
    *slot = nullptr;
  };
}

PTreeNode AddPathNode(TTreeListControl& tree, PTreeNode parent, const TPathNodeData& data) {
  // The record stays with the unique_ptr until the node exists, so it is freed if adding the node
  // throws. After release() the node owns it, and OnFreeNode deletes it.
  auto record = std::make_unique<TPathNodeData>(data);
  PTreeNode node = tree.AddChildNode(parent, record.get());
  record.release();
  return node;
}

TPathNodeData* PathNodeOf(const TTreeListControl& tree, PTreeNode node) {
  if (!node) return nullptr;
  auto* const* slot = tree.GetNodeDataAs<TPathNodeData*>(node);
  return slot ? *slot : nullptr;
}

bool GetPathNodeImageIndex(TTreeListControl& tree, TGetImageIndexEvent& event) {
  event.imageIndex = -1;
  if (event.column > 0 || (event.kind != ikNormal && event.kind != ikSelected)) return false;
  TPathNodeData* data = PathNodeOf(tree, event.node);
  if (!data) return false;
  // An index of -1 means not looked up yet; the result is kept in the record, so later paints need
  // no lookup.
  if (data->IconIndex == -1) data->IconIndex = GetFileIconIndex(data->Path);
  event.imageIndex = data->IconIndex;
  return false;
}

void AddPathChildren(TTreeListControl& tree, PTreeNode parent, const std::vector<TPathListingLine>& listing,
                     const std::wstring& excludedName, bool showFiles) {
  // Children are added only once, so a second call does not double them.
  if (parent && parent->ChildCount > 0) return;
  TPickerFsWin32 fs;
  tree.BeginUpdate();
  for (const TPathChild& child : FillPathChildren(listing, excludedName, showFiles, fs)) {
    PTreeNode node = AddPathNode(tree, parent, child.Data);
    if (!child.Visible) tree.SetNodeVisible(node, false);
    // Shows the expand button before any grandchildren exist; ExpandPathNode adds them later.
    tree.SetNodeHasChildren(node, child.HasChildren);
  }
  // A folder without entries keeps no expand button.
  if (parent && parent->ChildCount == 0) tree.SetNodeHasChildren(parent, false);
  tree.EndUpdate();
}

void ExpandPathNode(TTreeListControl& tree, PTreeNode node, const std::wstring& excludedName, bool showFiles) {
  const TPathNodeData* data = PathNodeOf(tree, node);
  if (!data || node->ChildCount > 0) return;
  std::vector<TPathListingLine> listing = ListFolderLevel(data->Path);
  // A node may stand for two folders, whose entries then appear as one level.
  if (!data->AlsoPath.empty()) {
    TPickerFsWin32 fs;
    listing = MergeFolderListings(std::move(listing), ListFolderLevel(data->AlsoPath), fs);
  }
  AddPathChildren(tree, node, listing, excludedName, showFiles);
}

std::vector<TPathListingLine> ListFolderLevel(const std::wstring& folder) {
  std::vector<TPathListingLine> lines;
  if (folder.empty()) return lines;
  std::vector<TFileListEntry> entries;
  fw::ThreadJob job;
  EnumFilesRecursive(folder, entries, job, TFileWalkMode::FilesAndFolders, false);
  lines.reserve(entries.size());
  // The path is moved out of the entry, which is not used again.
  for (TFileListEntry& e : entries) lines.push_back({std::move(e.Path), e.Value});
  return lines;
}

uint32_t TPickerFsWin32::Attributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

bool TPickerFsWin32::HasSubFolders(const std::wstring& folder) { return !HasNoSubFolders(folder); }

}  // namespace uninstall
