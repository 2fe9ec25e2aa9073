#pragma once
// How nodes travel between trees through the clipboard and drag and drop.
//
// "Tree List Reference" names the source tree: 8 bytes, the process id and
// then a 32-bit id from a registry of live trees (never an address, which
// another process could forge and a dead tree would leave dangling). A
// reader finds a tree only in its own process and only while it lives.
//
// "Tree List Data" carries the nodes: a 32-bit length N, then N bytes of
// node records back to back. The bytes come from another program and are
// checked: N must fit the block, every record passes the validating reader,
// and a failure removes whatever was inserted so far.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "treeview/core/tree_types.h"

namespace treeview {

class TBaseTreeList;

// The ids of live trees. A tree gets one on first use and gives it back
// when it goes (its destructor calls Forget); ids are never reused.
class TTreeTransferRegistry {
 public:
  static uint32_t IdOf(TBaseTreeList& Tree);
  static TBaseTreeList* Find(uint32_t Id);
  static void Forget(TBaseTreeList& Tree);
};

constexpr size_t kTreeReferenceSize = 8;
std::vector<uint8_t> EncodeTreeReference(uint32_t ProcessId, TBaseTreeList& Tree);
// The live tree a reference names, or null: wrong size, another process,
// or a tree that is gone.
TBaseTreeList* DecodeTreeReference(const void* Data, size_t Size, uint32_t OwnProcessId);

// The length-prefixed node records of Nodes (each with its subtree).
std::vector<uint8_t> EncodeTreeData(TBaseTreeList& Tree, const TNodeArray& Nodes);

// Asked for every top-level node read: false deletes it again.
using TNodeCopyingCheck = std::function<bool(PTreeNode Node, PTreeNode Target)>;

// Reads a block of tree data (Size bytes at Data: the length and the
// records) into Tree at Target with Mode, keeping the records' order. True
// when the block was read; false, with the tree as before, when the length
// does not fit the block or a record is bad. Each node kept fires
// OnNodeCopied and a structure change with Reason.
bool InsertTreeData(TBaseTreeList& Tree, const void* Data, size_t Size, PTreeNode Target, TTLNodeAttachMode Mode,
                    TChangeReason Reason, const TNodeCopyingCheck& Copying = {});

}  // namespace treeview
