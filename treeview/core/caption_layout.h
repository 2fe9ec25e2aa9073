#pragma once
// Where the parts of a header caption go inside its cell: text, image (or
// check box) and sort glyph, by layout, alignment, margin and spacing.
#include "treeview/core/header_model.h"
#include "treeview/core/paint_logic.h"

namespace treeview {

struct TCaptionLayoutInput {
  TTLRect Cell;                       // the cell after the 2-pixel shrink
  int TextWidth = 0, TextHeight = 0;  // measured caption (0 without text)
  bool HasText = false;
  bool ShowImage = false;
  int ImageWidth = 0, ImageHeight = 0;
  bool ShowSortMark = false;
  int SortWidth = 16, SortHeight = 16;
  TTLHeaderColumnLayout Layout = TTLHeaderColumnLayout::blGlyphLeft;
  TTLAlignment Alignment = taLeftJustify;  // the caption alignment
  bool RightToLeft = false;
  int Margin = 4, Spacing = 4;
};

struct TCaptionLayout {
  TTLRect TextBounds;
  int ImageX = 0, ImageY = 0;
  int SortX = 0, SortY = 0;
};

TCaptionLayout ComputeCaptionLayout(const TCaptionLayoutInput& in);

}  // namespace treeview
