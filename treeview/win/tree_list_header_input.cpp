// The tree control's header band under the mouse: column sizing and
// reordering, the header-height splitter, hover, clicks and double clicks.
#include <windowsx.h>
// The message crackers' helpers share names with the tree's walks.
#undef GetFirstChild
#undef GetNextSibling

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "treeview/core/header_splitter.h"
#include "treeview/win/tree_list_control.h"
#include "treeview/win/tree_list_timers.h"
#include "treeview/win/tree_resources.h"

namespace treeview {

// ---- The header band's mouse

POINT TTreeListControl::ClientOfScreen(POINT Screen) const {
  ::ScreenToClient(const_cast<TTreeListControl*>(this)->Handle(), &Screen);
  return Screen;
}

// The band lies above the client area, so its rows have negative y in client coordinates: a height
// of 20 covers -20 to -1. A hidden header contains no point.
bool TTreeListControl::InHeader(POINT P) const {
  if (!(header_->Options() & hoVisible)) return false;
  const int h = header_->Height();
  return P.y >= -h && P.y < 0 && P.x >= 0 && P.x < headerRect_.right - headerRect_.left;
}

// Four rows around the band's lower edge, two in the band and two in the client area. A press on
// the edge can therefore arrive as a client or as a non-client message.
bool TTreeListControl::InHeightSplitterArea(POINT P) const {
  return (header_->Options() & hoVisible) && P.y >= -2 && P.y <= 1 && P.x >= 0 &&
         P.x < headerRect_.right - headerRect_.left;
}

void TTreeListControl::FireAfterHeaderHeightTracking() {
  if (OnAfterHeaderHeightTracking) OnAfterHeaderHeightTracking(*header_);
}

bool TTreeListControl::FireDragAllowed(PTreeNode Node, TColumnIndex Column) {
  TDragAllowedEvent e{Node, Column};
  if (OnDragAllowed) OnDragAllowed(*this, e);
  return e.allowed;
}

// This test has side effects: it stores the column found in SizingColumn and the point to measure
// from in sizingOrigin_, even when the answer is false. Sizing relies on both, and a caller that
// only probes has to clear SizingColumn afterwards.
bool TTreeListControl::IsOnColumnSplitter(POINT P) {
  if (!(header_->Options() & hoColumnResize)) return false;
  // The handler can veto single columns while the search is still running.
  auto allow = [&](TColumnIndex c) {
    TCanSplitterResizeColumnEvent e{P, c};
    if (OnCanSplitterResizeColumn) OnCanSplitterResizeColumn(*header_, e);
    return e.allowed;
  };
  const TSplitterHit hit = FindSplitterColumn(*header_, P.x, false, allow);
  header_->Columns().SizingColumn = hit.Column;
  sizingOrigin_ = {hit.OriginX, P.y};
  if (hit.Column < 0) return false;
  if (InHeader(P)) return true;
  // Below the band only the border between fixed and scrolled columns.
  const auto& cols = header_->Columns();
  const TColumnIndex next = cols.VisibleColumnAfter(hit.Column);
  // The border counts down to the end of the rows' range and not in the empty space below them.
  return cols[hit.Column]->Fixed() && next >= 0 && !cols[next]->Fixed() && P.y <= RangeY();
}

// Decides what a left press on the header starts: height sizing, column sizing, or a click that
// may become a drag. Returns true when the press is used up. P is in client coordinates, Screen is
// the same point on the screen.
bool TTreeListControl::HeaderPressAt(POINT P, POINT Screen, bool NonClient) {
  // A press ends any scrolling or editing that was about to begin, and the scroll timer with it.
  TBaseTreeList::DoStateChange(0, tsScrolling | tsScrollPending | tsEditPending);
  if (HandleAllocated()) TWinControl::StopTimer(tree_timers::kScroll);
  if (NonClient) dragStart_ = Screen;
  const bool onBand = InHeader(P);
  const bool heightEdge = (header_->Options() & hoHeightResize) && InHeightSplitterArea(P);
  // The height edge wins where both areas meet. The splitter test is then skipped, so SizingColumn
  // is not touched.
  const bool splitter = !heightEdge && IsOnColumnSplitter(P);
  auto& cols = header_->Columns();
  if (heightEdge || splitter) {
    cols.HotColumn = ColumnNone;
    if (heightEdge) {
      if (OnBeforeHeaderHeightTracking) {
        // The event only announces the tracking; nothing is read back from it.
        TBeforeHeaderHeightTrackingEvent e{KeyboardShiftState()};
        OnBeforeHeaderHeightTracking(*header_, e);
      }
      header_->EnterState(hstSizingHeightArmed);
    } else {
      if (OnBeforeColumnWidthTracking) {
        TBeforeColumnWidthTrackingEvent e{cols.SizingColumn, KeyboardShiftState()};
        OnBeforeColumnWidthTracking(*header_, e);
      }
      // Only armed for now: HeaderMoveTo turns this into real sizing at the first mouse move, so a
      // press without a move changes no width.
      header_->EnterState(hstSizingColumnArmed);
    }
    ::SetCapture(Handle());
    // With the capture set, the moves and the release come as client messages, wherever the mouse
    // goes. That is why WM_MOUSEMOVE and WM_LBUTTONUP serve presses that began outside the client
    // area.
    return true;
  }
  if (!onBand) return false;
  // ColumnAtPoint wants header coordinates, counted from the band's top: with a height of 20, a
  // client y of -5 becomes 15.
  const TColumnIndex c = cols.ColumnAtPoint(P.x, P.y + header_->Height(), true);
  cols.PressedColumn = c >= 0 ? c : ColumnNone;
  InvalidateHeaderBand(c, false);
  bool handled = NonClient;
  // Dragging needs the header's option and the column's own. Without both the press can still end
  // as a click, but no capture is taken.
  if (c >= 0 && (header_->Options() & hoDrag) && (cols[c]->Options() & coDraggable)) {
    header_->EnterState(hstColumnDragArmed);
    cols.DragColumn = c;
    ::SetCapture(Handle());
    handled = true;
  }
  FireHeaderMouseDown(TMouseButton::mbLeft, P.x, P.y + header_->Height());
  return handled;
}

void TTreeListControl::FireHeaderMouseDown(TMouseButton Button, int X, int Y) {
  if (!OnHeaderMouseDown) return;
  THeaderMouseDownEvent e{Button, KeyboardShiftState(), X, Y};
  OnHeaderMouseDown(*header_, e);
}

void TTreeListControl::FireHeaderMouseUp(TMouseButton Button, int X, int Y) {
  if (!OnHeaderMouseUp) return;
  THeaderMouseUpEvent e{Button, KeyboardShiftState(), X, Y};
  OnHeaderMouseUp(*header_, e);
}

// Carries on what HeaderPressAt armed. The states are tested on a snapshot, so one move takes one
// step: the first move only turns an armed sizing state into the active one, and the next applies
// a size.
bool TTreeListControl::HeaderMoveTo(POINT P, POINT Screen) {
  auto& cols = header_->Columns();
  const uint16_t st = header_->States();
  if (st & hstSizingColumnArmed) {
    header_->LeaveState(hstSizingColumnArmed);
    header_->EnterState(hstSizingColumn);
    return true;
  }
  if (st & hstSizingHeightArmed) {
    header_->LeaveState(hstSizingHeightArmed);
    header_->EnterState(hstSizingHeight);
    return true;
  }
  if (st & hstSizingColumn) {
    TColumnWidthTrackingEvent e{cols.SizingColumn, KeyboardShiftState(), sizingOrigin_, P};
    if (OnColumnWidthTracking) OnColumnWidthTracking(*header_, e);
    // The handler may shift the origin, and the shifted point is kept for later moves even if it
    // refuses this one.
    sizingOrigin_ = e.trackPoint;
    // The width is the distance from the stored origin to the mouse: an origin of 100 and a mouse
    // at 180 give 80.
    if (e.allowed && cols.IsValidColumn(cols.SizingColumn)) cols[cols.SizingColumn]->SetWidth(P.x - sizingOrigin_.x);
    return true;
  }
  if (st & hstSizingHeight) {
    // The client's origin moves with the band: P.y is the distance from
    // the band's bottom edge.
    THeaderHeightTrackingEvent e{P, KeyboardShiftState()};
    if (OnHeaderHeightTracking) OnHeaderHeightTracking(*header_, e);
    // Added in 64 bits and clamped, so an extreme value from the handler cannot overflow. With a
    // height of 20, a y of 6 gives 26 and a y of -8 gives 12.
    if (e.allowed)
      header_->SetHeight(static_cast<int>(std::clamp<int64_t>(int64_t{header_->Height()} + e.p.y, -1, INT_MAX / 2)));
    return true;
  }
  if (st & hstColumnDragArmed) {
    if (!(header_->Options() & hoDrag)) return false;
    // Asked at each move while the drag is armed, even before the mouse has gone far enough.
    THeaderDraggingEvent dragging{cols.PressedColumn};
    if (OnHeaderDragging) OnHeaderDragging(*header_, dragging);
    // More than five pixels in either direction start the drag: a move of 5 does nothing, 6 is
    // enough. Screen coordinates keep the comparison independent of the client origin.
    const int threshold = 5;
    if (!dragging.allowed ||
        (std::abs(Screen.x - dragStart_.x) <= threshold && std::abs(Screen.y - dragStart_.y) <= threshold))
      return false;
    // Kept because PressedColumn is cleared on the next line, while the repaint and the fallback
    // for DragColumn still need it.
    const TColumnIndex pressed = cols.PressedColumn;
    cols.PressedColumn = cols.HotColumn = ColumnNone;
    InvalidateHeaderBand(pressed, false);
    // The dragged column is the one under the point of the press, not under the mouse, which may
    // already be over a neighbour.
    const POINT start = ClientOfScreen(dragStart_);
    const TColumnIndex dragged = cols.ColumnAtPoint(start.x, start.y + header_->Height(), true);
    cols.DragColumn = dragged >= 0 ? dragged : pressed;
    cols.DropColumn = ColumnNone;
    header_->LeaveState(hstColumnDragArmed);
    header_->EnterState(hstColumnDrag);
    return true;
  }
  if (st & hstColumnDrag) {
    const TColumnIndex c = cols.ColumnAtPoint(P.x, P.y + header_->Height(), true);
    // ColumnInvalid leaves the drop target as it was; any other change of column sets a new one.
    bool repaint = c != ColumnInvalid && c != cols.DropColumn;
    if (c >= 0) {
      int l, r;
      cols.GetColumnBounds(c, l, r);
      // The column's middle decides the side. For a column from 100 to 200, x = 149 drops to its
      // left and x = 150 to its right.
      const bool onLeft = P.x < (l + r) / 2;
      if (onLeft != cols.DropOnLeft) {
        cols.DropOnLeft = onLeft;
        repaint = true;
      }
    }
    // Repainting only when the target or the side changes keeps the band from being redrawn at
    // every move.
    if (repaint) {
      cols.DropColumn = c >= 0 ? c : ColumnNone;
      InvalidateHeaderBand(ColumnNone, false);
    }
    return true;
  }
  return false;
}

// Counts as a click when the column allows clicks and is the one pressed, or when Force is set.
// ClickedColumn holds the outcome, which HeaderDblClickAt reads afterwards.
void TTreeListControl::ProcessHeaderClick(POINT P, TMouseButton Button, bool Force, bool DoubleClick) {
  auto& cols = header_->Columns();
  const TColumnIndex c = cols.ColumnAtPoint(P.x, P.y + header_->Height(), true);
  if (c >= 0 && (cols[c]->Options() & coAllowClick) && (c == cols.PressedColumn || Force)) {
    cols.ClickedColumn = c;
    const TShiftState shift = KeyboardShiftState() | (DoubleClick ? ssDouble : 0u);
    TTreeListColumn* col = cols[c];
    const int hx = P.x, hy = P.y + header_->Height();
    // The glyph's bounds are those DrawHeaderCellContent stored at the last paint, in header
    // coordinates; the right and bottom edges are exclusive.
    const bool onGlyph = col->GlyphPainted && hx >= col->GlyphLeft && hx < col->GlyphRight && hy >= col->GlyphTop &&
                         hy < col->GlyphBottom;
    // One click has one outcome: a check box toggles, else the image reports, else the column
    // does. A toggled check box raises neither click event.
    if (onGlyph && col->CheckBox) {
      ToggleHeaderCheckState(c);
    } else if (onGlyph && OnHeaderImageClick) {
      THeaderImageClickEvent e{c, Button, shift, hx, hy};
      OnHeaderImageClick(*header_, e);
    } else if (OnHeaderClick) {
      THeaderClickEvent e{c, Button, shift, hx, hy};
      OnHeaderClick(*header_, e);
    }
    InvalidateHeaderBand(c, false);
  } else {
    cols.ClickedColumn = ColumnNone;
  }
}

void TTreeListControl::ToggleHeaderCheckState(TColumnIndex Column) {
  TTreeListColumn* col = header_->Columns()[Column];
  col->CheckState = NextCheckStateFor(col->CheckType, col->CheckState);
  InvalidateHeaderBand(Column, false);
  if (OnHeaderCheckStateChanged) OnHeaderCheckStateChanged(*header_, Column);
}

// Runs from the timer that WM_NCMOUSEMOVE starts and stops itself once there is nothing left to
// watch.
void TTreeListControl::HeaderHoverTimer() {
  auto& cols = header_->Columns();
  POINT p;
  ::GetCursorPos(&p);
  p = ClientOfScreen(p);
  // The hot look goes once the mouse left the band: no leave message
  // arrives for the non-client area.
  if (!InHeader(p) || (cols.PressedColumn >= 0 && cols.PressedColumn != cols.HotColumn)) {
    TWinControl::StopTimer(tree_timers::kHeaderHover);
    cols.HotColumn = cols.ClickedColumn = cols.PressedColumn = ColumnNone;
    InvalidateHeaderBand(ColumnNone, false);
  }
}

// Ends whatever the press began, in the order drop, click, mouse-up event, sizing, and leaves the
// states last. The tests use the snapshot st, so they still see the state at the moment of
// release.
bool TTreeListControl::HeaderReleaseAt(POINT P, POINT Screen, bool NonClient) {
  auto& cols = header_->Columns();
  const uint16_t st = header_->States();
  constexpr uint16_t mouseStates = hstColumnDrag | hstColumnDragArmed | hstSizingColumn | hstSizingColumnArmed |
                                   hstSizingHeight | hstSizingHeightArmed;
  bool handled = false;
  if (st & mouseStates) {
    // Only the tree's own capture is given up; another window may hold it by now.
    if (::GetCapture() == Handle()) ::ReleaseCapture();
    if (st & hstColumnDrag) {
      RECT window;
      ::GetWindowRect(Handle(), &window);
      const TColumnIndex drag = cols.DragColumn;
      // A drop needs a target other than the dragged column and a mouse still over the window.
      // Otherwise the column keeps its position and the dragged-out event is raised, also for a
      // drop onto itself.
      if (cols.DropColumn >= 0 && cols.DropColumn != drag && ::PtInRect(&window, Screen)) {
        const TColumnPosition from = cols[drag]->Position();
        const TColumnPosition to = HeaderDropPosition(from, cols[cols.DropColumn]->Position(), cols.DropOnLeft);
        cols[drag]->SetPosition(to);
        // Raised after the move: the column already stands at its new position and the event
        // carries the old one.
        if (OnHeaderDragged) {
          THeaderDraggedEvent e{drag, from};
          OnHeaderDragged(*header_, e);
        }
      } else if (OnHeaderDraggedOut) {
        THeaderDraggedOutEvent e{drag, Screen};
        OnHeaderDraggedOut(*header_, e);
      }
      cols.DropColumn = ColumnNone;
      InvalidateHeaderBand(ColumnNone, false);
      Invalidate();
      handled = true;
    }
  }
  // A finished drag is no click. A release in the client area counts only if a column was pressed
  // before.
  if (!(st & hstColumnDrag) && (NonClient || cols.PressedColumn >= 0))
    ProcessHeaderClick(P, TMouseButton::mbLeft, false, false);
  if (NonClient)
    FireHeaderMouseUp(TMouseButton::mbLeft, P.x, P.y + header_->Height());
  else if (st & mouseStates)
    FireHeaderMouseUp(TMouseButton::mbLeft, P.x, P.y);
  if (cols.SizingColumn >= 0) {
    // Sizing that was armed but never moved ends without this event.
    if ((st & hstSizingColumn) && OnAfterColumnWidthTracking) OnAfterColumnWidthTracking(*header_, cols.SizingColumn);
    InvalidateHeaderBand(cols.SizingColumn, false);
    cols.SizingColumn = ColumnNone;
  }
  if (cols.PressedColumn >= 0) {
    InvalidateHeaderBand(cols.PressedColumn, false);
    cols.PressedColumn = ColumnNone;
  }
  if (st & hstSizingHeight) FireAfterHeaderHeightTracking();
  header_->LeaveState(mouseStates);
  // A plain click on a column that was not armed for dragging gives false here, although its
  // events have been raised.
  return handled || (st & mouseStates);
}

bool TTreeListControl::HeaderDblClickAt(POINT P, bool NonClient) {
  auto& cols = header_->Columns();
  if ((header_->Options() & hoHeightDblClickResize) && InHeightSplitterArea(P) && header_->DefaultHeight() > 0) {
    THeaderHeightDblClickResizeEvent e{P, KeyboardShiftState()};
    if (OnHeaderHeightDblClickResize) OnHeaderHeightDblClickResize(*header_, e);
    // The default height is tested again because the handler ran in between and may have changed
    // it.
    if (e.allowed && header_->DefaultHeight() > 0) header_->SetHeight(header_->DefaultHeight());
    return true;
  }
  // IsOnColumnSplitter is the call that sets SizingColumn, so the order within this condition
  // matters.
  if ((header_->Options() & hoDblClickResize) && IsOnColumnSplitter(P) && cols.SizingColumn >= 0) {
    TColumnWidthDblClickResizeEvent e{cols.SizingColumn, KeyboardShiftState(), P};
    if (OnColumnWidthDblClickResize) OnColumnWidthDblClickResize(*header_, e);
    // The handler may have removed the column, so the index is checked again before use.
    if (e.allowed && cols.IsValidColumn(cols.SizingColumn)) {
      const TColumnIndex c = cols.SizingColumn;
      // Fits the column to its content, but not below its minimum; ResizeAnimated applies the
      // maximum.
      ResizeAnimated(c, std::max(cols[c]->MinWidth(), GetMaxColumnWidth(c, cols[c]->Options() & coSmartResize)));
    }
    cols.SizingColumn = ColumnNone;
    return true;
  }
  if (NonClient && InHeader(P)) {
    // Forced, because the release of the first click has already cleared PressedColumn.
    ProcessHeaderClick(P, TMouseButton::mbLeft, true, true);
    // ClickedColumn is set only if the click was accepted, so a column that allows no clicks
    // raises no double click either.
    if (cols.ClickedColumn >= 0 && OnHeaderDblClick) {
      THeaderDblClickEvent e{cols.ClickedColumn, TMouseButton::mbLeft, KeyboardShiftState() | ssDouble, P.x,
                             static_cast<int>(P.y + header_->Height())};
      OnHeaderDblClick(*header_, e);
    }
  }
  return false;
}

// Offers a window message to the header first. True means it is used up and result is the answer;
// false passes it on, often after the header has reacted to it.
bool TTreeListControl::HeaderMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  result = 0;
  // Screen coordinates only for the non-client mouse messages; the client ones decode lp again
  // below. The macros keep the sign, which screens left of or above the primary one need.
  const POINT screen{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_KILLFOCUS:
    case WM_KEYDOWN: {
      // Escape and the loss of focus share the cancel path; other keys are not for the header.
      if (msg == WM_KEYDOWN && wp != VK_ESCAPE) return false;
      auto& cols = header_->Columns();
      const uint16_t st = header_->States();
      bool handled = false;
      if (st & hstColumnDrag) {
        if (::GetCapture() == Handle()) ::ReleaseCapture();
        // A cancelled drag moves no column and raises no drag event.
        header_->LeaveState(hstColumnDrag);
        cols.DropColumn = ColumnNone;
        InvalidateHeaderBand(ColumnNone, false);
        handled = true;
      } else if (st & (hstSizingColumn | hstSizingHeight)) {
        if (::GetCapture() == Handle()) ::ReleaseCapture();
        if ((st & hstSizingColumn) && OnAfterColumnWidthTracking)
          OnAfterColumnWidthTracking(*header_, cols.SizingColumn);
        if (st & hstSizingHeight) FireAfterHeaderHeightTracking();
        // Sizing stops at the size reached so far; the old one is not restored.
        handled = true;
      }
      header_->LeaveState(hstSizingColumn | hstSizingColumnArmed | hstSizingHeight | hstSizingHeightArmed |
                          hstColumnDragArmed);
      // The loss of focus is always passed on, since the tree has to react to it as well.
      return handled && msg == WM_KEYDOWN;
    }
    case WM_SETCURSOR: {
      if (header_->Busy()) {
        // While a header operation runs, the cursor stays as it is, and SizingColumn is not
        // disturbed by the probe below.
        result = 1;
        return true;
      }
      POINT p;
      ::GetCursorPos(&p);
      p = ClientOfScreen(p);
      TCursor cursor = crDefault;
      if ((header_->Options() & hoHeightResize) && InHeightSplitterArea(p))
        cursor = crTLVertSplit;
      else if (IsOnColumnSplitter(p))
        cursor = crTLHeaderSplit;
      // The splitter test was only a probe here. Left set, its column would be taken by the next
      // release for the one being sized.
      header_->Columns().SizingColumn = ColumnNone;
      if (OnGetHeaderCursor) {
        TGetHeaderCursorEvent e{cursor};
        OnGetHeaderCursor(*header_, e);
        cursor = e.cursor;
      }
      if (cursor == crDefault) return false;
      if (HCURSOR h = Screen().CursorHandle(cursor)) ::SetCursor(h);
      result = 1;
      return true;
    }
    case WM_NCLBUTTONDOWN:
      if (wp != HTBORDER) return false;
      return HeaderPressAt(ClientOfScreen(screen), screen, true);
    case WM_LBUTTONDOWN: {
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      POINT s = p;
      ::ClientToScreen(Handle(), &s);
      // HeaderPressAt sets the drag's start only for non-client presses, so a client press stores
      // it here.
      dragStart_ = s;
      return HeaderPressAt(p, s, false);
    }
    case WM_MOUSEMOVE: {
      // Outside a header operation, moves in the client area belong to the tree.
      if (!header_->Busy()) return false;
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      POINT s = p;
      ::ClientToScreen(Handle(), &s);
      return HeaderMoveTo(p, s);
    }
    case WM_NCLBUTTONUP: return HeaderReleaseAt(ClientOfScreen(screen), screen, true);
    case WM_LBUTTONUP: {
      if (!header_->Busy() && header_->Columns().PressedColumn < 0) return false;
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      POINT s = p;
      ::ClientToScreen(Handle(), &s);
      return HeaderReleaseAt(p, s, false);
    }
    case WM_NCLBUTTONDBLCLK:
      if (wp != HTBORDER) return false;
      HeaderDblClickAt(ClientOfScreen(screen), true);
      return true;
    case WM_LBUTTONDBLCLK: return HeaderDblClickAt({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, false);
    case WM_NCMOUSEMOVE: {
      const POINT p = ClientOfScreen(screen);
      // Raised before the band test, so the handler also hears of moves over other non-client
      // parts.
      if (OnHeaderMouseMove) {
        THeaderMouseMoveEvent e{KeyboardShiftState(), p.x, static_cast<int>(p.y + header_->Height())};
        OnHeaderMouseMove(*header_, e);
      }
      if (!InHeader(p)) return false;
      auto& cols = header_->Columns();
      const TColumnIndex c = cols.ColumnAtPoint(p.x, p.y + header_->Height(), true);
      const TColumnIndex hot = c >= 0 ? c : ColumnNone;
      const bool changed = hot != cols.HotColumn;
      if (changed) {
        if (header_->Options() & hoHotTrack) {
          InvalidateHeaderBand(cols.HotColumn, false);
          InvalidateHeaderBand(hot, false);
        }
        // Followed even without hot tracking; the option only decides whether the cells are
        // repainted.
        cols.HotColumn = hot;
      }
      if (changed || (cols.PressedColumn >= 0 && cols.PressedColumn != cols.HotColumn)) {
        TTreeListControl* tree = this;
        // Polls every 50 milliseconds, and HeaderHoverTimer clears the hot column once the mouse
        // is gone.
        TWinControl::StartTimer(tree_timers::kHeaderHover, 50, [tree] { tree->HeaderHoverTimer(); });
      }
      return false;
    }
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: {
      const POINT p = ClientOfScreen(screen);
      if (InHeader(p))
        FireHeaderMouseDown(msg == WM_NCRBUTTONDOWN ? TMouseButton::mbRight : TMouseButton::mbMiddle, p.x,
                            p.y + header_->Height());
      return false;
    }
    case WM_NCMBUTTONUP: {
      const POINT p = ClientOfScreen(screen);
      if (!InHeader(p)) return false;
      // Forced, because only a left press sets PressedColumn.
      ProcessHeaderClick(p, TMouseButton::mbMiddle, true, false);
      FireHeaderMouseUp(TMouseButton::mbMiddle, p.x, p.y + header_->Height());
      header_->Columns().PressedColumn = ColumnNone;
      return false;
    }
    case WM_NCRBUTTONUP: {
      const POINT p = ClientOfScreen(screen);
      if (!InHeader(p)) return false;
      CancelHint();
      ProcessHeaderClick(p, TMouseButton::mbRight, true, false);
      FireHeaderMouseUp(TMouseButton::mbRight, p.x, p.y + header_->Height());
      auto& cols = header_->Columns();
      cols.PressedColumn = cols.SizingColumn = ColumnNone;
      TPopupMenu* menu = HeaderPopupMenu;
      // A menu set on the tree goes first; the handler is asked only without one.
      if (!menu && OnGetPopupMenu) {
        TGetPopupMenuEvent e{nullptr, cols.ColumnAtPoint(p.x, p.y + header_->Height(), true), p};
        OnGetPopupMenu(*this, e);
        menu = e.popupMenu;
      }
      if (menu) {
        // Pending scrolling and the hover look end before the menu takes over the mouse.
        TWinControl::StopTimer(tree_timers::kScroll);
        TWinControl::StopTimer(tree_timers::kHeaderHover);
        cols.HotColumn = ColumnNone;
        TBaseTreeList::DoStateChange(0, tsScrolling | tsScrollPending);
        PopupAt(*menu, screen);
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace treeview
