// The tree control's mouse in the rows: hit tests, hot tracking, the
// cursor, presses, releases and double clicks, node-height tracking, and
// the pop-up menus and help a press or key brings up.
#include <windowsx.h>
// The message crackers' helpers share names with the tree's walks.
#undef GetFirstChild
#undef GetNextSibling

#include <algorithm>
#include <cstdlib>

#include "framework/shell_ui.h"
#include "treeview/win/tree_list_control.h"
#include "treeview/win/tree_list_timers.h"
#include "treeview/win/tree_resources.h"
using namespace base;

namespace treeview {

namespace {

// Mouse messages carry Shift and Ctrl but not Alt, which is why Alt is read from the keyboard
// state.
TShiftState ShiftOfKeys(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (::GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

}  // namespace

// With Relative, X and Y are client coordinates and the scroll offsets are applied here; without
// it they already count from the start of the content.
void TTreeListControl::GetHitResultAt(int X, int Y, bool Relative, TTLHitResult& Result) {
  Result = TTLHitResult{};
  const int cw = ClientWidth(), ch = ClientHeight();
  if (X < 0) Result.HitZones |= HitBit(hzLeftOfClient);
  if (X > std::max(cw, RangeX())) Result.HitZones |= HitBit(hzRightOfClient);
  if (Y < 0) Result.HitZones |= HitBit(hzAbove);
  if (Y > std::max<int64_t>(ch, FullRangeY())) Result.HitZones |= HitBit(hzBelow);
  // A point outside both the window and the content gets only its direction, and at a corner two
  // of them. No node or column is set.
  if (Result.HitZones) return;
  const int fixed = header_->HasColumns() ? header_->Columns().FixedColumnsWidth() : 0;
  int x = X;
  // Fixed columns do not scroll, so only points to their right are shifted. The shifted value
  // matters in a tree without columns; with columns it is replaced below.
  if (Relative && X >= fixed) x += EffectiveOffsetX();
  int nodeTop = -1;
  // OffsetY is zero or negative: scrolled to -300, a click at 20 looks for the row at 320.
  PTreeNode node = GetNodeAtPosition(0, Relative ? Y - OffsetY : Y, false, nodeTop);
  if (!node) {
    Result.HitZones = HitBit(hzNowhere);
    return;
  }
  Result.HitNode = node;
  TCellHitInput in;
  int cellLeft = 0, cellRight = std::max(cw, RangeX());
  TColumnIndex column = ColumnNone;
  if (header_->HasColumns()) {
    column = header_->Columns().ColumnAtPoint(X, 0, Relative);
    Result.HitColumn = column;
    // Beside all columns the row is still known, so HitNode stays set although the zone is
    // hzNowhere. Callers must look at the zones too.
    if (column == ColumnInvalid) {
      Result.HitZones = HitBit(hzNowhere);
      return;
    }
    header_->Columns().GetColumnBounds(column, cellLeft, cellRight);
    x = X;  // column bounds are client coordinates
  }
  const TColumnIndex main = header_->GetMainColumn();
  // A tree without columns, or without a main column, treats the cell as the main one, which
  // carries the tree's lines, buttons and images.
  in.MainColumn = column == ColumnNone || column == main || main == ColumnNone;
  in.X = x - cellLeft;
  in.Y = (Relative ? Y - OffsetY : Y) - nodeTop;
  in.CellWidth = cellRight - cellLeft;
  in.CellHeight = static_cast<int>(GetNodeHeight(node));
  in.Indent = indent_;
  // A node of level 2 with toShowRoot and an indent of 18 starts at (2 + 1) * 18 = 54. Under
  // toFixedIndent the same node gets 18.
  in.Indentation = (PaintOptions & toFixedIndent)
                       ? indent_
                       : static_cast<int>(GetNodeLevel(node) + ((PaintOptions & toShowRoot) ? 1 : 0)) * indent_;
  in.ShowButtons = PaintOptions & toShowButtons;
  in.HasChildren = node->Has(nsHasChildren);
  in.ButtonWidth = buttonWidth_;
  in.ReportMode = MiscOptions & toReportMode;
  in.Margin = margin_;
  // A width of 0 means that the cell has no such image; the check box's width thus also tells
  // whether there is one.
  const TNodeImageWidths images = GetNodeImageWidths(node, column, in.MainColumn);
  in.HasCheckType = images.Check > 0;
  in.CheckWidth = images.Check;
  in.StateImageWidth = images.State;
  in.ImageWidth = images.Normal;
  {
    // The text is measured on a memory DC with the tree's font, so a hit test draws nothing on the
    // screen.
    fw::ClientDC screen;
    fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
    TCanvas canvas(dc.Get());
    canvas.Font().Assign(Font());
    in.TextWidth = FireGetNodeWidth(&canvas, node, column);
  }
  in.Alignment = header_->Columns().IsValidColumn(column) ? header_->Columns()[column]->Alignment() : Alignment;
  in.NodeHeightResize = MiscOptions & toNodeHeightResize;
  Result.HitZones = CellHitZones(in);
}

// ---- Mouse

void TTreeListControl::FireHotChange(PTreeNode OldNode, PTreeNode NewNode) {
  if (!OnHotChange) return;
  THotChangeEvent e{OldNode, NewNode};
  OnHotChange(*this, e);
}

void TTreeListControl::ClearHotNode() {
  if (!hotNode_) return;
  PTreeNode old = hotNode_;
  // Cleared before the event, so a handler that asks already finds no hot node. The old node is
  // kept aside for the event and the repaint.
  hotNode_ = nullptr;
  hotButton_ = false;
  FireHotChange(old, nullptr);
  if ((PaintOptions & toHotTrack) || (MiscOptions & toCheckSupport)) InvalidateNode(old);
}

void TTreeListControl::TrackHotNode(int X, int Y) {
  TTLHitResult h;
  GetHitResultAt(X, Y, true, h);
  const bool onButton = h.HitNode && h.Has(hzOnButton);
  PTreeNode node = nullptr;
  // A node turns hot over its check box or label, anywhere in its row under toFullRowSelect, and
  // over its button under the Explorer theme. Elsewhere in the row nothing is hot.
  if (h.HitNode && (h.Has(hzOnCheckBox) || h.Has(hzOnLabel) || (SelectionOptions & toFullRowSelect) ||
                    (onButton && UsesExplorerTheme())))
    node = h.HitNode;
  const bool tracks = (PaintOptions & toHotTrack) || (MiscOptions & toCheckSupport);
  PTreeNode old = hotNode_;
  const bool nodeChanged = node != old;
  if (nodeChanged || h.HitColumn != hotColumn_) {
    // Another column of the same hot node is no change of the hot node.
    if (nodeChanged) FireHotChange(old, node);
    if (tracks) InvalidateNode(old);
    hotNode_ = node;
    hotColumn_ = h.HitColumn;
  }
  // The button glyph turns hot only under hot tracking, and only on the hot node.
  const bool button = node && onButton && (PaintOptions & toHotTrack);
  // A new hot row is repainted if hot tracking or check boxes depend on it, and an unchanged one
  // only when its button gains or loses the hot look.
  if (node && ((nodeChanged && tracks) || button != hotButton_)) InvalidateNode(node);
  hotButton_ = button;
}

// Node is the row whose height an edge drag would change, or null. SetTreeCursor, the press and
// the double click share this test, so the split cursor shows just where a resize can begin.
bool TTreeListControl::NodeHeightEdgeAt(const TTLHitResult& Hit, PTreeNode& Node) {
  Node = nullptr;
  if (!(MiscOptions & toNodeHeightResize) || !Hit.HitNode || !Hit.Has(hzOnItem)) return false;
  if (!Hit.Has(hzOnUpperEdge) && !Hit.Has(hzOnLowerEdge)) return false;
  // Only cells of fixed columns carry height edges, so a tree without columns has none.
  auto& cols = header_->Columns();
  if (Hit.HitColumn < 0 || !cols.IsValidColumn(Hit.HitColumn) || !(cols[Hit.HitColumn]->Options() & coFixed))
    return false;
  // The upper edge belongs to the row above.
  Node = Hit.Has(hzOnUpperEdge) ? GetPreviousVisible(Hit.HitNode) : Hit.HitNode;
  // The first row has no visible row above it, so its upper edge resizes nothing.
  return Node && Node != RootNode();
}

// The split cursor comes before the hot cursor, and that before the control's own; a handler of
// OnGetCursor has the last word. False leaves the choice to default handling.
bool TTreeListControl::SetTreeCursor() {
  TCursor cursor = TWinControl::Cursor;
  // WM_SETCURSOR carries no position, so the mouse is asked for its current one.
  POINT p;
  ::GetCursorPos(&p);
  ::ScreenToClient(Handle(), &p);
  bool split = false;
  if (MiscOptions & toNodeHeightResize) {
    TTLHitResult h;
    GetHitResultAt(p.x, p.y, true, h);
    PTreeNode edge;
    split = NodeHeightEdgeAt(h, edge);
  }
  if (split)
    cursor = crTLVertSplit;
  else if ((PaintOptions & toHotTrack) && hotNode_ && HotCursor != crDefault)
    cursor = HotCursor;
  if (OnGetCursor) {
    TGetCursorEvent e{cursor};
    OnGetCursor(*this, e);
    cursor = e.cursor;
  }
  // A handler that picks crDefault still has it set here; without a handler the default is left to
  // the system.
  if (cursor == crDefault && !split && !OnGetCursor) return false;
  HCURSOR h = Screen().CursorHandle(cursor);
  if (!h) return false;
  ::SetCursor(h);
  return true;
}

void TTreeListControl::HandleMouseMove(WPARAM Keys, int X, int Y) {
  // The drag starts from the place of the press, not from where the mouse is by now, so it takes
  // the row that was pressed.
  if (DragThresholdReached(X, Y)) {
    RunOLEDrag(lastClick_);
    return;
  }
  // The first move after a press on a row edge turns the press into a resize and drops whatever
  // else was pending. The same call then goes on to the resizing below.
  if (InState(tsNodeHeightTrackPending)) {
    CancelHint();
    StopWheelPanning();
    StopInputTimers();
    searcher_.Reset();
    TBaseTreeList::DoStateChange(tsNodeHeightTracking, tsEditPending | tsNodeHeightTrackPending |
                                                           tsIncrementalSearching | tsOLEDragPending | tsScrolling |
                                                           tsScrollPending | tsVCLDragPending);
  }
  if (InState(tsDrawSelPending)) {
    UpdateBand(X, Y);
    // A band may be pulled up or to the left, so its corners are sorted before it is measured.
    const TTLRect b =
        SortRectCorners({selectionBand_.left, selectionBand_.top, selectionBand_.right, selectionBand_.bottom});
    // Below the system's drag distance the press may still be a click, so neither the selection
    // nor the screen changes.
    if (b.Width() > ::GetSystemMetrics(SM_CXDRAG) || b.Height() > ::GetSystemMetrics(SM_CYDRAG)) {
      // The press kept the selection for a possible drag. Now that it has become a band, the
      // clearing it put off is done.
      if (InState(tsClearPending)) {
        TBaseTreeList::DoStateChange(0, tsClearPending);
        DeselectAll();
      }
      TBaseTreeList::DoStateChange(tsDrawSelecting, tsDrawSelPending);
      // A band selects whole rows through the tree column, so the focus
      // follows it there.
      StoreFocusedColumn(header_->GetMainColumn());
      BandSelect();
      // The band shows from now on.
      Invalidate();
    }
    return;
  }
  if (InState(tsNodeHeightTracking)) {
    if (heightNode_) {
      TNodeHeightTrackingEvent e{heightNode_, heightColumn_, ShiftOfKeys(Keys), heightOrigin_, {X, Y}};
      if (OnNodeHeightTracking) OnNodeHeightTracking(*this, e);
      // The handler may refuse the move, and heightNode_ is tested again because it can be cleared
      // while the handler runs.
      if (e.allowed && heightNode_) {
        // The new height is the distance from the row's top: a top of 100 and Y 130 give 30. Above
        // the top it stays at 1, since a negative value would become huge in the unsigned height.
        SetNodeHeight(heightNode_, static_cast<uint32_t>(std::max<LONG>(1, Y - heightOrigin_.y)));
        InvalidateToBottom(heightNode_);
      }
    }
    return;
  }
  // Moving this far after the middle press marks it as a drag, so ButtonUpMessage will end the
  // panning with the release.
  if (InState(tsWheelPanning) && InState(tsWheelScrolling) &&
      (std::abs(X - lastClick_.x) >= ::GetSystemMetrics(SM_CXDRAG) ||
       std::abs(Y - lastClick_.y) >= ::GetSystemMetrics(SM_CYDRAG)))
    TBaseTreeList::DoStateChange(0, tsWheelScrolling);
  const bool autoScroll =
      !header_->Busy() &&
      (Panning() || ((AutoOptions & toAutoScroll) && (RubberBandActive() || InState(tsFrameworkDragging))));
  if (autoScroll) ArmAutoScroll(X, Y);
  if (Panning()) UpdatePanningCursor(X, Y);
  if (!RubberBandActive()) {
    TrackHotNode(X, Y);
  } else if (InState(tsDrawSelecting) && !InState(tsScrolling)) {
    // The old band is kept because its area must be repainted along with the new one. Once the
    // selection itself changes, rows outside both may look different, and the whole window is
    // repainted.
    const RECT before = selectionBand_;
    if (UpdateBand(X, Y)) {
      if (BandSelect())
        Invalidate();
      else
        InvalidateBandArea(before, selectionBand_);
    }
    ::UpdateWindow(Handle());
  }
}

// The order matters: height edge, expand button and check box each take the press and return
// before the selection is touched. Then the selection is cleared or a band begun, the focus moves,
// the node is selected, and a drag starts last.
void TTreeListControl::ProcessMouseDown(TMouseButton Button, WPARAM Keys, int X, int Y) {
  if (Panning()) {
    StopWheelPanning();
    return;
  }
  // A running edit ends first; one that will not end keeps the press.
  if (!EditPressed()) return;
  // Read before SetFocus, so that the click that merely brings the focus to the tree does not also
  // start an edit.
  const bool wasFocused = Focused();
  if (!Focused() && Enabled() && Visible()) SetFocus();
  TTLHitResult h;
  GetHitResultAt(X, Y, true, h);
  // Remembered for the release and the double click, which report a column only if it is still the
  // one pressed.
  header_->Columns().ClickedColumn = h.HitColumn;
  PTreeNode node = h.HitNode;
  const bool multi = SelectionOptions & toMultiSelect;
  const bool fullRow = SelectionOptions & toFullRowSelect;
  const bool grid = MiscOptions & toGridExtensions;
  const TShiftState shift = ShiftOfKeys(Keys);
  const bool alt = shift & ssAlt;
  const bool shiftEmpty = !(shift & (ssShift | ssCtrl));

  TColumnIndex newColumn = FocusedColumn();
  bool columnChanged = false;
  if (h.Has(hzOnLabel) || fullRow || grid) {
    // Only toExtendedFocus lets the focus follow the clicked column. A column that refuses the
    // focus leaves the old one in place, and the press goes on without a column change.
    newColumn = (SelectionOptions & toExtendedFocus) ? h.HitColumn : header_->GetMainColumn();
    columnChanged = newColumn != FocusedColumn();
    if (columnChanged && !ColumnAllowsFocus(newColumn)) {
      columnChanged = false;
      newColumn = FocusedColumn();
    }
  }
  const bool nodeChanged = node != FocusedNode();
  const bool labelHit = !alt && (h.Has(hzOnLabel) || h.Has(hzOnImage));
  // The rest of the row counts as a hit only with full-row selection or the grid, and not over the
  // button area or check box. Alt rules out both kinds of hit.
  const bool cellHit = !alt && !labelHit && node && !h.Has(hzOnButtonArea) && !h.Has(hzOnCheckBox) &&
                       (fullRow || (grid && h.HitColumn >= 0));
  const bool anyHit = labelHit || cellHit;
  // A hit implies a node, since label and image zones are reported only for a row; the later steps
  // follow node without another test.
  const bool nodeSelected = anyHit && node->Has(nsSelected);
  const bool fullRowDrag = MiscOptions & toFullRowDrag;
  bool autoDrag = DragMode == dmAutomatic && (!cellHit || fullRowDrag);
  if (node && !autoDrag && DragMode == dmManual) {
    // The handler may delete the node, and the rest of the press must not touch it then.
    TNodeWatch watch(*this, node);
    autoDrag = FireDragAllowed(node, newColumn) && (!cellHit || fullRowDrag);
    if (watch.Gone()) return;
  }

  // A fixed column's row edge drags the height of the row it bounds.
  PTreeNode heightNode = nullptr;
  if (Button == TMouseButton::mbLeft && NodeHeightEdgeAt(h, heightNode)) {
    heightNode_ = heightNode;
    heightColumn_ = h.HitColumn;
    const RECT cell = GetNodeDisplayRect(heightNode, h.HitColumn, false);
    // The row's top is what HandleMouseMove subtracts from the mouse position to get the new
    // height.
    heightOrigin_ = {cell.left, cell.top};
    TBaseTreeList::DoStateChange(tsNodeHeightTrackPending);
    return;
  }
  if (node && h.Has(hzOnButtonArea) && node->Has(nsHasChildren)) {
    ToggleNode(node);
    return;
  }
  if (node && h.Has(hzOnCheckBox)) {
    if (!InState(tsKeyCheckPending | tsMouseCheckPending)) BeginCheckPress(node, false);
    return;
  }
  // A press on one of several selected nodes keeps them until the release,
  // so that a drag can take them all.
  if (multi && shiftEmpty && anyHit && autoDrag && nodeSelected) TBaseTreeList::DoStateChange(tsClearPending);
  // A right press on a selected row that would bring up a menu does not reduce the selection, so
  // the menu can act on all of it. Menu handlers are asked here only for a right press that starts
  // no drag.
  const bool plainClick = !autoDrag && !(InState(tsRightButtonDown) && HasPopupAt(node, h.HitColumn, {X, Y}));
  // A press without Shift or Ctrl clears the selection when it misses the rows, or when it hits a
  // row that is unselected or plainly clicked. In a tree of single selection a row hit clears it
  // even with those keys.
  if ((!(anyHit || fullRowDrag) && multi && shiftEmpty) ||
      (anyHit && (!nodeSelected || plainClick) && (shiftEmpty || !multi))) {
    if (!InState(tsClearPending)) {
      // A node that stays selected is cleared with the others and put straight back. If it was the
      // only one, nothing looks different and the repaint is saved.
      if (nodeSelected) {
        const bool several = SelectedCount() > 1;
        ClearSelectionSilently();
        IncludeInSelection(node);
        if (several) Invalidate();
      } else {
        DeselectAll();
      }
    }
  }
  // A second press on the selected, focused label may start an edit.
  if (wasFocused && nodeSelected && !columnChanged && shiftEmpty && (h.Has(hzOnLabel) || (grid && h.Has(hzOnItem))))
    ArmEditPress();
  // A press beside the text starts a band; on empty space that is all.
  if (!(SelectionOptions & toDisableDrawSelection) && !labelHit && !fullRowDrag && multi) {
    StartBand(X, Y, shift);
    if (!cellHit) {
      lastClick_ = {X, Y};
      return;
    }
  }
  lastClick_ = {X, Y};
  if (!anyHit) return;
  // A refusal stops the focus and selection steps together, so the node is not selected without
  // also being focused.
  if (!FireFocusChanging(FocusedNode(), node, FocusedColumn(), newColumn)) return;
  if (columnChanged) {
    const TColumnIndex old = FocusedColumn();
    // The focused column is stored first, and then both the old and the new column are repainted.
    StoreFocusedColumn(newColumn);
    InvalidateColumn(old);
    InvalidateColumn(newColumn);
  }
  if (nodeChanged) MoveFocus(node);
  if (!multi || shiftEmpty) {
    // Only a press without Shift or Ctrl moves the anchor, so later Shift presses extend from the
    // same node.
    if (shiftEmpty) SetRangeAnchor(node);
    if (!node->Has(nsSelected)) IncludeInSelection(node);
  } else {
    ClickSelect(node, shift & ssShift, shift & ssCtrl, autoDrag);
  }
  // Scrolling and the event wait until the selection is settled, so a handler sees the final
  // state.
  if (nodeChanged || columnChanged) {
    ScrollIntoView(FocusedNode(), SelectionOptions & toCenterScrollIntoView,
                   !(AutoOptions & toDisableAutoscrollOnFocus));
    FireFocusChanged(FocusedNode(), FocusedColumn());
  }
  // Last, so that the drag starts with the pressed node already focused and selected.
  if (autoDrag && Button == TMouseButton::mbLeft) BeginNodeDrag(false, -1);
}

void TTreeListControl::ProcessMouseUp(TMouseButton Button, WPARAM Keys, int X, int Y) {
  // Panning keeps the capture, since it can go on after the button is released.
  if (::GetCapture() == Handle() && !Panning()) ::ReleaseCapture();
  EndBand();
  TTLHitResult h;
  GetHitResultAt(X, Y, true, h);
  // The state is still set only if no drag or band followed the press. The clearing put off then
  // happens now and leaves the focused node alone selected.
  if (InState(tsClearPending)) {
    PTreeNode focused = FocusedNode();
    // Asked before DeselectAll, which removes the mark it reads.
    const bool wasSelected = focused && focused->Has(nsSelected);
    DeselectAll();
    if (wasSelected) IncludeInSelection(focused);
  }
  // The toggle takes effect only if the button is released over the focused node; elsewhere it is
  // dropped with the states below.
  if (InState(tsToggleFocusedSelection) && h.HitNode && h.HitNode == FocusedNode()) {
    if (h.HitNode->Has(nsSelected))
      ExcludeFromSelection(h.HitNode);
    else
      IncludeInSelection(h.HitNode);
    InvalidateNode(h.HitNode);
  }
  // These states are cleared after the two tests above have used them, and whether or not they led
  // to anything.
  TBaseTreeList::DoStateChange(0, tsToggleFocusedSelection | tsClearPending | tsDrawSelPending | tsOLEDragging |
                                      tsOLEDragPending | tsScrolling | tsScrollPending);
  if (HandleAllocated()) TWinControl::StopTimer(tree_timers::kScroll);
  // A release off the item passes null, so the check press ends without a node to apply to.
  if (InState(tsMouseCheckPending)) EndCheckPress(h.Has(hzOnItem) ? h.HitNode : nullptr);
  const TColumnIndex clicked = header_->Columns().ClickedColumn;
  // Press and release in different columns make no column click.
  if (clicked >= 0 && clicked == h.HitColumn && OnColumnClick) {
    TColumnClickEvent e{clicked, ShiftOfKeys(Keys)};
    OnColumnClick(*this, e);
  }
  EditReleased(h.HitNode, h.Has(hzOnItem), h.HitColumn);
  (void)Button;
}

void TTreeListControl::ProcessMouseDblClick(TMouseButton Button, WPARAM Keys, int X, int Y) {
  // As for a press, an edit that will not end keeps the double click from doing anything else.
  if (!EditPressed()) return;
  TTLHitResult h;
  GetHitResultAt(X, Y, true, h);
  // Reported before the node is tested, so a double click below the last row can still reach the
  // handler.
  if (h.HitColumn == header_->Columns().ClickedColumn && OnColumnDblClick) {
    TColumnDblClickEvent e{h.HitColumn, ShiftOfKeys(Keys)};
    OnColumnDblClick(*this, e);
  }
  PTreeNode node = h.HitNode;
  if (!node) return;
  PTreeNode edgeNode = nullptr;
  if ((MiscOptions & toNodeHeightDblClickResize) && NodeHeightEdgeAt(h, edgeNode)) {
    TNodeHeightDblClickResizeEvent e{edgeNode, h.HitColumn, ShiftOfKeys(Keys), {X, Y}};
    if (OnNodeHeightDblClickResize) OnNodeHeightDblClickResize(*this, e);
    // The handler may have deleted the node, so it is looked up among the tree's nodes before its
    // height is set.
    if (e.allowed && IsLiveNode(edgeNode)) {
      SetNodeHeight(edgeNode, DefaultNodeHeight());
      Invalidate();
      ::UpdateWindow(Handle());
    }
    return;
  }
  if (h.Has(hzOnCheckBox)) {
    // Windows replaces the second of two quick presses with a double click. Treating it as a press
    // lets fast clicking on a check box count each time.
    if (!InState(tsKeyCheckPending | tsMouseCheckPending)) BeginCheckPress(node, false);
    return;
  }
  // The button area toggles under any options. The label, the images and the rest of the row need
  // toToggleOnDblClick, and the rest of the row toFullRowSelect as well.
  const bool onButtonArea = h.Has(hzOnButtonArea);
  const bool toggleHit =
      (MiscOptions & toToggleOnDblClick) && (onButtonArea || h.Has(hzOnLabel) || h.Has(hzOnImage) ||
                                             h.Has(hzOnStateImage) || (SelectionOptions & toFullRowSelect));
  if (onButtonArea || toggleHit) ToggleNode(node);
  (void)Button;
}

// ---- Menus and help

TPopupMenu* TTreeListControl::NodePopupMenu(PTreeNode Node, TColumnIndex Column, POINT Position) {
  if (!OnGetPopupMenu) return nullptr;
  if (!Node || Node == RootNode()) {
    TGetPopupMenuEvent e{nullptr, ColumnNone, Position};
    OnGetPopupMenu(*this, e);
    return e.popupMenu;
  }
  TPopupMenu* menu = nullptr;
  // The handler is asked for the node first and then for each ancestor, until it supplies a menu
  // or leaves askParent unset. The root is not asked about as an ancestor; a press on no node is
  // reported above with a null node.
  for (PTreeNode n = Node; n && n != RootNode() && !menu; n = n->Parent) {
    TGetPopupMenuEvent e{n, Column, Position};
    OnGetPopupMenu(*this, e);
    menu = e.popupMenu;
    if (!e.askParent) break;
  }
  return menu;
}

bool TTreeListControl::HasPopupAt(PTreeNode Node, TColumnIndex Column, POINT Position) {
  // With a fixed menu the answer is known at once, and OnGetPopupMenu is not called.
  return PopupMenu || NodePopupMenu(Node, Column, Position);
}

void TTreeListControl::PopupAt(TPopupMenu& Menu, POINT Screen) {
  // The menu runs its own loop: nothing of a press may stay pending.
  if (::GetCapture() == Handle()) ::ReleaseCapture();
  Menu.Popup(Screen.x, Screen.y);
}

void TTreeListControl::ShowNodePopup(PTreeNode Node, TColumnIndex Column, POINT Position) {
  TPopupMenu* menu = NodePopupMenu(Node, Column, Position);
  if (!menu) return;
  // Keeps the WM_CONTEXTMENU case from adding a second menu. It stays set after the menu closes
  // and is cleared by the next release of the right button.
  TBaseTreeList::DoStateChange(tsPopupMenuShown);
  // An edit armed by the press must not open while the menu is up.
  if (HandleAllocated()) TWinControl::StopTimer(TBaseTreeList::EditTimer);
  POINT screen = Position;
  ::ClientToScreen(Handle(), &screen);
  PopupAt(*menu, screen);
}

void TTreeListControl::ShowHelp() {
  int context = 0;
  // Climbs from the focused node until a handler gives a topic other than 0. Failing that the
  // control's own HelpContext is used, and if that is 0 too, no message is sent.
  if (OnGetHelpContext)
    for (PTreeNode n = FocusedNode(); n && n != RootNode() && context == 0; n = n->Parent) {
      TGetHelpContextEvent e{n, 0};
      OnGetHelpContext(*this, e);
      context = e.helpContext;
    }
  if (context == 0) context = HelpContext;
  if (context == 0) return;
  // The application's help is reached the platform's way: its top window
  // hears WM_HELP with the topic.
  HELPINFO info{};
  // The size tells the receiver which form of the structure it has, and the type says that the
  // help concerns a window and not a menu item.
  info.cbSize = sizeof info;
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = ::GetDlgCtrlID(Handle());
  info.hItemHandle = Handle();
  info.dwContextId = static_cast<DWORD_PTR>(context);
  ::GetCursorPos(&info.MousePos);
  ::SendMessageW(::GetAncestor(Handle(), GA_ROOT), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace treeview
