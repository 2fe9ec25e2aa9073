/*
 * Turns registry key texts into a root code and a path, and back again. Both directions read the
 * one table kRoots: RegRootFromName finds a code by name, and RegRootName gives the long name for
 * a code. A text sent through SplitRegKeyText and RegKeyText therefore comes out in long form:
 * with short names accepted, "HKLM\Software\" becomes "HKEY_LOCAL_MACHINE\Software".
 */
#include "base/reg_vocabulary.h"

#include "base/text.h"

namespace base {

namespace {

struct RootRow {
  uint32_t code;
  const wchar_t* longName;
  const wchar_t* shortName;  // null where the tools know none
};

constexpr RootRow kRoots[] = {
    {kRegRootClassesRoot, L"HKEY_CLASSES_ROOT", L"HKCR"},
    {kRegRootCurrentUser, L"HKEY_CURRENT_USER", L"HKCU"},
    {kRegRootLocalMachine, L"HKEY_LOCAL_MACHINE", L"HKLM"},
    {kRegRootUsers, L"HKEY_USERS", L"HKU"},
    {kRegRootPerformanceData, L"HKEY_PERFORMANCE_DATA", nullptr},
    {kRegRootCurrentConfig, L"HKEY_CURRENT_CONFIG", L"HKCC"},
    {kRegRootDynData, L"HKEY_DYN_DATA", nullptr},
};

}  // namespace

// 0 stands for no match, so no row of kRoots may have it as its code.
uint32_t RegRootFromName(std::wstring_view name, RegRootNames accept) {
  for (const auto& r : kRoots) {
    if (AsciiSameText(name, r.longName)) return r.code;
    if (accept == RegRootNames::LongOrShort && r.shortName && AsciiSameText(name, r.shortName)) return r.code;
  }
  return 0;
}

std::wstring RegRootName(uint32_t root) {
  for (const auto& r : kRoots)
    if (r.code == root) return r.longName;
  return {};
}

// `text` must not be a view into `path`, which is cleared before the rest is read.
bool SplitRegKeyText(std::wstring_view text, uint32_t& root, std::wstring& path, RegRootNames accept) {
  size_t slash = text.find(L'\\');
  // Without a backslash `slash` is npos, and substr takes the whole text as the root's name.
  root = RegRootFromName(text.substr(0, slash), accept);
  path.clear();
  if (root == 0) return false;
  if (slash != std::wstring_view::npos) {
    std::wstring_view rest = text.substr(slash + 1);
    while (!rest.empty() && rest.back() == L'\\') rest.remove_suffix(1);
    path.assign(rest);
  }
  return true;
}

std::wstring_view RegKeyTrimmed(std::wstring_view path) {
  while (!path.empty() && path.front() == L'\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  return path;
}

// A path of one name has no parent and gives an empty view; "A\B\C" gives "A\B".
std::wstring_view RegKeyParent(std::wstring_view path) {
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring_view::npos ? std::wstring_view() : path.substr(0, slash);
}

std::wstring_view RegKeyLastName(std::wstring_view path) {
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

std::wstring RegKeyText(uint32_t root, std::wstring_view path) {
  std::wstring text = RegRootName(root);
  if (!path.empty()) {
    text += L'\\';
    text += path;
  }
  return text;
}

}  // namespace base
