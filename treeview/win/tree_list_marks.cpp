// What the tree draws over its rows besides the cells: the drop mark, the
// rubber band, and the hot, drop-target and band state they depend on; the
// content margin a cell handler asks for; and the right-to-left offset.
#include <algorithm>

#include "framework/gdi_handles.h"
#include "treeview/core/paint_logic.h"
#include "treeview/win/row_blend.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

// Writes straight into the bitmap selected in DC, so Rect is in bitmap pixels and the DC's origin
// and clipping have no effect. False means that nothing was drawn and the caller needs another
// way.
bool BlendColorIntoDC(HDC DC, const RECT& Rect, COLORREF Color, uint8_t Alpha) {
  DIBSECTION ds{};
  HBITMAP bmp = static_cast<HBITMAP>(::GetCurrentObject(DC, OBJ_BITMAP));
  // GetObjectW fills a whole DIBSECTION only for a bitmap whose bits are in memory; an ordinary
  // one returns a smaller size. Four bytes per pixel are assumed below, hence the test for 32
  // bits.
  if (!bmp || ::GetObjectW(bmp, sizeof ds, &ds) != sizeof ds || ds.dsBm.bmBitsPixel != 32 || !ds.dsBm.bmBits)
    return false;
  ::GdiFlush();
  // GDI may hold drawing back in a batch. The flush just done puts it into the bits before they
  // are blended.
  const int width = ds.dsBm.bmWidth, rows = ds.dsBm.bmHeight;
  const bool bottomUp = ds.dsBmih.biHeight > 0;
  // All four sides are limited to the bitmap, which keeps the loop inside its memory. A rectangle
  // left without area counts as success.
  const int left = std::clamp<int>(Rect.left, 0, width), right = std::clamp<int>(Rect.right, 0, width);
  const int top = std::clamp<int>(Rect.top, 0, rows), bottom = std::clamp<int>(Rect.bottom, 0, rows);
  if (right <= left) return true;
  for (int y = top; y < bottom; ++y) {
    uint8_t* line = static_cast<uint8_t*>(ds.dsBm.bmBits) +
                    static_cast<size_t>(ds.dsBm.bmWidthBytes) * static_cast<size_t>(bottomUp ? rows - 1 - y : y);
    BlendPixels(nullptr, line + 4 * left, right - left, 3, Alpha, static_cast<int32_t>(Color));
  }
  return true;
}

void TTreeListControl::PaintDropMark(TCanvas& Canvas, PTreeNode, const RECT& R) {
  // The position comes from the mode SetDropTarget stored, not from the node. Modes other than
  // above and below draw no line.
  if (lastDropMode_ != dmAbove && lastDropMode_ != dmBelow) return;
  HDC dc = Canvas.Handle();
  // The brush is declared before the guard that selects it, so it is destroyed after the guard has
  // gone. Keep that order.
  fw::BrushHandle brush(::CreateSolidBrush(ColorToRGB(Colors.GetColor(TTLColors::DropMarkColor))));
  fw::SelectGuard b(dc, brush.Get());
  fw::SelectGuard p(dc, ::GetStockObject(NULL_PEN));
  if (lastDropMode_ == dmAbove) {
    // A bar two pixels thick along the top with a pointed hook at each end turned into the row.
    // For a row from x 0 to 100 with its top at 0, the bar runs from 2 to 98 and the hooks reach
    // down to 6.
    const POINT pts[6] = {{R.left + 2, R.top},      {R.right - 2, R.top},    {R.right - 2, R.top + 6},
                          {R.right - 6, R.top + 2}, {R.left + 6, R.top + 2}, {R.left + 2, R.top + 6}};
    ::Polygon(dc, pts, 6);
  } else {
    // The same shape upside down, with hooks that reach up to eight pixels from the bottom.
    const POINT pts[6] = {{R.left + 2, R.bottom - 1},  {R.right - 2, R.bottom - 1}, {R.right - 2, R.bottom - 8},
                          {R.right - 7, R.bottom - 3}, {R.left + 7, R.bottom - 3},  {R.left + 2, R.bottom - 8}};
    ::Polygon(dc, pts, 6);
  }
}

void TTreeListControl::DrawSelectionRectangle(TCanvas& Canvas, int WindowLeft, const RECT& SelectionRect,
                                              const RECT& TargetRect) {
  HDC dc = Canvas.Handle();
  if (DrawSelectionMode == smBlendedRectangle || InState(tsUseThemes)) {
    // The target is moved by WindowLeft to meet the band in the same coordinates, and the common
    // part is moved back. With WindowLeft 100, a target from 0 to 200 becomes 100 to 300; a band
    // from 150 to 400 shares 150 to 300 with it, and 50 to 200 is blended.
    RECT target = TargetRect;
    ::OffsetRect(&target, WindowLeft, 0);
    RECT part;
    if (!::IntersectRect(&part, &SelectionRect, &target)) return;
    ::OffsetRect(&part, -WindowLeft, 0);
    // Where the DC has no 32-bit memory bitmap, the blend reports false and the focus rectangle
    // below is drawn instead.
    if (BlendColorIntoDC(dc, part, ColorToRGB(Colors.GetColor(TTLColors::SelectionRectangleBlendColor)),
                         SelectionBlendFactor)) {
      fw::BrushHandle frame(::CreateSolidBrush(ColorToRGB(Colors.GetColor(TTLColors::SelectionRectangleBorderColor))));
      ::FrameRect(dc, &SelectionRect, frame.Get());
      return;
    }
  }
  // DrawFocusRect combines its pattern with the pixels by XOR. White on black makes it independent
  // of the colours left in the DC, which are put back afterwards.
  const COLORREF oldText = ::SetTextColor(dc, RGB(255, 255, 255));
  const COLORREF oldBk = ::SetBkColor(dc, RGB(0, 0, 0));
  ::DrawFocusRect(dc, &SelectionRect);
  ::SetTextColor(dc, oldText);
  ::SetBkColor(dc, oldBk);
}

void TTreeListControl::SetHot(PTreeNode Node, TColumnIndex Column, bool OnButton) {
  // The root is not a visible row, so it counts as no hot node. Unlike TrackHotNode, this does not
  // fire OnHotChange.
  if (Node == RootNode()) Node = nullptr;
  if (Node == hotNode_ && Column == hotColumn_ && OnButton == hotButton_) return;
  PTreeNode old = hotNode_;
  hotNode_ = Node;
  hotColumn_ = Column;
  hotButton_ = OnButton;
  // Either node may be null here, so InvalidateNode has to accept null. When only the column or
  // button changed, the row is invalidated once.
  InvalidateNode(old);
  if (Node != old) InvalidateNode(Node);
}

void TTreeListControl::SetDropTarget(PTreeNode Node, TDropMode Mode) {
  if (Node == RootNode()) Node = nullptr;
  // The mode is compared too, so moving from the upper to the lower half of one row still moves
  // the mark.
  if (Node == dropTargetNode_ && Mode == lastDropMode_) return;
  PTreeNode old = dropTargetNode_;
  dropTargetNode_ = Node;
  lastDropMode_ = Mode;
  InvalidateNode(old);
  if (Node != old) InvalidateNode(Node);
}

void TTreeListControl::SetSelectionBand(const RECT& Band) {
  selectionBand_ = Band;
  // Before tsDrawSelecting the band is not yet visible, so it is only stored.
  if (InState(tsDrawSelecting)) RepaintAll();
}

POINT TTreeListControl::GetCellContentMargin(PTreeNode Node, TColumnIndex Column, TCellMarginKind Kind,
                                             TCanvas* Canvas) {
  if (!OnBeforeCellPaint || !Node || Node == RootNode()) return {0, 0};
  // Without a canvas of the caller's the handler draws into a scratch one,
  // so nothing it paints while asked reaches the screen.
  fw::ClientDC screen;
  // The canvas is declared after the DC it draws on and is therefore destroyed first.
  fw::MemDCHandle scratch;
  std::unique_ptr<TCanvas> own;
  if (!Canvas) {
    scratch.Reset(::CreateCompatibleDC(screen.Get()));
    own = std::make_unique<TCanvas>(scratch.Get());
    own->Font().Assign(Font());
    Canvas = own.get();
  }
  const RECT cell = GetNodeDisplayRect(Node, Column, false);
  // The handler starts with the content equal to the cell and shrinks it; the margin is what it
  // took away.
  TBeforeCellPaintEvent e{*Canvas, Node, Column, cpmGetContentMargin, cell, cell};
  OnBeforeCellPaint(*this, e);
  const RECT content = e.contentRect;
  // For a cell from 0 to 100 whose content became 4 to 97, the top-left kind gives 4, the
  // bottom-right kind 3 and the default the sum, 7.
  switch (Kind) {
    case cmkTopLeft: return {content.left - cell.left, content.top - cell.top};
    case cmkBottomRight: return {cell.right - content.right, cell.bottom - content.bottom};
    default:
      return {(content.left - cell.left) + (cell.right - content.right),
              (content.top - cell.top) + (cell.bottom - content.bottom)};
  }
}

void TTreeListControl::SetBiDiMode(TTLBiDiMode Value) {
  if (Value == bidiMode_) return;
  bidiMode_ = Value;
  // Columns follow the reading order when asked to: the first column is
  // then always where a reader starts.
  if (AutoOptions & toAutoBidiColumnOrdering) header_->Columns().ResetPositions(UseRightToLeftAlignment());
  // Cells and the band both change sides.
  if (HandleAllocated() && UpdateCount() == 0)
    ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOERASE | RDW_NOCHILDREN);
}

int TTreeListControl::EffectiveOffsetX() const {
  // OffsetX is zero or negative, so left to right the hidden width is its opposite. Right to left,
  // the rows start at their right end: with RangeX 1000 and a client width of 400, OffsetX 0 gives
  // 600 and -600 gives 0.
  if (!UseRightToLeftAlignment()) return -OffsetX;
  auto* self = const_cast<TTreeListControl*>(this);
  const int w = self->HandleAllocated() ? self->ClientWidth() : self->Width();
  return std::max(0, RangeX() + OffsetX - w);
}

int TTreeListControl::ComputeRightToLeftOffset(bool ExcludeScrollBar) {
  const TScrollStyle bars = scrollBars_;
  // The scroll bar counts only if the style allows it and the rows are higher than the window.
  const bool vertical = HandleAllocated() && ClientHeight() < RangeY() && (bars == ssVertical || bars == ssBoth);
  const int v = vertical ? ::GetSystemMetrics(SM_CXVSCROLL) : 0;
  int result = v;
  const int headerWidth = headerRect_.right - headerRect_.left;
  // Columns narrower than the header are pushed to its right edge: a header of 500, a range of 300
  // and a bar of 17 give 200, or 183 without the bar. Wider columns start after the bar alone.
  if (headerWidth >= v + RangeX()) result = headerWidth - RangeX();
  if (ExcludeScrollBar && vertical) result -= ::GetSystemMetrics(SM_CXVSCROLL);
  return result;
}

}  // namespace treeview
