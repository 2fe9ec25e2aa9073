#pragma once
// Fitting columns to their content without a window: the widest content of
// a column over the rows (all of them, or those in view), the fit of a
// range of columns with its refusals, and the return to the widths before
// the last change. The window injects what needs a device: the width of a
// node's content, the room its images take and the cell's content margins,
// and it carries out the resizes (animated or not) and fires the events.
#include <functional>

#include "treeview/core/base_tree_list.h"
#include "treeview/core/header_model.h"

namespace treeview {

// Which columns look at the rows in view only: all, none, or those with
// coSmartResize.
enum TSmartAutoFitType : uint8_t { smaAllColumns, smaNoColumn, smaUseColumnOption };

// Whether a column of the fit looks at the rows in view only.
bool UsesSmartWidth(TSmartAutoFitType Type, const TTreeListColumn& Column);

// The measures of a column's content, each for one node. Unset ones
// count 0.
struct TColumnContentMeasures {
  // The content itself: the text with its margins in a string tree.
  std::function<int(PTreeNode)> NodeWidth;
  // The check, state and normal images in front of it, with their gaps.
  std::function<int(PTreeNode)> ImagesWidth;
  // The cell's left and right content margins together.
  std::function<int(PTreeNode)> ContentMargin;
};

// The column and the tree's settings the widest content depends on.
struct TWidestContentInput {
  bool MainColumn = true;
  // Only the rows in view (from the top node to the bottom one).
  bool Smart = false;
  int Indent = 18;
  int Margin = 4;
  bool FixedIndent = false;
  bool ShowRoot = true;
  // A vertical grid line takes a pixel of its own.
  bool VertGridLines = false;
};

// The widest content of a column: indentation (main column) and margin,
// images and content, over the visible rows; 0 (1 with grid lines) without
// rows. Stops early, with what it has, when the tree's operation is
// cancelled or a node it measures is deleted by the measure.
int WidestColumnContent(TBaseTreeList& Tree, const TWidestContentInput& In, const TColumnContentMeasures& Measures);

// What a fit asks of the window: its events, the widest content and the
// resize. The defaults allow everything and change nothing.
class TColumnFitHost {
 public:
  virtual ~TColumnFitHost() = default;
  // Before the whole fit; False refuses it.
  virtual bool BeforeAutoFitColumns(TSmartAutoFitType& /*Type*/) { return true; }
  // Before one column; the type the handler sets applies to this column.
  virtual bool BeforeAutoFitColumn(TColumnIndex /*Column*/, TSmartAutoFitType& /*Type*/) { return true; }
  virtual void AfterAutoFitColumn(TColumnIndex /*Column*/) {}
  virtual void AfterAutoFitColumns() {}
  virtual int GetMaxColumnWidth(TColumnIndex Column, bool Smart) = 0;
  virtual void ResizeColumn(TColumnIndex Column, int NewWidth, bool Animated) = 0;
  virtual bool Cancelled() const { return false; }
};

// Fits the visible, resizable columns at the positions RangeStart to
// RangeEnd (negative: to the last) to their content. Every column the fit
// reaches first records its width as its previous one, so that a restore
// afterwards brings back the widths from before the fit, also where the
// fit found nothing to change.
void AutoFitColumns(TTreeListColumns& Columns, TColumnFitHost& Host, bool Animated, TSmartAutoFitType Type,
                    TColumnIndex RangeStart = 0, TColumnIndex RangeEnd = ColumnNone);

// The visible, resizable columns, last position first, back to their
// previous widths.
void RestoreColumnWidths(TTreeListColumns& Columns, TColumnFitHost& Host, bool Animated);

}  // namespace treeview
