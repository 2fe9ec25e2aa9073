// The input half of the tree control: the window's message switch, which
// hands each message to the rows' mouse (tree_list_mouse.cpp), the keys
// (tree_list_keys.cpp), scrolling (tree_list_scroll.cpp) or the header band
// (tree_list_header_input.cpp), and answers the system tree-view's item
// queries.
#include <windowsx.h>
// The message crackers' helpers share names with the tree's walks.
#undef GetFirstChild
#undef GetNextSibling

#include <cstring>

#include "framework/exception_barrier.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

namespace {

// The button of a mouse message, press, release or double click alike.
TMouseButton ButtonOf(UINT msg) {
  // Whatever is not a right or middle button message comes out as left, so only mouse button
  // messages may be passed in.
  switch (msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: return TMouseButton::mbRight;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: return TMouseButton::mbMiddle;
    default: return TMouseButton::mbLeft;
  }
}

// Whether a release or double click of the button reaches the tree's own
// handling: the left one always, the others where the options say so.
bool ButtonActs(TMouseButton button, uint32_t selectionOptions) {
  return button == TMouseButton::mbLeft ||
         (button == TMouseButton::mbRight && (selectionOptions & toRightClickSelect)) ||
         (button == TMouseButton::mbMiddle && (selectionOptions & toMiddleClickSelect));
}

// The system tree-view's messages start at 0x1100, so these are its messages 4, 10 and 12.
constexpr UINT kItemRect = 0x1104;     // TVM_GETITEMRECT
constexpr UINT kNextItem = 0x110A;     // TVM_GETNEXTITEM
constexpr UINT kGetItemAnsi = 0x110C;  // TVM_GETITEMA

}  // namespace

// ---- The system tree-view's item queries

bool TTreeListControl::IsLiveNode(PTreeNode Node) const {
  // Null is refused before the walk. For any other handle the cost grows with the number of nodes
  // passed, since a handle that is not in the tree is refused only after the last one.
  if (!Node) return false;
  // A handle from outside may be anything: it is compared, never followed,
  // until it is found among this tree's nodes.
  for (PTreeNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
    if (n == Node) return true;
  return false;
}

// Zero is the answer for a failed query. A node handle that arrives in a message goes through
// IsLiveNode before anything is read through it; a new case that follows a handle must do the
// same.
LRESULT TTreeListControl::TreeViewMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kItemRect: {
      if (!lp) return 0;
      auto* rect = reinterpret_cast<RECT*>(lp);
      PTreeNode node;
      // The caller puts the node handle in the first bytes of the RECT that later receives the
      // answer. It has to be copied out before the rectangle is written, and memcpy does so
      // without reading a RECT through a pointer of another type.
      std::memcpy(&node, rect, sizeof node);
      if (!IsLiveNode(node)) return 0;
      // On this refusal the caller's RECT is untouched and still holds the handle.
      if (!IsFullyVisible(node)) return 0;
      *rect = GetNodeDisplayRect(node, ColumnNone, wp != 0);
      return 1;
    }
    case kNextItem: {
      PTreeNode node = reinterpret_cast<PTreeNode>(lp);
      // These are the codes whose cases below start from the node in lp. The others ignore lp, so
      // a null or stale handle does no harm there, and an unlisted code ends with a null result.
      const bool needsNode = wp == 1 || wp == 2 || wp == 3 || wp == 4 || wp == 6 || wp == 7;
      if (needsNode && !IsLiveNode(node)) return 0;
      PTreeNode result = nullptr;
      switch (wp) {
        case 0: result = GetFirstNode(); break;
        case 1: result = node->NextSibling; break;
        case 2: result = node->PrevSibling; break;
        // Top-level nodes hang from the tree's own root node, which is not shown to callers; for
        // them the answer is no parent.
        case 3: result = node->Parent == RootNode() ? nullptr : node->Parent; break;
        case 4: result = GetFirstChild(node); break;
        case 5: result = GetFirstVisible(); break;
        case 6: result = GetNextVisible(node); break;
        case 7: result = GetPreviousVisible(node); break;
        case 8: result = dropTargetNode_; break;
        case 9: result = FocusedNode(); break;
        case 10: result = GetLastVisible(); break;
        default: break;
      }
      // A null node becomes 0, which is how a caller's walk learns that it has reached the end.
      return reinterpret_cast<LRESULT>(result);
    }
    case kGetItemAnsi: {
      auto* item = reinterpret_cast<TVITEMA*>(lp);
      // The node is found by its handle alone, so an item that does not mark hItem as filled in
      // cannot be answered.
      if (!item || !(item->mask & TVIF_HANDLE)) return 0;
      PTreeNode node = reinterpret_cast<PTreeNode>(item->hItem);
      if (!IsLiveNode(node)) return 0;
      if (item->mask & TVIF_CHILDREN) item->cChildren = static_cast<int>(node->ChildCount);
      // One record gathers the normal, state and overlay images, each read back from its own slot
      // of ImageInfo. The images are those of the main column.
      TCellPaintInfo info;
      info.Node = node;
      info.Column = header_->GetMainColumn();
      if (item->mask & (TVIF_IMAGE | TVIF_STATE)) QueryCellImage(info, ikNormal, imsNormal, images_);
      if (item->mask & TVIF_IMAGE) item->iImage = info.ImageInfo[imsNormal].Index;
      if (item->mask & TVIF_SELECTEDIMAGE) {
        // The selected image is read from the same slot as the normal one. Asking on a copy keeps
        // its answer out of the record that the state part goes on using.
        TCellPaintInfo sel = info;
        QueryCellImage(sel, ikSelected, imsNormal, images_);
        item->iSelectedImage = sel.ImageInfo[imsNormal].Index;
      }
      if (item->mask & TVIF_STATE) {
        UINT state = 0;
        if (node == FocusedNode()) state |= 1;
        if (node->Has(nsSelected)) state |= 2;
        if (node->Has(nsCutOrCopy)) state |= 4;
        if (node == dropTargetNode_) state |= 8;
        if (node->Has(nsExpanded)) state |= 0x20;
        QueryCellImage(info, ikState, imsState, stateImages_);
        QueryCellImage(info, ikOverlay, imsOverlay, images_);
        // The field is one-based: index -1 gives 0, no image, and index 2 gives 3, stored as
        // 0x3000. Its four bits have room for indexes 0 to 14.
        state |= static_cast<UINT>((info.ImageInfo[imsState].Index + 1) & 0xF) << 12;
        // The overlay is packed the same way four bits lower, so overlay index 0 is stored as
        // 0x100.
        state |= static_cast<UINT>((info.ImageInfo[imsOverlay].Index + 1) & 0xF) << 8;
        // The mask names the bits filled in above: 0x2F for the five flags, 0xF00 for the overlay
        // and 0xF000 for the state image. Whatever mask the caller sent is overwritten. A new flag
        // above has to be added here too.
        item->stateMask = 0xFF2F;
        item->state = state;
      }
      // Without a buffer the text is skipped, yet the query still succeeds for the other fields.
      if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        const std::wstring text = ItemQueryText(node);
        // One byte is kept for the terminator, so a buffer of size 1 receives an empty string.
        const int room = item->cchTextMax - 1;
        std::string ansi;
        if (!text.empty()) {
          // The first call only measures and the second fills. The length is passed explicitly, so
          // no terminator is counted in n, and a failed measurement gives 0 and leaves the text
          // empty.
          const int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                              nullptr, nullptr);
          ansi.resize(static_cast<size_t>(std::max(0, n)));
          if (n > 0)
            ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), n, nullptr,
                                  nullptr);
        }
        // With 10 bytes of text and cchTextMax 8, room is 7: seven bytes are copied and the
        // terminator goes to index 7, the last one of the buffer.
        const size_t copy = std::min(ansi.size(), static_cast<size_t>(room));
        std::memcpy(item->pszText, ansi.data(), copy);
        item->pszText[copy] = '\0';
      }
      return 1;
    }
    default: return 0;
  }
}

// ---- The message switch

bool TTreeListControl::InputMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  // True means the message is finished and result is the reply. False hands it back to the caller,
  // even where a case below has already done work for it, as the loss of focus does.
  result = 0;
  // The header first: while it sizes or drags it owns the mouse.
  bool headerHandled = false;
  // The flag lives outside the guarded body and starts false, so it turns true only when
  // HeaderMessage has returned and said so.
  fw::Guarded([&] { headerHandled = HeaderMessage(msg, wp, lp, result); });
  if (headerHandled) return true;
  // Reports the message as handled however the body ended. Cases that must pass the message on
  // ignore this value and return false themselves.
  auto run = [&](auto&& body) {
    fw::Guarded(body);
    return true;
  };
  switch (msg) {
    case WM_VSCROLL: return run([&] { WMVScroll(LOWORD(wp)); });
    case WM_HSCROLL: return run([&] { WMHScroll(LOWORD(wp)); });
    case WM_MOUSEWHEEL: {
      return run([&] {
        // A panning in progress ends first, so that the wheel and the panning do not both move the
        // rows.
        StopWheelPanning();
        MouseWheel(GET_WHEEL_DELTA_WPARAM(wp), GET_KEYSTATE_WPARAM(wp));
      });
    }
    case WM_MOUSEHWHEEL:
      return run([&] {
        // A full notch of 120 moves by one indent, and finer steps move in proportion: with an
        // indent of 18, a delta of 120 moves 18 pixels and a delta of 30 moves 4. A positive delta
        // lowers OffsetX, which shows what lies further right. The sum is made in 64 bits so that
        // it cannot overflow.
        ApplyScrollOffset(int64_t{OffsetX} - GET_WHEEL_DELTA_WPARAM(wp) * int64_t{indent_} / 120, OffsetY, sufAll);
      });
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: return ButtonDownMessage(msg, wp, lp);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: return ButtonUpMessage(msg, wp, lp);
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: return DoubleClickMessage(msg, wp, lp);
    case WM_MOUSEMOVE:
      // The tree acts on a move before the base class sees it, the reverse of a press. The base is
      // called here by hand, so the move then counts as handled.
      run([&] { HandleMouseMove(wp, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); });
      TWinControl::WndProc(msg, wp, lp);
      return true;
    case WM_SETCURSOR:
      // The message also arrives for child windows and for the frame and scroll bars, where
      // LOWORD(lp) is not HTCLIENT. Those keep their own cursors.
      if (reinterpret_cast<HWND>(wp) != Handle() || LOWORD(lp) != HTCLIENT) return false;
      // While panning, the tree's normal choice of cursor is skipped, or it would replace the
      // panning cursor at each move.
      if (Panning()) {
        if (panningCursor_) ::SetCursor(panningCursor_);
        result = TRUE;
        return true;
      }
      {
        bool set = false;
        // When SetTreeCursor declines, the message goes on so that default handling picks the
        // cursor.
        fw::Guarded([&] { set = SetTreeCursor(); });
        if (!set) return false;
      }
      result = TRUE;
      return true;
    case WM_MOUSELEAVE:
      run([&] {
        TBaseTreeList::DoStateChange(0, tsHint);
        // A band dragged past the edge keeps the mouse: that is no leave.
        if (!Panning() && ::GetCapture() != Handle()) StopAutoScroll();
        ClearHotNode();
        auto& cols = header_->Columns();
        // The header's hot and pressed marks are dropped only when no sizing, dragging or captured
        // press is under way; such a gesture goes on outside the window and still needs them.
        if (!header_->Busy() && ::GetCapture() != Handle() && (cols.PressedColumn >= 0 || cols.HotColumn >= 0)) {
          InvalidateHeaderBand(ColumnNone, false);
          cols.PressedColumn = cols.HotColumn = ColumnNone;
        }
      });
      return false;
    case WM_CHAR:
      // Second half of typing into a search: WMKeyDown sets tsIncrementalSearchPending for a key
      // that belongs to the search, and the character that follows is searched for here.
      // Characters without that mark are left alone.
      if (InState(tsIncrementalSearchPending)) {
        // The message carries a UTF-16 unit already: no code-page detour.
        run([&] { SearchIncrementally(static_cast<wchar_t>(wp)); });
        // Cleared after one character, so each further one needs a key press that WMKeyDown lets
        // through.
        TBaseTreeList::DoStateChange(0, tsIncrementalSearchPending);
      }
      return false;
    case WM_CONTEXTMENU: {
      TBaseTreeList::DoStateChange(0, tsClearPending | tsEditPending | tsOLEDragPending | tsVCLDragPending);
      // ShowNodePopup sets tsPopupMenuShown. While it is set the message is swallowed, so that no
      // second menu follows the node's own. A message meant for another window is passed on.
      if (InState(tsPopupMenuShown) || reinterpret_cast<HWND>(wp) != Handle()) return InState(tsPopupMenuShown);
      // Only the tree's fixed menu is shown from here. Menus chosen per node come from
      // ButtonUpMessage and from the Apps key.
      if (!PopupMenu) return false;
      POINT screen{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (lp == -1) {
        // From the keyboard: at the client's top left.
        screen = {0, 0};
        ::ClientToScreen(Handle(), &screen);
      }
      run([&] { PopupAt(*PopupMenu, screen); });
      return true;
    }
    // Tells a dialog to leave the arrow keys and characters to the tree instead of using them to
    // move between controls.
    case WM_GETDLGCODE: result = DLGC_WANTARROWS | DLGC_WANTCHARS; return true;
    case WM_SETFOCUS:
      // Gaining the focus changes how rows look, so the tree repaints unless nothing is selected
      // and toGhostedIfUnfocused is set.
      if (!(SelectedCount() == 0 && (PaintOptions & toGhostedIfUnfocused))) Invalidate();
      return false;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
      // Only a loss of focus ends a panning; WM_CANCELMODE leaves it running.
      if (msg == WM_KILLFOCUS) run([&] { StopWheelPanning(); });
      // The band is asked about before the states below are cleared, tsDrawSelPending and
      // tsDrawSelecting among them, so the answer is still that of the interrupted gesture.
      if (RubberBandActive() && ::GetCapture() == Handle()) ::ReleaseCapture();
      if (RubberBandActive()) Invalidate();
      // With no height node, a late mouse move cannot resize a row.
      heightNode_ = nullptr;
      StopInputTimers();
      // The typed text goes together with tsIncrementalSearching below, so the next key starts a
      // new search.
      searcher_.Reset();
      TBaseTreeList::DoStateChange(0, tsEditPending | tsNodeHeightTracking | tsNodeHeightTrackPending |
                                          tsIncrementalSearching | tsIncrementalSearchPending | tsLeftButtonDown |
                                          tsMiddleButtonDown | tsOLEDragPending | tsRightButtonDown | tsScrolling |
                                          tsScrollPending | tsVCLDragPending | tsClearPending | tsDrawSelPending |
                                          tsDrawSelecting);
      if (msg == WM_KILLFOCUS) Invalidate();
      return false;
    case kItemRect:
    case kNextItem:
    case kGetItemAnsi:
      result = 0;
      fw::Guarded([&] { result = TreeViewMessage(msg, wp, lp); });
      return true;
    default: return false;
  }
}

// A press of one of the three buttons: the state for it, panning with the
// middle button, and the press itself where the options let it select.
bool TTreeListControl::ButtonDownMessage(UINT msg, WPARAM wp, LPARAM lp) {
  const TMouseButton button = ButtonOf(msg);
  const TTreeListStates state = button == TMouseButton::mbLeft    ? tsLeftButtonDown
                                : button == TMouseButton::mbRight ? tsRightButtonDown
                                                                  : tsMiddleButtonDown;
  // Set before any handling, because ProcessMouseDown asks for tsRightButtonDown when it decides
  // whether to keep the selection. It is set even if the header is busy; the release clears it
  // before its own header test.
  TBaseTreeList::DoStateChange(state);
  if (button != TMouseButton::mbLeft && header_->Busy()) return true;
  TWinControl::WndProc(msg, wp, lp);
  const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  if (button == TMouseButton::mbMiddle) {
    // Panning starts only if the content is larger than the window in at least one direction, such
    // as rows 600 wide in a client area of 400.
    const bool canScroll = ClientWidth() < RangeX() || ClientHeight() < FullRangeY();
    if ((MiscOptions & toWheelPanning) && !Panning() && canScroll) {
      // HandleMouseMove measures from this point to tell a click from a drag while panning.
      lastClick_ = p;
      fw::Guarded([&] { StartWheelPanning(p); });
      return true;
    }
    // A middle press that starts no panning ends a running one. This has to come first, since
    // ProcessMouseDown does nothing but stop the panning when it finds one.
    fw::Guarded([&] { StopWheelPanning(); });
    if (SelectionOptions & toMiddleClickSelect) fw::Guarded([&] { ProcessMouseDown(button, wp, p.x, p.y); });
    return true;
  }
  if (Panning()) {
    // Any other press ends a panning and does nothing else.
    fw::Guarded([&] { StopWheelPanning(); });
    return true;
  }
  const bool process = button == TMouseButton::mbLeft || (SelectionOptions & toRightClickSelect);
  if (process) fw::Guarded([&] { ProcessMouseDown(button, wp, p.x, p.y); });
  return true;
}

// A release: the states the press set are left, a panning ends, the right
// button's release brings up the node's menu.
bool TTreeListControl::ButtonUpMessage(UINT msg, WPARAM wp, LPARAM lp) {
  const TMouseButton button = ButtonOf(msg);
  // Clearing tsPopupMenuShown at the right button's release lets through the context menu message
  // that the base class call below may raise.
  TBaseTreeList::DoStateChange(0, button == TMouseButton::mbLeft
                                      ? tsLeftButtonDown | tsNodeHeightTracking | tsNodeHeightTrackPending
                                  : button == TMouseButton::mbRight ? tsRightButtonDown | tsPopupMenuShown
                                                                    : tsMiddleButtonDown);
  // tsWheelScrolling is still set if the mouse has not moved past the drag distance since the
  // press, because HandleMouseMove clears it beyond that.
  if (button == TMouseButton::mbMiddle && Panning()) {
    // A click without movement keeps panning until the next press; a
    // drag with the button held ends with the release.
    if (InState(tsWheelScrolling))
      TBaseTreeList::DoStateChange(0, tsWheelPanning);
    else
      fw::Guarded([&] { StopWheelPanning(); });
    return true;
  }
  if (button == TMouseButton::mbLeft) heightNode_ = nullptr;
  if (button == TMouseButton::mbRight) {
    if (header_->Busy()) return true;
    CancelHint();
    if (RubberBandActive() && PopupMenu) fw::Guarded([&] { EndBand(); });
    const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    // The selection is settled before the base class sees the release, so a menu raised from there
    // meets the final selection.
    if (SelectionOptions & toRightClickSelect) fw::Guarded([&] { ProcessMouseUp(button, wp, p.x, p.y); });
    TWinControl::WndProc(msg, wp, lp);
    // With a fixed PopupMenu the WM_CONTEXTMENU case shows it. Only without one is the node under
    // the mouse asked for its own, so one release does not bring up both.
    if (!PopupMenu) {
      fw::Guarded([&] {
        TTLHitResult h;
        GetHitResultAt(p.x, p.y, true, h);
        ShowNodePopup(h.HitNode, h.HitColumn, p);
      });
    }
    return true;
  }
  if (ButtonActs(button, SelectionOptions))
    fw::Guarded([&] { ProcessMouseUp(button, wp, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); });
  TWinControl::WndProc(msg, wp, lp);
  return true;
}

// Windows sends the double click in place of the second press, so ButtonDownMessage does not run
// for it. ProcessMouseDblClick therefore repeats what a press would have done for check boxes and
// expand buttons.
bool TTreeListControl::DoubleClickMessage(UINT msg, WPARAM wp, LPARAM lp) {
  const TMouseButton button = ButtonOf(msg);
  const TTreeListStates state = button == TMouseButton::mbLeft    ? tsLeftDblClick
                                : button == TMouseButton::mbRight ? tsRightDblClick
                                                                  : tsMiddleDblClick;
  TBaseTreeList::DoStateChange(state);
  TWinControl::WndProc(msg, wp, lp);
  if (ButtonActs(button, SelectionOptions))
    fw::Guarded([&] { ProcessMouseDblClick(button, wp, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); });
  // The state lasts only as long as the handling, so handlers called meanwhile can tell a double
  // click from a press.
  TBaseTreeList::DoStateChange(0, state);
  return true;
}

}  // namespace treeview
