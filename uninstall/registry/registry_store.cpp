#include "uninstall/registry/registry_store.h"

namespace {

// The Wine registry server folds to lower case before comparing, so '_' and
// '[' sort before the letters.
inline uint32_t FoldUnit(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

}  // namespace

int CompareRegNames(std::wstring_view a, std::wstring_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t x = FoldUnit(static_cast<uint32_t>(a[i])), y = FoldUnit(static_cast<uint32_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameRegName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  return CompareRegNames(a, b) == 0;
}
