// Columns fitted to their content and back, the animated resize, and the
// horizontal range of a tree without columns: the window's side of
// treeview/core/column_fit.h, measuring with the tree's font.
#include <algorithm>
#include <climits>

#include "framework/gdi_handles.h"
#include "treeview/core/column_fit.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

namespace {

// A canvas with the tree's font on a scratch DC, for measuring texts.
class MeasureCanvas {
 public:
  explicit MeasureCanvas(TWinControl& tree) : dc_(::CreateCompatibleDC(screen_.Get())), canvas_(dc_.Get()) {
    canvas_.Font().Assign(tree.Font());
  }
  TCanvas& Get() { return canvas_; }

 private:
  // Declaration order matters: the scratch DC is made from screen_, and canvas_ is built on that
  // DC. Destruction runs the other way, so the canvas goes before the DC it draws on.
  fw::ClientDC screen_;
  fw::MemDCHandle dc_;
  TCanvas canvas_;
};

// Runs an operation bracket for its scope.
class OperationScope {
 public:
  explicit OperationScope(TBaseTreeList& tree) : tree_(tree) { tree_.BeginOperation(); }
  ~OperationScope() { tree_.EndOperation(); }
  // Not copyable, because a copy would call EndOperation a second time for a single
  // BeginOperation.
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  TBaseTreeList& tree_;
};

// The fit's questions answered by the tree's events and its resizes.
class FitHost : public TColumnFitHost {
 public:
  explicit FitHost(TTreeListControl& tree) : tree_(tree) {}
  // Without a handler the fit is allowed and Type stays as given. With one, its smartAutoFitType
  // is written back even when it refuses the fit.
  bool BeforeAutoFitColumns(TSmartAutoFitType& Type) override {
    if (!tree_.OnBeforeAutoFitColumns) return true;
    TBeforeAutoFitColumnsEvent e{Type};
    tree_.OnBeforeAutoFitColumns(tree_.Header(), e);
    Type = e.smartAutoFitType;
    return e.allowed;
  }
  bool BeforeAutoFitColumn(TColumnIndex Column, TSmartAutoFitType& Type) override {
    if (!tree_.OnBeforeAutoFitColumn) return true;
    TBeforeAutoFitColumnEvent e{Column, Type};
    tree_.OnBeforeAutoFitColumn(tree_.Header(), e);
    Type = e.smartAutoFitType;
    return e.allowed;
  }
  void AfterAutoFitColumn(TColumnIndex Column) override {
    if (tree_.OnAfterAutoFitColumn) tree_.OnAfterAutoFitColumn(tree_.Header(), Column);
  }
  void AfterAutoFitColumns() override {
    if (tree_.OnAfterAutoFitColumns) tree_.OnAfterAutoFitColumns(tree_.Header());
  }
  int GetMaxColumnWidth(TColumnIndex Column, bool Smart) override { return tree_.GetMaxColumnWidth(Column, Smart); }
  // ResizeAnimated checks the index and clamps the width itself. The direct way indexes the
  // columns at once, so Column must be valid by then.
  void ResizeColumn(TColumnIndex Column, int NewWidth, bool Animated) override {
    if (Animated)
      tree_.ResizeAnimated(Column, NewWidth);
    else
      tree_.Header().Columns()[Column]->SetWidth(NewWidth);
  }
  bool Cancelled() const override { return tree_.OperationCanceled(); }

 private:
  TTreeListControl& tree_;
};

}  // namespace

// Measures one column, or the rows as a whole when the header has no columns; Column is then not
// checked. An invalid column yields 0.
int TTreeListControl::GetMaxColumnWidth(TColumnIndex Column, bool UseSmartColumnWidth) {
  const bool columns = header_->HasColumns();
  if (columns && !header_->Columns().IsValidColumn(Column)) return 0;
  // After a cancel the answer is the current width, so a resize to the result changes nothing.
  if (OperationCanceled()) return columns ? header_->Columns()[Column]->Width() : 0;
  // Opened only after the early returns. When AutoFitColumns asks through FitHost, this bracket
  // nests inside the one it holds around the whole fit.
  OperationScope operation(*this);
  TBeforeGetMaxColumnWidthEvent before{Column, UseSmartColumnWidth};
  if (OnBeforeGetMaxColumnWidth) OnBeforeGetMaxColumnWidth(*header_, before);
  // Without columns the content is measured as if it stood in the main column.
  const bool main = !columns || Column == header_->GetMainColumn();
  TWidestContentInput in;
  in.MainColumn = main;
  in.Smart = before.useSmartColumnWidth;
  in.Indent = indent_;
  in.Margin = margin_;
  in.FixedIndent = PaintOptions & toFixedIndent;
  in.ShowRoot = PaintOptions & toShowRoot;
  in.VertGridLines = columns && (PaintOptions & toShowVertGridLines);
  MeasureCanvas canvas(*this);
  TColumnContentMeasures measures;
  // The lambdas refer to canvas and main on this stack frame, so measures must not outlive the
  // call.
  measures.NodeWidth = [&](PTreeNode n) { return FireGetNodeWidth(&canvas.Get(), n, Column); };
  measures.ImagesWidth = [&](PTreeNode n) { return GetNodeImageWidths(n, Column, main).Total(); };
  // Content margins are asked for only when a cell paint handler is set; otherwise that measure
  // stays unset.
  if (OnBeforeCellPaint)
    measures.ContentMargin = [&](PTreeNode n) {
      return static_cast<int>(GetCellContentMargin(n, Column, cmkAllSides, &canvas.Get()).x);
    };
  // The handler has the last word: what it leaves in maxWidth is returned without another clamp.
  TAfterGetMaxColumnWidthEvent after{Column, WidestColumnContent(*this, in, measures)};
  if (OnAfterGetMaxColumnWidth) OnAfterGetMaxColumnWidth(*header_, after);
  return after.maxWidth;
}

int TTreeListControl::GetWidestRowExtent() {
  // Measured through the same walk as a column, over the rows in view.
  TWidestContentInput in;
  in.Smart = true;
  in.Indent = indent_;
  in.Margin = margin_;
  in.FixedIndent = PaintOptions & toFixedIndent;
  in.ShowRoot = PaintOptions & toShowRoot;
  MeasureCanvas canvas(*this);
  TColumnContentMeasures measures;
  measures.NodeWidth = [&](PTreeNode n) { return FireGetNodeWidth(&canvas.Get(), n, ColumnNone); };
  measures.ImagesWidth = [&](PTreeNode n) { return GetNodeImageWidths(n, ColumnNone, true).Total(); };
  return WidestColumnContent(*this, in, measures);
}

void TTreeListControl::AutoFitColumns(bool Animated, TSmartAutoFitType SmartAutoFitType, TColumnIndex RangeStart,
                                      TColumnIndex RangeEnd) {
  if (!header_->HasColumns()) return;
  OperationScope operation(*this);
  FitHost host(*this);
  // The qualified name is needed: unqualified, it would find this member function and not the free
  // one that walks the columns.
  treeview::AutoFitColumns(header_->Columns(), host, Animated, SmartAutoFitType, RangeStart, RangeEnd);
}

void TTreeListControl::RestoreColumnWidths() {
  FitHost host(*this);
  treeview::RestoreColumnWidths(header_->Columns(), host, true);
}

void TTreeListControl::RestorePreviousWidth(TColumnIndex Column) {
  if (header_->Columns().IsValidColumn(Column)) ResizeAnimated(Column, header_->Columns()[Column]->PreviousWidth());
}

void TTreeListControl::ResizeAnimated(TColumnIndex Column, int NewWidth) {
  auto& cols = header_->Columns();
  if (!cols.IsValidColumn(Column)) return;
  TTreeListColumn& column = *cols[Column];
  // The upper bound is raised to MinWidth if MaxWidth lies below it, since std::clamp is undefined
  // for crossed bounds. With a minimum of 50 and a maximum of 10 the width becomes 50.
  NewWidth = std::clamp(NewWidth, column.MinWidth(), std::max(column.MinWidth(), column.MaxWidth()));
  if (NewWidth == column.Width()) return;
  // Whole pixels per frame, rounded towards zero: growing by 100 gives 3, and any change under 32
  // pixels gives 0, which turns the animation off below.
  const int step = (NewWidth - column.Width()) / 32;
  const bool animate = !(header_->Options() & hoDisableAnimatedResize) &&
                       !(column.Options() & coDisableAnimatedResize) && column.Visible() && step != 0 &&
                       HandleAllocated() && ::IsWindowVisible(Handle()) && UpdateCount() == 0;
  if (animate) {
    // What lies right of the column slides in window coordinates: the
    // header band and the rows below it.
    RECT window, client;
    ::GetWindowRect(Handle(), &window);
    client = ClientRect();
    POINT origin{0, 0};
    ::ClientToScreen(Handle(), &origin);
    // GetWindowDC counts from the window's corner, so client coordinates are moved by the client
    // origin's distance from it.
    const int dx = origin.x - window.left, dy = origin.y - window.top;
    int left, right;
    cols.GetColumnBounds(Column, left, right);
    const int edge = right + dx;
    RECT header = headerRect_;
    RECT rows{edge, client.top + dy, client.right + dx, client.bottom + dy};
    header.left = edge;
    // The step is negative here, so subtracting it starts both bands one step right of the
    // column's edge. With a step of -3 they begin at edge + 3, then edge, then edge - 3.
    if (step < 0) {
      header.left -= step;
      rows.left -= step;
    }
    HDC dc = ::GetWindowDC(Handle());
    if (dc) {
      // A growing column uncovers room in the rows. This strip of background is what each scroll
      // copies one step further right, so the gap left behind shows the tree's colour and no stale
      // pixels.
      if (step > 0) {
        RECT strip{rows.left, rows.top, std::min<LONG>(rows.left + step, rows.right), rows.bottom};
        fw::BrushHandle brush(::CreateSolidBrush(ColorToRGB(Color())));
        ::FillRect(dc, &strip, brush.Get());
      }
      // The count must match the divisor used for step, or the slide would end far from the new
      // width.
      for (int i = 0; i < 32; ++i) {
        for (RECT* band : {&header, &rows}) {
          // A column that ends at or beyond the right border has nothing beside it to move.
          if (band->right <= band->left) continue;
          RECT r = *band;
          ::ScrollDC(dc, step, 0, &r, &r, nullptr, nullptr);
          band->left += step;
        }
        ::Sleep(1);
      }
      ::ReleaseDC(Handle(), dc);
    }
  }
  // The slide only moved pixels; the width itself changes here, animated or not. It also makes up
  // the remainder: 32 frames of 3 pixels cover 96 of 100.
  column.SetWidth(NewWidth);
}

}  // namespace treeview
