#pragma once
// The events of the tree-list model, in the framework's one shape: a
// handler gets the tree and one struct named after its event, whose fields
// are what the event carries. Fields a handler may change are plain fields,
// preset to what the tree assumes when nobody answers; a permission is the
// answer `allowed`, which starts true. Events that only report a node (or a
// node and its column) take the sender and those alone, with no struct.
#include <cstdint>

#include "base/stream.h"
#include "treeview/core/edit_link.h"
#include "treeview/core/tree_types.h"

namespace treeview {

class TBaseTreeList;

// A node is being initialised. Parent is nil for top-level nodes.
struct TInitNodeEvent {
  PTreeNode parentNode = nullptr;
  PTreeNode node = nullptr;
  TTreeNodeInitStates initialStates = 0;
};

// A node that has children is asked how many.
struct TInitChildrenEvent {
  PTreeNode node = nullptr;
  uint32_t childCount = 0;
};

// Asked once, at the first node made while the data size is still unknown.
struct TGetNodeDataSizeEvent {
  int nodeDataSize = 0;
};

// With toVariableNodeHeight: the height of a node, preset to the current one.
struct TMeasureItemEvent {
  PTreeNode node = nullptr;
  int nodeHeight = 0;
};

// Nodes were added, deleted, copied or moved (node nil: several).
struct TStructureChangeEvent {
  PTreeNode node = nullptr;
  TChangeReason reason = crIgnore;
};

// An update bracket began or ended.
struct TUpdatingEvent {
  TTLUpdateState state = usBegin;
};

// A node is about to move under Target (nil: the top level).
struct TNodeMovingEvent {
  PTreeNode node = nullptr;
  PTreeNode target = nullptr;
  bool allowed = true;
};

// Sorting: negative, 0 or positive for Node1 before, beside or after Node2.
struct TCompareNodesEvent {
  PTreeNode node1 = nullptr;
  PTreeNode node2 = nullptr;
  TColumnIndex column = ColumnNone;
  int result = 0;
};

// A node's user data goes to or comes from a stream (node nil: the root).
struct TSaveNodeEvent {
  PTreeNode node{};
  base::TStream& stream;
};
using TLoadNodeEvent = TSaveNodeEvent;

// A node is about to open or close.
struct TExpandingEvent {
  PTreeNode node = nullptr;
  bool allowed = true;
};
using TCollapsingEvent = TExpandingEvent;

// The tree states changed, with the two sets as requested.
struct TStateChangeEvent {
  TTreeListStates enter = 0;
  TTreeListStates leave = 0;
};

// A check state is about to change; the handler may pick another state.
struct TCheckingEvent {
  PTreeNode node = nullptr;
  TCheckState newState = csUncheckedNormal;
  bool allowed = true;
};

// A cell is about to be edited in place; allowed starts as the tree's own
// answer (editable, enabled, not read-only) and the handler may change it.
struct TEditingEvent {
  PTreeNode node = nullptr;
  TColumnIndex column = ColumnNone;
  bool allowed = true;
};

// The editor for a cell: left empty, the tree's own editor is used where
// the tree has one; a handler that is set must give one.
struct TCreateEditorEvent {
  PTreeNode node = nullptr;
  TColumnIndex column = ColumnNone;
  TEditLinkRef editLink{};
};

}  // namespace treeview
