#pragma once
// The geometry of the display-mode list (Titles, Icons, List, Details):
// rows and columns for a mode, the item, icon and text rectangles of a
// cell, how an item's text splits into lines, and whether a point is on an
// item. Text widths come from an injected measurer.
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/fit_text.h"
#include "ui/core/skin_layout.h"

namespace ui {

enum TDisplayMode : int { dmTitles = 0, dmIcons = 1, dmList = 2, dmDetails = 3 };
enum TModeRectKind : int { mrItem = 0, mrIcon = 1, mrText = 2 };

struct DisplayModeLayout {
  int columns = 0;
  int rows = 0;       // item rows, without the framing rows of Icons mode
  int totalRows = 0;  // nodes to add (Icons: one before and one after)
  int columnWidth = 0;
  int firstColumnWidth = 0;  // plus the item left margin
  int nodeHeight = 0;
  bool headerVisible = false;
};

// `treeWidth` and `clientHeight` of the tree; a tree too small for one cell
// still gets one column (and List one row), never a division by zero.
DisplayModeLayout LayoutDisplayMode(int mode, int itemCount, int treeWidth, int clientHeight, int listColumnWidth,
                                    int itemLeftMargin);

// The mode's rectangle of a kind, placed in the cell.
LayoutRect GetModeRect(int mode, int kind, const LayoutRect& cell, int itemLeftMargin);

// The longest prefix ending at a break (after a blank, after any character
// of code 128 or more, or at the end) that fits `width`; the whole text
// when not even the first does.
std::wstring FitWordsToWidth(std::wstring_view text, int width, const TextWidthFn& measure);
// The lines an item's text shows in a mode (NUL separates lines).
std::vector<std::wstring> SplitTextLines(int mode, std::wstring_view text, const TextWidthFn& measure);

// Whether a point lies on the item's icon or text.
bool IsPointOnItem(int mode, const LayoutRect& cell, int x, int y, std::wstring_view text, const TextWidthFn& measure,
                   int lineHeight, int itemLeftMargin);
// The text rectangle aligned as painting aligns it.
LayoutRect AlignedTextRect(int mode, const LayoutRect& cell, std::wstring_view text, const TextWidthFn& measure,
                           int lineHeight, int itemLeftMargin);

}  // namespace ui
