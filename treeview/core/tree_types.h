/*
 * Defines the node structure that the tree's algorithms link, count and measure, with the flag
 * sets and enumerations used around it. A node ties itself into the tree by parent, sibling and
 * child pointers and carries running totals for its subtree, which have to be corrected up the
 * parent chain when nodes come, go or change height. Several values here are also written to
 * streams byte for byte, so their numbers can't be changed without breaking saved data. Two
 * exception types separate failures with a code from programming errors.
 */
#pragma once
// The node record of the tree-list and the small enumerations its model shares
// with the control, the stream format and the application's windows.
#include <cstdint>
#include <vector>

#include "base/exception.h"

namespace treeview {

struct TTreeNode;
using PTreeNode = TTreeNode*;
using TNodeArray = std::vector<PTreeNode>;

// Node states: bit numbers are part of the stream format.
using TNodeStates = uint16_t;
// Each state is one bit and they combine by OR: initialised and visible is 0x81. Bit 15 is unused,
// and the stream reader refuses it.
enum TNodeState : uint16_t {
  nsInitialized = 1u << 0,
  nsChecking = 1u << 1,
  nsCutOrCopy = 1u << 2,
  nsDisabled = 1u << 3,
  nsDeleting = 1u << 4,
  nsExpanded = 1u << 5,
  nsHasChildren = 1u << 6,
  nsVisible = 1u << 7,
  nsSelected = 1u << 8,
  nsInitialUserData = 1u << 9,
  nsAllChildrenHidden = 1u << 10,
  nsClearing = 1u << 11,
  nsMultiline = 1u << 12,
  nsHeightMeasured = 1u << 13,
  nsToggling = 1u << 14,
};

// Pressed is the normal value plus one. The numbers go into streams, and ReadRecordBody refuses
// anything above csMixedPressed, so a value added at the end needs that check moved too.
enum TCheckState : uint8_t {
  csUncheckedNormal = 0,
  csUncheckedPressed = 1,
  csCheckedNormal = 2,
  csCheckedPressed = 3,
  csMixedNormal = 4,
  csMixedPressed = 5,
};

// Stored in streams as well; ctButton is the highest value the reader accepts.
enum TCheckType : uint8_t {
  ctNone = 0,
  ctTriStateCheckBox = 1,
  ctCheckBox = 2,
  ctRadioButton = 3,
  ctButton = 4,
};

// The fixed part of every node. The internal data area and the user data area
// follow it in the same allocation.
struct TTreeNode {
  // Position among the siblings, from 0. The stream reader gives a new child its last sibling's
  // Index plus one.
  uint32_t Index;
  // Direct children only; TotalCount covers the whole subtree.
  uint32_t ChildCount;
  uint16_t NodeHeight;
  TNodeStates States;
  uint8_t Align;
  uint8_t CheckState;  // TCheckState
  uint8_t CheckType;   // TCheckType
  // Fills the fourth byte after Align, CheckState and CheckType, so TotalCount starts at offset 16
  // without hidden padding.
  uint8_t Dummy;
  // The node itself plus its descendants, so a node without children has 1.
  uint32_t TotalCount;
  // The node's own height plus what its children add. A child counts towards its parent only while
  // it is visible and the parent is expanded.
  uint32_t TotalHeight;
  // Top-level nodes point to the tree's hidden root here, not to null.
  PTreeNode Parent;
  PTreeNode PrevSibling;
  PTreeNode NextSibling;
  PTreeNode FirstChild;
  PTreeNode LastChild;

  // True if at least one of the given bits is set, not necessarily all of them.
  bool Has(TNodeStates s) const { return (States & s) != 0; }
  void Include(TNodeStates s) { States = static_cast<TNodeStates>(States | s); }
  void Exclude(TNodeStates s) { States = static_cast<TNodeStates>(States & ~s); }
};
// 24 bytes of fields and five 8-byte pointers make 64. The data areas start right after the
// structure, so a new field would move them; a build with 4-byte pointers stops here.
static_assert(sizeof(TTreeNode) == 64, "node record layout");

// What OnInitNode may answer.
using TTreeNodeInitStates = uint8_t;
// These bits don't line up with TNodeState: ivsExpanded is bit 1 but nsExpanded is bit 5, so an
// answer has to be translated flag by flag.
enum TTreeNodeInitState : uint8_t {
  ivsDisabled = 1u << 0,
  ivsExpanded = 1u << 1,
  ivsHasChildren = 1u << 2,
  ivsMultiline = 1u << 3,
  ivsSelected = 1u << 4,
};

enum TChangeReason : uint8_t {
  crIgnore,
  crAccumulated,
  crChildAdded,
  crChildDeleted,
  crNodeAdded,
  crNodeCopied,
  crNodeMoved,
};

enum TTLNodeAttachMode : uint8_t {
  amNoWhere,
  amInsertBefore,
  amInsertAfter,
  amAddChildFirst,
  amAddChildLast,
};

enum TSortDirection : uint8_t { sdAscending, sdDescending };

enum TTLUpdateState : uint8_t { usBegin, usBeginSynch, usSynch, usUpdate, usEnd, usEndSynch };

using TColumnIndex = int32_t;
// Both markers are negative, so they can't be mistaken for an index counted from 0.
constexpr TColumnIndex ColumnNone = -1;
constexpr TColumnIndex ColumnInvalid = -2;

// Run-time states of a tree; bit numbers as the control's state set.
using TTreeListStates = uint64_t;
// The set goes past bit 31, so it needs the 64-bit type, and the constants need 1ull: shifting a
// 32-bit 1 by 32 or more is undefined.
enum TTreeListState : uint64_t {
  tsCancelHintAnimation = 1ull << 0,
  tsChangePending = 1ull << 1,
  tsCheckPropagation = 1ull << 2,
  tsCollapsing = 1ull << 3,
  tsToggleFocusedSelection = 1ull << 4,
  tsClearPending = 1ull << 5,
  tsClipboardFlushing = 1ull << 6,
  tsCopyPending = 1ull << 7,
  tsCutPending = 1ull << 8,
  tsDrawSelPending = 1ull << 9,
  tsDrawSelecting = 1ull << 10,
  tsEditing = 1ull << 11,
  tsEditPending = 1ull << 12,
  tsExpanding = 1ull << 13,
  tsNodeHeightTracking = 1ull << 14,
  tsNodeHeightTrackPending = 1ull << 15,
  tsHint = 1ull << 16,
  tsInAnimation = 1ull << 17,
  tsIncrementalSearching = 1ull << 18,
  tsIncrementalSearchPending = 1ull << 19,
  tsIterating = 1ull << 20,
  tsKeyCheckPending = 1ull << 21,
  tsLeftButtonDown = 1ull << 22,
  tsLeftDblClick = 1ull << 23,
  tsMouseCheckPending = 1ull << 24,
  tsMiddleButtonDown = 1ull << 25,
  tsMiddleDblClick = 1ull << 26,
  tsNeedScale = 1ull << 27,
  tsNeedRootCountUpdate = 1ull << 28,
  tsOLEDragging = 1ull << 29,
  tsOLEDragPending = 1ull << 30,
  tsPainting = 1ull << 31,
  tsRightButtonDown = 1ull << 32,
  tsRightDblClick = 1ull << 33,
  tsPopupMenuShown = 1ull << 34,
  tsScrolling = 1ull << 35,
  tsScrollPending = 1ull << 36,
  tsSizing = 1ull << 37,
  tsStopValidation = 1ull << 38,
  tsStructureChangePending = 1ull << 39,
  tsSynchMode = 1ull << 40,
  tsThumbTracking = 1ull << 41,
  tsToggling = 1ull << 42,
  tsUpdateHiddenChildrenNeeded = 1ull << 43,
  tsUpdating = 1ull << 44,
  tsUseCache = 1ull << 45,
  tsUserDragObject = 1ull << 46,
  tsUseThemes = 1ull << 47,
  tsValidating = 1ull << 48,
  tsValidationNeeded = 1ull << 49,
  tsFrameworkDragging = 1ull << 50,
  tsVCLDragPending = 1ull << 51,
  tsWheelPanning = 1ull << 52,
  tsWheelScrolling = 1ull << 53,
  tsWindowCreating = 1ull << 54,
};

// The option bits the model reads; the control owns the rest of each set.
enum TTLMiscOption : uint32_t {
  toAcceptOLEDrop = 1u << 0,
  toCheckSupport = 1u << 1,
  toEditable = 1u << 2,
  toFullRepaintOnResize = 1u << 3,
  toGridExtensions = 1u << 4,
  // Makes WriteNode initialise each node and its children before storing them. Without it,
  // uninitialised nodes are saved without children.
  toInitOnSave = 1u << 5,
  toReportMode = 1u << 6,
  toToggleOnDblClick = 1u << 7,
  toWheelPanning = 1u << 8,
  // LoadFromStream and ReadNodeRecords return without doing anything when this is set, and
  // InsertTreeData returns false.
  toReadOnly = 1u << 9,
  toVariableNodeHeight = 1u << 10,
  toFullRowDrag = 1u << 11,
  toNodeHeightResize = 1u << 12,
  toNodeHeightDblClickResize = 1u << 13,
};
// The five bits make 0x1A9. toInitOnSave is among them, so by default saving initialises nodes.
constexpr uint32_t DefaultMiscOptions =
    toAcceptOLEDrop | toFullRepaintOnResize | toInitOnSave | toToggleOnDblClick | toWheelPanning;

enum TTLAutoOption : uint32_t {
  toAutoDropExpand = 1u << 0,
  toAutoExpand = 1u << 1,
  toAutoScroll = 1u << 2,
  toAutoScrollOnExpand = 1u << 3,
  toAutoSort = 1u << 4,
  toAutoSpanColumns = 1u << 5,
  toAutoTristateTracking = 1u << 6,
  toAutoHideButtons = 1u << 7,
  toAutoDeleteMovedNodes = 1u << 8,
  toDisableAutoscrollOnFocus = 1u << 9,
  toAutoChangeScale = 1u << 10,
  toAutoFreeOnCollapse = 1u << 11,
  toDisableAutoscrollOnEdit = 1u << 12,
  toAutoBidiColumnOrdering = 1u << 13,
};
constexpr uint32_t DefaultAutoOptions =
    toAutoDropExpand | toAutoScrollOnExpand | toAutoTristateTracking | toAutoDeleteMovedNodes;

enum TTLSelectionOption : uint32_t {
  toDisableDrawSelection = 1u << 0,
  toExtendedFocus = 1u << 1,
  toFullRowSelect = 1u << 2,
  toLevelSelectConstraint = 1u << 3,
  toMiddleClickSelect = 1u << 4,
  // Without this, RepairLoadedSubtree drops the selection that came with loaded nodes.
  toMultiSelect = 1u << 5,
  toRightClickSelect = 1u << 6,
  toSiblingSelectConstraint = 1u << 7,
  toCenterScrollIntoView = 1u << 8,
  toSimpleDrawSelection = 1u << 9,
};

// Only the paint option the model's walks look at.
enum TTLPaintOption : uint32_t {
  toChildrenAbove = 1u << 18,
};

// The tree's exception: a message and a help-context code (2001..2008).
class ETreeListError : public base::Exception {
 public:
  // The stream writer also passes code 0, for data too large for the format.
  ETreeListError(std::wstring message, int code) : base::Exception(std::move(message), code) {}
};

// Programming errors (the fixed English texts of the unit) raise this.
class ETreeListAssertion : public base::Exception {
 public:
  // Not derived from ETreeListError, so a handler for that type doesn't catch it.
  explicit ETreeListAssertion(std::wstring message) : base::Exception(std::move(message)) {}
};

}  // namespace treeview
