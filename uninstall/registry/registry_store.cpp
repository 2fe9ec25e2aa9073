#include "uninstall/registry/registry_store.h"

namespace {

struct RootRow {
  uint32_t code;
  const wchar_t* longName;
  const wchar_t* shortName;
};

constexpr RootRow kRoots[] = {
    {kRegRootClassesRoot, L"HKEY_CLASSES_ROOT", L"HKCR"},
    {kRegRootCurrentUser, L"HKEY_CURRENT_USER", L"HKCU"},
    {kRegRootLocalMachine, L"HKEY_LOCAL_MACHINE", L"HKLM"},
    {kRegRootUsers, L"HKEY_USERS", L"HKU"},
    {kRegRootCurrentConfig, L"HKEY_CURRENT_CONFIG", L"HKCC"},
};

// The Wine registry server folds to lower case before comparing, so '_' and
// '[' sort before the letters.
inline uint32_t FoldUnit(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

}  // namespace

std::wstring RegStoreRootName(uint32_t root) {
  for (const auto& r : kRoots)
    if (r.code == root) return r.longName;
  return {};
}

uint32_t RegStoreRootFromName(std::wstring_view name, bool allowShort) {
  for (const auto& r : kRoots) {
    if (SameRegName(name, r.longName)) return r.code;
    if (allowShort && SameRegName(name, r.shortName)) return r.code;
  }
  return 0;
}

bool SplitRegKeyText(std::wstring_view text, bool allowShort, uint32_t& root, std::wstring& path) {
  size_t slash = text.find(L'\\');
  root = RegStoreRootFromName(text.substr(0, slash), allowShort);
  path.clear();
  if (root == 0) return false;
  if (slash != std::wstring_view::npos) {
    std::wstring_view rest = text.substr(slash + 1);
    while (!rest.empty() && rest.back() == L'\\') rest.remove_suffix(1);
    path.assign(rest);
  }
  return true;
}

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
