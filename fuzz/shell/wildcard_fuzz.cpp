// The linear matcher against the textbook table of pattern prefixes x text
// prefixes, on inputs small enough for the table.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/shell/fuzz_text.h"
#include "shell/files/wildcard.h"
using namespace shell;

namespace {

// The cell m[i][j] holds whether the first i pattern characters match the first j text characters.
// Row 0 is true only at m[0][0], so an empty pattern matches only an empty text.
bool TableMatch(const std::wstring& p, const std::wstring& t) {
  std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(t.size() + 1, 0));
  m[0][0] = 1;
  for (size_t i = 1; i <= p.size(); ++i) {
    for (size_t j = 0; j <= t.size(); ++j) {
      // A star takes nothing (the cell above) or one character more (the cell to the left): for
      // "a*" on "abc", m[1][1] carries to m[2][1], then along the row to m[2][3].
      if (p[i - 1] == L'*')
        m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
      else if (j > 0)
        m[i][j] = m[i - 1][j - 1] && (p[i - 1] == L'?' || WildcardUpper(p[i - 1]) == WildcardUpper(t[j - 1]));
    }
  }
  return m[p.size()][t.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 400) return 0;
  size_t cut = 0;
  while (cut < size && data[cut] != 0xFF) ++cut;
  std::wstring pattern = FuzzText(data, cut);
  std::wstring text = cut < size ? FuzzText(data + cut + 1, size - cut - 1) : std::wstring();
  uint64_t steps = 0;
  bool fast = WildcardMatch(pattern, text, &steps);
  if (fast != TableMatch(pattern, text)) std::abort();
  // Bounds the work by the product of the lengths: 3 pattern and 5 text characters allow 5 * 7 + 2
  // = 37 steps.
  if (steps > (pattern.size() + 2) * (text.size() + 2) + 2) std::abort();
  return 0;
}
