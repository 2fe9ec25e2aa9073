// The tree's drawn selection rectangle, the automatic scrolling that follows
// the mouse past an edge while the band is drawn, and wheel panning with the
// middle button (a small window marks where the button went down; the list
// scrolls faster the farther the mouse moves from it).
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "framework/exception_barrier.h"
#include "framework/gdi_handles.h"
#include "treeview/core/rubber_band.h"
#include "treeview/core/scroll_math.h"
#include "treeview/win/tree_list_control.h"
#include "treeview/win/tree_list_timers.h"
#include "treeview/win/tree_resources.h"

namespace treeview {

namespace {

constexpr UINT kPanningTick = 20;
// RegionOfImage compares pixels with this exact colour, so nothing that should stay visible in the
// marker may be drawn in it.
constexpr COLORREF kPanningKey = RGB(255, 0, 255);
constexpr int kPanningSize = 32;

TTLRect ToRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT FromRect(const TTLRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

// The marker of a panning: a grey disc with a dot and an arrow per axis
// that can scroll, on the key colour that the window's region leaves out.
HBITMAP DrawPanningImage(bool Horizontal, bool Vertical) {
  fw::ClientDC screen;
  fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
  // Made compatible with the screen, not with the memory DC: a new memory DC holds a monochrome
  // bitmap and would yield another one.
  HBITMAP bmp = ::CreateCompatibleBitmap(screen.Get(), kPanningSize, kPanningSize);
  if (!bmp) return nullptr;
  fw::SelectGuard sel(dc.Get(), bmp);
  RECT all{0, 0, kPanningSize, kPanningSize};
  fw::BrushHandle key(::CreateSolidBrush(kPanningKey));
  ::FillRect(dc.Get(), &all, key.Get());
  fw::BrushHandle disc(::CreateSolidBrush(RGB(240, 240, 240)));
  fw::PenHandle rim(::CreatePen(PS_SOLID, 1, RGB(64, 64, 64)));
  {
    fw::SelectGuard b(dc.Get(), disc.Get());
    fw::SelectGuard p(dc.Get(), rim.Get());
    ::Ellipse(dc.Get(), 1, 1, kPanningSize - 1, kPanningSize - 1);
  }
  fw::BrushHandle ink(::CreateSolidBrush(RGB(0, 0, 0)));
  fw::SelectGuard b(dc.Get(), ink.Get());
  // Without a pen the dot and arrows are plain filled shapes with no outline.
  fw::PenHandle none(::CreatePen(PS_NULL, 0, 0));
  fw::SelectGuard p(dc.Get(), none.Get());
  const int c = kPanningSize / 2;
  ::Ellipse(dc.Get(), c - 2, c - 2, c + 3, c + 3);
  auto arrow = [&](POINT a, POINT b2, POINT tip) {
    const POINT pts[3] = {a, b2, tip};
    ::Polygon(dc.Get(), pts, 3);
  };
  // With c at 16, the upper arrow has its base from x 12 to 21 at y 10 and its tip at y 5; the
  // lower one mirrors it at y 22 and 27.
  if (Vertical) {
    arrow({c - 4, 10}, {c + 5, 10}, {c, 5});
    arrow({c - 4, kPanningSize - 10}, {c + 5, kPanningSize - 10}, {c, kPanningSize - 5});
  }
  if (Horizontal) {
    arrow({10, c - 4}, {10, c + 5}, {5, c});
    arrow({kPanningSize - 10, c - 4}, {kPanningSize - 10, c + 5}, {kPanningSize - 5, c});
  }
  // The caller owns the bitmap; StartWheelPanning puts it in panningImage_.
  return bmp;
}

// The region of every pixel that is not the key colour, row by row.
HRGN RegionOfImage(HBITMAP Bitmap) {
  fw::ClientDC screen;
  fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
  fw::SelectGuard sel(dc.Get(), Bitmap);
  // Starts empty and grows by one rectangle, a pixel high, for each run of visible pixels. A row
  // whose pixels 10 to 21 are visible adds {10, y, 22, y + 1}.
  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  for (int y = 0; y < kPanningSize; ++y) {
    int x = 0;
    while (x < kPanningSize) {
      while (x < kPanningSize && ::GetPixel(dc.Get(), x, y) == kPanningKey) ++x;
      const int start = x;
      while (x < kPanningSize && ::GetPixel(dc.Get(), x, y) != kPanningKey) ++x;
      // A row that ends in the key colour leaves start and x both at the right edge, which is no
      // run.
      if (x > start) {
        fw::RegionHandle run(::CreateRectRgn(start, y, x, y + 1));
        ::CombineRgn(region, region, run.Get(), RGN_OR);
      }
    }
  }
  return region;
}

}  // namespace

// ---- The band

void TTreeListControl::StartBand(int X, int Y, TShiftState Shift) {
  ::SetCapture(Handle());
  TBaseTreeList::DoStateChange(tsDrawSelPending);
  // Kept from the moment the button went down: BandSelect reads the Ctrl state from here, so
  // pressing or releasing the key later does not change the mode.
  bandShift_ = Shift;
  // The band is held in tree coordinates, so it stays with the rows while the list scrolls. With
  // OffsetY at -300, a click at client y 20 is stored as 320.
  const POINT p{X + EffectiveOffsetX(), Y - OffsetY};
  selectionBand_ = {p.x, p.y, p.x, p.y};
  previousBand_ = {};
  // Each band waits the delay again before it scrolls the list.
  scrollTimerArmed_ = false;
}

void TTreeListControl::EndBand() {
  if (!RubberBandActive()) return;
  // Clears the pending and the drawing state alike, so a band that never grew past a click ends
  // the same way; the repaint removes the drawn frame.
  TBaseTreeList::DoStateChange(0, tsToggleFocusedSelection | tsDrawSelPending | tsDrawSelecting);
  Invalidate();
}

bool TTreeListControl::UpdateBand(int X, int Y) {
  TTLRect cur = ToRect(selectionBand_), prev = ToRect(previousBand_);
  // The limits are the larger of client and content, so a short list still lets the band reach
  // over the empty area below its rows.
  const int maxX = std::max(ClientWidth(), RangeX());
  // The full height is 64-bit while the band's corners are int, hence the cap at INT_MAX.
  const int maxY = static_cast<int>(std::min<int64_t>(std::max<int64_t>(ClientHeight(), FullRangeY()), INT_MAX));
  const bool changed =
      UpdateBandRect(cur, prev, InState(tsDrawSelecting), X, Y, EffectiveOffsetX(), OffsetY, maxX, maxY);
  selectionBand_ = FromRect(cur);
  previousBand_ = FromRect(prev);
  // Callers use the result to decide whether the selection has to be worked out again with
  // BandSelect.
  return changed;
}

bool TTreeListControl::BandSelect() {
  TRubberBandInput in;
  in.Previous = ToRect(previousBand_);
  in.Current = ToRect(selectionBand_);
  const TColumnIndex main = header_->GetMainColumn();
  // Without a valid main column the whole client width serves as the cell, with the tree's own
  // alignment and reading direction.
  const bool columns = header_->HasColumns() && header_->Columns().IsValidColumn(main);
  if (columns) {
    const TTreeListColumn& c = *header_->Columns()[main];
    in.CellLeft = c.HeaderLeft();
    in.CellRight = c.HeaderLeft() + c.Width();
    in.Alignment = c.Alignment();
    in.RightToLeft = c.BiDiMode() != bdLeftToRight;
  } else {
    in.CellLeft = 0;
    in.CellRight = ClientWidth();
    in.Alignment = Alignment;
    in.RightToLeft = UseRightToLeftAlignment();
  }
  in.Margin = margin_;
  in.Indent = indent_;
  in.ShowRoot = PaintOptions & toShowRoot;
  in.Simple = SelectionOptions & toSimpleDrawSelection;
  in.Toggle = bandShift_ & ssCtrl;
  const TColumnIndex column = columns ? main : ColumnNone;
  // The callbacks capture locals such as column, canvas and in by reference, so they are only good
  // while this call runs.
  in.ImagesWidth = [&](PTreeNode n) { return GetNodeImageWidths(n, column, true).Total(); };
  fw::ClientDC screen;
  fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
  TCanvas canvas(dc.Get());
  // Node widths are measured on a memory DC, so the tree's font has to be set on it first or the
  // text extents would not match the painted ones.
  canvas.Font().Assign(Font());
  in.TextWidth = [&](PTreeNode n) { return FireGetNodeWidth(&canvas, n, column); };
  if (columns && (AutoOptions & toAutoSpanColumns)) {
    in.CellEnd = [&](PTreeNode n) {
      auto& cols = header_->Columns();
      int end = in.CellRight;
      // An empty neighbour lends its room to the main cell, up to the first visible column with
      // content. If the main column ends at 100 and two empty columns of 50 and 60 follow, the end
      // moves to 150 and then to 210.
      for (TColumnIndex c = cols.VisibleColumnAfter(main); c >= 0 && IsCellEmpty(n, c); c = cols.VisibleColumnAfter(c))
        end = cols[c]->HeaderLeft() + cols[c]->Width();
      return end;
    };
  }
  return RubberBandSelect(*this, in);
}

void TTreeListControl::InvalidateBandArea(const RECT& A, const RECT& B) {
  // Tree coordinates to client; the frame of the old band goes as well.
  auto client = [&](const RECT& r) {
    // A band drawn upwards or to the left has its corners swapped, so they are sorted before the
    // area is formed.
    const TTLRect s = SortRectCorners(ToRect(r));
    // Right and bottom are exclusive in a RECT; the extra pixel takes in the frame line on those
    // sides.
    RECT c{s.Left - EffectiveOffsetX(), s.Top + OffsetY, s.Right - EffectiveOffsetX() + 1, s.Bottom + OffsetY + 1};
    return c;
  };
  RECT u;
  const RECT a = client(A), b = client(B);
  ::UnionRect(&u, &a, &b);
  ::InvalidateRect(Handle(), &u, FALSE);
}

// ---- Automatic scrolling

bool TTreeListControl::CanAutoScroll() const {
  const bool panning = InState(tsWheelPanning | tsWheelScrolling);
  // The option governs scrolling for bands and drags only; wheel panning works without it.
  if (!panning && !(AutoOptions & toAutoScroll)) return false;
  if (header_->Busy()) return false;
  return RubberBandActive() || InState(tsFrameworkDragging) || panning || dropTargetActive_;
}

TAutoScrollView TTreeListControl::AutoScrollView() const {
  // The client size getters are called through a non-const pointer; nothing in the tree is changed
  // here.
  auto* self = const_cast<TTreeListControl*>(this);
  TAutoScrollView v;
  v.ClientWidth = self->ClientWidth();
  v.ClientHeight = self->ClientHeight();
  v.RangeX = RangeX();
  v.RangeY = FullRangeY();
  v.EffectiveOffsetX = EffectiveOffsetX();
  v.OffsetY = OffsetY;
  // The zone along each edge that triggers scrolling is one default node high.
  v.Edge = static_cast<int>(DefaultNodeHeight());
  v.Panning = Panning();
  // Panning measures distance from the point of the last click instead of from the edges.
  v.OriginX = lastClick_.x;
  v.OriginY = lastClick_.y;
  return v;
}

unsigned TTreeListControl::GetAutoScrollDirections(int X, int Y) {
  if (!CanAutoScroll()) return 0;
  const TAutoScrollView v = AutoScrollView();
  const unsigned d = AutoScrollDirections(v, X, Y);
  // Panning needs no delay, since the user has already asked for scrolling by pressing the wheel.
  if (d == 0 || v.Panning) return d;
  // Past the tree's own area the list scrolls at once; over it, only after
  // the delay, so that a band drawn near an edge does not run away.
  RECT client = ClientRect();
  if (!::PtInRect(&client, POINT{X, Y})) return d;
  const uint32_t now = ::GetTickCount();
  // The clock starts at the first call that finds the mouse in an edge zone inside the client, and
  // it runs on until StartBand disarms it.
  if (!scrollTimerArmed_) {
    scrollTimerArmed_ = true;
    scrollTimerStart_ = now;
  }
  // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a now of
  // 0x10 give 32 ms.
  return now - scrollTimerStart_ >= AutoScrollDelay ? d : 0;
}

void TTreeListControl::ArmAutoScroll(int X, int Y) {
  scrollDirections_ = GetAutoScrollDirections(X, Y);
  // Panning runs on the same timer id, so the code below must neither restart nor stop it.
  if (Panning()) return;
  // Mouse moves while scrolling is pending or running only refresh scrollDirections_; restarting
  // the timer each time would keep putting off its first tick.
  if (scrollDirections_ && !InState(tsScrolling | tsScrollPending)) {
    TBaseTreeList::DoStateChange(tsScrollPending);
    TTreeListControl* tree = this;
    // The first period is the delay; AutoScrollTimer then switches to the repeat interval. A delay
    // of 0 becomes 1 ms.
    TWinControl::StartTimer(tree_timers::kScroll, std::max(1u, AutoScrollDelay), [tree] { tree->AutoScrollTimer(); });
  } else if (!scrollDirections_ && InState(tsScrolling | tsScrollPending)) {
    StopAutoScroll();
  }
}

void TTreeListControl::StopAutoScroll() {
  // The timer belongs to the window, so it is touched only while a handle exists; the state bits
  // are cleared either way.
  if (HandleAllocated()) TWinControl::StopTimer(tree_timers::kScroll);
  TBaseTreeList::DoStateChange(0, tsScrolling | tsScrollPending);
}

void TTreeListControl::AutoScrollTimer() {
  // True on the first tick after ArmAutoScroll: the wait is over, so the timer is started again
  // under the same id with the interval held to 1 to 1000 ms, and pending turns into scrolling.
  if (InState(tsScrollPending)) {
    CancelHint();
    TTreeListControl* tree = this;
    TWinControl::StartTimer(tree_timers::kScroll, std::clamp(AutoScrollInterval, 1u, 1000u),
                            [tree] { tree->AutoScrollTimer(); });
    TBaseTreeList::DoStateChange(tsScrolling, tsScrollPending);
  }
  TimerScroll();
}

void TTreeListControl::TimerScroll() {
  // Under a drag the point of the last drag-over counts, not the cursor.
  if (dropTargetActive_) return DragScrollTimer();
  // The cursor is read afresh on each tick because a mouse held still past the edge sends no move
  // messages, yet scrolling has to go on.
  POINT p;
  ::GetCursorPos(&p);
  ::ScreenToClient(Handle(), &p);
  RECT client = ClientRect();
  const bool inside = ::PtInRect(&client, p) != FALSE;
  const bool drawing = InState(tsDrawSelecting);
  // Outside the client only a band or a panning keeps scrolling.
  if (drawing || inside || Panning()) {
    const TScrollDelta d =
        AutoScrollStep(AutoScrollView(), scrollDirections_, p.x, p.y, ScrollBarOptions.VerticalIncrement,
                       ScrollBarOptions.HorizontalIncrement, UseRightToLeftAlignment());
    if (drawing) {
      // UpdateBand overwrites selectionBand_, so the old frame is saved here for the repaint
      // below.
      const RECT before = selectionBand_;
      // The sums are formed in 64 bits so that adding a step to an offset near the int limits
      // cannot overflow. The scroll must come before UpdateBand, which converts the mouse point
      // with the new offsets.
      ApplyScrollOffset(int64_t{OffsetX} + d.X, int64_t{OffsetY} + d.Y, sufAll);
      // The band keeps its corner under the mouse while the rows move.
      if (UpdateBand(p.x, p.y) && BandSelect())
        Invalidate();
      else
        InvalidateBandArea(before, selectionBand_);
    } else if (d.X != 0 || d.Y != 0) {
      ApplyScrollOffset(int64_t{OffsetX} + d.X, int64_t{OffsetY} + d.Y, sufAll);
    }
    ::UpdateWindow(Handle());
  }
  // Once ArmAutoScroll has found no direction left, the timer ends itself here; a panning goes on
  // through pauses until StopWheelPanning.
  if (scrollDirections_ == 0 && !Panning()) StopAutoScroll();
}

// ---- Wheel panning

void TTreeListControl::StartWheelPanning(POINT Position) {
  static const wchar_t kClass[] = L"TLPanningWindow";
  // A pending automatic scroll uses the same timer id, so it is stopped before panning takes the
  // timer over.
  TWinControl::StopTimer(tree_timers::kScroll);
  TBaseTreeList::DoStateChange(tsWheelPanning | tsWheelScrolling);
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A class left from an earlier panning is reused if its procedure is DefWindowProcW; otherwise
  // it is registered anew. PanningWindowProc is set further down on the single window, which
  // leaves the class unchanged.
  const bool known = ::GetClassInfoExW(module, kClass, &wc) != FALSE;
  if (known && wc.lpfnWndProc != &::DefWindowProcW) {
    ::UnregisterClassW(kClass, module);
  }
  if (!known || wc.lpfnWndProc != &::DefWindowProcW) {
    WNDCLASSEXW reg{};
    reg.cbSize = sizeof reg;
    reg.lpfnWndProc = &::DefWindowProcW;
    reg.hInstance = module;
    reg.lpszClassName = kClass;
    ::RegisterClassExW(&reg);
  }
  // An axis gets an arrow only if the content is larger than the client along it.
  const bool horizontal = ClientWidth() < RangeX(), vertical = ClientHeight() < FullRangeY();
  panningImage_.Reset(DrawPanningImage(horizontal, vertical));
  POINT screen = Position;
  ::ClientToScreen(Handle(), &screen);
  // Centred on the click: with a size of 32, the corner lies 16 pixels up and left of it.
  // WS_EX_NOACTIVATE leaves the focus with the tree.
  panningWindow_ = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClass, nullptr, WS_POPUP,
                                     screen.x - kPanningSize / 2, screen.y - kPanningSize / 2, kPanningSize,
                                     kPanningSize, Handle(), nullptr, module, nullptr);
  if (panningWindow_) {
    // After a successful SetWindowRgn the system owns the region, so it is not deleted here. No
    // redraw is asked for because the window is still hidden.
    if (panningImage_.Get()) ::SetWindowRgn(panningWindow_, RegionOfImage(panningImage_.Get()), FALSE);
    ::SetWindowLongPtrW(panningWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(panningWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PanningWindowProc));
    ::ShowWindow(panningWindow_, SW_SHOWNOACTIVATE);
  }
  ::UpdateWindow(Handle());
  ::SetCapture(Handle());
  UpdatePanningCursor(Position.x, Position.y);
  TTreeListControl* tree = this;
  // Panning skips the start delay and ticks at its own fixed rate through AutoScrollTimer.
  TWinControl::StartTimer(tree_timers::kScroll, kPanningTick, [tree] { tree->AutoScrollTimer(); });
}

LRESULT CALLBACK TTreeListControl::PanningWindowProc(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp) {
  if (Msg == WM_PAINT) {
    // The procedure is static, so it finds the tree through the window's user data, which
    // StartWheelPanning fills in before it installs the procedure.
    auto* tree = reinterpret_cast<TTreeListControl*>(::GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    fw::PaintScope ps(Wnd);
    if (tree && tree->panningImage_.Get()) {
      fw::MemDCHandle dc(::CreateCompatibleDC(ps.Get()));
      fw::SelectGuard sel(dc.Get(), tree->panningImage_.Get());
      ::BitBlt(ps.Get(), 0, 0, kPanningSize, kPanningSize, dc.Get(), 0, 0, SRCCOPY);
    }
    return 0;
  }
  return ::DefWindowProcW(Wnd, Msg, Wp, Lp);
}

void TTreeListControl::StopWheelPanning() {
  // Makes a second call, or one without a panning, do nothing.
  if (!Panning()) return;
  if (HandleAllocated()) TWinControl::StopTimer(tree_timers::kScroll);
  // Capture is given up only if the tree still holds it, so another window that has taken it since
  // keeps it.
  if (::GetCapture() == Handle()) ::ReleaseCapture();
  TBaseTreeList::DoStateChange(0, tsWheelPanning | tsWheelScrolling);
  scrollDirections_ = 0;
  // The window goes before the image, because its paint handler reads panningImage_.
  if (panningWindow_) {
    ::DestroyWindow(panningWindow_);
    panningWindow_ = nullptr;
  }
  panningImage_.Reset();
  // Forgetting the cursor makes the next panning set its own again, even if the choice is the same
  // one.
  panningCursor_ = nullptr;
  if (HCURSOR c = Screen().CursorHandle(TWinControl::Cursor)) ::SetCursor(c);
}

void TTreeListControl::UpdatePanningCursor(int X, int Y) {
  const bool horizontal = ClientWidth() < RangeX(), vertical = ClientHeight() < FullRangeY();
  // The choice depends on the mouse's distance from the click and on the axes that can scroll.
  const TPanningCursor which = PanningCursorFor(X - lastClick_.x, Y - lastClick_.y, horizontal, vertical);
  // The unit's cursors are shared: nothing to release when the choice changes.
  HCURSOR c = TreePanningCursor(which);
  if (c == panningCursor_) return;
  panningCursor_ = c;
  ::SetCursor(c);
}

}  // namespace treeview
