#include "uninstall/programs/type_ahead.h"

#include <algorithm>
#include <climits>

#include "shell/files/wildcard.h"
using namespace shell;

namespace uninstall {

bool NameStartsWith(std::wstring_view name, std::wstring_view prefix) {
  if (name.empty() || prefix.empty()) return false;
  const size_t n = std::min(name.size(), prefix.size());
  for (size_t i = 0; i < n; ++i)
    if (WildcardUpper(name[i]) != WildcardUpper(prefix[i])) return false;
  return true;
}

void TTypeAheadSearch::Reset() {
  startRow_ = startColumn_ = -1;
  prefix_.clear();
  typed_ = false;
}

bool TTypeAheadSearch::SearchItemInRow(const TProgramGrid& grid, const TUnInstList& list, int row, int from, int to,
                                       TItemCell& current) {
  const std::vector<int>& items = grid.Rows[static_cast<size_t>(row)];
  const int last = std::min(to, static_cast<int>(items.size()) - 1);
  for (int c = std::max(from, 0); c <= last; ++c) {
    const int item = items[static_cast<size_t>(c)];
    if (item < 0 || item >= list.Count()) continue;
    if (NameStartsWith(list.Record(item).DisplayName, prefix_)) {
      current = {row, c};
      return true;
    }
  }
  // Rows already searched in vain are passed over by the next key.
  startRow_ = row;
  startColumn_ = static_cast<int>(items.size());
  return false;
}

bool TTypeAheadSearch::Search(wchar_t character, int intervalMs, const TProgramGrid& grid, const TUnInstList& list,
                              TItemCell& current) {
  const uint32_t now = static_cast<uint32_t>(clock_.NowMs());
  if (!typed_ || intervalMs < 0 || now - lastTick_ >= static_cast<uint32_t>(intervalMs)) {
    startRow_ = current.Row;
    startColumn_ = current.Column;
    prefix_.clear();
  }
  typed_ = true;
  const int rows = static_cast<int>(grid.Rows.size());
  if (startRow_ < 0 || startRow_ >= rows) {
    startRow_ = 0;
    startColumn_ = -1;
  }
  prefix_.push_back(character);
  lastTick_ = now;
  if (rows == 0) {
    prefix_.clear();
    return false;
  }

  const int fromRow = startRow_, fromColumn = startColumn_;
  if (SearchItemInRow(grid, list, fromRow, fromColumn + 1, INT_MAX, current)) return true;
  for (int i = 1; i < rows; ++i)
    if (SearchItemInRow(grid, list, (fromRow + i) % rows, 0, INT_MAX, current)) return true;
  // Back at the start row, which failed from its start column on: the
  // rest of it, the current item included, so that a prefix only the
  // current program has keeps it current rather than being dropped.
  if (SearchItemInRow(grid, list, fromRow, 0, std::max(fromColumn, 0), current)) return true;

  startRow_ = current.Row;
  startColumn_ = current.Column;
  prefix_.clear();
  return false;
}

}  // namespace uninstall
