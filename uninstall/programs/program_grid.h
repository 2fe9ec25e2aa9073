#pragma once
// The installed programs laid out on the display-mode tree's rows: which
// item numbers (positions in the page's program list) each root row shows,
// left to right, and the way back from an item number to its cell. Titles
// and Icons fill rows left to right (Icons after one empty header row),
// List runs down the columns, Details holds one program a row. Portable.
#include <vector>

namespace uninstall {

struct TProgramGrid {
  int Mode = 1;      // 0 Titles, 1 Icons, 2 List, 3 Details
  int Columns = 0;   // the tree's header columns
  int RootRows = 0;  // the tree's root rows (Icons: the two framing rows too)
  int ItemCount = 0;
  // One entry per root row: the item numbers in that row, by column.
  std::vector<std::vector<int>> Rows;
};

// A cell of the grid: the root row's index and the column in it; -1 for
// none.
struct TItemCell {
  int Row = -1;
  int Column = -1;
  bool Valid() const { return Row >= 0 && Column >= 0; }
  bool operator==(const TItemCell&) const = default;
};

// Fills the rows of a tree the display-mode layout made for `itemCount`
// items with `columns` columns and `rootRows` root rows. In List mode the
// item at column c of row r is c x rootRows + r, and a row past the last
// full one holds one item less.
TProgramGrid MapProgramItems(int mode, int itemCount, int columns, int rootRows);

// The cell that shows item n; none for a number outside the list.
TItemCell ItemCellOf(const TProgramGrid& grid, int n);
// The item number shown at a cell; -1 when the cell holds none.
int ItemAt(const TProgramGrid& grid, TItemCell cell);

}  // namespace uninstall
