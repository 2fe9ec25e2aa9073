// The input half of the tree control: scroll bars and offsets, the wheel,
// keys and incremental search, mouse buttons with hit tests, hot tracking,
// the header band's mouse (column sizing, reordering, clicks) and the
// answers to the system tree-view's item queries.
#include "treeview/win/tree_list_control.h"

#include <windowsx.h>
// The message crackers' helpers share names with the tree's walks.
#undef GetFirstChild
#undef GetNextSibling

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "framework/exception_barrier.h"
#include "framework/gdi_handles.h"
#include "framework/shell_ui.h"
#include "treeview/core/header_splitter.h"
#include "treeview/core/key_navigation.h"
#include "treeview/core/scroll_math.h"
#include "treeview/core/toggle_animation.h"
#include "treeview/win/tree_resources.h"

namespace {

constexpr UINT_PTR kHeaderTimer = 3;
constexpr UINT_PTR kScrollTimer = 4;
constexpr UINT_PTR kSearchTimer = 7;
constexpr UINT kItemRect = 0x1104;      // TVM_GETITEMRECT
constexpr UINT kNextItem = 0x110A;      // TVM_GETNEXTITEM
constexpr UINT kGetItemAnsi = 0x110C;   // TVM_GETITEMA

TShiftState ShiftOfKeys(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (::GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

// Milliseconds from the performance counter, waited for in 1 ms sleeps: a
// slide must not spin the processor.
class WindowClock : public IAnimationClock {
 public:
  WindowClock() { ::QueryPerformanceFrequency(&frequency_); }
  uint32_t NowMs() override {
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return static_cast<uint32_t>(c.QuadPart * 1000 / frequency_.QuadPart);
  }
  void WaitUntil(uint32_t ms) override {
    while (static_cast<int32_t>(NowMs() - ms) < 0) ::Sleep(1);
  }

 private:
  LARGE_INTEGER frequency_{};
};

}  // namespace

// ---- The keyboard's view of the window

class TTreeListControl::KeyView : public ITreeKeyView {
 public:
  explicit KeyView(TTreeListControl& t) : t_(t) {}
  int ClientHeight() const override { return t_.ClientHeight(); }
  int ClientWidth() const override { return t_.ClientWidth(); }
  const TTreeListColumns* Columns() const override { return &t_.header_->Columns(); }
  void ScrollRows(int Delta) override { t_.ApplyScrollOffset(t_.OffsetX, int64_t{t_.OffsetY} + Delta, sufAll); }
  void ScrollColumns(int Direction, bool Page) override {
    const int step = Page ? t_.ClientWidth() : t_.header_->Columns().GetAverageScrollableWidth(t_.indent_);
    t_.ApplyScrollOffset(int64_t{t_.OffsetX} + int64_t{Direction} * step, t_.OffsetY, sufAll);
  }
  void ScrollToNode(PTreeNode Node, bool LeftEnd) override {
    t_.ScrollIntoView(Node, t_.SelectionOptions & toCenterScrollIntoView,
                      !(t_.AutoOptions & toDisableAutoscrollOnFocus));
    t_.ApplyScrollOffset(LeftEnd ? 0 : -int64_t{t_.RangeX()}, t_.OffsetY, sufAll);
  }

 private:
  TTreeListControl& t_;
};

// ---- Scrolling

int64_t TTreeListControl::FullRangeY() const {
  return TreeRangeY(RootNode()->TotalHeight, RootNode()->NodeHeight, DefaultNodeHeight(), bottomSpace_);
}

void TTreeListControl::SetBottomSpace(uint32_t Value) {
  if (Value == bottomSpace_) return;
  bottomSpace_ = Value;
  UpdateVerticalScrollBar(true);
}

bool TTreeListControl::ApplyScrollOffset(int64_t X, int64_t Y, unsigned Flags, const RECT* ClipRect) {
  const bool window = HandleAllocated();
  const int cw = window ? ClientWidth() : Width(), ch = window ? ClientHeight() : Height();
  const int nx = ClampScrollOffset(X, cw, RangeX());
  const int ny = ClampScrollOffset(Y, ch, FullRangeY());
  const int dx = nx - OffsetX, dy = ny - OffsetY;
  if (dx == 0 && dy == 0) return false;
  OffsetX = nx;
  OffsetY = ny;
  CancelHint();
  UpdateEditorBounds();
  if (window && UpdateCount() == 0) {
    if ((Flags & sufScrollClient) && !InState(tsToggling) && ShowsBackground()) {
      // A background picture does not move with the rows: everything is painted again.
      Invalidate();
    } else if ((Flags & sufScrollClient) && !InState(tsToggling)) {
      const int fixed = header_->HasColumns() ? header_->Columns().FixedColumnsWidth() : 0;
      RECT client = ClientRect();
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
      if (dy != 0 && !InState(tsSizing | tsThumbTracking)) UpdateVerticalScrollBar(Flags & sufRepaintScrollBars);
      // Without columns the horizontal range follows the rows in view.
      if (dy != 0 && dx == 0 && !header_->HasColumns() && !InState(tsSizing))
        UpdateHorizontalScrollBar(Flags & sufRepaintScrollBars);
    }
    POINT cursor;
    if (::GetCursorPos(&cursor)) {
      ::ScreenToClient(Handle(), &cursor);
      RECT client = ClientRect();
      if (::PtInRect(&client, cursor)) TrackHotNode(cursor.x, cursor.y);
    }
  }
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
  shown = Show;
  ::ShowScrollBar(Handle(), Bar, Show);
  if (OnShowScrollbar && changed) {
    TShowScrollbarEvent e{Bar == SB_VERT ? 1 : 0, Show};
    OnShowScrollbar(*this, e);
  }
}

void TTreeListControl::UpdateScrollBars(bool DoRepaint) {
  if (!HandleAllocated() || destroyingWindow_) return;
  UpdateVerticalScrollBar(DoRepaint);
  UpdateHorizontalScrollBar(DoRepaint);
}

void TTreeListControl::UpdateVerticalScrollBar(bool DoRepaint) {
  if (!HandleAllocated() || destroyingWindow_ || UpdateCount() > 0) return;
  const TScrollStyle bars = scrollBars_;
  const int64_t range = FullRangeY();
  if (bars != ssVertical && bars != ssBoth) {
    OffsetY = ClampScrollOffset(OffsetY, ClientHeight(), range);
    return;
  }
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (ClientHeight() < range || ScrollBarOptions.AlwaysVisible) {
    if (ScrollBarOptions.AlwaysVisible) si.fMask |= SIF_DISABLENOSCROLL;
    si.nMax = static_cast<int>(std::min<int64_t>(range, INT_MAX));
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
  OffsetY = ClampScrollOffset(-int64_t{back.nPos}, ClientHeight(), range);
}

void TTreeListControl::UpdateHorizontalScrollBar(bool DoRepaint) {
  if (!HandleAllocated() || destroyingWindow_ || UpdateCount() > 0) return;
  const TScrollStyle bars = scrollBars_;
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
  if (Code == SB_THUMBPOSITION || Code == SB_THUMBTRACK) TBaseTreeList::DoStateChange(tsThumbTracking);
  SetScrollOffsetY(static_cast<int>(std::clamp<int64_t>(target, INT_MIN, 0)));
}

void TTreeListControl::WMHScroll(int Code) {
  if (InState(tsEditing) && !EndNodeEdit()) return;
  const int fixed = header_->HasColumns() ? header_->Columns().FixedColumnsWidth() : 0;
  int64_t x = OffsetX;
  switch (Code) {
    case SB_LINELEFT: x += ScrollBarOptions.HorizontalIncrement; break;
    case SB_LINERIGHT: x -= ScrollBarOptions.HorizontalIncrement; break;
    case SB_PAGELEFT: x += ClientWidth() - fixed; break;
    case SB_PAGERIGHT: x -= ClientWidth() - fixed; break;
    case SB_LEFT: x = 0; break;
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
  ApplyScrollOffset(int64_t{OffsetX} + d.X, int64_t{OffsetY} + d.Y, sufAll);
}

bool TTreeListControl::ScrollIntoView(PTreeNode Node, bool Center, bool Horizontally) {
  if (!Node || Node == RootNode() || !HandleAllocated()) return false;
  for (PTreeNode p = Node->Parent; p && p != RootNode(); p = p->Parent)
    if (!IsNodeExpanded(p)) ToggleNode(p);
  const bool columns = header_->HasColumns() && header_->Columns().IsValidColumn(FocusedColumn());
  RECT r = GetNodeDisplayRect(Node, columns ? FocusedColumn() : ColumnNone, false);
  if (r.bottom <= r.top && GetNodeTop(Node) < 0) return false;
  const int ch = ClientHeight();
  bool scrolled = false;
  if (r.top < 0) {
    ApplyScrollOffset(OffsetX, int64_t{OffsetY} - r.top + (Center ? ch / 2 : 0), sufAll);
    scrolled = true;
  } else if (r.bottom > ch || Center) {
    // A horizontal bar that the rows now in view bring up takes room from
    // the client: the node must clear it too.
    const bool horzBar = (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) &&
                         (ScrollBarOptions.AlwaysVisible || ClientWidth() < RangeX());
    ApplyScrollOffset(OffsetX, int64_t{OffsetY} + (Center ? ch / 2 - r.bottom : ch - r.bottom), sufAll);
    if (!header_->HasColumns() && !horzBar && (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) &&
        ClientWidth() < RangeX())
      ApplyScrollOffset(OffsetX, int64_t{OffsetY} - ::GetSystemMetrics(SM_CYHSCROLL), sufAll);
    scrolled = true;
  }
  if (Horizontally) scrolled = ScrollColumnIntoView(FocusedColumn(), Center) || scrolled;
  return scrolled;
}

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
  const int64_t top = GetNodeTop(Node);
  if (top >= 0) ApplyScrollOffset(OffsetX, -top, sufAll);
}

void TTreeListControl::ScrollNodeToBottom(PTreeNode Node) {
  if (!Node || Node == RootNode()) return;
  for (PTreeNode p = Node->Parent; p && p != RootNode(); p = p->Parent)
    if (!IsNodeExpanded(p)) ToggleNode(p);
  const int64_t top = GetNodeTop(Node);
  if (top < 0) return;
  ApplyScrollOffset(OffsetX, int64_t{ClientHeight()} - top - GetNodeHeight(Node),
                    sufRepaintScrollBars | sufUpdateScrollBars);
}

void TTreeListControl::ToggleNode(PTreeNode Node) {
  const bool expanding = Node && Node != RootNode() && !Node->Has(nsExpanded);
  const bool adjust = UpdateCount() == 0 && HandleAllocated() && !InState(tsExpanding | tsPainting | tsToggling);
  if (adjust && Node && Node != RootNode() && (PaintOptions & toChildrenAbove)) {
    ToggleWithChildrenAbove(Node);
    return;
  }
  TBaseTreeList::ToggleNode(Node);
  if (!expanding || !adjust || !Node->Has(nsExpanded) || !Node->FirstChild) return;
  if (!(AutoOptions & toAutoScrollOnExpand)) return;
  // The opened children are brought into view, or the node goes to the top
  // when node and children do not fit together.
  const int64_t d = int64_t{Node->TotalHeight} - Node->NodeHeight;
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
  const int oldOffset = OffsetY;
  const int64_t range = FullRangeY();
  const RECT r = GetNodeDisplayRect(Node, ColumnNone, false);
  const int h = static_cast<int>(GetNodeHeight(Node)), ch = ClientHeight();
  TBaseTreeList::ToggleNode(Node);
  if (Node->Has(nsExpanded) == wasExpanded) return;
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
  if (!bands.Moves() || (bands.Band1.Direction ? bands.Band1 : bands.Band2).Top >= v.ClientHeight) return;

  CancelHint();
  ::UpdateWindow(Handle());
  TBaseTreeList::DoStateChange(tsInAnimation);
  struct Leave {
    TTreeListControl* t;
    ~Leave() { t->TBaseTreeList::DoStateChange(0, tsInAnimation | tsCancelHintAnimation); }
  } leave{this};
  fw::ClientDC dc(Handle());
  fw::BrushHandle brush(::CreateSolidBrush(ColorToRGB(Color())));
  auto scroll = [&](const TAnimationBand& band, int amount) {
    RECT r{band.Left, band.Top, band.Right, band.Bottom};
    ::ScrollDC(dc.Get(), 0, band.Direction * amount, &r, &r, nullptr, nullptr);
  };
  // The strip a band uncovers is filled once, at the first step.
  auto fill = [&](const TAnimationBand& band) {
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

// ---- Hit test

void TTreeListControl::GetHitResultAt(int X, int Y, bool Relative, TTLHitResult& Result) {
  Result = TTLHitResult{};
  const int cw = ClientWidth(), ch = ClientHeight();
  if (X < 0) Result.HitZones |= HitBit(hzLeftOfClient);
  if (X > std::max(cw, RangeX())) Result.HitZones |= HitBit(hzRightOfClient);
  if (Y < 0) Result.HitZones |= HitBit(hzAbove);
  if (Y > std::max<int64_t>(ch, FullRangeY())) Result.HitZones |= HitBit(hzBelow);
  if (Result.HitZones) return;
  const int fixed = header_->HasColumns() ? header_->Columns().FixedColumnsWidth() : 0;
  int x = X;
  if (Relative && X >= fixed) x += EffectiveOffsetX();
  int nodeTop = -1;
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
    if (column == ColumnInvalid) {
      Result.HitZones = HitBit(hzNowhere);
      return;
    }
    header_->Columns().GetColumnBounds(column, cellLeft, cellRight);
    x = X;  // column bounds are client coordinates
  }
  const TColumnIndex main = header_->GetMainColumn();
  in.MainColumn = column == ColumnNone || column == main || main == ColumnNone;
  in.X = x - cellLeft;
  in.Y = (Relative ? Y - OffsetY : Y) - nodeTop;
  in.CellWidth = cellRight - cellLeft;
  in.CellHeight = static_cast<int>(GetNodeHeight(node));
  in.Indent = indent_;
  in.Indentation = (PaintOptions & toFixedIndent)
                       ? indent_
                       : static_cast<int>(GetNodeLevel(node) + ((PaintOptions & toShowRoot) ? 1 : 0)) * indent_;
  in.ShowButtons = PaintOptions & toShowButtons;
  in.HasChildren = node->Has(nsHasChildren);
  in.ButtonWidth = buttonWidth_;
  in.ReportMode = MiscOptions & toReportMode;
  in.Margin = margin_;
  const TNodeImageWidths images = GetNodeImageWidths(node, column, in.MainColumn);
  in.HasCheckType = images.Check > 0;
  in.CheckWidth = images.Check;
  in.StateImageWidth = images.State;
  in.ImageWidth = images.Normal;
  {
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
  if (node && ((nodeChanged && tracks) || button != hotButton_)) InvalidateNode(node);
  hotButton_ = button;
}

bool TTreeListControl::NodeHeightEdgeAt(const TTLHitResult& Hit, PTreeNode& Node) {
  Node = nullptr;
  if (!(MiscOptions & toNodeHeightResize) || !Hit.HitNode || !Hit.Has(hzOnItem)) return false;
  if (!Hit.Has(hzOnUpperEdge) && !Hit.Has(hzOnLowerEdge)) return false;
  auto& cols = header_->Columns();
  if (Hit.HitColumn < 0 || !cols.IsValidColumn(Hit.HitColumn) || !(cols[Hit.HitColumn]->Options() & coFixed)) return false;
  // The upper edge belongs to the row above.
  Node = Hit.Has(hzOnUpperEdge) ? GetPreviousVisible(Hit.HitNode) : Hit.HitNode;
  return Node && Node != RootNode();
}

bool TTreeListControl::SetTreeCursor() {
  TCursor cursor = TWinControl::Cursor;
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
  if (cursor == crDefault && !split && !OnGetCursor) return false;
  HCURSOR h = Screen().CursorHandle(cursor);
  if (!h) return false;
  ::SetCursor(h);
  return true;
}

void TTreeListControl::HandleMouseMove(WPARAM Keys, int X, int Y) {
  if (DragThresholdReached(X, Y)) {
    RunOLEDrag(lastClick_);
    return;
  }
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
    const TTLRect b = SortRectCorners(
        {selectionBand_.left, selectionBand_.top, selectionBand_.right, selectionBand_.bottom});
    if (b.Width() > ::GetSystemMetrics(SM_CXDRAG) || b.Height() > ::GetSystemMetrics(SM_CYDRAG)) {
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
      if (e.allowed && heightNode_) {
        SetNodeHeight(heightNode_, static_cast<uint32_t>(std::max<LONG>(1, Y - heightOrigin_.y)));
        InvalidateToBottom(heightNode_);
      }
    }
    return;
  }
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

void TTreeListControl::ProcessMouseDown(TMouseButton Button, WPARAM Keys, int X, int Y) {
  if (Panning()) {
    StopWheelPanning();
    return;
  }
  // A running edit ends first; one that will not end keeps the press.
  if (!EditPressed()) return;
  const bool wasFocused = Focused();
  if (!Focused() && Enabled() && Visible()) SetFocus();
  TTLHitResult h;
  GetHitResultAt(X, Y, true, h);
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
    newColumn = (SelectionOptions & toExtendedFocus) ? h.HitColumn : header_->GetMainColumn();
    columnChanged = newColumn != FocusedColumn();
    if (columnChanged && !ColumnAllowsFocus(newColumn)) {
      columnChanged = false;
      newColumn = FocusedColumn();
    }
  }
  const bool nodeChanged = node != FocusedNode();
  const bool labelHit = !alt && (h.Has(hzOnLabel) || h.Has(hzOnImage));
  const bool cellHit = !alt && !labelHit && node && !h.Has(hzOnButtonArea) && !h.Has(hzOnCheckBox) &&
                       (fullRow || (grid && h.HitColumn >= 0));
  const bool anyHit = labelHit || cellHit;
  const bool nodeSelected = anyHit && node->Has(nsSelected);
  const bool fullRowDrag = MiscOptions & toFullRowDrag;
  bool autoDrag = DragMode == dmAutomatic && (!cellHit || fullRowDrag);
  if (node && !autoDrag && DragMode == dmManual) {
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
  const bool plainClick = !autoDrag && !(InState(tsRightButtonDown) && HasPopupAt(node, h.HitColumn, {X, Y}));
  if ((!(anyHit || fullRowDrag) && multi && shiftEmpty) ||
      (anyHit && (!nodeSelected || plainClick) && (shiftEmpty || !multi))) {
    if (!InState(tsClearPending)) {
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
  if (wasFocused && nodeSelected && !columnChanged && shiftEmpty &&
      (h.Has(hzOnLabel) || (grid && h.Has(hzOnItem))))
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
  if (!FireFocusChanging(FocusedNode(), node, FocusedColumn(), newColumn)) return;
  if (columnChanged) {
    const TColumnIndex old = FocusedColumn();
    StoreFocusedColumn(newColumn);
    InvalidateColumn(old);
    InvalidateColumn(newColumn);
  }
  if (nodeChanged) MoveFocus(node);
  if (!multi || shiftEmpty) {
    if (shiftEmpty) SetRangeAnchor(node);
    if (!node->Has(nsSelected)) IncludeInSelection(node);
  } else {
    ClickSelect(node, shift & ssShift, shift & ssCtrl, autoDrag);
  }
  if (nodeChanged || columnChanged) {
    ScrollIntoView(FocusedNode(), SelectionOptions & toCenterScrollIntoView,
                   !(AutoOptions & toDisableAutoscrollOnFocus));
    FireFocusChanged(FocusedNode(), FocusedColumn());
  }
  if (autoDrag && Button == TMouseButton::mbLeft) BeginNodeDrag(false, -1);
}

void TTreeListControl::ProcessMouseUp(TMouseButton Button, WPARAM Keys, int X, int Y) {
  if (::GetCapture() == Handle() && !Panning()) ::ReleaseCapture();
  EndBand();
  TTLHitResult h;
  GetHitResultAt(X, Y, true, h);
  if (InState(tsClearPending)) {
    PTreeNode focused = FocusedNode();
    const bool wasSelected = focused && focused->Has(nsSelected);
    DeselectAll();
    if (wasSelected) IncludeInSelection(focused);
  }
  if (InState(tsToggleFocusedSelection) && h.HitNode && h.HitNode == FocusedNode()) {
    if (h.HitNode->Has(nsSelected))
      ExcludeFromSelection(h.HitNode);
    else
      IncludeInSelection(h.HitNode);
    InvalidateNode(h.HitNode);
  }
  TBaseTreeList::DoStateChange(0, tsToggleFocusedSelection | tsClearPending | tsDrawSelPending | tsOLEDragging |
                                      tsOLEDragPending | tsScrolling | tsScrollPending);
  if (HandleAllocated()) TWinControl::StopTimer(kScrollTimer);
  if (InState(tsMouseCheckPending)) EndCheckPress(h.Has(hzOnItem) ? h.HitNode : nullptr);
  const TColumnIndex clicked = header_->Columns().ClickedColumn;
  if (clicked >= 0 && clicked == h.HitColumn && OnColumnClick) {
    TColumnClickEvent e{clicked, ShiftOfKeys(Keys)};
    OnColumnClick(*this, e);
  }
  EditReleased(h.HitNode, h.Has(hzOnItem), h.HitColumn);
  (void)Button;
}

void TTreeListControl::ProcessMouseDblClick(TMouseButton Button, WPARAM Keys, int X, int Y) {
  if (!EditPressed()) return;
  TTLHitResult h;
  GetHitResultAt(X, Y, true, h);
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
    if (e.allowed && IsLiveNode(edgeNode)) {
      SetNodeHeight(edgeNode, DefaultNodeHeight());
      Invalidate();
      ::UpdateWindow(Handle());
    }
    return;
  }
  if (h.Has(hzOnCheckBox)) {
    if (!InState(tsKeyCheckPending | tsMouseCheckPending)) BeginCheckPress(node, false);
    return;
  }
  const bool onButtonArea = h.Has(hzOnButtonArea);
  const bool toggleHit = (MiscOptions & toToggleOnDblClick) &&
                         (onButtonArea || h.Has(hzOnLabel) || h.Has(hzOnImage) || h.Has(hzOnStateImage) ||
                          (SelectionOptions & toFullRowSelect));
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
  for (PTreeNode n = Node; n && n != RootNode() && !menu; n = n->Parent) {
    TGetPopupMenuEvent e{n, Column, Position};
    OnGetPopupMenu(*this, e);
    menu = e.popupMenu;
    if (!e.askParent) break;
  }
  return menu;
}

bool TTreeListControl::HasPopupAt(PTreeNode Node, TColumnIndex Column, POINT Position) {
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
  TBaseTreeList::DoStateChange(tsPopupMenuShown);
  if (HandleAllocated()) TWinControl::StopTimer(2);
  POINT screen = Position;
  ::ClientToScreen(Handle(), &screen);
  PopupAt(*menu, screen);
}

void TTreeListControl::ShowHelp() {
  int context = 0;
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
  info.cbSize = sizeof info;
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = ::GetDlgCtrlID(Handle());
  info.hItemHandle = Handle();
  info.dwContextId = static_cast<DWORD_PTR>(context);
  ::GetCursorPos(&info.MousePos);
  ::SendMessageW(::GetAncestor(Handle(), GA_ROOT), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// ---- Keyboard

void TTreeListControl::KeyDown(TKeyEvent& e) {
  TWinControl::KeyDown(e);
  if (e.handled || !e.key) return;
  if (WMKeyDown(e.key, e.shift)) e.handled = true;
}

bool TTreeListControl::WMKeyDown(WORD Key, TShiftState Shift) {
  if (OnKeyAction) {
    TKeyActionEvent e{{}, Key, Shift};
    OnKeyAction(*this, e);
    if (e.handled) return true;
    Key = e.charCode;
    Shift = e.shift;
  }
  if (InState(tsKeyCheckPending) && Key != VK_SPACE) CancelCheckPress();

  const bool navigation = Key == VK_BACK || Key == VK_TAB || (Key >= VK_PRIOR && Key <= VK_DOWN);
  if (navigation) {
    if (Key == VK_BACK && InState(tsIncrementalSearching)) {
      TBaseTreeList::DoStateChange(tsIncrementalSearchPending);
      return true;
    }
    unsigned shift = 0;
    if (Shift & ssShift) shift |= ksShift;
    if (Shift & ssCtrl) shift |= ksCtrl;
    if (Shift & ssAlt) shift |= ksAlt;
    KeyView view(*this);
    const bool handled = NavigateByKey(*this, view, Key, shift);
    if (handled && SelectedCount() > 1) Invalidate();
    return handled;
  }

  // A key that types one of the numeric-pad operators acts like that key.
  WORD key = Key;
  if (key != VK_SPACE) {
    switch (::MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) & 0x7FFF) {
      case '*': key = VK_MULTIPLY; break;
      case '+': key = VK_ADD; break;
      case '-': key = VK_SUBTRACT; break;
      case '/': key = VK_DIVIDE; break;
      default: break;
    }
  }
  const bool ctrl = Shift & ssCtrl, shiftKey = Shift & ssShift, altKey = Shift & ssAlt;
  const bool searching = InState(tsIncrementalSearching);
  PTreeNode focused = FocusedNode();
  auto feedSearch = [&] {
    TBaseTreeList::DoStateChange(tsIncrementalSearchPending);
    return true;
  };
  switch (key) {
    case VK_ESCAPE:
      if (!RubberBandActive()) return InState(tsEditing) && CancelNodeEdit();
      if (::GetCapture() == Handle()) ::ReleaseCapture();
      StopAutoScroll();
      EndBand();
      return true;
    case VK_SPACE:
      if ((MiscOptions & toCheckSupport) && focused && focused->CheckType != ctNone) {
        if (!InState(tsKeyCheckPending | tsMouseCheckPending)) BeginCheckPress(focused, true);
        return true;
      }
      return feedSearch();
    case VK_MULTIPLY:
      if (searching) return feedSearch();
      if (focused) FullExpand(focused);
      return true;
    case VK_ADD:
      if (searching) return feedSearch();
      if (ctrl && shiftKey)
        FullExpand();
      else if (ctrl)
        AutoFitColumns(true, smaUseColumnOption);
      else if (focused && !IsNodeExpanded(focused))
        ToggleNode(focused);
      return true;
    case VK_SUBTRACT:
      if (searching) return feedSearch();
      if (ctrl && shiftKey)
        FullCollapse();
      else if (ctrl)
        RestoreColumnWidths();
      else if (focused && IsNodeExpanded(focused))
        ToggleNode(focused);
      return true;
    case VK_DIVIDE:
      if (searching) return feedSearch();
      if (focused) FullCollapse(focused);
      return true;
    default:
      break;
  }
  if (key == VK_APPS) {
    if (!focused) return false;
    const TColumnIndex column = FocusedColumn();
    RECT text = GetNodeDisplayRect(focused, column, true);
    const TColumnIndex main = header_->GetMainColumn();
    const int limit = header_->Columns().IsValidColumn(column) ? header_->Columns()[column]->Width()
                                                               : ClientWidth();
    fw::ClientDC screen;
    fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
    TCanvas canvas(dc.Get());
    canvas.Font().Assign(Font());
    const int width = std::min(FireGetNodeWidth(&canvas, focused, column < 0 ? main : column), limit);
    ShowNodePopup(focused, column, {text.left + width / 2, (text.top + text.bottom) / 2});
    return true;
  }
  if (key == VK_F2 && !ctrl && !shiftKey && !altKey) return EditFocusedByKey();
  if (key == VK_F1) {
    ShowHelp();
    return true;
  }
  if (ctrl && (key == 'A' || key == 0x61)) {
    SelectAllNodes(true);
    Invalidate();
    return true;
  }
  if (altKey || ctrl || key < 32) return false;
  return feedSearch();
}

void TTreeListControl::KeyUp(TKeyEvent& e) {
  TWinControl::KeyUp(e);
  if (e.handled) return;
  if (e.key == VK_SPACE && InState(tsKeyCheckPending)) {
    // The press applies only while its node is still the focused one.
    EndCheckPress(FocusedNode());
    e.handled = true;
  }
}

void TTreeListControl::SearchIncrementally(wchar_t C) {
  if (HandleAllocated()) TWinControl::StopTimer(kSearchTimer);
  searcher_.Mode = IncrementalSearch;
  searcher_.Direction = IncrementalSearchDirection;
  searcher_.Start = IncrementalSearchStart;
  searcher_.Compare = [this](PTreeNode n, const std::wstring& text) {
    if (!OnIncrementalSearch) return CompareSearchText(n, text);
    TIncrementalSearchEvent e{n, text};
    OnIncrementalSearch(*this, e);
    return e.result;
  };
  const TSearchOutcome out = searcher_.Search(*this, C);
  if (out.Beep) fw::Beep(0);
  if (out.RestartTimer && HandleAllocated()) {
    TTreeListControl* tree = this;
    TWinControl::StartTimer(kSearchTimer, std::max(1u, IncrementalSearchTimeout), [tree] {
      tree->TWinControl::StopTimer(kSearchTimer);
      tree->searcher_.Reset();
      tree->TBaseTreeList::DoStateChange(0, tsIncrementalSearching);
    });
  }
}

void TTreeListControl::StopInputTimers() {
  if (!HandleAllocated()) return;
  for (UINT_PTR id : {UINT_PTR{1}, UINT_PTR{2}, UINT_PTR{3}, kScrollTimer, kSearchTimer}) TWinControl::StopTimer(id);
}

// ---- The system tree-view's item queries

bool TTreeListControl::IsLiveNode(PTreeNode Node) const {
  if (!Node) return false;
  // A handle from outside may be anything: it is compared, never followed,
  // until it is found among this tree's nodes.
  for (PTreeNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
    if (n == Node) return true;
  return false;
}

LRESULT TTreeListControl::TreeViewMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kItemRect: {
      if (!lp) return 0;
      auto* rect = reinterpret_cast<RECT*>(lp);
      PTreeNode node;
      std::memcpy(&node, rect, sizeof node);
      if (!IsLiveNode(node)) return 0;
      if (!IsFullyVisible(node)) return 0;
      *rect = GetNodeDisplayRect(node, ColumnNone, wp != 0);
      return 1;
    }
    case kNextItem: {
      PTreeNode node = reinterpret_cast<PTreeNode>(lp);
      const bool needsNode = wp == 1 || wp == 2 || wp == 3 || wp == 4 || wp == 6 || wp == 7;
      if (needsNode && !IsLiveNode(node)) return 0;
      PTreeNode result = nullptr;
      switch (wp) {
        case 0: result = GetFirstNode(); break;
        case 1: result = node->NextSibling; break;
        case 2: result = node->PrevSibling; break;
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
      return reinterpret_cast<LRESULT>(result);
    }
    case kGetItemAnsi: {
      auto* item = reinterpret_cast<TVITEMA*>(lp);
      if (!item || !(item->mask & TVIF_HANDLE)) return 0;
      PTreeNode node = reinterpret_cast<PTreeNode>(item->hItem);
      if (!IsLiveNode(node)) return 0;
      if (item->mask & TVIF_CHILDREN) item->cChildren = static_cast<int>(node->ChildCount);
      TCellPaintInfo info;
      info.Node = node;
      info.Column = header_->GetMainColumn();
      if (item->mask & (TVIF_IMAGE | TVIF_STATE)) QueryCellImage(info, ikNormal, imsNormal, images_);
      if (item->mask & TVIF_IMAGE) item->iImage = info.ImageInfo[imsNormal].Index;
      if (item->mask & TVIF_SELECTEDIMAGE) {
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
        state |= static_cast<UINT>((info.ImageInfo[imsState].Index + 1) & 0xF) << 12;
        state |= static_cast<UINT>((info.ImageInfo[imsOverlay].Index + 1) & 0xF) << 8;
        item->stateMask = 0xFF2F;
        item->state = state;
      }
      if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        const std::wstring text = ItemQueryText(node);
        const int room = item->cchTextMax - 1;
        std::string ansi;
        if (!text.empty()) {
          const int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                              nullptr, nullptr);
          ansi.resize(static_cast<size_t>(std::max(0, n)));
          if (n > 0)
            ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), n, nullptr,
                                  nullptr);
        }
        const size_t copy = std::min(ansi.size(), static_cast<size_t>(room));
        std::memcpy(item->pszText, ansi.data(), copy);
        item->pszText[copy] = '\0';
      }
      return 1;
    }
    default:
      return 0;
  }
}

// ---- The header band's mouse

POINT TTreeListControl::ClientOfScreen(POINT Screen) const {
  ::ScreenToClient(const_cast<TTreeListControl*>(this)->Handle(), &Screen);
  return Screen;
}

bool TTreeListControl::InHeader(POINT P) const {
  if (!(header_->Options() & hoVisible)) return false;
  const int h = header_->Height();
  return P.y >= -h && P.y < 0 && P.x >= 0 && P.x < headerRect_.right - headerRect_.left;
}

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

bool TTreeListControl::IsOnColumnSplitter(POINT P) {
  if (!(header_->Options() & hoColumnResize)) return false;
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
  return cols[hit.Column]->Fixed() && next >= 0 && !cols[next]->Fixed() && P.y <= RangeY();
}

bool TTreeListControl::HeaderPressAt(POINT P, POINT Screen, bool NonClient) {
  TBaseTreeList::DoStateChange(0, tsScrolling | tsScrollPending | tsEditPending);
  if (HandleAllocated()) TWinControl::StopTimer(kScrollTimer);
  if (NonClient) dragStart_ = Screen;
  const bool onBand = InHeader(P);
  const bool heightEdge = (header_->Options() & hoHeightResize) && InHeightSplitterArea(P);
  const bool splitter = !heightEdge && IsOnColumnSplitter(P);
  auto& cols = header_->Columns();
  if (heightEdge || splitter) {
    cols.HotColumn = ColumnNone;
    if (heightEdge) {
      if (OnBeforeHeaderHeightTracking) {
        TBeforeHeaderHeightTrackingEvent e{KeyboardShiftState()};
        OnBeforeHeaderHeightTracking(*header_, e);
      }
      header_->EnterState(hstSizingHeightArmed);
    } else {
      if (OnBeforeColumnWidthTracking) {
        TBeforeColumnWidthTrackingEvent e{cols.SizingColumn, KeyboardShiftState()};
        OnBeforeColumnWidthTracking(*header_, e);
      }
      header_->EnterState(hstSizingColumnArmed);
    }
    ::SetCapture(Handle());
    return true;
  }
  if (!onBand) return false;
  const TColumnIndex c = cols.ColumnAtPoint(P.x, P.y + header_->Height(), true);
  cols.PressedColumn = c >= 0 ? c : ColumnNone;
  InvalidateHeaderBand(c, false);
  bool handled = NonClient;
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
    sizingOrigin_ = e.trackPoint;
    if (e.allowed && cols.IsValidColumn(cols.SizingColumn)) cols[cols.SizingColumn]->SetWidth(P.x - sizingOrigin_.x);
    return true;
  }
  if (st & hstSizingHeight) {
    // The client's origin moves with the band: P.y is the distance from
    // the band's bottom edge.
    THeaderHeightTrackingEvent e{P, KeyboardShiftState()};
    if (OnHeaderHeightTracking) OnHeaderHeightTracking(*header_, e);
    if (e.allowed)
      header_->SetHeight(static_cast<int>(std::clamp<int64_t>(int64_t{header_->Height()} + e.p.y, -1, INT_MAX / 2)));
    return true;
  }
  if (st & hstColumnDragArmed) {
    if (!(header_->Options() & hoDrag)) return false;
    THeaderDraggingEvent dragging{cols.PressedColumn};
    if (OnHeaderDragging) OnHeaderDragging(*header_, dragging);
    const int threshold = 5;
    if (!dragging.allowed || (std::abs(Screen.x - dragStart_.x) <= threshold && std::abs(Screen.y - dragStart_.y) <= threshold))
      return false;
    const TColumnIndex pressed = cols.PressedColumn;
    cols.PressedColumn = cols.HotColumn = ColumnNone;
    InvalidateHeaderBand(pressed, false);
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
    bool repaint = c != ColumnInvalid && c != cols.DropColumn;
    if (c >= 0) {
      int l, r;
      cols.GetColumnBounds(c, l, r);
      const bool onLeft = P.x < (l + r) / 2;
      if (onLeft != cols.DropOnLeft) {
        cols.DropOnLeft = onLeft;
        repaint = true;
      }
    }
    if (repaint) {
      cols.DropColumn = c >= 0 ? c : ColumnNone;
      InvalidateHeaderBand(ColumnNone, false);
    }
    return true;
  }
  return false;
}

void TTreeListControl::ProcessHeaderClick(POINT P, TMouseButton Button, bool Force, bool DoubleClick) {
  auto& cols = header_->Columns();
  const TColumnIndex c = cols.ColumnAtPoint(P.x, P.y + header_->Height(), true);
  if (c >= 0 && (cols[c]->Options() & coAllowClick) && (c == cols.PressedColumn || Force)) {
    cols.ClickedColumn = c;
    const TShiftState shift = KeyboardShiftState() | (DoubleClick ? ssDouble : 0u);
    TTreeListColumn* col = cols[c];
    const int hx = P.x, hy = P.y + header_->Height();
    const bool onGlyph = col->GlyphPainted && hx >= col->GlyphLeft && hx < col->GlyphRight && hy >= col->GlyphTop &&
                         hy < col->GlyphBottom;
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

void TTreeListControl::HeaderHoverTimer() {
  auto& cols = header_->Columns();
  POINT p;
  ::GetCursorPos(&p);
  p = ClientOfScreen(p);
  // The hot look goes once the mouse left the band: no leave message
  // arrives for the non-client area.
  if (!InHeader(p) || (cols.PressedColumn >= 0 && cols.PressedColumn != cols.HotColumn)) {
    TWinControl::StopTimer(kHeaderTimer);
    cols.HotColumn = cols.ClickedColumn = cols.PressedColumn = ColumnNone;
    InvalidateHeaderBand(ColumnNone, false);
  }
}

bool TTreeListControl::HeaderReleaseAt(POINT P, POINT Screen, bool NonClient) {
  auto& cols = header_->Columns();
  const uint16_t st = header_->States();
  constexpr uint16_t mouseStates = hstColumnDrag | hstColumnDragArmed | hstSizingColumn | hstSizingColumnArmed |
                                   hstSizingHeight | hstSizingHeightArmed;
  bool handled = false;
  if (st & mouseStates) {
    if (::GetCapture() == Handle()) ::ReleaseCapture();
    if (st & hstColumnDrag) {
      RECT window;
      ::GetWindowRect(Handle(), &window);
      const TColumnIndex drag = cols.DragColumn;
      if (cols.DropColumn >= 0 && cols.DropColumn != drag && ::PtInRect(&window, Screen)) {
        const TColumnPosition from = cols[drag]->Position();
        const TColumnPosition to = HeaderDropPosition(from, cols[cols.DropColumn]->Position(), cols.DropOnLeft);
        cols[drag]->SetPosition(to);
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
  if (!(st & hstColumnDrag) && (NonClient || cols.PressedColumn >= 0)) ProcessHeaderClick(P, TMouseButton::mbLeft, false, false);
  if (NonClient)
    FireHeaderMouseUp(TMouseButton::mbLeft, P.x, P.y + header_->Height());
  else if (st & mouseStates)
    FireHeaderMouseUp(TMouseButton::mbLeft, P.x, P.y);
  if (cols.SizingColumn >= 0) {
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
  return handled || (st & mouseStates);
}

bool TTreeListControl::HeaderDblClickAt(POINT P, bool NonClient) {
  auto& cols = header_->Columns();
  if ((header_->Options() & hoHeightDblClickResize) && InHeightSplitterArea(P) && header_->DefaultHeight() > 0) {
    THeaderHeightDblClickResizeEvent e{P, KeyboardShiftState()};
    if (OnHeaderHeightDblClickResize) OnHeaderHeightDblClickResize(*header_, e);
    if (e.allowed && header_->DefaultHeight() > 0) header_->SetHeight(header_->DefaultHeight());
    return true;
  }
  if ((header_->Options() & hoDblClickResize) && IsOnColumnSplitter(P) && cols.SizingColumn >= 0) {
    TColumnWidthDblClickResizeEvent e{cols.SizingColumn, KeyboardShiftState(), P};
    if (OnColumnWidthDblClickResize) OnColumnWidthDblClickResize(*header_, e);
    if (e.allowed && cols.IsValidColumn(cols.SizingColumn)) {
      const TColumnIndex c = cols.SizingColumn;
      ResizeAnimated(c, std::max(cols[c]->MinWidth(), GetMaxColumnWidth(c, cols[c]->Options() & coSmartResize)));
    }
    cols.SizingColumn = ColumnNone;
    return true;
  }
  if (NonClient && InHeader(P)) {
    ProcessHeaderClick(P, TMouseButton::mbLeft, true, true);
    if (cols.ClickedColumn >= 0 && OnHeaderDblClick) {
      THeaderDblClickEvent e{cols.ClickedColumn, TMouseButton::mbLeft, KeyboardShiftState() | ssDouble, P.x,
                             static_cast<int>(P.y + header_->Height())};
      OnHeaderDblClick(*header_, e);
    }
  }
  return false;
}

bool TTreeListControl::HeaderMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  result = 0;
  const POINT screen{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_KILLFOCUS:
    case WM_KEYDOWN: {
      if (msg == WM_KEYDOWN && wp != VK_ESCAPE) return false;
      auto& cols = header_->Columns();
      const uint16_t st = header_->States();
      bool handled = false;
      if (st & hstColumnDrag) {
        if (::GetCapture() == Handle()) ::ReleaseCapture();
        header_->LeaveState(hstColumnDrag);
        cols.DropColumn = ColumnNone;
        InvalidateHeaderBand(ColumnNone, false);
        handled = true;
      } else if (st & (hstSizingColumn | hstSizingHeight)) {
        if (::GetCapture() == Handle()) ::ReleaseCapture();
        if ((st & hstSizingColumn) && OnAfterColumnWidthTracking) OnAfterColumnWidthTracking(*header_, cols.SizingColumn);
        if (st & hstSizingHeight) FireAfterHeaderHeightTracking();
        handled = true;
      }
      header_->LeaveState(hstSizingColumn | hstSizingColumnArmed | hstSizingHeight | hstSizingHeightArmed |
                          hstColumnDragArmed);
      return handled && msg == WM_KEYDOWN;
    }
    case WM_SETCURSOR: {
      if (header_->Busy()) {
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
      dragStart_ = s;
      return HeaderPressAt(p, s, false);
    }
    case WM_MOUSEMOVE: {
      if (!header_->Busy()) return false;
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      POINT s = p;
      ::ClientToScreen(Handle(), &s);
      return HeaderMoveTo(p, s);
    }
    case WM_NCLBUTTONUP:
      return HeaderReleaseAt(ClientOfScreen(screen), screen, true);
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
    case WM_LBUTTONDBLCLK:
      return HeaderDblClickAt({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, false);
    case WM_NCMOUSEMOVE: {
      const POINT p = ClientOfScreen(screen);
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
        cols.HotColumn = hot;
      }
      if (changed || (cols.PressedColumn >= 0 && cols.PressedColumn != cols.HotColumn)) {
        TTreeListControl* tree = this;
        TWinControl::StartTimer(kHeaderTimer, 50, [tree] { tree->HeaderHoverTimer(); });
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
      if (!menu && OnGetPopupMenu) {
        TGetPopupMenuEvent e{nullptr, cols.ColumnAtPoint(p.x, p.y + header_->Height(), true), p};
        OnGetPopupMenu(*this, e);
        menu = e.popupMenu;
      }
      if (menu) {
        TWinControl::StopTimer(kScrollTimer);
        TWinControl::StopTimer(kHeaderTimer);
        cols.HotColumn = ColumnNone;
        TBaseTreeList::DoStateChange(0, tsScrolling | tsScrollPending);
        PopupAt(*menu, screen);
      }
      return true;
    }
    default:
      return false;
  }
}

// ---- The message switch

bool TTreeListControl::InputMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  result = 0;
  // The header first: while it sizes or drags it owns the mouse.
  bool headerHandled = false;
  fw::Guarded([&] { headerHandled = HeaderMessage(msg, wp, lp, result); });
  if (headerHandled) return true;
  auto run = [&](auto&& body) {
    fw::Guarded(body);
    return true;
  };
  switch (msg) {
    case WM_VSCROLL:
      return run([&] { WMVScroll(LOWORD(wp)); });
    case WM_HSCROLL:
      return run([&] { WMHScroll(LOWORD(wp)); });
    case WM_MOUSEWHEEL: {
      return run([&] {
        StopWheelPanning();
        MouseWheel(GET_WHEEL_DELTA_WPARAM(wp), GET_KEYSTATE_WPARAM(wp));
      });
    }
    case WM_MOUSEHWHEEL:
      return run([&] { ApplyScrollOffset(int64_t{OffsetX} - GET_WHEEL_DELTA_WPARAM(wp) * int64_t{indent_} / 120, OffsetY, sufAll); });
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      const TMouseButton button = msg == WM_LBUTTONDOWN   ? TMouseButton::mbLeft
                                  : msg == WM_RBUTTONDOWN ? TMouseButton::mbRight
                                                          : TMouseButton::mbMiddle;
      const TTreeListStates state = button == TMouseButton::mbLeft    ? tsLeftButtonDown
                                    : button == TMouseButton::mbRight ? tsRightButtonDown
                                                                      : tsMiddleButtonDown;
      TBaseTreeList::DoStateChange(state);
      if (button != TMouseButton::mbLeft && header_->Busy()) return true;
      TWinControl::WndProc(msg, wp, lp);
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (button == TMouseButton::mbMiddle) {
        const bool canScroll = ClientWidth() < RangeX() || ClientHeight() < FullRangeY();
        if ((MiscOptions & toWheelPanning) && !Panning() && canScroll) {
          lastClick_ = p;
          run([&] { StartWheelPanning(p); });
          return true;
        }
        run([&] { StopWheelPanning(); });
        if (SelectionOptions & toMiddleClickSelect) run([&] { ProcessMouseDown(button, wp, p.x, p.y); });
        return true;
      }
      if (Panning()) {
        // Any other press ends a panning and does nothing else.
        run([&] { StopWheelPanning(); });
        return true;
      }
      const bool process = button == TMouseButton::mbLeft || (SelectionOptions & toRightClickSelect);
      if (process) run([&] { ProcessMouseDown(button, wp, p.x, p.y); });
      return true;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      const TMouseButton button = msg == WM_LBUTTONUP   ? TMouseButton::mbLeft
                                  : msg == WM_RBUTTONUP ? TMouseButton::mbRight
                                                        : TMouseButton::mbMiddle;
      TBaseTreeList::DoStateChange(0, button == TMouseButton::mbLeft
                                          ? tsLeftButtonDown | tsNodeHeightTracking | tsNodeHeightTrackPending
                                      : button == TMouseButton::mbRight ? tsRightButtonDown | tsPopupMenuShown
                                                                        : tsMiddleButtonDown);
      if (button == TMouseButton::mbMiddle && Panning()) {
        // A click without movement keeps panning until the next press; a
        // drag with the button held ends with the release.
        if (InState(tsWheelScrolling))
          TBaseTreeList::DoStateChange(0, tsWheelPanning);
        else
          run([&] { StopWheelPanning(); });
        return true;
      }
      if (button == TMouseButton::mbLeft) heightNode_ = nullptr;
      if (button == TMouseButton::mbRight) {
        if (header_->Busy()) return true;
        CancelHint();
        if (RubberBandActive() && PopupMenu) run([&] { EndBand(); });
        const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        if (SelectionOptions & toRightClickSelect) run([&] { ProcessMouseUp(button, wp, p.x, p.y); });
        TWinControl::WndProc(msg, wp, lp);
        if (!PopupMenu) {
          run([&] {
            TTLHitResult h;
            GetHitResultAt(p.x, p.y, true, h);
            ShowNodePopup(h.HitNode, h.HitColumn, p);
          });
        }
        return true;
      }
      const bool process = button == TMouseButton::mbLeft ||
                           (button == TMouseButton::mbRight && (SelectionOptions & toRightClickSelect)) ||
                           (button == TMouseButton::mbMiddle && (SelectionOptions & toMiddleClickSelect));
      if (process) run([&] { ProcessMouseUp(button, wp, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); });
      TWinControl::WndProc(msg, wp, lp);
      return true;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      const TMouseButton button = msg == WM_LBUTTONDBLCLK   ? TMouseButton::mbLeft
                                  : msg == WM_RBUTTONDBLCLK ? TMouseButton::mbRight
                                                            : TMouseButton::mbMiddle;
      const TTreeListStates state = button == TMouseButton::mbLeft    ? tsLeftDblClick
                                    : button == TMouseButton::mbRight ? tsRightDblClick
                                                                      : tsMiddleDblClick;
      TBaseTreeList::DoStateChange(state);
      TWinControl::WndProc(msg, wp, lp);
      const bool process = button == TMouseButton::mbLeft ||
                           (button == TMouseButton::mbRight && (SelectionOptions & toRightClickSelect)) ||
                           (button == TMouseButton::mbMiddle && (SelectionOptions & toMiddleClickSelect));
      if (process) run([&] { ProcessMouseDblClick(button, wp, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); });
      TBaseTreeList::DoStateChange(0, state);
      return true;
    }
    case WM_MOUSEMOVE:
      run([&] { HandleMouseMove(wp, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); });
      TWinControl::WndProc(msg, wp, lp);
      return true;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wp) != Handle() || LOWORD(lp) != HTCLIENT) return false;
      if (Panning()) {
        if (panningCursor_) ::SetCursor(panningCursor_);
        result = TRUE;
        return true;
      }
      {
        bool set = false;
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
        if (!header_->Busy() && ::GetCapture() != Handle() && (cols.PressedColumn >= 0 || cols.HotColumn >= 0)) {
          InvalidateHeaderBand(ColumnNone, false);
          cols.PressedColumn = cols.HotColumn = ColumnNone;
        }
      });
      return false;
    case WM_CHAR:
      if (InState(tsIncrementalSearchPending)) {
        // The message carries a UTF-16 unit already: no code-page detour.
        run([&] { SearchIncrementally(static_cast<wchar_t>(wp)); });
        TBaseTreeList::DoStateChange(0, tsIncrementalSearchPending);
      }
      return false;
    case WM_CONTEXTMENU: {
      TBaseTreeList::DoStateChange(0, tsClearPending | tsEditPending | tsOLEDragPending | tsVCLDragPending);
      if (InState(tsPopupMenuShown) || reinterpret_cast<HWND>(wp) != Handle()) return InState(tsPopupMenuShown);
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
    case WM_GETDLGCODE:
      result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return true;
    case WM_SETFOCUS:
      if (!(SelectedCount() == 0 && (PaintOptions & toGhostedIfUnfocused))) Invalidate();
      return false;
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
      if (msg == WM_KILLFOCUS) run([&] { StopWheelPanning(); });
      if (RubberBandActive() && ::GetCapture() == Handle()) ::ReleaseCapture();
      if (RubberBandActive()) Invalidate();
      heightNode_ = nullptr;
      StopInputTimers();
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
    default:
      return false;
  }
}
