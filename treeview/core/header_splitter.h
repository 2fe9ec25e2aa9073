#pragma once
// Where a press on the header band grabs a column splitter: the zone around
// each visible column's outer edge, fixed columns measured unscrolled, in
// both reading directions.
#include <functional>

#include "treeview/core/header_model.h"

namespace treeview {

struct TSplitterHit {
  TColumnIndex Column = ColumnNone;  // the column a drag would resize
  int OriginX = 0;                   // its edge that stays put
};

// X in client coordinates; Allow may veto a column (the tree's
// can-splitter-resize event). Only visible, resizable columns qualify.
TSplitterHit FindSplitterColumn(const TTLHeader& Header, int X, bool RightToLeft,
                                const std::function<bool(TColumnIndex)>& Allow = {});

// The position a dragged caption lands on when released over the caption at
// position Target: Dragged is its own position, OnLeft whether the release
// was on the left half of the target.
TColumnPosition HeaderDropPosition(TColumnPosition Dragged, TColumnPosition Target, bool OnLeft);

}  // namespace treeview
