#pragma once
// Type-ahead in the programs list: each typed character extends a prefix
// while keys follow each other within the interval, and the first program
// after the current one (the current one last) whose name begins with the
// prefix, in any case and compared over the shorter of the two lengths,
// becomes current. A pause of the interval or more starts a new prefix from
// the current item. Ticks are 32-bit milliseconds of the injected clock,
// compared by unsigned difference, so the search survives the tick counter
// wrapping. Portable.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/job_context.h"
#include "shell/programs/uninst_data.h"
#include "uninstall/programs/program_grid.h"

namespace uninstall {

class TTypeAheadSearch {
 public:
  explicit TTypeAheadSearch(base::TJobClock& clock) : clock_(clock) {}

  // Searches for `character` typed now; `current` is the current item and
  // becomes the match. False (and `current` unchanged, the prefix emptied)
  // when no program matches. A negative interval always starts anew.
  bool Search(wchar_t character, int intervalMs, const TProgramGrid& grid, const shell::TUnInstList& list,
              TItemCell& current);
  // Forgets the prefix and where it started (the rows were laid out anew).
  void Reset();

  const std::wstring& Prefix() const { return prefix_; }

 private:
  bool SearchItemInRow(const TProgramGrid& grid, const shell::TUnInstList& list, int row, int from, int to,
                       TItemCell& current);

  base::TJobClock& clock_;
  int startRow_ = -1;
  int startColumn_ = -1;
  std::wstring prefix_;
  uint32_t lastTick_ = 0;
  bool typed_ = false;
};

// Whether a program name begins with the prefix: the shorter of the two
// lengths compared, ignoring case. An empty name matches nothing.
bool NameStartsWith(std::wstring_view name, std::wstring_view prefix);

}  // namespace uninstall
