// The tree control's paint pass: the visible rows, each into the row
// bitmap cell by cell, then the area below the last row.
#include <algorithm>

#include "framework/gdi_handles.h"
#include "treeview/win/tree_list_control.h"
#include "treeview/win/tree_paint_helpers.h"
#include "treeview/win/tree_resources.h"

namespace treeview {

using tree_paint::DCColorsGuard;
using tree_paint::ImageListHeight;
using tree_paint::ImageListWidth;
using tree_paint::RightEdge;

// ---- The pass

namespace {

// The row bitmap: a 32-bit DIB section in a memory DC, freed with the pass.
class RowBitmap {
 public:
  // The width is raised to at least 1 because GDI makes no DIB section of zero width. The DC
  // starts with its own default bitmap; a row bitmap comes only with the first Resize.
  RowBitmap(HDC reference, int width) : width_(std::max(width, 1)), dc_(::CreateCompatibleDC(reference)) {}
  ~RowBitmap() {
    // GDI won't delete a bitmap that is selected into a DC, so the DC's own bitmap goes back in
    // first. The members then go in reverse order, bitmap_ before dc_.
    if (old_) ::SelectObject(dc_.Get(), old_);
  }
  RowBitmap(const RowBitmap&) = delete;
  RowBitmap& operator=(const RowBitmap&) = delete;
  HDC DC() const { return dc_.Get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Swaps in a new bitmap only when the height changes. At an equal height the pixels of the last
  // row remain, so whatever paints a row has to cover all of it.
  void Resize(int height) {
    if (height == height_) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width_;
    bi.bmiHeader.biHeight = std::max(height, 1);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    fw::BitmapHandle bm(::CreateDIBSection(dc_.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    HGDIOBJ prev = ::SelectObject(dc_.Get(), bm.Get());
    // Only the first SelectObject hands back the DC's own bitmap; later ones return the previous
    // row bitmap, which must not end up in old_.
    if (!old_) old_ = prev;
    // The new bitmap is already selected, so the one it replaces is out of the DC when the handle
    // changes.
    bitmap_ = std::move(bm);
    height_ = height;
  }

 private:
  int width_;
  int height_ = 0;
  fw::MemDCHandle dc_;
  fw::BitmapHandle bitmap_;
  // Null until the first Resize, which tells the destructor that there is nothing to select back.
  HGDIOBJ old_ = nullptr;
};

// tsPainting for the pass, left on every exit.
class PaintingState {
 public:
  // The first argument of DoStateChange is the state to enter, the second the state to leave.
  explicit PaintingState(TBaseTreeList& t) : t_(t) { t_.DoStateChange(tsPainting); }
  ~PaintingState() { t_.DoStateChange(0, tsPainting); }

 private:
  TBaseTreeList& t_;
};

}  // namespace

// Runs one pass: state and shared drawing tools first, then OnBeforePaint, the rows with the area
// below them, and OnAfterPaint. OnAfterPaint is raised even when the rows stopped early over a
// deleted node, since PaintRows doesn't report that.
void TTreeListControl::PaintTree(TCanvas& TargetCanvas, const RECT& Window, POINT TargetPoint,
                                 TTreePaintOptions PaintOptionsArg) {
  // A handler that causes another paint of the tree while a pass runs lands here and returns, so
  // the glyph memo and the painting state belong to one pass at a time.
  if (InState(tsPainting)) return;
  PaintingState painting(*this);
  paintFocused_ = Focused();
  glyphMemo_.Clear();
  // Has to come before the rows: PaintBelow fills its vertical grid lines with lineBrush_.
  if (!lineBrush_.Valid() || !plusBm_.Valid()) PrepareButtonAndLineBitmaps(true, true);
  if (OnBeforePaint) {
    TBeforePaintEvent e{TargetCanvas};
    OnBeforePaint(*this, e);
  }
  PaintRows(TargetCanvas, Window, TargetPoint, PaintOptionsArg);
  if (OnAfterPaint) {
    TAfterPaintEvent e{TargetCanvas};
    OnAfterPaint(*this, e);
  }
}

// What a pass keeps while it paints: its settings, the row bitmap it paints
// into, and the row and cell being painted.
struct TTreeListControl::PaintPass {
  RECT Window{};
  POINT TargetPoint{};
  TTreePaintOptions Options = 0;
  bool UseColumns = false;
  bool ShowImages = false;
  bool ShowState = false;
  bool ShowChecks = false;
  bool LinesHidden = false;
  HIMAGELIST CheckList = nullptr;
  SIZE CheckSize{};
  TColumnIndex MainColumn = ColumnNone;
  // The first column a row painted, where the area below starts its strips.
  TColumnIndex FirstColumn = ColumnInvalid;
  // Canvas, RowDC and Clip are borrowed from locals of PaintRows and are set only when there is a
  // row to paint.
  TCanvas* Canvas = nullptr;
  HDC RowDC = nullptr;
  int RowWidth = 0;
  // The right end of every row: the client or the columns, whichever is wider.
  int RowRight = 0;
  HRGN Clip = nullptr;
  // The row.
  PTreeNode Node = nullptr;
  // Points to a local of PaintRow, so it may be used only by code that runs inside that call.
  TNodeWatch* Watch = nullptr;
  // One entry for each indent level of the node; its size gives Levels unless the indent is fixed.
  TLineImage LineImage;
  int Levels = 0;
  int ButtonX = 0;
  // Distance from the top of the row to the line on which the images are centred.
  int VAlign = 0;
  int ButtonY = 0;
};

// Reads the control's settings once, so that all rows of the pass use the same ones. Canvas, clip
// and row fields are left for PaintRows and PaintRow to fill.
TTreeListControl::PaintPass TTreeListControl::BeginPaintPass(const RECT& Window, POINT TargetPoint,
                                                             TTreePaintOptions Options) {
  PaintPass pass;
  pass.Window = Window;
  pass.TargetPoint = TargetPoint;
  TTreePaintOptions opts = Options;
  // The selection is dropped either in any case or, with toHideSelection, only while the tree
  // counts as unfocused.
  if ((PaintOptions & toAlwaysHideSelection) || (!PaintFocused() && (PaintOptions & toHideSelection)))
    opts &= static_cast<TTreePaintOptions>(~tpSelection);
  if (PaintOptions & toHideFocusRect) opts &= static_cast<TTreePaintOptions>(~tpFocusRect);
  // tpBackground survives only if the caller asked for it and the control has a background to
  // show; PaintBelow relies on this one flag to choose its fill.
  if (ShowsBackground() && (Options & tpBackground))
    opts |= tpBackground;
  else
    opts &= static_cast<TTreePaintOptions>(~tpBackground);
  pass.Options = opts;
  pass.UseColumns = UseColumns();
  pass.ShowImages = images_ != nullptr;
  pass.ShowState = stateImages_ != nullptr;
  pass.CheckList = CheckImages();
  pass.CheckSize = CheckImageSize();
  // A check image width of 0 means no check boxes, and PlaceCellImages then reserves no room for
  // them.
  pass.ShowChecks = pass.CheckSize.cx > 0;
  pass.LinesHidden = (PaintOptions & toHideTreeLinesIfThemed) && InState(tsUseThemes);
  pass.MainColumn = header_->GetMainColumn();
  return pass;
}

// A handler asked about the row may delete its node: the pass ends there
// and the window paints again.
bool TTreeListControl::RowGone(PaintPass& Pass) {
  // Ask this after each step that may run a handler and before the node is touched again. On true
  // the callers return false up to PaintRows, which ends the pass.
  if (!Pass.Watch->Gone()) return false;
  InvalidateAll();
  return true;
}

// Without columns the row has a single cell, so the column isn't compared. PrepareCell takes the
// selection off the edited cell and PaintCell leaves out its content.
bool TTreeListControl::IsEditedCell(const PaintPass& Pass, TColumnIndex Column) const {
  return InState(tsEditing) && Pass.Node == EditNode() && (!Pass.UseColumns || Column == EditColumn());
}

// Finds the node at the top of the window, then paints each row into one shared bitmap and copies
// it to the target, until the target is full or the nodes run out. What remains goes to
// PaintBelow.
void TTreeListControl::PaintRows(TCanvas& Target, const RECT& Window, POINT TargetPoint, TTreePaintOptions Options) {
  HDC targetDC = Target.Handle();
  const int windowWidth = Window.right - Window.left;
  if (windowWidth <= 0 || Window.bottom <= Window.top) return;
  PaintPass pass = BeginPaintPass(Window, TargetPoint, Options);
  // The rubber band, ordered, in row-bitmap coordinates of the first row.
  const TTLRect band =
      SortRectCorners({selectionBand_.left, selectionBand_.top, selectionBand_.right, selectionBand_.bottom});
  RECT selRect{band.Left, band.Top, band.Right, band.Bottom};
  const bool useSel = InState(tsDrawSelecting) && !band.Empty();

  int nodeTop = -1;
  PTreeNode node = GetNodeAtPosition(0, Window.top, false, nodeTop);
  // With no node there, targetRect.top below works out as TargetPoint.y, and PaintBelow gets the
  // whole height.
  if (!node) nodeTop = Window.top;
  if (useSel) ::OffsetRect(&selRect, 0, -nodeTop);
  // The first row may start above the target. With Window.top 50, nodeTop 40 and TargetPoint.y 0
  // its top is 0 + 40 - 50 = -10, so its first 10 pixels fall outside. The bottom is set for each
  // row in the loop.
  RECT targetRect{TargetPoint.x, TargetPoint.y + nodeTop - Window.top, TargetPoint.x + windowWidth, 0};
  const int maxBottom = TargetPoint.y + (Window.bottom - Window.top);

  if (node) {
    RowBitmap row(targetDC, windowWidth);
    TCanvas canvas(row.DC());
    canvas.Font().Assign(Font());
    fw::RegionHandle clip(::CreateRectRgn(0, 0, 0, 0));
    pass.Canvas = &canvas;
    pass.RowDC = row.DC();
    pass.RowWidth = row.Width();
    pass.RowRight = std::max(ClientWidth(), RangeX());
    pass.Clip = clip.Get();
    while (node && targetRect.top < maxBottom) {
      int selectLevel = 0;
      pass.LineImage = BuildLineImage(*this, node, PaintOptions, pass.LinesHidden, selectLevel);
      // Under tpSelectedOnly a row is painted only when selectLevel is above 0; the node's own
      // selection adds one here unless children stand above their parents.
      if (node->Has(nsSelected) && !(PaintOptions & toChildrenAbove)) ++selectLevel;
      const int h = static_cast<int>(GetNodeHeight(node));
      // Taken before nodeTop moves on. Only the parity counts, so a brush pattern that repeats
      // every two pixels runs on from row to row: rows 17 high at 0, 17 and 34 get the y origins
      // 0, 1 and 0.
      const POINT brushOrigin{Window.left & 1, nodeTop & 1};
      nodeTop += h;
      targetRect.bottom = targetRect.top + h;
      if (selectLevel > 0 || !(pass.Options & tpSelectedOnly)) {
        row.Resize(h);
        // False means that the node is gone: neither this row nor the area below is copied, and
        // the repaint asked for by RowGone brings them.
        if (!PaintRow(pass, node, h, brushOrigin, targetRect)) return;
        // Drawn after the cells so that the band lies over them. PaintRow leaves the DC's origin
        // at Window.left; it then returns to 0 because BitBlt reads its source in logical
        // coordinates.
        if (useSel) DrawSelectionRectangle(canvas, Window.left, selRect, {0, 0, row.Width(), row.Height()});
        ::SetWindowOrgEx(row.DC(), 0, 0, nullptr);
        ::BitBlt(targetDC, targetRect.left, targetRect.top, row.Width(), h, row.DC(), 0, 0, SRCCOPY);
      }
      // Rows left out under tpSelectedOnly advance as well, so the others keep their places and a
      // gap stays in the target.
      targetRect.top += h;
      // Keeps the band relative to the row. A band from 10 to 50 over rows 20 high becomes -10 to
      // 30 in the second row and -30 to 10 in the third.
      if (useSel) ::OffsetRect(&selRect, 0, -h);
      if (targetRect.top >= maxBottom) break;
      node = GetNextVisible(node, true);
    }
  }
  if (targetRect.top < maxBottom)
    PaintBelow(Target, Window, TargetPoint, targetRect.top, maxBottom, pass.Options, pass.FirstColumn);
}

// One row into the row bitmap (sized for it): its erase, its cells and the
// item events around them. False when a handler deleted the row's node.
bool TTreeListControl::PaintRow(PaintPass& Pass, PTreeNode Node, int Height, POINT BrushOrigin,
                                const RECT& TargetRect) {
  Pass.Node = Node;
  Pass.Levels = (PaintOptions & toFixedIndent) ? 1 : static_cast<int>(Pass.LineImage.size());
  Pass.ButtonX = ButtonOffsetX(Pass.Levels, indent_, buttonWidth_);
  // Set up before the first event of the row, so that a deletion in any of its handlers is
  // noticed.
  TNodeWatch watch(*this, Node);
  Pass.Watch = &watch;
  TCanvas& canvas = *Pass.Canvas;
  TCellPaintInfo info;
  info.Canvas = &canvas;
  info.Node = Node;
  info.BrushOrigin = BrushOrigin;
  ::SetWindowOrgEx(Pass.RowDC, Pass.Window.left, 0, nullptr);
  ::SetBrushOrgEx(Pass.RowDC, BrushOrigin.x, BrushOrigin.y, nullptr);
  // With the DC's origin at Window.left, cells are drawn at their x within the whole row, which
  // starts at 0, and the column at Window.left lands on the bitmap's first pixel.
  const RECT itemRect{0, 0, Pass.RowRight, Height};
  Pass.VAlign = 0;
  Pass.ButtonY = 0;
  ComputeVerticalAlignment(Node, Pass.ShowImages, Pass.ShowState, Pass.VAlign, Pass.ButtonY);
  if (OnBeforeItemPaint) {
    TBeforeItemPaintEvent e{{}, canvas, Node, itemRect};
    OnBeforeItemPaint(*this, e);
    if (RowGone(Pass)) return false;
    // A handled row skips the erase, the cells, OnAfterItemPaint and the drop mark, but PaintRows
    // still copies the bitmap, so the handler must fill the row itself.
    if (e.handled) return true;
  }
  info.Options = Pass.Options;
  EraseRow(canvas, info, {Pass.Window.left, TargetRect.top, Pass.Window.right, TargetRect.bottom},
           {Pass.TargetPoint.x - Pass.Window.left, TargetRect.top}, Pass.Options);
  if (RowGone(Pass)) return false;
  info.CellRect = itemRect;
  if (!PaintRowCells(Pass, info)) return false;
  if (OnAfterItemPaint) {
    TAfterItemPaintEvent e{canvas, Node, itemRect};
    OnAfterItemPaint(*this, e);
    if (RowGone(Pass)) return false;
  }
  // Last of all, so that neither the cells nor the handler's drawing cover the mark.
  if (Node == dropTargetNode_ && (PaintOptions & toShowDropmark) && (info.Options & tpDropMark))
    PaintDropMark(canvas, Node, itemRect);
  return true;
}

// The row's cells from the first visible column on, in position order,
// each clipped to its column; without columns the one cell of the row.
bool TTreeListControl::PaintRowCells(PaintPass& Pass, TCellPaintInfo& Info) {
  auto& cols = header_->Columns();
  const bool useColumns = Pass.UseColumns;
  const RECT& window = Pass.Window;
  // Kept because DrawCellGridLines takes a pixel off CellRect.bottom; each following cell gets the
  // full height back from here.
  const int h = Info.CellRect.bottom;
  if (useColumns) {
    Info.Column = cols.FirstVisibleColumn();
    if (Info.Column >= 0) {
      TTreeListColumn* c = cols[Info.Column];
      Info.CellRect.left = c->HeaderLeft();
      Info.CellRect.right = RightEdge(c->HeaderLeft(), c->Width());
      Info.Position = c->Position();
    }
  } else {
    Info.Column = ColumnNone;
    Info.Position = 0;
  }
  while (Info.CellRect.left < window.right && (!useColumns || Info.Column != ColumnInvalid)) {
    const bool isMain = PrepareCell(Pass, Info);
    TTreeListColumn* column = useColumns ? cols[Info.Column] : nullptr;
    TColumnIndex next = ColumnInvalid;
    // Hidden columns, and all but the main one under tpMainColumnOnly, are stepped over without
    // painting.
    if (useColumns && (!column->Visible() || ((Pass.Options & tpMainColumnOnly) && !isMain))) {
      next = cols.VisibleColumnAfter(Info.Column);
    } else {
      // Asked before PaintCell, which may change the rectangles in Info.
      next = useColumns ? GetNextPaintColumn(Info) : ColumnInvalid;
      // The right edge is exclusive, so a cell that ends exactly at window.left shows nothing and
      // is passed over.
      if (Info.CellRect.right > window.left && !PaintCell(Pass, Info, isMain)) return false;
    }
    if (!useColumns) break;
    ::SelectClipRgn(Pass.RowDC, nullptr);
    if (Info.CellRect.left >= window.right || next == ColumnInvalid) break;
    TTreeListColumn* n = cols[next];
    Info.Position = n->Position();
    Info.Column = next;
    // A hidden column keeps the previous cell's rectangle; the loop comes round once more and
    // steps over it.
    if (n->Visible()) {
      Info.CellRect.left = n->HeaderLeft();
      Info.CellRect.right = RightEdge(n->HeaderLeft(), n->Width());
      Info.CellRect.bottom = h;
    }
  }
  return true;
}

// The cell's column, reading direction, alignment and paint options; true
// for the main column's cell, the one with the tree's lines and buttons.
bool TTreeListControl::PrepareCell(PaintPass& Pass, TCellPaintInfo& Info) {
  auto& cols = header_->Columns();
  TTreeListColumn* column = nullptr;
  if (Pass.UseColumns) {
    Info.Column = cols.ColumnAtPosition(Info.Position);
    // Set once in the pass, by the first cell prepared, even when that cell lies left of the
    // window and isn't painted.
    if (Pass.FirstColumn == ColumnInvalid) Pass.FirstColumn = Info.Column;
    column = cols[Info.Column];
    Info.BidiMode = column->BiDiMode();
    Info.Alignment = column->Alignment();
  } else {
    Info.BidiMode = bidiMode_;
    Info.Alignment = Alignment;
  }
  // Left and right swap places in any mode other than left to right; centred text stays centred.
  if (Info.BidiMode != bdLeftToRight && Info.Alignment != taCenter)
    Info.Alignment = Info.Alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  // Each cell starts again from the options of the pass, so a flag cleared for one cell doesn't
  // carry over to the next.
  Info.Options = Pass.Options;
  if (IsEditedCell(Pass, Info.Column)) Info.Options &= static_cast<TTreePaintOptions>(~tpSelection);
  // The column's own colour gives way when there are no columns, when a full-row selection shows
  // on this node, or when the column takes its parent's colour.
  if (!Pass.UseColumns ||
      (Pass.Node->Has(nsSelected) && (SelectionOptions & toFullRowSelect) && (Info.Options & tpSelection)) ||
      (column && (column->Options() & coParentColor)))
    Info.Options &= static_cast<TTreePaintOptions>(~tpColumnColor);
  return !Pass.UseColumns || Info.Column == Pass.MainColumn;
}

// One cell: its images placed, grid lines, selection, the main column's
// lines, button and check box, the images, the content and the cell event.
// False when a handler deleted the row's node.
bool TTreeListControl::PaintCell(PaintPass& Pass, TCellPaintInfo& Info, bool IsMain) {
  PTreeNode node = Pass.Node;
  const bool rtl = Info.BidiMode != bdLeftToRight;
  Info.NodeWidth = FireGetNodeWidth(Pass.Canvas, node, Info.Column);
  Info.ContentRect = Info.CellRect;
  if (rtl)
    Info.ContentRect.right -= margin_;
  else
    Info.ContentRect.left += margin_;
  PlaceCellImages(Pass, Info, IsMain);
  if (RowGone(Pass)) return false;
  if (IsMain) {
    // Images are placed as if there were no indent, then moved together with the content. With
    // margin 4, a 16 pixel image, 3 levels and an indent of 18, X goes from 4 to 58 and the
    // content's left edge from 22 to 76.
    const int shift = rtl ? -Pass.Levels * indent_ : Pass.Levels * indent_;
    if (rtl)
      Info.ContentRect.right += shift;
    else
      Info.ContentRect.left += shift;
    for (auto slot : {imsNormal, imsState, imsCheck}) Info.ImageInfo[slot].X += shift;
  }
  // SelectClipRgn works on a copy, so one region serves every cell. PaintRowCells takes the clip
  // off again after the cell.
  if (Pass.UseColumns) {
    // Clip in device units: the row bitmap's origin is Window.left.
    ::SetRectRgn(Pass.Clip, Info.CellRect.left - Pass.Window.left, Info.CellRect.top,
                 Info.CellRect.right - Pass.Window.left, Info.CellRect.bottom);
    ::SelectClipRgn(Pass.RowDC, Pass.Clip);
  }
  // Comes before the selection because it shrinks CellRect, which keeps the later steps off the
  // line pixels.
  DrawCellGridLines(Pass, Info, IsMain);
  PaintCellSelection(Info, Pass.Window.left, Pass.RowWidth);
  if (IsMain) {
    // Lines go first so that the button is drawn over them.
    if ((PaintOptions & toShowTreeLines) && !Pass.LinesHidden)
      DrawTreeLines(Info, Pass.VAlign, Pass.Levels, Pass.LineImage);
    // With toAutoHideButtons, a node whose children are all hidden gets no button.
    if ((PaintOptions & toShowButtons) && node->Has(nsHasChildren) &&
        !(node->Has(nsAllChildrenHidden) && (AutoOptions & toAutoHideButtons)))
      DrawNodeButton(Info, Pass.ButtonX, Pass.ButtonY);
    if (Info.ImageInfo[imsCheck].Index >= 0) DrawCheckImage(Info);
  }
  if (Info.ImageInfo[imsState].Index >= 0) DrawNodeImage(Info, imsState, false);
  if (Info.ImageInfo[imsNormal].Index >= 0) DrawNodeImage(Info, imsNormal, true);
  if (!IsEditedCell(Pass, Info.Column)) PaintCellContent(Info);
  if (OnAfterCellPaint) {
    TAfterCellPaintEvent e{*Pass.Canvas, node, Info.Column, Info.CellRect};
    OnAfterCellPaint(*this, e);
  }
  return !RowGone(Pass);
}

// The check box, state image and normal image go in from the leading side
// of the content, each taking its width and 2 pixels.
void TTreeListControl::PlaceCellImages(PaintPass& Pass, TCellPaintInfo& Info, bool IsMain) {
  const bool rtl = Info.BidiMode != bdLeftToRight;
  // One Info serves the whole row, so the images of the previous cell must be cleared.
  for (auto& slot : Info.ImageInfo) slot = TCellImageInfo{};
  auto place = [&](TCellImageInfo& s, int listW, int listH) {
    // Centres the image on VAlign: with VAlign 9 and a height of 16, Y is 1 below the content's
    // top.
    s.Y = Info.ContentRect.top + Pass.VAlign - listH / 2;
    // From the right, a 16 pixel image in content ending at 100 gets X 84 and the content then
    // ends at 82. From the left, at 4, X is 4 and the content starts at 22.
    if (rtl) {
      s.X = Info.ContentRect.right - listW;
      Info.ContentRect.right -= listW + 2;
    } else {
      s.X = Info.ContentRect.left;
      Info.ContentRect.left += listW + 2;
    }
  };
  auto placeFromList = [&](TCellImageSlot slot) {
    TCellImageInfo& s = Info.ImageInfo[slot];
    // A negative index means no image, and it takes no room either.
    if (s.Index >= 0) place(s, ImageListWidth(s.ImageList), ImageListHeight(s.ImageList));
  };
  if (IsMain && Pass.ShowChecks && Pass.Node->CheckType != ctNone) {
    TCellImageInfo& s = Info.ImageInfo[imsCheck];
    s.ImageList = Pass.CheckList;
    s.Index = GetCheckImageIndex(Pass.Node);
    if (s.Index >= 0) place(s, Pass.CheckSize.cx, Pass.CheckSize.cy);
  }
  if (Pass.ShowState) {
    QueryCellImage(Info, ikState, imsState, stateImages_);
    placeFromList(imsState);
  }
  if (Pass.ShowImages) {
    QueryCellImage(Info, Pass.Node->Has(nsSelected) ? ikSelected : ikNormal, imsNormal, images_);
    placeFromList(imsNormal);
  }
}

// The horizontal grid line at the cell's foot and the vertical one at its
// right edge, each taking its pixel from the cell and its content.
void TTreeListControl::DrawCellGridLines(PaintPass& Pass, TCellPaintInfo& Info, bool IsMain) {
  if (!(Info.Options & tpGridLines)) return;
  const bool rtl = Info.BidiMode != bdLeftToRight;
  HDC dc = Pass.RowDC;
  if (PaintOptions & toShowHorzGridLines) {
    DCColorsGuard keep(dc);
    ::SetTextColor(dc, ColorToRGB(Colors.GetColor(TTLColors::GridLineColor)));
    ::SetBkColor(dc, ColorToRGB(Color()));
    int left = Info.CellRect.left;
    int right = Info.CellRect.right;
    // In band mode the main column's line leaves out the indent: for a cell from 0 to 200 with 2
    // levels of 18 it runs from 36 to 199.
    if (IsMain && LineMode == lmBands) {
      if (rtl) {
        right -= Pass.Levels * indent_ + 1;
      } else {
        left += Pass.Levels * indent_;
        right -= 1;
      }
    }
    DrawHorzDottedLine(Info, left, right, Info.CellRect.bottom - 1);
    // Done before the vertical line, which therefore stops above the horizontal one.
    --Info.CellRect.bottom;
    --Info.ContentRect.bottom;
  }
  auto& cols = header_->Columns();
  // With hoAutoResize the last position gets no line: of 3 columns, position 2 fails 2 + 1 < 3.
  if (Pass.UseColumns && (PaintOptions & toShowVertGridLines) &&
      (!(header_->Options() & hoAutoResize) || Info.Position + 1 < static_cast<TColumnPosition>(cols.GetCount()))) {
    DCColorsGuard keep(dc);
    ::SetTextColor(dc, ColorToRGB(Colors.GetColor(TTLColors::GridLineColor)));
    ::SetBkColor(dc, ColorToRGB(Color()));
    // An empty right-to-left cell gets no line, yet its pixel is still taken below.
    if (!(rtl && IsCellEmpty(Pass.Node, Info.Column)))
      DrawVertDottedLine(Info, Info.CellRect.top, Info.CellRect.bottom, Info.CellRect.right - 1);
    --Info.CellRect.right;
    --Info.ContentRect.right;
  }
}

// Fills the target from Top to MaxBottom in a bitmap of its own and copies it in one step.
// OnPaintBackground may take over the fill; otherwise it is the background image, strips in the
// column colours or the plain tree colour. The rubber band comes last, over any of them.
void TTreeListControl::PaintBelow(TCanvas& Target, const RECT& Window, POINT TargetPoint, int Top, int MaxBottom,
                                  TTreePaintOptions Options, TColumnIndex FirstColumn) {
  const int width = Window.right - Window.left;
  const int height = MaxBottom - Top;
  RowBitmap area(Target.Handle(), width);
  area.Resize(height);
  HDC dc = area.DC();
  TCanvas canvas(dc);
  ::SetWindowOrgEx(dc, TargetPoint.x, 0, nullptr);
  bool handled = false;
  if (OnPaintBackground) {
    TPaintBackgroundEvent e{{}, canvas, {0, 0, width, height}};
    OnPaintBackground(*this, e);
    handled = e.handled;
  }
  if (!handled) {
    fw::BrushHandle tree(::CreateSolidBrush(ColorToRGB(Color())));
    const int areaRight = TargetPoint.x + width;
    if (Options & tpBackground) {
      ::SetWindowOrgEx(dc, 0, 0, nullptr);
      const RECT all{0, 0, width, height};
      if (PaintOptions & toStaticBackground)
        PaintStaticBackground(canvas, all, {TargetPoint.x, Top});
      else
        PaintTiledBackground(canvas, all, {TargetPoint.x, Top});
    } else if (UseColumns()) {
      auto& cols = header_->Columns();
      // Column edges in client coordinates.
      TColumnIndex c = FirstColumn;
      // No row has prepared a column, so the search starts at the first visible one and passes
      // those that end at or left of 0.
      if (c == ColumnInvalid) {
        c = cols.FirstVisibleColumn();
        while (c >= 0) {
          int l, r;
          cols.GetColumnBounds(c, l, r);
          if (r > 0) break;
          c = cols.VisibleColumnAfter(c);
        }
      }
      // Follows the right end of the last strip; it stays at the area's left edge if no column is
      // painted.
      int x = TargetPoint.x;
      const bool fullLines =
          (Options & tpGridLines) && (PaintOptions & toShowVertGridLines) && (PaintOptions & toFullVertGridLines);
      while (c >= 0) {
        int l, r;
        cols.GetColumnBounds(c, l, r);
        // Columns run from left to right, so none after this one can reach the area.
        if (l >= areaRight) break;
        TTreeListColumn* column = cols[c];
        RECT strip{l, 0, r, height};
        if (fullLines && !((header_->Options() & hoAutoResize) &&
                           column->Position() + 1 == static_cast<TColumnPosition>(cols.GetCount()))) {
          ::SetTextColor(dc, ColorToRGB(Colors.GetColor(TTLColors::GridLineColor)));
          ::SetBkColor(dc, ColorToRGB(Color()));
          RECT line{r - 1, 0, r, height};
          ::FillRect(dc, &line, lineBrush_.Get());
          // The strip is filled after the line and would otherwise paint over it.
          --strip.right;
        }
        fw::BrushHandle b(
            ::CreateSolidBrush(ColorToRGB((column->Options() & coParentColor) ? Color() : column->Color())));
        ::FillRect(dc, &strip, b.Get());
        x = r;
        c = cols.VisibleColumnAfter(c);
      }
      // The part right of the last column gets the tree's colour; the max keeps it inside the area
      // when the columns end further left.
      RECT rest{std::max<LONG>(x, TargetPoint.x), 0, areaRight, height};
      if (rest.right > rest.left) ::FillRect(dc, &rest, tree.Get());
      ::SetWindowOrgEx(dc, 0, 0, nullptr);
    } else {
      ::SetWindowOrgEx(dc, 0, 0, nullptr);
      RECT all{0, 0, width, height};
      ::FillRect(dc, &all, tree.Get());
    }
  }
  ::SetWindowOrgEx(dc, 0, 0, nullptr);
  if (InState(tsDrawSelecting)) {
    // PaintRows shifted its own copy of the band row by row, so it is built afresh here.
    const TTLRect band =
        SortRectCorners({selectionBand_.left, selectionBand_.top, selectionBand_.right, selectionBand_.bottom});
    if (!band.Empty()) {
      RECT sel{band.Left, band.Top, band.Right, band.Bottom};
      ::OffsetRect(&sel, -Window.left, OffsetY - Top);
      // The band has already been moved by Window.left, hence the 0, where PaintRows passes
      // Window.left instead.
      DrawSelectionRectangle(canvas, 0, sel, {0, 0, width, height});
    }
  }
  ::BitBlt(Target.Handle(), TargetPoint.x, Top, width, height, dc, 0, 0, SRCCOPY);
}

}  // namespace treeview
