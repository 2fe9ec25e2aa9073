#pragma once
// The selection rectangle drawn with the mouse: how its corner follows the
// mouse in tree coordinates, and which rows it selects or deselects as it
// grows and shrinks. Only rows whose coverage differs between the previous
// and the current band are touched, so a drag over a long list costs the
// rows it passes, not the rows it holds.
#include <functional>

#include "treeview/core/base_tree_list.h"
#include "treeview/core/paint_logic.h"

namespace treeview {

// Moves the band's second corner to the client point (X, Y). The band is
// kept in tree coordinates (the first corner is where the press was), its
// corner clamped to 0 and to MaxX / MaxY (the larger of client size and
// tree range). While the band is drawn the previous band becomes what the
// current one was. True when the band changed.
bool UpdateBandRect(TTLRect& Current, TTLRect& Previous, bool Drawing, int X, int Y, int EffectiveOffsetX, int OffsetY,
                    int MaxX, int MaxY);

struct TRubberBandInput {
  TTLRect Previous, Current;        // tree coordinates, corners in any order
  int CellLeft = 0, CellRight = 0;  // the main column's cell (tree x)
  int Margin = 4, Indent = 18;
  bool ShowRoot = true;
  TTLAlignment Alignment = taLeftJustify;  // of the main column's text
  bool RightToLeft = false;
  bool Simple = false;  // rows count by their vertical extent alone
  bool Toggle = false;  // Ctrl was held when the band started
  // Pixels before a row's text in the main column: check box, state image
  // and image, each with its gap of 2.
  std::function<int(PTreeNode)> ImagesWidth;
  std::function<int(PTreeNode)> TextWidth;
  // Where the row's cell ends when empty cells to its right widen it; null
  // for CellRight.
  std::function<int(PTreeNode)> CellEnd;
};

// Rows the current band covers are added and rows only the previous one
// covered are removed (with Toggle every row whose coverage changed flips).
// Runs while tsDrawSelecting holds; the selection options' constraints
// apply to what is added. One change without a node is reported; True when
// anything changed.
bool RubberBandSelect(TBaseTreeList& Tree, const TRubberBandInput& In);

}  // namespace treeview
