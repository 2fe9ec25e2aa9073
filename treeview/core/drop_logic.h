#pragma once
// The decisions of drag and drop that need no window: which effect a drag
// proposes from the keys held and what the source allows, where in a row a
// drop lands (above, on or below the node), which drops are refused, and
// how far a tree scrolls while something is dragged near its edges.
#include <cstdint>

#include "treeview/core/scroll_math.h"
#include "treeview/core/tree_options.h"
#include "treeview/core/tree_types.h"

namespace treeview {

class TBaseTreeList;

// Drop effects, numbered as the system's drag loop carries them.
enum TDropEffect : uint32_t {
  deNone = 0,
  deCopy = 1,
  deMove = 2,
  deLink = 4,
  deScroll = 0x80000000u,
};

// What a tree lets others do with the nodes dragged out of it.
enum TDragOperation : uint8_t { doCopy = 1, doMove = 2, doLink = 4 };
using TDragOperations = uint8_t;
constexpr TDragOperations DefaultDragOperations = doCopy | doMove;
// An empty set counts as all three.
uint32_t DragOperationsToEffects(TDragOperations Operations);

// What the picture of the dragged rows shows.
enum TTLDragImageKind : uint8_t { diComplete, diMainColumnOnly, diNoImage };

// The modifier keys of a drag (the same bits as the window side's shift
// state: Shift 1, Alt 2, Ctrl 4).
enum TDropKey : unsigned { dkShift = 1, dkAlt = 2, dkCtrl = 4 };

// A drag within one tree proposes a move, any other a copy (each only when
// allowed); Ctrl+Shift asks for a link, Ctrl for a copy, Shift for a move,
// Alt for a link, each only when allowed.
uint32_t ProposeDropEffect(bool SameTree, unsigned Keys, uint32_t AllowedEffects);

// Where a point falls for a drop.
struct TDropHit {
  bool OnNode = false;       // a row lies under the point
  bool OnLabel = false;      // on the cell's label or the empty space beside it
  bool InMainColumn = true;  // the cell is the tree column's
  int YInRow = 0;            // from the row's top
  int RowHeight = 0;
};
// On the label (or anywhere in the row without drop marks) the drop goes
// onto the node; elsewhere above or below it, by the row's middle. In
// report mode only the tree column's label makes a target.
TDropMode DetermineDropMode(const TDropHit& Hit, bool ShowDropmark, bool ReportMode);
// How the dropped nodes attach to the target for a drop mode.
TTLNodeAttachMode AttachModeForDrop(TDropMode Mode);

// True when moving Nodes (of Tree) to Target with Mode would put a node
// under itself: the target is one of them or lies in one's subtree (for
// above/below the target's parent counts). Such a move is refused.
bool DropIntoOwnSubtree(const TBaseTreeList& Tree, const TNodeArray& Nodes, PTreeNode Target, TTLNodeAttachMode Mode);

// What one drag-over step scrolls, in the directions (asd* bits) the point
// asks for: a line up or down (at most the client height) and a column
// step left or right; a direction whose end is reached scrolls nothing.
struct TDragScrollView {
  int ClientWidth = 0, ClientHeight = 0;
  int64_t RangeX = 0, RangeY = 0;
  int EffectiveOffsetX = 0;  // >= 0
  int OffsetY = 0;           // <= 0
  int VerticalIncrement = 0, HorizontalIncrement = 0;
};
TScrollDelta DragScrollDelta(const TDragScrollView& View, unsigned Directions);

}  // namespace treeview
