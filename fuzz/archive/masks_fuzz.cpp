// Masks against a plain recursive matcher of the same rules, and the mask
// sets built from lists and comma texts against the single mask.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/masks.h"

namespace {
wchar_t Up(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }
bool Ref(const std::wstring& m, size_t i, const std::wstring& n, size_t j, int depth) {
  if (depth > 2000) return false;
  if (i == m.size()) return j == n.size();
  if (m[i] == L'*') {
    // "*?" means "*" to these masks.
    size_t k = i + 1;
    while (k < m.size() && (m[k] == L'?' || m[k] == L'*')) ++k;
    for (size_t t = j; t <= n.size(); ++t)
      if (Ref(m, k, n, t, depth + 1)) return true;
    return false;
  }
  if (j == n.size()) return false;
  if (m[i] == L'?' || Up(m[i]) == Up(n[j])) return Ref(m, i + 1, n, j + 1, depth + 1);
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64) return 0;  // the reference is exponential
  std::wstring mask, name;
  bool second = false;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      second = true;
      continue;
    }
    wchar_t c = static_cast<wchar_t>("ab.*?/XY"[data[i] % 8]);
    (second ? name : mask).push_back(c);
  }
  std::wstring tested = name;
  if (!mask.empty() && mask.back() == L'.' && tested.find(L'.') == std::wstring::npos) tested += L'.';
  const bool single = arc::MaskMatches(name, mask);
  if (single != Ref(mask, 0, tested, 0, 0)) abort();
  // Mask sets: the mask twice in a comma list, with blanks in front, takes
  // what the mask takes (an empty mask text makes no set item).
  arc::TMaskSet set = arc::MaskSetFromText(L"  " + mask + L", " + mask);
  if (set.size() != (mask.empty() ? 1u : 2u)) abort();
  if (arc::MaskSetMatches(set, name) != single) abort();
  // A list line: "" and "*.*" stand for "*".
  std::vector<std::wstring> lines{mask};
  const bool wide = mask.empty() || mask == L"*.*";
  if (arc::MaskSetMatches(arc::MaskSetFromList(lines), name) != (wide || single)) abort();
  return 0;
}
