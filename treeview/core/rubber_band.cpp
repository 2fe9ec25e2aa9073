/*
 * Turns mouse movement into a band in tree coordinates and the band's change into selection
 * changes. UpdateBandRect moves the free corner and keeps the former band; RubberBandSelect walks
 * the rows spanned by both bands and acts where coverage differs. The two bands must therefore be
 * consecutive states, or rows would be missed or flipped wrongly.
 */
#include "treeview/core/rubber_band.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace treeview {

namespace {

struct Span {
  int Left, Right;
};

// Ranges are half-open: a band ending at 36 does not cover a row starting at 36. A band without
// width or height covers nothing, even with simple set.
bool Covers(const TTLRect& band, Span x, int64_t top, int64_t bottom, bool simple) {
  if (band.Empty()) return false;
  if (!(top < band.Bottom && band.Top < bottom)) return false;
  return simple || (x.Left < band.Right && band.Left < x.Right);
}

// A right-to-left cell is measured from its right edge: mirroring x inside
// the cell lets one walk serve both reading orders.
TTLRect Mirror(const TTLRect& r, int cellLeft, int cellRight) {
  // In a cell from 0 to 200, a band from 30 to 80 becomes 120 to 170. Left and right trade places
  // so that the result stays sorted.
  const int sum = cellLeft + cellRight;
  return {sum - r.Right, r.Top, sum - r.Left, r.Bottom};
}

}  // namespace

bool UpdateBandRect(TTLRect& Current, TTLRect& Previous, bool Drawing, int X, int Y, int EffectiveOffsetX, int OffsetY,
                    int MaxX, int MaxY) {
  if (Drawing) Previous = Current;
  const int64_t x = std::clamp<int64_t>(int64_t{X} + EffectiveOffsetX, 0, std::max(0, MaxX));
  // OffsetY is subtracted to get from client to tree coordinates: Y 10 at offset -100 is tree
  // position 110.
  const int64_t y = std::clamp<int64_t>(int64_t{Y} - OffsetY, 0, std::max(0, MaxY));
  const TTLRect before = Current;
  Current.Right = static_cast<int>(x);
  Current.Bottom = static_cast<int>(y);
  // Previous is not updated while the band is undrawn, so the comparison then uses the local copy.
  return Drawing ? !(Current == Previous) : !(Current == before);
}

bool RubberBandSelect(TBaseTreeList& Tree, const TRubberBandInput& In) {
  if (!Tree.InState(tsDrawSelecting) || Tree.GetRootNodeCount() == 0) return false;
  TTLRect prev = SortRectCorners(In.Previous), cur = SortRectCorners(In.Current);
  TTLAlignment alignment = In.Alignment;
  if (In.RightToLeft) {
    prev = Mirror(prev, In.CellLeft, In.CellRight);
    cur = Mirror(cur, In.CellLeft, In.CellRight);
    if (alignment == taLeftJustify)
      alignment = taRightJustify;
    else if (alignment == taRightJustify)
      alignment = taLeftJustify;
  }
  std::vector<PTreeNode> added;
  // An empty band covers nothing: the first band drawn selects everything
  // it holds.
  const int64_t spanTop = std::min(prev.Empty() ? cur.Top : prev.Top, cur.Top);
  const int64_t spanBottom = std::max(prev.Empty() ? cur.Bottom : prev.Bottom, cur.Bottom);
  bool changed = false;
  int nodeTop = -1;
  PTreeNode node =
      Tree.GetNodeAtPosition(0, static_cast<int>(std::clamp<int64_t>(spanTop, 0, INT_MAX)), false, nodeTop);
  if (nodeTop < 0) node = nullptr;
  int64_t top = nodeTop;
  while (node && top < spanBottom) {
    const int levels = static_cast<int>(Tree.GetNodeLevel(node)) + (In.ShowRoot ? 1 : 0);
    // With CellLeft 0, Margin 4, Indent 18, ShowRoot and no images, a level 1 row's text starts at
    // 4 + 2 * 18 = 40.
    const int64_t textStart =
        int64_t{In.CellLeft} + In.Margin + int64_t{levels} * In.Indent + (In.ImagesWidth ? In.ImagesWidth(node) : 0);
    const int64_t cellEnd = (!In.RightToLeft && In.CellEnd) ? In.CellEnd(node) : In.CellRight;
    const int64_t width = In.TextWidth ? In.TextWidth(node) : 0;
    const int64_t bottom = top + Tree.GetNodeHeight(node);
    int64_t left, right;
    // Here the hit area runs to the end of the cell instead of the end of the text: either both
    // bands begin left of left-aligned text, or the text does not fit.
    if ((prev.Left < textStart && cur.Left < textStart && alignment == taLeftJustify) || textStart + width > cellEnd) {
      left = textStart;
      right = cellEnd;
    } else if (alignment == taLeftJustify) {
      left = textStart;
      right = textStart + width;
    } else if (alignment == taCenter) {
      // Centred between text start and cell end: 40, 200 and width 60 give 90 to 150.
      left = (textStart + cellEnd - width) / 2;
      right = left + width;
    } else {
      left = cellEnd - width;
      right = cellEnd;
    }
    const Span x{static_cast<int>(std::clamp<int64_t>(left, INT_MIN, INT_MAX)),
                 static_cast<int>(std::clamp<int64_t>(right, INT_MIN, INT_MAX))};
    const bool was = Covers(prev, x, top, bottom, In.Simple), is = Covers(cur, x, top, bottom, In.Simple);
    if (was != is) {
      changed = true;
      // With Toggle, leaving a row flips it just as entering does, so shrinking the band back
      // restores the row's earlier state.
      const bool add = In.Toggle ? !node->Has(nsSelected) : is;
      if (add)
        added.push_back(node);
      else
        Tree.MarkRemovedFromSelection(node);
    }
    top = bottom;
    node = Tree.GetNextVisibleNoInit(node);
  }
  if (!changed) return false;
  // Additions were only collected during the walk; they are merged after the removals have been
  // packed.
  Tree.PackSelection();
  if (!added.empty()) Tree.MergeIntoSelection(added.data(), static_cast<int>(added.size()), false);
  Tree.NotifyChange(nullptr);
  return true;
}

}  // namespace treeview
