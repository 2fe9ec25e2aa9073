// The tree control's scrolling: the ranges and offsets, the scroll bars,
// the wheel, bringing a node or column into view, and the toggles with
// their slide.
#include <algorithm>
#include <climits>
#include <cmath>

#include "treeview/core/scroll_math.h"
#include "treeview/core/toggle_animation.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

namespace {

// Milliseconds from the performance counter, waited for in 1 ms sleeps: a
// slide must not spin the processor.
class WindowClock : public IAnimationClock {
 public:
  // The counter's frequency stays fixed while the system runs, so one query serves the clock's
  // whole life.
  WindowClock() { ::QueryPerformanceFrequency(&frequency_); }
  // Ticks times 1000 over ticks per second: at 10 MHz, 50,000 ticks make 5 ms. Cut to 32 bits, the
  // value wraps after about 49.7 days, so times may be compared only by their difference.
  uint32_t NowMs() override {
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return static_cast<uint32_t>(c.QuadPart * 1000 / frequency_.QuadPart);
  }
  // The signed difference holds across the wrap: with now at 0xFFFFFFF0 and ms at 0x10 it is -32,
  // so the wait goes on. A time already past returns without sleeping.
  void WaitUntil(uint32_t ms) override {
    while (static_cast<int32_t>(NowMs() - ms) < 0) ::Sleep(1);
  }

 private:
  LARGE_INTEGER frequency_{};
};

}  // namespace

// ---- Scrolling

int64_t TTreeListControl::FullRangeY() const {
  // bottomSpace_ enters the range here, so the scroll bar, the clamping in ApplyScrollOffset and
  // the wheel all reckon with the same height.
  return TreeRangeY(RootNode()->TotalHeight, RootNode()->NodeHeight, DefaultNodeHeight(), bottomSpace_);
}

// The bar update also clamps the offset again, so taking space away while scrolled to the very end
// pulls the view back. While updates are locked, the bar is left as it is.
void TTreeListControl::SetBottomSpace(uint32_t Value) {
  if (Value == bottomSpace_) return;
  bottomSpace_ = Value;
  UpdateVerticalScrollBar(true);
}

// Offsets are zero or negative: -200 means that the content is moved up by 200 px. The wanted
// position may lie outside the range, since it is clamped here; callers rely on that. Flags choose
// what is moved or repainted, not whether the offsets change. True means that the position really
// changed.
bool TTreeListControl::ApplyScrollOffset(int64_t X, int64_t Y, unsigned Flags, const RECT* ClipRect) {
  // Before the window exists, the control's own size stands in for the client area, so an offset
  // can already be set.
  const bool window = HandleAllocated();
  const int cw = window ? ClientWidth() : Width(), ch = window ? ClientHeight() : Height();
  const int nx = ClampScrollOffset(X, cw, RangeX());
  const int ny = ClampScrollOffset(Y, ch, FullRangeY());
  const int dx = nx - OffsetX, dy = ny - OffsetY;
  // A request that clamping brings back to the present position, such as a line up at the top,
  // ends here without repainting or raising OnScroll.
  if (dx == 0 && dy == 0) return false;
  OffsetX = nx;
  OffsetY = ny;
  CancelHint();
  UpdateEditorBounds();
  // In a locked update only the offsets, the hint and the editor follow; pixels, bars and the hot
  // node are left alone.
  if (window && UpdateCount() == 0) {
    if ((Flags & sufScrollClient) && !InState(tsToggling) && ShowsBackground()) {
      // A background picture does not move with the rows: everything is painted again.
      Invalidate();
    } else if ((Flags & sufScrollClient) && !InState(tsToggling)) {
      const int fixed = header_->HasColumns() ? header_->Columns().FixedColumnsWidth() : 0;
      RECT client = ClientRect();
      // Fixed columns stay put horizontally, so only the area right of them moves by dx. They do
      // move with the rows, so dy needs a second call that covers them too.
      if (dx != 0 && fixed > 0) {
        RECT right = client;
        right.left = fixed;
        ::ScrollWindowEx(Handle(), dx, 0, &right, &right, nullptr, nullptr, SW_INVALIDATE);
        if (dy != 0) ::ScrollWindowEx(Handle(), 0, dy, ClipRect, ClipRect, nullptr, nullptr, SW_INVALIDATE);
      } else {
        ::ScrollWindowEx(Handle(), dx, dy, ClipRect, ClipRect, nullptr, nullptr, SW_INVALIDATE);
      }
    }
    if (Flags & sufUpdateScrollBars) {
      if (dx != 0) {
        if ((Flags & sufRepaintHeader) && (header_->Options() & hoVisible)) InvalidateHeaderBand(ColumnNone, false);
        if (!InState(tsSizing)) UpdateHorizontalScrollBar(Flags & sufRepaintScrollBars);
      }
      // During a thumb drag the vertical bar is left alone, so that the thumb is not reset under
      // the mouse. WMVScroll catches up at SB_ENDSCROLL.
      if (dy != 0 && !InState(tsSizing | tsThumbTracking)) UpdateVerticalScrollBar(Flags & sufRepaintScrollBars);
      // Without columns the horizontal range follows the rows in view.
      if (dy != 0 && dx == 0 && !header_->HasColumns() && !InState(tsSizing))
        UpdateHorizontalScrollBar(Flags & sufRepaintScrollBars);
    }
    // The rows moved under a resting mouse and no mouse message need follow, so the hot node is
    // looked up again from the cursor's present place.
    POINT cursor;
    if (::GetCursorPos(&cursor)) {
      ::ScreenToClient(Handle(), &cursor);
      RECT client = ClientRect();
      if (::PtInRect(&client, cursor)) TrackHotNode(cursor.x, cursor.y);
    }
  }
  // The handler gets the distance really moved: a request for 50 px up from offset -10 reports 10.
  // It is also called without a window and in a locked update.
  if (OnScroll) {
    TScrollEvent e{dx, dy};
    OnScroll(*this, e);
  }
  return true;
}

void TTreeListControl::ShowBar(int Bar, bool Show) {
  // Reported only when the bar really appears or goes, not on every update.
  bool& shown = barShown_[Bar == SB_VERT ? 1 : 0];
  const bool changed = shown != Show;
  // Recorded before the call, because ShowScrollBar can resize the client area and so send
  // messages to this window before it returns.
  shown = Show;
  ::ShowScrollBar(Handle(), Bar, Show);
  if (OnShowScrollbar && changed) {
    TShowScrollbarEvent e{Bar == SB_VERT ? 1 : 0, Show};
    OnShowScrollbar(*this, e);
  }
}

// The vertical bar goes first: when it appears or leaves, the client width changes, and the
// horizontal bar is decided by that width.
void TTreeListControl::UpdateScrollBars(bool DoRepaint) {
  if (!HandleAllocated() || destroyingWindow_) return;
  UpdateVerticalScrollBar(DoRepaint);
  UpdateHorizontalScrollBar(DoRepaint);
}

// Hands range, page and position to the bar, then reads the position back and takes it as the
// offset. Windows limits the position to the range, so the view follows when the content has
// shrunk.
void TTreeListControl::UpdateVerticalScrollBar(bool DoRepaint) {
  if (!HandleAllocated() || destroyingWindow_ || UpdateCount() > 0) return;
  const TScrollStyle bars = scrollBars_;
  const int64_t range = FullRangeY();
  // Without a vertical bar the offset must still be clamped, or the view could stay beyond the end
  // after rows have gone.
  if (bars != ssVertical && bars != ssBoth) {
    OffsetY = ClampScrollOffset(OffsetY, ClientHeight(), range);
    return;
  }
  // Left at zero, the structure describes an empty range. The branch for content that fits sends
  // it like that, which puts the position, and with it OffsetY, back to 0.
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (ClientHeight() < range || ScrollBarOptions.AlwaysVisible) {
    // A bar that has to stay visible is disabled when there is nothing to scroll, instead of being
    // removed.
    if (ScrollBarOptions.AlwaysVisible) si.fMask |= SIF_DISABLENOSCROLL;
    // The range is 64-bit but the bar holds an int, so it is capped rather than cut.
    si.nMax = static_cast<int>(std::min<int64_t>(range, INT_MAX));
    // The largest position Windows allows is nMax - nPage + 1. With range 1000 and client height
    // 300 the page is 301 and the last position 700, just where the content's end meets the
    // client's bottom.
    si.nPage = static_cast<UINT>(std::max(0, ClientHeight() + 1));
    si.nPos = -OffsetY;
    ShowBar(SB_VERT, true);
    ::SetScrollInfo(Handle(), SB_VERT, &si, DoRepaint);
  } else {
    ::SetScrollInfo(Handle(), SB_VERT, &si, FALSE);
    ShowBar(SB_VERT, false);
  }
  SCROLLINFO back{};
  back.cbSize = sizeof back;
  back.fMask = SIF_POS;
  ::GetScrollInfo(Handle(), SB_VERT, &back);
  // Clamped once more against the present client height, which showing or hiding a bar may have
  // changed.
  OffsetY = ClampScrollOffset(-int64_t{back.nPos}, ClientHeight(), range);
}

// Works like the vertical update, with the page again one more than the client size. The result
// goes through SetScrollOffsetX instead of being written to the field.
void TTreeListControl::UpdateHorizontalScrollBar(bool DoRepaint) {
  if (!HandleAllocated() || destroyingWindow_ || UpdateCount() > 0) return;
  const TScrollStyle bars = scrollBars_;
  // Without a horizontal bar the present offset is what gets passed on at the end.
  int newX = OffsetX;
  if (bars == ssHorizontal || bars == ssBoth) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (ClientWidth() < RangeX() || ScrollBarOptions.AlwaysVisible) {
      if (ScrollBarOptions.AlwaysVisible) si.fMask |= SIF_DISABLENOSCROLL;
      si.nMax = RangeX();
      si.nPage = static_cast<UINT>(std::max(0, ClientWidth() + 1));
      si.nPos = EffectiveOffsetX();
      ShowBar(SB_HORZ, true);
      ::SetScrollInfo(Handle(), SB_HORZ, &si, DoRepaint);
    } else {
      ::SetScrollInfo(Handle(), SB_HORZ, &si, FALSE);
      ShowBar(SB_HORZ, false);
    }
    SCROLLINFO back{};
    back.cbSize = sizeof back;
    back.fMask = SIF_POS;
    ::GetScrollInfo(Handle(), SB_HORZ, &back);
    newX = -back.nPos;
  }
  SetScrollOffsetX(newX);
}

void TTreeListControl::WMVScroll(int Code) {
  // Scrolling by hand takes the view away from the edited cell.
  if (InState(tsEditing) && !EndNodeEdit()) return;
  if (Code == SB_ENDSCROLL) {
    // The drag is over: the state is cleared, and both bars, which may have lagged behind the
    // thumb, take their final ranges and positions.
    TBaseTreeList::DoStateChange(0, tsThumbTracking);
    UpdateVerticalScrollBar(true);
    UpdateHorizontalScrollBar(true);
    ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_FRAME);
    return;
  }
  // The message's 16-bit position would wrap on lists over 65,535 px.
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_TRACKPOS;
  ::GetScrollInfo(Handle(), SB_VERT, &si);
  int64_t target;
  if (!VerticalScrollTarget(Code, OffsetY, ScrollBarOptions.VerticalIncrement, ClientHeight(), RootNode()->TotalHeight,
                            si.nTrackPos, target))
    return;
  // The state must stand before the offset changes, because ApplyScrollOffset reads it to leave
  // the vertical bar alone.
  if (Code == SB_THUMBPOSITION || Code == SB_THUMBTRACK) TBaseTreeList::DoStateChange(tsThumbTracking);
  // The target is 64-bit and the setter takes an int. Above 0 the view would start before the
  // first row, so 0 is the upper limit.
  SetScrollOffsetY(static_cast<int>(std::clamp<int64_t>(target, INT_MIN, 0)));
}

// Offsets are negative, so moving left adds and moving right subtracts. No case checks the ends:
// ApplyScrollOffset does that for all of them.
void TTreeListControl::WMHScroll(int Code) {
  if (InState(tsEditing) && !EndNodeEdit()) return;
  const int fixed = header_->HasColumns() ? header_->Columns().FixedColumnsWidth() : 0;
  int64_t x = OffsetX;
  switch (Code) {
    case SB_LINELEFT: x += ScrollBarOptions.HorizontalIncrement; break;
    case SB_LINERIGHT: x -= ScrollBarOptions.HorizontalIncrement; break;
    // A page is what scrolls, not the whole client: with 500 px and 100 px of fixed columns it is
    // 400, so no column is skipped behind the fixed ones.
    case SB_PAGELEFT: x += ClientWidth() - fixed; break;
    case SB_PAGERIGHT: x -= ClientWidth() - fixed; break;
    case SB_LEFT: x = 0; break;
    // Deliberately too far by a client width; clamping brings it back to the last position.
    case SB_RIGHT: x = -int64_t{RangeX()}; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_TRACKPOS;
      ::GetScrollInfo(Handle(), SB_HORZ, &si);
      TBaseTreeList::DoStateChange(tsThumbTracking);
      x = -int64_t{si.nTrackPos};
      break;
    }
    case SB_ENDSCROLL:
      TBaseTreeList::DoStateChange(0, tsThumbTracking);
      UpdateHorizontalScrollBar(false);
      return;
    default: return;
  }
  ApplyScrollOffset(x, OffsetY, sufAll);
}

void TTreeListControl::MouseWheel(int Delta, WPARAM Keys) {
  if (InState(tsEditing) && !EndNodeEdit()) return;
  // Three lines remain in force if the system setting cannot be read.
  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  TWheelInput in;
  in.Delta = Delta;
  in.Shift = Keys & MK_SHIFT;
  in.Ctrl = Keys & MK_CONTROL;
  in.ClientWidth = ClientWidth();
  in.ClientHeight = ClientHeight();
  in.RangeY = FullRangeY();
  in.FixedWidth = header_->HasColumns() ? header_->Columns().FixedColumnsWidth() : 0;
  in.ColumnStep = header_->Columns().GetAverageScrollableWidth(indent_);
  in.Lines = lines;
  in.RowHeight = DefaultNodeHeight();
  const TScrollDelta d = WheelScrollDelta(in);
  // The sums are formed in 64 bits, so a large step near the int limits cannot overflow before it
  // is clamped.
  ApplyScrollOffset(int64_t{OffsetX} + d.X, int64_t{OffsetY} + d.Y, sufAll);
}

// True tells that a scroll was asked for, even if clamping then left the view where it was. With
// Center the node is moved even when it is already in view. A null node, the root or a missing
// window gives false.
bool TTreeListControl::ScrollIntoView(PTreeNode Node, bool Center, bool Horizontally) {
  if (!Node || Node == RootNode() || !HandleAllocated()) return false;
  // A node under a collapsed ancestor has no row to scroll to, so the ancestors are opened first,
  // from the nearest outwards.
  for (PTreeNode p = Node->Parent; p && p != RootNode(); p = p->Parent)
    if (!IsNodeExpanded(p)) ToggleNode(p);
  const bool columns = header_->HasColumns() && header_->Columns().IsValidColumn(FocusedColumn());
  RECT r = GetNodeDisplayRect(Node, columns ? FocusedColumn() : ColumnNone, false);
  // An empty rectangle together with a negative top means that the node still has no place among
  // the shown rows.
  if (r.bottom <= r.top && GetNodeTop(Node) < 0) return false;
  const int ch = ClientHeight();
  bool scrolled = false;
  if (r.top < 0) {
    // At offset -200 a row 40 px above the client has r.top -40, and the new offset -160 puts it
    // on the top edge. Center adds half the client height.
    ApplyScrollOffset(OffsetX, int64_t{OffsetY} - r.top + (Center ? ch / 2 : 0), sufAll);
    scrolled = true;
  } else if (r.bottom > ch || Center) {
    // A horizontal bar that the rows now in view bring up takes room from
    // the client: the node must clear it too.
    const bool horzBar = (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) &&
                         (ScrollBarOptions.AlwaysVisible || ClientWidth() < RangeX());
    // With a client height of 300, a row ending at 340 moves offset -200 to -240, so that it ends
    // on the bottom edge. With Center its lower edge goes to the middle.
    ApplyScrollOffset(OffsetX, int64_t{OffsetY} + (Center ? ch / 2 - r.bottom : ch - r.bottom), sufAll);
    if (!header_->HasColumns() && !horzBar && (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) &&
        ClientWidth() < RangeX())
      ApplyScrollOffset(OffsetX, int64_t{OffsetY} - ::GetSystemMetrics(SM_CYHSCROLL), sufAll);
    scrolled = true;
  }
  // The call stands before the || so that the column is scrolled even when the row already was.
  if (Horizontally) scrolled = ScrollColumnIntoView(FocusedColumn(), Center) || scrolled;
  return scrolled;
}

// Works with the positive effective offset and negates it at the end. A column sticking out by 50
// px on the right raises e by 50; one hidden 50 px behind the fixed columns lowers it by 50.
// Center aims at the middle of the area right of the fixed columns.
bool TTreeListControl::ScrollColumnIntoView(TColumnIndex Column, bool Center) {
  if (!header_->HasColumns() || !header_->Columns().IsValidColumn(Column)) return false;
  const TTreeListColumn& col = *header_->Columns()[Column];
  const int l = col.GetLeft(), w = col.Width(), f = header_->Columns().FixedColumnsWidth(), e = EffectiveOffsetX();
  const int cw = ClientWidth();
  int64_t target;
  if (Center)
    target = int64_t{l} + e + w / 2 - f / 2 - cw / 2;
  else if (l + w > cw)
    target = int64_t{l} + w + e - cw;
  else if (l < f && !col.Fixed())
    target = int64_t{e} + l - f;
  else
    target = e;
  if (target == e) return false;
  ApplyScrollOffset(-target, OffsetY, sufAll);
  return true;
}

void TTreeListControl::ScrollNodeToTop(PTreeNode Node) {
  if (!Node || Node == RootNode()) return;
  for (PTreeNode p = Node->Parent; p && p != RootNode(); p = p->Parent)
    if (!IsNodeExpanded(p)) ToggleNode(p);
  // The top counts from the start of the rows, so its negative is the offset that puts the node
  // first. Near the end of the list clamping stops earlier, and the node stays lower.
  const int64_t top = GetNodeTop(Node);
  if (top >= 0) ApplyScrollOffset(OffsetX, -top, sufAll);
}

void TTreeListControl::ScrollNodeToBottom(PTreeNode Node) {
  if (!Node || Node == RootNode()) return;
  for (PTreeNode p = Node->Parent; p && p != RootNode(); p = p->Parent)
    if (!IsNodeExpanded(p)) ToggleNode(p);
  const int64_t top = GetNodeTop(Node);
  if (top < 0) return;
  // A 20 px row at 500 in a 300 px client gives -220, so it fills 280 to 300. Without
  // sufScrollClient, ApplyScrollOffset leaves the client's pixels alone; ToggleWithChildrenAbove
  // invalidates them after its call.
  ApplyScrollOffset(OffsetX, int64_t{ClientHeight()} - top - GetNodeHeight(Node),
                    sufRepaintScrollBars | sufUpdateScrollBars);
}

void TTreeListControl::ToggleNode(PTreeNode Node) {
  // Both values are taken before the base class toggles, because that changes the node's state.
  const bool expanding = Node && Node != RootNode() && !Node->Has(nsExpanded);
  const bool adjust = UpdateCount() == 0 && HandleAllocated() && !InState(tsExpanding | tsPainting | tsToggling);
  if (adjust && Node && Node != RootNode() && (PaintOptions & toChildrenAbove)) {
    ToggleWithChildrenAbove(Node);
    return;
  }
  TBaseTreeList::ToggleNode(Node);
  // The base class may have left the node closed, so its state is asked again. Node is not null
  // beyond the first test, since expanding implies it.
  if (!expanding || !adjust || !Node->Has(nsExpanded) || !Node->FirstChild) return;
  if (!(AutoOptions & toAutoScrollOnExpand)) return;
  // The opened children are brought into view, or the node goes to the top
  // when node and children do not fit together.
  const int64_t d = int64_t{Node->TotalHeight} - Node->NodeHeight;
  // A 20 px row with 200 px of children fits a 300 px client: bringing the last child into view
  // then keeps the node visible as well.
  if (int64_t{GetNodeHeight(Node)} + d <= ClientHeight()) {
    if (ScrollIntoView(GetLastVisibleChild(Node), false)) Invalidate();
  } else {
    ScrollNodeToTop(Node);
    Invalidate();
  }
}

void TTreeListControl::ToggleWithChildrenAbove(PTreeNode Node) {
  // Children shown above their parent push the rows above it: the view
  // moves with them so that the node keeps its place on the screen.
  const bool wasExpanded = Node->Has(nsExpanded);
  const int64_t before = Node->TotalHeight;
  // Kept because the toggle can clamp OffsetY to the new range; the corrections below must start
  // from the old position. The row's rectangle is likewise taken beforehand.
  const int oldOffset = OffsetY;
  const int64_t range = FullRangeY();
  const RECT r = GetNodeDisplayRect(Node, ColumnNone, false);
  const int h = static_cast<int>(GetNodeHeight(Node)), ch = ClientHeight();
  TBaseTreeList::ToggleNode(Node);
  if (Node->Has(nsExpanded) == wasExpanded) return;
  // Positive after expanding, negative after collapsing, so one subtraction serves both: 60 px of
  // new children take -200 to -260, and closing them takes it back.
  const int64_t d = int64_t{Node->TotalHeight} - before;
  if (d == 0) return;
  constexpr unsigned flags = sufRepaintHeader | sufRepaintScrollBars | sufUpdateScrollBars;
  if (!wasExpanded) {
    const bool inView = r.bottom <= ch;
    const bool fits = h + d <= ch && range >= ch;
    const bool room = r.top - d >= 0;
    if ((fits && room && inView) || !(AutoOptions & toAutoScrollOnExpand)) {
      ApplyScrollOffset(OffsetX, int64_t{oldOffset} - d, flags);
    } else if (h + d <= ch && inView) {
      // Everything fits, but not above the node's present place: the first child goes to the top
      // and the node moves down. When it does not fit, the node goes to the bottom edge instead.
      const int64_t top = GetNodeTop(GetFirstVisibleChild(Node));
      if (top >= 0) ApplyScrollOffset(OffsetX, -top, flags);
    } else {
      ScrollNodeToBottom(Node);
    }
  } else {
    ApplyScrollOffset(OffsetX, int64_t{oldOffset} - d, flags);
  }
  Invalidate();
}

// ---- Toggle slide

void TTreeListControl::AnimateToggle(PTreeNode Node, int64_t Delta) {
  // The slide is decoration: when one of these conditions rules it out, it is left out and the
  // toggle itself is unaffected.
  if (!(AnimationOptions & toAnimatedToggle) || AnimationDuration == 0 || UpdateCount() > 0 || !HandleAllocated() ||
      !::IsWindowVisible(Handle()) || InState(tsInAnimation))
    return;
  if (Delta < 0 ? InState(tsCollapsing) : InState(tsExpanding | tsPainting)) return;
  const RECT row = GetNodeDisplayRect(Node, ColumnNone, false);
  if (row.bottom <= row.top) return;
  TToggleView v;
  v.RowLeft = std::max<int>(row.left, 0);
  v.RowRight = std::min<int>(row.right, ClientWidth());
  v.RowTop = row.top;
  v.RowHeight = row.bottom - row.top;
  v.Delta = Delta;
  v.ClientHeight = ClientHeight();
  v.RangeY = FullRangeY();
  v.OffsetY = OffsetY;
  v.Advanced = AnimationOptions & toAdvancedAnimatedToggle;
  v.AutoScrollOnExpand = AutoOptions & toAutoScrollOnExpand;
  v.ChildrenAbove = PaintOptions & toChildrenAbove;
  v.NodeTotalHeight = Node->TotalHeight;
  if (v.RowTop >= v.ClientHeight) return;
  const TToggleBands bands = ChooseToggleBands(v);
  // Nothing on the screen would change if no band moves or if the first moving one starts below
  // the client.
  if (!bands.Moves() || (bands.Band1.Direction ? bands.Band1 : bands.Band2).Top >= v.ClientHeight) return;

  // The slide shifts pixels that are already on the screen, so the hint must be gone and pending
  // painting done, or stale content would slide along.
  CancelHint();
  ::UpdateWindow(Handle());
  TBaseTreeList::DoStateChange(tsInAnimation);
  // Clears the state on every way out of the function, together with a cancel request made during
  // the slide.
  struct Leave {
    TTreeListControl* t;
    ~Leave() { t->TBaseTreeList::DoStateChange(0, tsInAnimation | tsCancelHintAnimation); }
  } leave{this};
  fw::ClientDC dc(Handle());
  fw::BrushHandle brush(::CreateSolidBrush(ColorToRGB(Color())));
  // The band is both the scrolled area and the clip, so pixels outside it stay still. Direction
  // gives the sign: negative moves up.
  auto scroll = [&](const TAnimationBand& band, int amount) {
    RECT r{band.Left, band.Top, band.Right, band.Bottom};
    ::ScrollDC(dc.Get(), 0, band.Direction * amount, &r, &r, nullptr, nullptr);
  };
  // The strip a band uncovers is filled once, at the first step.
  auto fill = [&](const TAnimationBand& band) {
    // A band moving up uncovers its lower end, one moving down its upper end. A band from 100 down
    // by 80 px fills 100 to 181.
    RECT r{band.Left, band.Top, band.Right, band.Bottom};
    if (band.Direction < 0)
      r.top = band.Bottom - band.Amount - 1;
    else
      r.bottom = band.Top + band.Amount + 1;
    ::FillRect(dc.Get(), &r, brush.Get());
  };
  double remainder = 0;
  WindowClock clock;
  RunAnimationSteps(bands.Steps(), AnimationDuration, clock, [&](int step, int size) {
    if (size <= 0) return true;
    int second = size;
    if (bands.Band1.Direction) {
      scroll(bands.Band1, size);
      second = 0;
      if (bands.Band2.Direction && bands.Scale > 0) {
        // Carries the rounding error on, so the second band ends where it should. At scale 0.5,
        // two steps of 3 px give 1.5, rounded to 2 with -0.5 left, then exactly 1: 3 px in all.
        const double exact = size * bands.Scale + remainder;
        second = static_cast<int>(std::lround(exact));
        remainder = exact - second;
      }
    }
    if (bands.Band2.Direction && second > 0) scroll(bands.Band2, second);
    if (step == 0) {
      if (bands.Band1.Direction) fill(bands.Band1);
      if (bands.Band2.Direction) fill(bands.Band2);
    }
    return true;
  });
  if (bands.RepaintAll) Invalidate();
}

}  // namespace treeview
