#include "treeview/core/column_fit.h"

#include <algorithm>
#include <climits>

namespace treeview {

bool UsesSmartWidth(TSmartAutoFitType Type, const TTreeListColumn& Column) {
  switch (Type) {
    case smaAllColumns: return true;
    case smaNoColumn: return false;
    default: return (Column.Options() & coSmartResize) != 0;
  }
}

namespace {
int Measure(const std::function<int(PTreeNode)>& f, PTreeNode node) { return f ? f(node) : 0; }
}  // namespace

int WidestColumnContent(TBaseTreeList& Tree, const TWidestContentInput& In, const TColumnContentMeasures& Measures) {
  PTreeNode node = In.Smart ? Tree.GetTopNode() : Tree.GetFirstVisible(nullptr, true);
  PTreeNode end = nullptr;
  if (In.Smart && node) {
    PTreeNode bottom = Tree.GetBottomNode();
    end = bottom ? Tree.GetNextVisible(bottom, true) : nullptr;
  }
  // The indentation follows the rows' levels step by step instead of being
  // counted for each row from its root.
  const bool levels = In.MainColumn && !In.FixedIndent;
  int64_t indent = 0;
  if (In.MainColumn && node)
    indent = In.FixedIndent ? In.Indent : int64_t{In.Indent} * (Tree.GetNodeLevel(node) + (In.ShowRoot ? 1 : 0));
  int64_t widest = 0;
  // A measure, and the initialisation of the next row, may run the owner's
  // handlers, which may delete nodes (the one measured among them): the
  // walk ends at the first deletion with what it has. While no handler
  // changed which rows are shown, the row reached is shown and the step to
  // the next one needs no climb to the root.
  const uint64_t freed = Tree.FreedNodeCount();
  auto deleted = [&] { return Tree.FreedNodeCount() != freed; };
  while (node && node != end && !Tree.OperationCanceled()) {
    const uint32_t shown = Tree.VisibleCount();
    const int64_t x = indent + In.Margin + Measure(Measures.ImagesWidth, node);
    if (deleted()) break;
    const int64_t w = int64_t{Measure(Measures.NodeWidth, node)};
    if (deleted()) break;
    const int64_t margins = Measure(Measures.ContentMargin, node);
    if (deleted()) break;
    widest = std::max(widest, x + w + margins);
    PTreeNode next = Tree.VisibleCount() == shown ? Tree.GetNextShown(node) : Tree.GetNextVisible(node, true);
    if (deleted()) break;
    // Siblings and a first child are the common steps: no level walk.
    if (levels && next && next->Parent != node->Parent)
      indent += int64_t{In.Indent} * (next->Parent == node ? 1 : Tree.LevelDifference(node, next));
    node = next;
  }
  if (In.VertGridLines) ++widest;
  return static_cast<int>(std::min<int64_t>(widest, INT_MAX / 2));
}

void AutoFitColumns(TTreeListColumns& Columns, TColumnFitHost& Host, bool Animated, TSmartAutoFitType Type,
                    TColumnIndex RangeStart, TColumnIndex RangeEnd) {
  const int count = Columns.GetCount();
  RangeStart = std::max(0, RangeStart);
  RangeEnd = RangeEnd < 0 ? count - 1 : std::min(RangeEnd, count - 1);
  if (RangeStart > RangeEnd) return;
  TSmartAutoFitType runType = Type;
  if (!Host.BeforeAutoFitColumns(runType)) return;
  for (TColumnIndex position = RangeStart; position <= RangeEnd; ++position) {
    const TColumnIndex index = Columns.ColumnAtPosition(static_cast<TColumnPosition>(position));
    // A handler may have removed columns meanwhile.
    if (!Columns.IsValidColumn(index)) continue;
    TTreeListColumn& column = *Columns[index];
    if (!column.Visible() || !(column.Options() & coResizable)) continue;
    // Kept before the handlers run, so that a restore after a fit that
    // refused this column leaves it as it is.
    column.KeepWidthAsPrevious();
    TSmartAutoFitType type = runType;
    if (!Host.BeforeAutoFitColumn(index, type) || Host.Cancelled() || !Columns.IsValidColumn(index)) continue;
    const int width = Host.GetMaxColumnWidth(index, UsesSmartWidth(type, *Columns[index]));
    if (Host.Cancelled() || !Columns.IsValidColumn(index)) continue;
    Host.ResizeColumn(index, width, Animated);
    Host.AfterAutoFitColumn(index);
  }
  Host.AfterAutoFitColumns();
}

void RestoreColumnWidths(TTreeListColumns& Columns, TColumnFitHost& Host, bool Animated) {
  for (TColumnIndex position = Columns.GetCount() - 1; position >= 0; --position) {
    const TColumnIndex index = Columns.ColumnAtPosition(static_cast<TColumnPosition>(position));
    if (!Columns.IsValidColumn(index)) continue;
    const TTreeListColumn& column = *Columns[index];
    if (column.Visible() && (column.Options() & coResizable))
      Host.ResizeColumn(index, column.PreviousWidth(), Animated);
  }
}

}  // namespace treeview
