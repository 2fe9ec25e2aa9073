/*
 * Forwards the tree's questions about a cell to event handlers. Each method fills an event with a
 * preset answer, calls the handler if one is set, and returns what the event then holds. Width and
 * margin handlers need a canvas, which WithCanvas supplies when the caller passes none.
 */
#include "treeview/win/draw_tree_list.h"

#include "framework/gdi_handles.h"

namespace treeview {

template <class F>
void TCustomDrawTreeList::WithCanvas(TCanvas* Canvas, F&& f) {
  if (Canvas) return f(*Canvas);
  fw::ClientDC screen;
  fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
  TCanvas canvas(dc.Get());
  // Text is measured with the font the canvas holds, so a fresh one needs the tree's font first.
  canvas.Font().Assign(Font());
  f(canvas);
}

void TCustomDrawTreeList::PaintCellContent(TCellPaintInfo& Info) {
  TPaintNodeEvent e{Info};
  if (OnPaintNode) OnPaintNode(*this, e);
}

int TCustomDrawTreeList::FireGetNodeWidth(TCanvas* Canvas, PTreeNode Node, TColumnIndex Column) {
  // The handler sees this preset and may add to it or replace it: a text margin of 4 gives 8.
  int width = 2 * TextMargin();
  if (!OnMeasureNodeWidth) return width;
  WithCanvas(Canvas, [&](TCanvas& c) {
    TMeasureNodeWidthEvent e{c, Node, Column, width};
    OnMeasureNodeWidth(*this, e);
    width = e.nodeWidth;
  });
  return width;
}

POINT TCustomDrawTreeList::GetCellContentMargin(PTreeNode Node, TColumnIndex Column, TCellMarginKind Kind,
                                                TCanvas* Canvas) {
  POINT margin{0, 0};
  if (!OnQueryContentMargin) return margin;
  WithCanvas(Canvas, [&](TCanvas& c) {
    TQueryContentMarginEvent e{c, Node, Column, Kind, margin};
    OnQueryContentMargin(*this, e);
    margin = e.margin;
  });
  return margin;
}

RECT TCustomDrawTreeList::DoGetNodeHintRect(PTreeNode Node, TColumnIndex Column) {
  TMeasureHintEvent e{Node, Column, {}};
  if (OnMeasureHint) OnMeasureHint(*this, e);
  return e.r;
}

bool TCustomDrawTreeList::MeasureNodeHint(PTreeNode Node, TColumnIndex Column, RECT& R) {
  R = DoGetNodeHintRect(Node, Column);
  // Both sides must be positive: a hint of 80 by 0 counts as none.
  return R.right > R.left && R.bottom > R.top;
}

bool TCustomDrawTreeList::PaintNodeHint(TCanvas& Canvas, PTreeNode Node, const RECT& R, TColumnIndex Column) {
  TPaintHintEvent e{Canvas, Node, R, Column};
  if (OnPaintHint) OnPaintHint(*this, e);
  return true;
}

}  // namespace treeview
