/*
 * Turns a layout's column and row counts into item numbers per root row, and converts between item
 * numbers and cells. MapProgramItems fills Rows; ItemCellOf works out a cell by arithmetic and
 * then has ItemAt confirm it against those rows. The arithmetic and the filling loop must
 * therefore follow the same order in each mode.
 */
#include "uninstall/programs/program_grid.h"

#include <algorithm>

namespace uninstall {

TProgramGrid MapProgramItems(int mode, int itemCount, int columns, int rootRows) {
  TProgramGrid grid;
  grid.Mode = std::clamp(mode, 0, 3);
  grid.Columns = std::max(0, columns);
  grid.RootRows = std::max(0, rootRows);
  grid.ItemCount = std::max(0, itemCount);
  grid.Rows.assign(static_cast<size_t>(grid.RootRows), {});
  // Rows is already sized here, so an empty grid still has its row entries. Leaving now also keeps
  // the modulo below from dividing by zero.
  if (grid.Columns == 0 || grid.RootRows == 0) return grid;

  const int first = grid.Mode == 1 ? 1 : 0;
  const int remainder = grid.ItemCount % grid.RootRows;
  int k = 0;
  for (int row = first; row < grid.RootRows && k < grid.ItemCount; ++row) {
    std::vector<int>& items = grid.Rows[static_cast<size_t>(row)];
    int count;
    switch (grid.Mode) {
      case 2:
        // The layout makes one column more than the items need when the
        // rows come out even.
        count = grid.Columns - ((remainder == 0 || row >= remainder) ? 1 : 0);
        // With 7 items on 3 rows and 3 columns the remainder is 1, so row 0 takes 0, 3, 6 and row
        // 1 takes 1, 4.
        for (int c = 0; c < count; ++c) {
          const long long n = static_cast<long long>(c) * grid.RootRows + row;
          if (n < grid.ItemCount) items.push_back(static_cast<int>(n));
        }
        break;
      case 3:
        count = 1;
        items.push_back(k);
        break;
      default:
        count = std::min(grid.Columns, grid.ItemCount - k);
        for (int c = 0; c < count; ++c) items.push_back(k + c);
        break;
    }
    k += std::max(count, 0);
  }
  return grid;
}

TItemCell ItemCellOf(const TProgramGrid& grid, int n) {
  if (n < 0 || n >= grid.ItemCount || grid.Columns <= 0 || grid.RootRows <= 0) return {};
  TItemCell cell;
  // Item 5 with 4 columns is at row 1, column 1 in mode 0, and at row 2 in mode 1, whose row 0
  // stays empty.
  switch (grid.Mode) {
    case 0: cell = {n / grid.Columns, n % grid.Columns}; break;
    case 1: cell = {n / grid.Columns + 1, n % grid.Columns}; break;
    case 2: cell = {n % grid.RootRows, n / grid.RootRows}; break;
    default: cell = {n, 0}; break;
  }
  // A number the rows do not show (the tree holds fewer rows than the
  // list has items) has no cell.
  return ItemAt(grid, cell) == n ? cell : TItemCell{};
}

// Rows differ in length, so the column is checked against its own row.
int ItemAt(const TProgramGrid& grid, TItemCell cell) {
  if (!cell.Valid() || cell.Row >= static_cast<int>(grid.Rows.size())) return -1;
  const std::vector<int>& items = grid.Rows[static_cast<size_t>(cell.Row)];
  return cell.Column < static_cast<int>(items.size()) ? items[static_cast<size_t>(cell.Column)] : -1;
}

}  // namespace uninstall
