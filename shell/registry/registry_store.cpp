/*
 * Orders and matches registry names by a case fold, and reads a key's subkeys or values into a
 * vector. Both listing functions count an index up from zero until the store returns something
 * other than kRegOk, and pass each name through a set of folded names, so the first spelling met
 * is kept. An error part way still returns the entries read so far; only `result` tells it from a
 * normal end.
 */
#include "shell/registry/registry_store.h"

#include <unordered_set>

namespace shell {

namespace {

// The Wine registry server folds to lower case before comparing, so '_' and
// '[' sort before the letters.
inline uint32_t FoldUnit(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // 0xD7 is the multiplication sign, which has no lower case. Above 0xDE nothing is folded, so
  // such letters match only in the same case.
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

namespace {

// Names already taken, compared as the registry compares them.
class TSeenNames {
 public:
  bool Add(std::wstring_view name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) c = static_cast<wchar_t>(FoldUnit(static_cast<uint32_t>(c)));
    return seen_.insert(std::move(folded)).second;
  }

 private:
  std::unordered_set<std::wstring> seen_;
};

}  // namespace

std::vector<std::wstring> RegSubKeyNames(RegistryStore& store, RegStoreKey& key, long* result) {
  std::vector<std::wstring> names;
  TSeenNames seen;
  std::wstring name;
  long rc = kRegOk;
  for (uint32_t i = 0; (rc = store.EnumKey(key, i, name)) == kRegOk; ++i)
    if (seen.Add(name)) names.push_back(name);
  if (result) *result = rc;
  return names;
}

std::vector<RegValueEntry> RegValueEntries(RegistryStore& store, RegStoreKey& key, long* result) {
  std::vector<RegValueEntry> values;
  TSeenNames seen;
  RegValueEntry v;
  long rc = kRegOk;
  for (uint32_t i = 0; (rc = store.EnumValue(key, i, v.name, v.type, v.data)) == kRegOk; ++i)
    if (seen.Add(v.name)) values.push_back(v);
  if (result) *result = rc;
  return values;
}

}  // namespace shell
