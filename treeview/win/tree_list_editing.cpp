// The control's side of in-place editing: where the editor goes over the
// edited cell, kept there while the view scrolls, sizes or its column
// changes width.
#include "treeview/core/editor_bounds.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

int TTreeListControl::EditColumnCount() const { return UseColumns() ? header_->Columns().GetCount() : 0; }

void TTreeListControl::UpdateEditorBounds() {
  if (!InState(tsEditing) || !EditLink() || !EditNode() || !HandleAllocated()) return;
  PTreeNode node = EditNode();
  const TColumnIndex column = EditColumn();
  const RECT text = GetCellTextRect(node, column);
  TTLRect r{text.left, text.top, text.right, text.bottom};
  const bool columns = UseColumns() && header_->Columns().IsValidColumn(column);
  if (MiscOptions & toGridExtensions) {
    const RECT cell = GetNodeDisplayRect(node, column, false);
    const TTLAlignment align = columns ? header_->Columns()[column]->Alignment() : Alignment;
    const TTLBiDiMode bidi = columns ? header_->Columns()[column]->BiDiMode() : BiDiMode();
    r = SpanEditorToColumn(r, cell.left, cell.right, align, bidi, PaintOptions & toShowHorzGridLines);
  } else if (PaintOptions & toShowHorzGridLines) {
    --r.Bottom;
  }
  EditLink()->SetEditorBounds(r);
}

}  // namespace treeview
