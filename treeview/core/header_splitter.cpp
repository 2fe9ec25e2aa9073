/*
 * Finds the column whose splitter lies under X, and turns a caption drop into a column position.
 * The splitter search keeps a running edge that moves by each visible column's width and stops at
 * the first matching column that may be resized.
 */
#include "treeview/core/header_splitter.h"

namespace treeview {

TSplitterHit FindSplitterColumn(const TTLHeader& Header, int X, bool RightToLeft,
                                const std::function<bool(TColumnIndex)>& Allow) {
  TSplitterHit hit;
  const TTreeListColumns& columns = Header.Columns();
  if (columns.GetCount() == 0) return hit;
  const int scroll = Header.Host().HeaderScrollAmount();
  const int range = columns.TotalVisibleWidth();
  const int fixedWidth = columns.FixedColumnsWidth();
  const auto& order = columns.PositionMap();
  auto resizable = [&](TColumnIndex c, const TTreeListColumn& col) {
    return (col.Options() & coResizable) && (!Allow || Allow(c));
  };
  const int n = static_cast<int>(order.size());
  if (!RightToLeft) {
    int edge = range - scroll;
    // Going from the right end lets a column of width 0 win over its left neighbour, whose edge is
    // at the same place.
    for (int i = n - 1; i >= 0; --i) {
      const TColumnIndex c = order[i];
      const TTreeListColumn& col = *columns[c];
      if (!col.Visible()) continue;
      const int e = col.Fixed() ? edge + scroll : edge;
      // An edge at 100 is grabbed from 98 through 104; scrolled edges beneath the fixed columns
      // are not.
      if (e - 3 < X && X < e + 5 && (col.Fixed() || X > fixedWidth) && resizable(c, col)) {
        hit.Column = c;
        hit.OriginX = e - col.Width();
        return hit;
      }
      edge -= col.Width();
    }
  } else {
    const int client = Header.Host().HeaderClientWidth();
    // Columns narrower than the client area sit at its right: client 500, range 300 starts at 200.
    int edge = -scroll + (range < client ? client - range : 0);
    for (int i = 0; i < n; ++i) {
      const TColumnIndex c = order[i];
      const TTreeListColumn& col = *columns[c];
      if (!col.Visible()) continue;
      const int e = col.Fixed() ? edge + scroll : edge;
      if (e - 5 < X && X < e + 3 && (col.Fixed() || X > fixedWidth) && resizable(c, col)) {
        hit.Column = c;
        hit.OriginX = e + col.Width();
        return hit;
      }
      edge += col.Width();
    }
  }
  return hit;
}

TColumnPosition HeaderDropPosition(TColumnPosition Dragged, TColumnPosition Target, bool OnLeft) {
  // Taking the dragged column out shifts later ones down: 1 dropped left of 3 lands on 2.
  if (OnLeft) return Dragged < Target ? (Target > 0 ? Target - 1 : 0) : Target;
  return Dragged < Target ? Target : Target + 1;
}

}  // namespace treeview
