#pragma once
// The tree-list's model without a window: nodes created on demand under a
// hidden root, running totals, walks, sorting, the chunked stream format, the
// selection store, the change notifications and the position cache. The
// control derives from it and overrides the view hooks (repaint, scroll bars,
// editing, timers), which do nothing here.
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/stream.h"
#include "treeview/core/node_pool.h"
#include "treeview/core/tree_events.h"
#include "treeview/core/tree_types.h"

namespace treeview {

class TBaseTreeList;

// The control's timers, injected so that the model can run without a window.
// The host calls TBaseTreeList::TimerExpired(id) when a started timer is due.
class ITreeTimerHost {
 public:
  virtual ~ITreeTimerHost() = default;
  virtual void StartTimer(int id, unsigned milliseconds) = 0;
  virtual void StopTimer(int id) = 0;
};

// One entry of the position cache: a fully visible row and its absolute top.
struct TCacheEntry {
  PTreeNode Node;
  uint32_t AbsoluteTop;
};

// Asserts "Node must not be nil." and the other fixed texts of the unit.
[[noreturn]] void TreeListAssert(const wchar_t* text);
// The tree that owns a node (climbs to the hidden root).
TBaseTreeList* NodeOwnerTree(PTreeNode Node);

class TBaseTreeList {
 public:
  static constexpr int ChangeTimer = 5;
  static constexpr int StructureChangeTimer = 6;
  static constexpr uint32_t CacheThreshold = 2000;  // rows per cache entry
  static constexpr int MaxStreamDepth = 10000;

  TBaseTreeList();
  virtual ~TBaseTreeList();
  TBaseTreeList(const TBaseTreeList&) = delete;
  TBaseTreeList& operator=(const TBaseTreeList&) = delete;

  // ---- Events (tree_events.h; nil stands for the hidden root) ----
  std::function<void(TBaseTreeList& sender, TInitNodeEvent& event)> OnInitNode;
  std::function<void(TBaseTreeList& sender, TInitChildrenEvent& event)> OnInitChildren;
  std::function<void(TBaseTreeList& sender, PTreeNode node)> OnFreeNode;
  std::function<void(TBaseTreeList& sender, TGetNodeDataSizeEvent& event)> OnGetNodeDataSize;
  std::function<void(TBaseTreeList& sender, TMeasureItemEvent& event)> OnMeasureItem;
  std::function<void(TBaseTreeList& sender, PTreeNode node)> OnResetNode;
  std::function<void(TBaseTreeList& sender, TStructureChangeEvent& event)> OnStructureChange;
  std::function<void(TBaseTreeList& sender, PTreeNode node)> OnChange;
  std::function<void(TBaseTreeList& sender, TUpdatingEvent& event)> OnUpdating;
  std::function<void(TBaseTreeList& sender, TNodeMovingEvent& event)> OnNodeMoving;
  std::function<void(TBaseTreeList& sender, PTreeNode node)> OnNodeMoved;
  std::function<void(TBaseTreeList& sender, TCompareNodesEvent& event)> OnCompareNodes;
  std::function<void(TBaseTreeList& sender, TSaveNodeEvent& event)> OnSaveNode;
  std::function<void(TBaseTreeList& sender, TLoadNodeEvent& event)> OnLoadNode;
  std::function<void(TBaseTreeList& sender, PTreeNode node)> OnNodeCopied;
  std::function<void(TBaseTreeList& sender, TExpandingEvent& event)> OnExpanding;
  std::function<void(TBaseTreeList& sender, TCollapsingEvent& event)> OnCollapsing;
  std::function<void(TBaseTreeList& sender, PTreeNode node)> OnExpanded;
  std::function<void(TBaseTreeList& sender, PTreeNode node)> OnCollapsed;
  std::function<void(TBaseTreeList& sender, PTreeNode node, TColumnIndex column)> OnFocusChanged;
  std::function<void(TBaseTreeList& sender, TStateChangeEvent& event)> OnStateChange;
  std::function<void(TBaseTreeList& sender, TCheckingEvent& event)> OnChecking;
  // Once for every node whose check state a check change altered.
  std::function<void(TBaseTreeList& sender, PTreeNode node)> OnChecked;

  // ---- Options (the control publishes them as sets) ----
  uint32_t MiscOptions = DefaultMiscOptions;
  uint32_t AutoOptions = DefaultAutoOptions;
  uint32_t SelectionOptions = 0;
  uint32_t PaintOptions = 0;
  // Milliseconds by which OnChange/OnStructureChange are delayed (0 = at once).
  unsigned ChangeDelay = 0;
  // Without a host a delayed notification fires at once.
  void SetTimerHost(ITreeTimerHost* host) { timerHost_ = host; }
  void TimerExpired(int id);

  // ---- Tree fields ----
  PTreeNode RootNode() const { return root_; }
  uint32_t GetRootNodeCount() const { return root_->ChildCount; }
  void SetRootNodeCount(uint32_t Value);
  int NodeDataSize() const { return nodeDataSize_; }
  void SetNodeDataSize(int Value);
  uint32_t DefaultNodeHeight() const { return defaultNodeHeight_; }
  void SetDefaultNodeHeight(uint32_t Value);
  uint32_t VisibleCount() const { return visibleCount_; }
  int UpdateCount() const { return updateCount_; }
  TTreeListStates TreeStates() const { return states_; }
  bool InState(TTreeListStates s) const { return (states_ & s) != 0; }
  // Every change of the tree states goes through here.
  virtual void DoStateChange(TTreeListStates Enter, TTreeListStates Leave = 0);
  // Offsets of the view (0 or negative); the control scrolls them.
  int OffsetX = 0;
  int OffsetY = 0;
  // The header's sort key; the control's header overrides these.
  virtual TColumnIndex HeaderSortColumn() const { return sortColumn_; }
  virtual TSortDirection HeaderSortDirection() const { return sortDirection_; }
  void SetHeaderSortKey(TColumnIndex column, TSortDirection direction) {
    sortColumn_ = column;
    sortDirection_ = direction;
  }

  int ReserveInternalData(int Size);
  void* GetNodeData(PTreeNode Node) const;
  template <class T>
  T* GetNodeDataAs(PTreeNode Node) const {
    return static_cast<T*>(GetNodeData(Node));
  }
  // Bytes the node store holds from the allocator (for the memory figures).
  size_t NodeStoreBytes() const { return pool_.ReservedBytes(); }

  // ---- Structure ----
  PTreeNode AddChildNode(PTreeNode Parent, void* UserData = nullptr);
  // Creates one node and links it at Node with Mode (nil = the root).
  PTreeNode InsertNode(PTreeNode Node, TTLNodeAttachMode Mode, void* UserData = nullptr);
  void DeleteNode(PTreeNode Node, bool Reindex = true);
  void DeleteChildren(PTreeNode Node, bool ResetHasChildren = false);
  virtual void Clear();
  virtual void DeleteSelectedNodes();
  void SetChildCount(PTreeNode Node, uint32_t NewCount);
  void SetNodeHasChildren(PTreeNode Node, bool Value);
  uint32_t GetNodeHeight(PTreeNode Node);
  void SetNodeHeight(PTreeNode Node, uint32_t Value);
  void MeasureNodeHeight(PTreeNode Node);
  bool IsNodeVisible(PTreeNode Node);
  void SetNodeVisible(PTreeNode Node, bool Value);
  void ValidateNode(PTreeNode Node, bool Recursive);
  void ValidateChildren(PTreeNode Node, bool Recursive);
  virtual void ReinitNode(PTreeNode Node, bool Recursive);
  virtual void ReinitChildren(PTreeNode Node, bool Recursive);
  virtual void ResetNode(PTreeNode Node);
  void MoveTo(PTreeNode Source, PTreeNode Target, TTLNodeAttachMode Mode, bool ChildrenOnly);
  void BeginUpdate();
  void EndUpdate();
  virtual void FireUpdating(TTLUpdateState State);

  // ---- Expanding and collapsing (the model's step; the control animates) ----
  virtual void ToggleNode(PTreeNode Node);
  void SetNodeExpanded(PTreeNode Node, bool Value);
  bool IsNodeExpanded(PTreeNode Node) const { return Node && Node->Has(nsExpanded); }
  void FullExpand(PTreeNode Node = nullptr);
  void FullCollapse(PTreeNode Node = nullptr);

  // ---- Navigation (initialising members create children on the way) ----
  PTreeNode GetFirstNode(bool ConsiderChildrenAbove = false);
  PTreeNode GetFirstNoInit(bool ConsiderChildrenAbove = false) const;
  PTreeNode GetFirstInitialized(bool ConsiderChildrenAbove = false);
  PTreeNode GetFirstCheckedNode(TCheckState State = csCheckedNormal, bool ConsiderChildrenAbove = false);
  PTreeNode GetFirstCutCopy(bool ConsiderChildrenAbove = false);
  PTreeNode GetFirstSelectedNode(bool ConsiderChildrenAbove = false);
  PTreeNode GetFirstChild(PTreeNode Node);
  PTreeNode GetFirstVisibleChild(PTreeNode Node);
  PTreeNode GetFirstVisible(PTreeNode Node = nullptr, bool ConsiderChildrenAbove = true);
  PTreeNode GetFirstVisibleNoInit(PTreeNode Node = nullptr, bool ConsiderChildrenAbove = true) const;
  PTreeNode GetLastNode(PTreeNode Node = nullptr, bool ConsiderChildrenAbove = false);
  PTreeNode GetLastNoInit(PTreeNode Node = nullptr, bool ConsiderChildrenAbove = false) const;
  PTreeNode GetLastChild(PTreeNode Node);
  PTreeNode GetLastChildNoInit(PTreeNode Node) const;
  PTreeNode GetLastVisibleChild(PTreeNode Node);
  PTreeNode GetLastVisibleChildNoInit(PTreeNode Node) const;
  PTreeNode GetLastVisible(PTreeNode Node = nullptr, bool ConsiderChildrenAbove = true);
  PTreeNode GetLastVisibleNoInit(PTreeNode Node = nullptr, bool ConsiderChildrenAbove = true) const;
  PTreeNode GetNextNode(PTreeNode Node, bool ConsiderChildrenAbove = false);
  PTreeNode GetNextNoInit(PTreeNode Node, bool ConsiderChildrenAbove = false) const;
  PTreeNode GetNextInitialized(PTreeNode Node, bool ConsiderChildrenAbove = false);
  PTreeNode GetNextChecked(PTreeNode Node, TCheckState State = csCheckedNormal, bool ConsiderChildrenAbove = false);
  PTreeNode GetNextCutCopy(PTreeNode Node, bool ConsiderChildrenAbove = false);
  PTreeNode GetNextSelected(PTreeNode Node, bool ConsiderChildrenAbove = false);
  PTreeNode GetNextSibling(PTreeNode Node);
  PTreeNode GetNextVisibleSibling(PTreeNode Node);
  PTreeNode GetNextVisible(PTreeNode Node, bool ConsiderChildrenAbove = true);
  PTreeNode GetNextVisibleNoInit(PTreeNode Node, bool ConsiderChildrenAbove = true) const;
  // GetNextVisible for a node the caller knows to be shown (every ancestor
  // expanded and visible): a walk over rows, without the climb to the root
  // that checks it. The next sibling of a leaf is the common step.
  PTreeNode GetNextShown(PTreeNode Node) {
    if (!(PaintOptions & toChildrenAbove) && !Node->Has(nsExpanded)) {
      PTreeNode s = Node->NextSibling;
      if (s && (s->States & (nsInitialized | nsVisible)) == (nsInitialized | nsVisible)) return s;
    }
    return NextRowInit(Node);
  }
  PTreeNode GetPreviousNode(PTreeNode Node, bool ConsiderChildrenAbove = false);
  PTreeNode GetPreviousNoInit(PTreeNode Node, bool ConsiderChildrenAbove = false) const;
  PTreeNode GetPreviousSibling(PTreeNode Node);
  PTreeNode GetPreviousVisibleSibling(PTreeNode Node);
  PTreeNode GetPreviousVisibleSiblingNoInit(PTreeNode Node) const;
  PTreeNode GetPreviousVisible(PTreeNode Node, bool ConsiderChildrenAbove = true);
  PTreeNode GetPreviousVisibleNoInit(PTreeNode Node, bool ConsiderChildrenAbove = true) const;

  uint32_t GetAbsoluteIndex(PTreeNode Node);
  uint32_t GetNodeLevel(PTreeNode Node) const;
  virtual int LevelDifference(PTreeNode Node1, PTreeNode Node2) const;
  bool HasAsParent(PTreeNode Node, PTreeNode PotentialParent) const;
  PTreeNode GetVisibleParent(PTreeNode Node) const;
  bool IsFullyVisible(PTreeNode Node) const;
  bool AreAncestorsVisible(PTreeNode Node) const;
  int CompareNodePositions(PTreeNode Node1, PTreeNode Node2, bool ConsiderChildrenAbove = false) const;
  TNodeArray GetSortedSelection(bool Resolve);
  TNodeArray GetSortedCutCopySet(bool Resolve);

  // Row under an absolute or client Y; NodeTop is -1 when there is none.
  PTreeNode GetNodeAtPosition(int X, int Y, bool Relative, int& NodeTop);
  PTreeNode GetNodeAt(int X, int Y);
  // The rows at the view's first and last pixel line (the client's Y 0 and
  // ClientHeight - 1), fully or partly in view; where the view reaches past
  // the rows, the bottom one is the last row. Nil when no row is in view.
  PTreeNode GetTopNode();
  PTreeNode GetBottomNode();
  // Absolute top of a fully visible row, -1 for any other node. The control's
  // display rectangle starts from here.
  int64_t GetNodeTop(PTreeNode Node);

  // ---- Long operations (sorting, fitting columns) ----
  // Brackets nest; the outermost begin clears a cancel request.
  void BeginOperation();
  void EndOperation();
  // Asks the running operation to stop at its next step.
  void CancelOperation() { operationCancelled_ = true; }
  bool OperationCanceled() const { return operationCancelled_ && operationCount_ > 0; }
  // Nodes freed so far: a walk whose handlers may delete nodes compares it
  // before and after them instead of watching each node.
  uint64_t FreedNodeCount() const { return freedNodes_; }

  // ---- Sorting ----
  virtual int CompareNodes(PTreeNode Node1, PTreeNode Node2, TColumnIndex Column);
  virtual void Sort(PTreeNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit = true);
  void SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit = true);

  // ---- Stream format ----
  virtual void SaveToStream(base::TStream& Stream, PTreeNode Node = nullptr);
  virtual void LoadFromStream(base::TStream& Stream);
  virtual void LoadFromFile(const std::wstring& FileName);
  virtual void WriteNode(base::TStream& Stream, PTreeNode Node);
  // The chunks after the base and user-data chunks of one record (the string
  // tree appends its caption here).
  virtual void WriteChunks(base::TStream& Stream, PTreeNode Node);
  static void FixChunkSize(base::TStream& Stream, int64_t ChunkStart, int64_t ChunkEnd);
  virtual void AddNodeFromStream(base::TStream& Stream, int Version, PTreeNode Node);
  virtual void ReadNode(base::TStream& Stream, int Version, PTreeNode Node);
  // One chunk other than the base chunk, header consumed, body ahead; True
  // when handled. The reader repositions to the chunk's end afterwards.
  virtual bool ReadChunk(base::TStream& Stream, int Version, PTreeNode Node, int ChunkType, int ChunkSize);
  virtual void SkipNode(base::TStream& Stream);
  // Node records back to back, no header (transfer data, moves between trees).
  void WriteNodeRecords(base::TStream& Stream, const TNodeArray& Nodes);
  void ReadNodeRecords(base::TStream& Stream, PTreeNode Target, TTLNodeAttachMode Mode);

  // ---- Selection store ----
  bool IsNodeSelected(PTreeNode Node) const { return Node && Node->Has(nsSelected); }
  void SetNodeSelected(PTreeNode Node, bool Value);
  uint32_t SelectedCount() const { return selectionCount_; }
  const TNodeArray& Selection() const { return selection_; }
  virtual void IncludeInSelection(PTreeNode Node);
  virtual void IncludeInSelection(PTreeNode* Nodes, int Count, bool Force);
  virtual void ExcludeFromSelection(PTreeNode Node);
  virtual void MarkRemovedFromSelection(PTreeNode Node);
  virtual void ClearSelectionSilently();
  void DeselectAll();
  bool MergeIntoSelection(PTreeNode* Nodes, int Count, bool Force);
  bool FindInSelection(PTreeNode Node, int& Index, int Upper = -1, int Lower = -1) const;
  static int PackNodeArray(TNodeArray& Array, int Count);
  static int PackNodeArray(PTreeNode* Array, int Count);
  void PackSelection();
  virtual void AppendToNodeCache(PTreeNode Node);
  virtual void EmptyNodeCache();
  const TNodeArray& NodeCache() const { return nodeCache_; }
  uint32_t NodeCacheCount() const { return nodeCacheCount_; }
  PTreeNode RangeAnchor() const { return rangeAnchor_; }
  void SetRangeAnchor(PTreeNode Node) { rangeAnchor_ = Node; }
  virtual void AnchorAtFocus();
  // Ranges between two nodes in either order, over visible nodes; the
  // constraints of the selection options apply to what is added.
  virtual void SelectRange(PTreeNode StartNode, PTreeNode EndNode, bool AddOnly);
  // Keyboard block moves: flips the nodes between the two relative to the anchor.
  virtual void ToggleRange(PTreeNode StartNode, PTreeNode EndNode);
  virtual void DeselectRange(PTreeNode StartNode, PTreeNode EndNode);
  void SelectAllNodes(bool VisibleOnly);
  // A click with modifiers in a multi-select tree (Ctrl, Shift or both).
  void ClickSelect(PTreeNode Node, bool Shift, bool Ctrl, bool DragPending);
  PTreeNode FocusedNode() const { return focusedNode_; }
  TColumnIndex FocusedColumn() const { return focusedColumn_; }
  // Moves the focus to Node when FireFocusChanging allows it; OnFocusChanged
  // fires when the focused node really changed.
  virtual void SetFocusedNode(PTreeNode Node);
  // Moves the focus to another column of the focused node when
  // FireFocusChanging allows it, scrolling the cell into view.
  virtual void SetFocusedColumn(TColumnIndex Column);
  // Node and column in one step, asked once for both (unless Ask is False):
  // a refusal changes neither. A column that may not take the focus keeps
  // the focused column.
  virtual void FocusCell(PTreeNode Node, TColumnIndex Column, bool Ask = true);
  // Whether the focus may go from one cell to another: a column change
  // needs a column that allows focus; the control asks OnFocusChanging too.
  virtual bool FireFocusChanging(PTreeNode OldNode, PTreeNode NewNode, TColumnIndex OldColumn, TColumnIndex NewColumn);
  virtual void FireFocusChanged(PTreeNode Node, TColumnIndex Column);
  // The columns the focus may take (none without a header).
  virtual bool ColumnAllowsFocus(TColumnIndex) const { return false; }

  // ---- Check states ----
  TCheckState GetNodeCheckState(PTreeNode Node) const {
    return Node ? static_cast<TCheckState>(Node->CheckState) : csUncheckedNormal;
  }
  // A change the application or the user asks for: refused for disabled
  // nodes, by OnChecking and in a read-only tree; propagates through
  // tristate parents and children and clears radio siblings.
  void SetNodeCheckState(PTreeNode Node, TCheckState Value);
  void SetNodeCheckType(PTreeNode Node, TCheckType Value);
  // Nodes in exactly csCheckedNormal; walks existing nodes only (no events).
  uint32_t GetCheckedCount() const;
  // The state a click or Space leads to.
  virtual TCheckState NextCheckStateFor(TCheckType Type, TCheckState State) const;
  virtual bool FireChecking(PTreeNode Node, TCheckState& NewState);
  virtual void FireChecked(PTreeNode Node);
  // Changes the state with propagation; OnChecked for every altered node.
  virtual void FireCheckClick(PTreeNode Node, TCheckState NewState);

  // Interactive checking: a mouse press or Space shows the pressed form of
  // the node's box; release over the same node applies the remembered state,
  // any other end restores the normal form. False when the node does not
  // react (no check type, disabled, refused).
  bool BeginCheckPress(PTreeNode Node, bool ByKey = false);
  // Releases the pending press over Node (nil: nowhere); True when the
  // state was applied.
  bool EndCheckPress(PTreeNode Node);
  void CancelCheckPress();
  PTreeNode PendingCheckNode() const { return checkNode_; }
  TCheckState PendingCheckState() const { return pendingCheckState_; }

  // ---- In-place editing (tree_editing.cpp) ----
  std::function<void(TBaseTreeList& sender, TEditingEvent& event)> OnEditing;
  std::function<void(TBaseTreeList& sender, TCreateEditorEvent& event)> OnCreateEditor;
  std::function<void(TBaseTreeList& sender, PTreeNode node, TColumnIndex column)> OnEdited;
  std::function<void(TBaseTreeList& sender, TColumnIndex column)> OnEditCancelled;
  static constexpr int EditTimer = 2;
  // Milliseconds between the release of a click on the focused label and
  // the start of the edit.
  unsigned EditDelay = 1000;
  // toEditable, input enabled, not read-only; then OnEditing decides.
  virtual bool CanEditCell(PTreeNode Node, TColumnIndex Column);
  // Focuses Node and edits Column at once; True when an editor is active.
  virtual bool EditNodeCell(PTreeNode Node, TColumnIndex Column);
  // Ends a running or pending edit keeping the text (False: the editor
  // refused), or drops it.
  bool EndNodeEdit();
  bool CancelNodeEdit();
  bool EditingActive() const { return InState(tsEditing); }
  TColumnIndex EditColumn() const { return editColumn_; }
  // The node being edited (nil when none, or when it was deleted).
  PTreeNode EditNode() const { return editNode_; }
  const TEditLinkRef& EditLink() const { return editLink_; }
  // The mouse's part: a press ends a running edit (False: it refused, the
  // press is ignored) and drops a pending one; a press on the label of the
  // selected, focused node arms one; the release over that node starts the
  // delay, anywhere else disarms.
  bool EditPressed();
  void ArmEditPress() { DoStateChange(tsEditPending); }
  void EditReleased(PTreeNode HitNode, bool OnItem, TColumnIndex HitColumn);
  void DropPendingEdit();
  // F2: edits the focused cell at once; False when it may not.
  bool EditFocusedByKey();

  // ---- Notifications ----
  virtual void NotifyChange(PTreeNode Node);
  virtual void NotifyStructureChange(PTreeNode Node, TChangeReason Reason);
  virtual void ArmNotification(bool Structure, PTreeNode Node, TChangeReason Reason);
  void FireChange();
  void FireStructureChange();
  PTreeNode PendingChangeNode() const { return changeNode_; }
  PTreeNode PendingStructureChangeNode() const { return structureChangeNode_; }

  // ---- Position cache ----
  void InvalidatePositionCache();
  virtual void StartCacheValidation();
  void StopCacheValidation();
  virtual bool BuildPositionCache();
  uint32_t CacheEntryCount() const;
  const std::vector<TCacheEntry>& PositionCache() const { return cache_; }
  PTreeNode FindCacheEntryByPosition(int64_t Position, uint32_t& Top) const;
  PTreeNode FindCacheEntryByNode(PTreeNode Node, uint32_t& Top) const;
  // Builds the cache when it is needed and worth it; True when it is usable.
  bool EnsurePositionCache();

 protected:
  // ---- Hooks the control overrides (no window here) ----
  virtual void InvalidateNode(PTreeNode) {}
  virtual void InvalidateToBottom(PTreeNode) {}
  virtual void InvalidateAll() {}
  virtual void UpdateScrollBars(bool /*DoRepaint*/) {}
  virtual void SetRedrawSuspended(bool) {}
  // In-place editing steps (tree_editing.cpp).
  virtual bool CompleteEditing();
  virtual bool AbortEditing();
  virtual void StartEditing();
  // Hands the running editor the bounds of the edited cell (the control
  // knows them; the model has no view).
  virtual void UpdateEditorBounds() {}
  // Link is empty on entry; OnCreateEditor fills it (a string tree makes
  // its own editor when no handler is set).
  virtual void CreateEditLink(PTreeNode Node, TColumnIndex Column, TEditLinkRef& Link);
  // Whether the control takes input at all (the model always does).
  virtual bool InputEnabled() const { return true; }
  // The number of columns an edit may address (none without a header).
  virtual int EditColumnCount() const { return 0; }
  virtual void CancelHint() {}
  virtual void InvalidateColumn(TColumnIndex) {}
  // The height of the view the vertical offset scrolls (the control's
  // client height; none without a window).
  virtual int ViewHeight() const { return 0; }
  // Brings Node (and, Horizontally, the focused column) into the client;
  // True when the view moved.
  virtual bool ScrollIntoView(PTreeNode, bool /*Center*/, bool /*Horizontally*/) { return false; }
  virtual PTreeNode DropTargetNode() const { return nullptr; }
  // The column a newly focused node takes: the control puts the focus into
  // the main column when the focused one is no visible column.
  virtual TColumnIndex ColumnForFocusedNode(TColumnIndex Current) const { return Current; }
  // The column a selection puts the focus into: the control's header moves
  // it off a hidden column (or none) into one that may take the focus.
  virtual TColumnIndex ColumnForSelectedNode(TColumnIndex Current) const { return Current; }
  virtual void EmptyClipboardState() {}
  // Accessibility notices: after OnChecked, OnExpanded and OnCollapsed,
  // and after OnFocusChanged (the control tells the system's clients).
  virtual void AccessibleStateChanged() {}
  virtual void AccessibleFocusChanged() {}
  // A toggle about to change the rows: Delta is the height the node's
  // subtree gains (negative when it closes). The window slides its pixels.
  virtual void AnimateToggle(PTreeNode /*Node*/, int64_t /*Delta*/) {}
  // Called for every node about to be freed: every stored reference to it
  // must go (the control adds its hot node, drop target, check node, search
  // hit and edited node). Overrides call the inherited one. The destructor
  // here runs after a derived part is gone, so a derived tree clears itself
  // in its own destructor.
  virtual void forgetNode(PTreeNode Node);

  // ---- Node life ----
  PTreeNode AllocateNode();
  virtual void QueryNodeDataSize();
  virtual void InitNode(PTreeNode Node);
  virtual void InitChildren(PTreeNode Node);
  virtual void FreeNode(PTreeNode Node);
  virtual void LinkNode(PTreeNode Node, PTreeNode Destination, TTLNodeAttachMode Mode);
  virtual void UnlinkNode(PTreeNode Node, bool KeepFocus, bool Reindex);
  virtual uint32_t CountVisibleDescendants(PTreeNode Node) const;
  virtual void UpdateHiddenChildrenFlag(PTreeNode Node);
  virtual void UpdateAllHiddenChildrenFlags();
  void AddToTotalCount(PTreeNode Node, int64_t Value, bool Relative);
  void AddToTotalHeight(PTreeNode Node, int64_t Value, bool Relative);
  void SumTotalCounts(PTreeNode Node);
  void SumTotalHeights(PTreeNode Node);
  bool IsRoot(PTreeNode Node) const { return Node == root_; }
  PTreeNode ParentOrNil(PTreeNode Node) const { return Node->Parent == root_ ? nullptr : Node->Parent; }
  bool IsReachable(PTreeNode Node) const;  // every ancestor expanded and visible
  // The focus move itself, asked nothing and firing nothing: rows
  // repainted, the column fixed, the node scrolled into view, the anchor
  // following the focus while nothing is selected. With toAutoExpand the
  // node left is collapsed when it is an expanded sibling of the new one,
  // and the new one is expanded (both through ToggleNode, so the expansion
  // events may refuse).
  void MoveFocus(PTreeNode Node);
  // The plain column move, for the control's own rules (no events).
  void StoreFocusedColumn(TColumnIndex Column) { focusedColumn_ = Column; }
  // The check machine's steps (answer False when a change was refused).
  virtual bool ChangeCheckState(PTreeNode Node, TCheckState NewState);
  virtual bool PropagateCheckUp(PTreeNode Node, TCheckState NewState);

 public:
  // A node an event asks about: freeing it marks the watch, so that the
  // caller stops using a node its handler deleted.
  class TNodeWatch {
   public:
    TNodeWatch(TBaseTreeList& Tree, PTreeNode Node);
    ~TNodeWatch();
    TNodeWatch(const TNodeWatch&) = delete;
    TNodeWatch& operator=(const TNodeWatch&) = delete;
    bool Gone() const { return gone_; }

   private:
    friend class TBaseTreeList;
    TBaseTreeList& tree_;
    PTreeNode node_;
    TNodeWatch* next_;
    bool gone_ = false;
  };

 private:
  void CreateRootNode();
  void EnsureInit(PTreeNode Node) {
    if (Node && Node != root_ && !Node->Has(nsInitialized)) InitNode(Node);
  }
  void EnsureChildren(PTreeNode Node) {
    if (Node->Has(nsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  }
  PTreeNode NextInOrder(PTreeNode Node, bool ChildrenAbove, bool Init);
  PTreeNode PreviousInOrder(PTreeNode Node, bool ChildrenAbove, bool Init);
  PTreeNode NextVisibleWalk(PTreeNode Node, bool ChildrenAbove, bool Init, bool KnownShown = false);
  PTreeNode PreviousVisibleWalk(PTreeNode Node, bool ChildrenAbove, bool Init, bool KnownShown = false);
  PTreeNode LastVisibleWalk(PTreeNode Node, bool ChildrenAbove, bool Init, bool KnownShown = false);
  // Row steps for walks that start at a row, without the climb to the root.
  PTreeNode NextRow(PTreeNode Node) { return NextVisibleWalk(Node, UseChildrenAbove(true), false, true); }
  PTreeNode PreviousRow(PTreeNode Node) { return PreviousVisibleWalk(Node, UseChildrenAbove(true), false, true); }
  PTreeNode NextRowInit(PTreeNode Node) { return NextVisibleWalk(Node, UseChildrenAbove(true), true, true); }
  PTreeNode FirstVisibleWalk(PTreeNode Node, bool ChildrenAbove, bool Init);
  bool UseChildrenAbove(bool Consider) const { return Consider && (PaintOptions & toChildrenAbove); }
  PTreeNode FilteredFirst(PTreeNode Start, bool Cca, const std::function<bool(PTreeNode)>& test);
  void RawFreeSubtree(PTreeNode Node);
  void ReadRecordBody(base::TStream& Stream, int Version, PTreeNode Node, int64_t Limit);
  void RepairLoadedSubtree(PTreeNode Node);
  void SortChildren(PTreeNode Node, TColumnIndex Column, TSortDirection Direction);
  void StartChangeTimer(int id);
  void StopChangeTimer(int id);
  bool OwnsNode(PTreeNode Node) const;

  // Sum of every node's height: kept within 32-bit positions, so that no
  // running total can overflow (TotalHeight of any node is at most this).
  uint64_t heightSum_ = 0;
  bool HeightFits(int64_t delta) const {
    return static_cast<int64_t>(root_->NodeHeight) + static_cast<int64_t>(heightSum_) + delta <= INT32_MAX;
  }
  void StoreHeight(PTreeNode Node, uint32_t Value) {
    heightSum_ = heightSum_ - Node->NodeHeight + Value;
    Node->NodeHeight = static_cast<uint16_t>(Value);
  }

  PTreeNode root_ = nullptr;
  TNodePool pool_;
  TNodeWatch* watches_ = nullptr;
  uint64_t freedNodes_ = 0;
  int operationCount_ = 0;
  bool operationCancelled_ = false;
  int nodeDataSize_ = -1;
  int internalDataSize_ = 0;
  uint32_t defaultNodeHeight_ = 18;
  uint32_t visibleCount_ = 0;
  int updateCount_ = 0;
  TTreeListStates states_ = 0;
  bool destroying_ = false;
  TColumnIndex sortColumn_ = ColumnNone;
  TSortDirection sortDirection_ = sdAscending;

  ITreeTimerHost* timerHost_ = nullptr;
  PTreeNode changeNode_ = nullptr;
  PTreeNode structureChangeNode_ = nullptr;
  TChangeReason structureChangeReason_ = crIgnore;

  TNodeArray selection_;
  uint32_t selectionCount_ = 0;
  TNodeArray nodeCache_;
  uint32_t nodeCacheCount_ = 0;
  PTreeNode rangeAnchor_ = nullptr;
  int lastSelectionLevel_ = -1;
  PTreeNode focusedNode_ = nullptr;
  TColumnIndex focusedColumn_ = ColumnNone;

  std::vector<TCacheEntry> cache_;
  uint32_t cacheStartIndex_ = 0;

  int checkDepth_ = 0;
  PTreeNode checkNode_ = nullptr;

  TEditLinkRef editLink_;
  PTreeNode editNode_ = nullptr;
  TColumnIndex editColumn_ = ColumnNone;
  // Inside the link's finish: deleting the node then ends as a cancel.
  bool finishing_ = false;
  bool editNodeGone_ = false;
  // The edited node (or an ancestor) is being freed.
  void EditedNodeFreed();
  TCheckState pendingCheckState_ = csUncheckedNormal;
};

}  // namespace treeview
