#pragma once
// The names of a key's subkeys or values as the system's enumeration gives
// them: whole, a NUL inside a name included. Tests that make keys or values
// whose names hold a NUL read them back this way, apart from the code under
// test. Header only.
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>

namespace testkit {

// Sorted; empty when the key cannot be opened.
inline std::vector<std::wstring> RegNames(HKEY root, const std::wstring& path, bool keys) {
  std::vector<std::wstring> names;
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return names;
  std::vector<wchar_t> buf(16384);
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(buf.size());
    const LONG rc = keys ? RegEnumKeyExW(k, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr)
                         : RegEnumValueW(k, i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(buf.data(), len);
  }
  RegCloseKey(k);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testkit
