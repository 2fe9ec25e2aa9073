// Drag and drop of nodes: a press that may drag arms it, moving past the
// threshold starts the system's drag loop with the selected nodes; as a
// drop target the tree finds the row and the mode under the cursor, opens
// closed parents after a pause, scrolls near its edges and hands the drop
// to OnDragDrop (ProcessDrop does the standard insertion).
#include <windows.h>
#include <ole2.h>
#include <algorithm>
#include <vector>

#include "framework/drop_target.h"
#include "framework/exception_barrier.h"
#include "treeview/win/drag_image.h"
#include "treeview/win/drag_manager.h"
#include "treeview/win/tree_data_object.h"
#include "treeview/win/tree_list_control.h"
#include "treeview/win/tree_list_timers.h"

namespace treeview {

namespace {

// Bits add up: MK_SHIFT | MK_LBUTTON gives ssShift | ssLeft, and bits without a match here are
// dropped.
TShiftState ShiftOfKeyState(DWORD keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_ALT) s |= ssAlt;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  return s;
}
}  // namespace

// The manager is made on first use and kept until ReleaseDrag or DragManagerGone clears it. The
// handler gets the first chance; whenever it leaves nothing usable, the tree makes its own, so the
// returned reference has an object behind it.
TTLDragManager& TTreeListControl::GetDragManager() {
  if (!dragManager_ && OnCreateDragManager) {
    TCreateDragManagerEvent e;
    OnCreateDragManager(*this, e);
    // A manager of another tree would serve that tree's drags.
    if (e.dragManager && e.dragManager->Owner() != this) {
      // The event handed its reference over to the tree, so a refused manager has to be released
      // here. The null then leads to the tree's own manager below.
      e.dragManager->Release();
      e.dragManager = nullptr;
    }
    dragManager_ = e.dragManager;
  }
  if (!dragManager_) dragManager_ = new TTLDragManager(*this);
  return *dragManager_;
}

// The comparison keeps a late call from an earlier manager from clearing the pointer to its
// successor. Nothing is released here; the pointer is only forgotten.
void TTreeListControl::DragManagerGone(TTLDragManager* Manager) {
  if (dragManager_ == Manager) dragManager_ = nullptr;
}

// Repeated calls are harmless because dropRegistered_ records what was done. A failed registration
// leaves it false, so a later call tries again.
void TTreeListControl::RegisterDropTarget(bool Register) {
  if (Register && !dropRegistered_ && (MiscOptions & toAcceptOLEDrop) && HandleAllocated()) {
    // Fails without OLE on this thread: the tree then takes no drops.
    dropRegistered_ = SUCCEEDED(::RegisterDragDrop(Handle(), &GetDragManager()));
  } else if (!Register && dropRegistered_) {
    // Without a window there is nothing to revoke, but the flag is still cleared so that a new
    // window can register.
    if (HandleAllocated()) ::RevokeDragDrop(Handle());
    dropRegistered_ = false;
  }
}

// The order matters: the window gives up its drop target while the manager it was registered with
// is still held. The data object and the manager are detached before their release, because others
// may hold references that keep them alive after this tree lets go.
void TTreeListControl::ReleaseDrag() {
  RegisterDropTarget(false);
  if (dragObject_) {
    dragObject_->Detach();
    dragObject_->Release();
    dragObject_ = nullptr;
  }
  // The member is already null when Detach and Release run, so a DragManagerGone call during
  // either finds nothing to clear.
  if (TTLDragManager* m = std::exchange(dragManager_, nullptr)) {
    m->Detach();
    m->Release();
  }
  dragImage_.reset();
  dragSelection_.clear();
}

// With Immediate the whole drag runs before this returns; otherwise the tree only waits for
// DragThresholdReached. A call while a drag is pending or running changes nothing, not even the
// threshold.
void TTreeListControl::BeginNodeDrag(bool Immediate, int Threshold) {
  if (InState(tsOLEDragPending | tsOLEDragging)) return;
  // A negative Threshold takes the larger system metric for both axes: metrics of 4 and 6 give 6.
  // Zero is kept and counts as reached without any movement.
  dragThreshold_ = Threshold >= 0 ? Threshold : std::max(::GetSystemMetrics(SM_CXDRAG), ::GetSystemMetrics(SM_CYDRAG));
  if (Immediate)
    RunOLEDrag(lastClick_);
  else
    TBaseTreeList::DoStateChange(tsOLEDragPending);
}

// One axis is enough. With a threshold of 4 and a press at (100, 50), the point (104, 50) starts
// the drag and (103, 53) does not.
bool TTreeListControl::DragThresholdReached(int X, int Y) const {
  return InState(tsOLEDragPending) &&
         (std::abs(X - lastClick_.x) >= dragThreshold_ || std::abs(Y - lastClick_.y) >= dragThreshold_);
}

// Runs a drag from start to end and returns only after the system's loop has finished.
// tsOLEDragging stays set through the handlers and the deletion of moved nodes, so BeginNodeDrag
// refuses a second drag in all that time.
void TTreeListControl::RunOLEDrag(POINT StartPoint) {
  AbortEditing();
  if (hotNode_) {
    InvalidateNode(hotNode_);
    hotNode_ = nullptr;
  }
  // This has to come before the selection is collected below, or an unselected focused node would
  // be missing from the drag.
  if (PTreeNode f = FocusedNode(); f && !f->Has(nsSelected)) {
    IncludeInSelection(f);
    InvalidateNode(f);
  }
  ::UpdateWindow(Handle());
  // The list is taken once, at the start. DragOverStep checks drop targets against it, and a
  // completed move deletes from it.
  dragSelection_ = GetSortedSelection(true);
  TBaseTreeList::DoStateChange(tsOLEDragging, tsOLEDragPending | tsClearPending);
  if (OnStartDrag) OnStartDrag(*this);
  // GetDragManager also makes sure that dragManager_ is set before the lines below use it.
  fw::ComPtr<IDropSource> manager(&GetDragManager());
  fw::ComPtr<IDataObject> data = fw::ComPtr<IDataObject>::Attach(dragManager_->ObtainDataObject());
  // A data object of another class fails the cast and is not tracked. For the tree's own,
  // dragObject_ holds a separate reference, given back after the loop or in ReleaseDrag.
  if (auto* own = dynamic_cast<TTLDataObject*>(data.Get())) {
    own->AddRef();
    dragObject_ = own;
  }
  BuildDragImage(StartPoint);
  lastDropMode_ = dmOnNode;
  DWORD effect = DROPEFFECT_NONE;
  const HRESULT r =
      data ? dragManager_->StartSystemDragLoop(data.Get(), DragOperationsToEffects(DragOperations), &effect) : E_FAIL;
  // The effect counts only when the loop ended in a drop. After a cancel or a failure it is reset,
  // so no nodes are deleted below.
  if (r != DRAGDROP_S_DROP) effect = DROPEFFECT_NONE;
  POINT p{};
  ::GetCursorPos(&p);
  ::ScreenToClient(Handle(), &p);
  TEndDragEvent end{p, effect};
  if (OnEndDrag) OnEndDrag(*this, end);
  DragDone();
  if (dragImage_) dragImage_->EndDrag();
  // Whoever still holds the drag's data gets nothing more from this tree.
  if (dragObject_) {
    dragObject_->Detach();
    std::exchange(dragObject_, nullptr)->Release();
  }
  // The test is for a move alone: DROPEFFECT_MOVE | DROPEFFECT_COPY deletes nothing.
  if (effect == DROPEFFECT_MOVE && (AutoOptions & toAutoDeleteMovedNodes)) {
    BeginUpdate();
    // Each deletion forgets the node, so the list shrinks as it goes.
    while (!dragSelection_.empty()) {
      // The node leaves the list before it is deleted, so the loop ends whatever DeleteNode does
      // to the list.
      PTreeNode n = dragSelection_.back();
      dragSelection_.pop_back();
      DeleteNode(n, true);
    }
    EndUpdate();
  }
  TBaseTreeList::DoStateChange(0, tsOLEDragging);
  dragSelection_.clear();
}

// Paints the selected rows around the hot spot into a bitmap of DragWidth by DragHeight and hands
// it to the drag image, which is made once and reused by later drags.
void TTreeListControl::BuildDragImage(POINT HotSpot) {
  if (!CanShowDragImage() || DragWidth <= 0 || DragHeight <= 0) return;
  // Tree coordinates of the picture: the hot spot in its middle.
  const TTLRect r = DragImageRect(HotSpot.x + EffectiveOffsetX(), HotSpot.y - OffsetY, DragWidth, DragHeight);
  TBitmap picture(DragWidth, DragHeight, TPixelFormat::pf32bit);
  const TColor back = Color();
  picture.Canvas().Brush().SetColor(back);
  const RECT all{0, 0, DragWidth, DragHeight};
  picture.Canvas().FillRect(all);
  // Only the part at or right of and below the tree's origin has rows.
  const RECT window{std::max(0, r.Left), std::max(0, r.Top), r.Right, r.Bottom};
  if (window.right > window.left && window.bottom > window.top) {
    TTreePaintOptions options = tpSelection | tpSelectedOnly;
    if (DragImageKind == diMainColumnOnly) options |= tpMainColumnOnly;
    // The target point makes up for the clipped part. With DragWidth 200 and the hot spot at tree
    // x 40, r.Left is -60 and window.left 0, so rows start 60 pixels into the picture.
    PaintTree(picture.Canvas(), window, {window.left - r.Left, window.top - r.Top}, options);
  }
  if (!dragImage_) dragImage_ = std::make_unique<TTLDragImage>();
  // The key is the colour the picture was filled with, so pixels that no row painted over still
  // match it.
  dragImage_->ColorKey = static_cast<uint32_t>(ColorToRGB(back));
  POINT topLeft{HotSpot.x - DragWidth / 2, HotSpot.y - DragHeight / 2}, hot = HotSpot;
  ::ClientToScreen(Handle(), &topLeft);
  ::ClientToScreen(Handle(), &hot);
  dragImage_->Prepare(picture, topLeft, hot);
}

// Mouse buttons in Shift and the point play no part in this proposal; only the three modifier
// keys, the allowed effects and whether the drag began in this tree do.
uint32_t TTreeListControl::ProposeDropEffect(TTreeListControl* Source, TShiftState Shift, POINT,
                                             uint32_t AllowedEffects) {
  unsigned keys = 0;
  if (Shift & ssShift) keys |= dkShift;
  if (Shift & ssCtrl) keys |= dkCtrl;
  if (Shift & ssAlt) keys |= dkAlt;
  return treeview::ProposeDropEffect(Source == this, keys, AllowedEffects);
}

// Entering does not scroll, because DragOverStep scrolls only on dsDragMove. The picture is shown
// after that step, when the drop mark has already been painted.
HRESULT TTreeListControl::OLEDragEnter(IDataObject*, DWORD KeyState, POINT Pt, DWORD& Effect) {
  TTreeListControl* source = GetDragManager().SourceTree();
  dropTargetActive_ = true;
  scrollTimerArmed_ = false;
  POINT c = Pt;
  ::ScreenToClient(Handle(), &c);
  DragOverStep(source, KeyState, dsDragEnter, c, Effect);
  if (source && source->DragImage()) source->DragImage()->Show();
  return S_OK;
}

HRESULT TTreeListControl::OLEDragOver(TTreeListControl* Source, DWORD KeyState, TDragState State, POINT Pt,
                                      DWORD& Effect) {
  POINT c = Pt;
  ::ScreenToClient(Handle(), &c);
  DragOverStep(Source, KeyState, State, c, Effect);
  return S_OK;
}

// Effect comes in as the effects the source allows and goes out as the answer for this point. The
// steps build on each other: scroll, find the row, set the drop mark, move the picture, then
// propose an effect and let OnDragOver decide.
void TTreeListControl::DragOverStep(TTreeListControl* Source, DWORD KeyState, TDragState State, POINT Client,
                                    DWORD& Effect) {
  // Kept for DragScrollTimer, which runs without a new mouse position.
  lastDragPoint_ = Client;
  const uint32_t allowed = Effect;
  bool scrolled = false;
  // Near an edge the rows scroll now and, while the cursor stays, on the
  // scroll timer (after the delay when the cursor is inside the client).
  if (State == dsDragMove && dropTargetActive_) {
    scrollDirections_ = GetAutoScrollDirections(Client.x, Client.y);
    if (scrollDirections_) {
      const TScrollDelta d = DragScrollDelta(DragScrollView(), scrollDirections_);
      if (d.X != 0 || d.Y != 0) scrolled = ApplyScrollOffset(int64_t{OffsetX} + d.X, int64_t{OffsetY} + d.Y, sufAll);
      // The timer starts only once per stay near an edge; restarting it on each move would keep
      // pushing the delay back.
      if (!InState(tsScrolling | tsScrollPending)) {
        TBaseTreeList::DoStateChange(tsScrollPending);
        TTreeListControl* tree = this;
        TWinControl::StartTimer(tree_timers::kScroll, std::max(1u, AutoScrollInterval),
                                [tree] { tree->AutoScrollTimer(); });
      }
    } else if (InState(tsScrolling | tsScrollPending)) {
      StopAutoScroll();
    }
  }
  TTLHitResult h;
  // The hit test follows the scrolling, so it finds the row that is under the cursor now.
  GetHitResultAt(Client.x, Client.y, true, h);
  TDropHit hit;
  hit.OnNode = h.HitNode && h.Has(hzOnItem);
  hit.OnLabel = h.Has(hzOnLabel) || h.Has(hzRightOfLabel);
  hit.InMainColumn = !UseColumns() || h.HitColumn == header_->GetMainColumn();
  if (hit.OnNode) {
    // Adding OffsetY turns the node's tree position into a client one. A top of 300 with OffsetY
    // -250 is at client 50, so a cursor at 58 is 8 pixels into the row.
    hit.YInRow = Client.y - static_cast<int>(GetNodeTop(h.HitNode) + OffsetY);
    hit.RowHeight = static_cast<int>(GetNodeHeight(h.HitNode));
  }
  const TDropMode mode = DetermineDropMode(hit, PaintOptions & toShowDropmark, MiscOptions & toReportMode);
  PTreeNode target = mode == dmNowhere ? nullptr : h.HitNode;
  // The mode is compared too, since the cursor can go from one part of a row to another. That
  // updates the mark but leaves the expand timer counting, as only a new node restarts it.
  if (target != dropTargetNode_ || mode != lastDropMode_) {
    const bool newNode = target != dropTargetNode_;
    SetDropTarget(target, mode);
    if (newNode) {
      TWinControl::StopTimer(tree_timers::kExpand);
      if (FocusedColumn() < 0 && UseColumns()) StoreFocusedColumn(header_->GetMainColumn());
      if (target && (AutoOptions & toAutoDropExpand) && target->Has(nsHasChildren) && !target->Has(nsExpanded)) {
        TTreeListControl* tree = this;
        TWinControl::StartTimer(tree_timers::kExpand, std::max(1u, AutoExpandDelay),
                                [tree] { tree->ExpandDropTarget(); });
      }
    }
  }
  ::UpdateWindow(Handle());
  if (Source && Source->DragImage()) {
    POINT screen = Client;
    ::ClientToScreen(Handle(), &screen);
    Source->DragImage()->MoveTo(screen);
  }
  const TShiftState shift = ShiftOfKeyState(KeyState);
  uint32_t effect = ProposeDropEffect(Source, shift, Client, allowed);
  TDragOverEvent e{Source, shift, State, Client, lastDropMode_, effect};
  if (OnDragOver) OnDragOver(*this, e);
  // Since accept starts false, a tree without an OnDragOver handler refuses the drop.
  effect = e.accept ? e.effect : DROPEFFECT_NONE;
  // A move within this tree never puts a node under itself.
  if (Source == this && (effect & DROPEFFECT_MOVE) && !(effect & DROPEFFECT_COPY) &&
      DropIntoOwnSubtree(*this, dragSelection_, dropTargetNode_ ? dropTargetNode_ : RootNode(),
                         AttachModeForDrop(lastDropMode_)))
    effect = DROPEFFECT_NONE;
  // Added after the refusals, so even a refused point can report scrolling; OLEDragDrop removes
  // the bit before it judges the effect.
  if (scrolled) effect |= DROPEFFECT_SCROLL;
  Effect = effect;
}

TDragScrollView TTreeListControl::DragScrollView() {
  TDragScrollView v;
  v.ClientWidth = ClientWidth();
  v.ClientHeight = ClientHeight();
  v.RangeX = RangeX();
  v.RangeY = FullRangeY();
  v.EffectiveOffsetX = EffectiveOffsetX();
  v.OffsetY = OffsetY;
  v.VerticalIncrement = ScrollBarOptions.VerticalIncrement;
  v.HorizontalIncrement = ScrollBarOptions.HorizontalIncrement;
  return v;
}

// The directions are worked out again from the last drag point on each tick. No distance left to
// scroll, because the point is off the edges or the range is used up, ends the timer.
void TTreeListControl::DragScrollTimer() {
  scrollDirections_ = AutoScrollDirections(AutoScrollView(), lastDragPoint_.x, lastDragPoint_.y);
  const TScrollDelta d = DragScrollDelta(DragScrollView(), scrollDirections_);
  if (d.X == 0 && d.Y == 0) {
    StopAutoScroll();
    return;
  }
  ApplyScrollOffset(int64_t{OffsetX} + d.X, int64_t{OffsetY} + d.Y, sufAll);
  ::UpdateWindow(Handle());
}

void TTreeListControl::ExpandDropTarget() {
  // Stopping the timer first makes this a single shot for each target.
  TWinControl::StopTimer(tree_timers::kExpand);
  PTreeNode n = dropTargetNode_;
  // The target may have been cleared or opened during the delay, and toggling an open node would
  // close it.
  if (!n || !n->Has(nsHasChildren) || n->Has(nsExpanded)) return;
  TTreeListControl* source = dragManager_ ? dragManager_->SourceTree() : nullptr;
  TTLDragImage* image = source ? source->DragImage() : nullptr;
  const bool shown = image && image->Visible();
  // The picture is out of the way while the rows repaint, and comes back only if it was visible
  // before.
  if (shown) image->Hide();
  ToggleNode(n);
  ::UpdateWindow(Handle());
  if (shown) image->Show();
}

// The common end of a leave and a drop. lastDropMode_ is kept while the target is cleared, so
// OLEDragLeave can still report it. The manager is only looked up, not created, for this.
void TTreeListControl::EndDropTarget() {
  if (HandleAllocated()) TWinControl::StopTimer(tree_timers::kExpand);
  StopAutoScroll();
  scrollTimerArmed_ = false;
  scrollDirections_ = 0;
  dropTargetActive_ = false;
  TTreeListControl* source = dragManager_ ? dragManager_->SourceTree() : nullptr;
  if (source && source->DragImage()) source->DragImage()->Hide();
  SetDropTarget(nullptr, lastDropMode_);
  if (HandleAllocated()) ::UpdateWindow(Handle());
}

// The drop state is gone before the handler runs, and whatever it writes into the event is
// ignored.
void TTreeListControl::OLEDragLeave() {
  EndDropTarget();
  TDragOverEvent e{nullptr, 0, dsDragLeave, POINT{0, 0}, lastDropMode_, DROPEFFECT_NONE};
  if (OnDragOver) OnDragOver(*this, e);
}

// Returns S_OK after a drop, E_FAIL when the point is refused or the last step throws, and
// E_UNEXPECTED when OnDragDrop throws. Each of these paths passes through EndDropTarget.
HRESULT TTreeListControl::OLEDragDrop(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect) {
  TTreeListControl* source = GetDragManager().SourceTree();
  // The last look at the point decides, without scrolling any more.
  dropTargetActive_ = false;
  if (HandleAllocated()) TWinControl::StopTimer(tree_timers::kExpand);
  StopAutoScroll();
  POINT c = Pt;
  ::ScreenToClient(Handle(), &c);
  HRESULT result = S_OK;
  // The caller is OLE, so exceptions are turned into result codes here instead of leaving the
  // method.
  try {
    DragOverStep(source, KeyState, dsDragMove, c, Effect);
  } catch (...) {
    EndDropTarget();
    Effect = DROPEFFECT_NONE;
    return E_FAIL;
  }
  // A leftover scroll bit would make a refused drop look like a non-zero effect in the next test.
  Effect &= ~DROPEFFECT_SCROLL;
  if (Effect != DROPEFFECT_NONE) {
    TDragDropEvent e{source, DataObject, {}, ShiftOfKeyState(KeyState), c, Effect, lastDropMode_};
    for (CLIPFORMAT f : fw::DataObjectFormats(DataObject)) e.formats.push_back(f);
    try {
      if (OnDragDrop) OnDragDrop(*this, e);
      Effect = e.effect;
    } catch (...) {
      Application().HandleException(std::current_exception());
      Effect = DROPEFFECT_NONE;
      result = E_UNEXPECTED;
    }
  } else {
    result = E_FAIL;
  }
  EndDropTarget();
  return result;
}

// The system's drag loop takes the button's release for itself, so the tree sends its window the
// matching message to finish the press.
void TTreeListControl::DragDone() {
  if (!HandleAllocated()) return;
  POINT p{};
  ::GetCursorPos(&p);
  ::ScreenToClient(Handle(), &p);
  // The flags are read before the next statement clears them. Right wins over middle, and left is
  // the fallback when neither is set.
  const UINT msg = InState(tsRightButtonDown)    ? WM_RBUTTONUP
                   : InState(tsMiddleButtonDown) ? WM_MBUTTONUP
                                                 : WM_LBUTTONUP;
  TBaseTreeList::DoStateChange(0, tsLeftButtonDown | tsMiddleButtonDown | tsRightButtonDown);
  ::SendMessageW(Handle(), msg, 0, MAKELPARAM(p.x, p.y));
}

// Inserts the dropped data and changes Effect to what the source should still do. An effect with
// neither copy nor move inserts nothing and returns false.
bool TTreeListControl::ProcessDrop(IDataObject* DataObject, PTreeNode TargetNode, uint32_t& Effect,
                                   TTLNodeAttachMode AttachMode) {
  if (AttachMode == amNoWhere || !DataObject) {
    Effect = DROPEFFECT_NONE;
    return false;
  }
  TTreeListControl* source = TreeFromDataObject(DataObject);
  bool result = false;
  BeginUpdate();
  // A drop within one tree is already covered by the BeginUpdate above; a different source gets
  // its own pair, closed below even after an exception.
  if (source && source != this) source->BeginUpdate();
  try {
    if ((Effect & DROPEFFECT_MOVE) && source) {
      // The last argument is true for a move alone, while move and copy together pass false.
      result = InsertFromDataObject(source, DataObject, TargetNode, AttachMode, !(Effect & DROPEFFECT_COPY));
      // Moved here already: the source must not delete them again.
      Effect = DROPEFFECT_NONE;
    } else if (Effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) {
      // A move from data without a source tree is inserted like a copy. Effect keeps its move bit,
      // which leaves removing the original to the other side.
      result = InsertFromDataObject(source, DataObject, TargetNode, AttachMode, false);
    }
  } catch (...) {
    Effect = DROPEFFECT_NONE;
    result = false;
  }
  if (source && source != this) source->EndUpdate();
  EndUpdate();
  return result;
}

}  // namespace treeview
