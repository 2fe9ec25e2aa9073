// tools_test_reg_nul key|value|exists ...: makes registry keys and values
// whose names hold a NUL, which neither reg.exe nor a .reg file can, for the
// cleaners' and the startup cleaner's tests under Wine. In a name "%00"
// stands for a NUL.
//   key ROOT\path                 creates the key
//   value ROOT\path NAME TEXT     sets the REG_SZ value NAME of the key (made if missing)
//   exists ROOT\path [NAME]       exit 0 when the key (or its value) is there, 1 when not
//   link ROOT\path ROOT\target    makes the key a symbolic link to the existing target key
// Exit 2 on a usage or system error.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/reg_vocabulary.h"
#include "shell/win32/reg_counted.h"
#include "shell/win32/registry.h"
using namespace base;
using namespace shell;

namespace {

std::wstring Unescape(std::wstring text) {
  for (size_t at = 0; (at = text.find(L"%00", at)) != std::wstring::npos;) text.replace(at, 3, 1, L'\0');
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tools_test_reg_nul key|value|exists ROOT\\path [NAME [TEXT]]\n");
    return 2;
  }
  const std::wstring what = argv[1];
  uint32_t root = 0;
  std::wstring path;
  if (!SplitRegKeyText(Unescape(argv[2]), root, path)) return 2;
  const HKEY base = TRegistry::RootHandle(root);
  fw::RegKey key;
  if (what == L"exists") {
    if (RegOpenKeyCounted(base, path, KEY_READ, key) != ERROR_SUCCESS) return 1;
    if (argc < 4) return 0;
    DWORD size = 0;
    return RegQueryValueCounted(key.Get(), Unescape(argv[3]), nullptr, nullptr, &size) == ERROR_SUCCESS ? 0 : 1;
  }
  if (what == L"link") {
    uint32_t targetRoot = 0;
    std::wstring targetPath;
    if (argc < 4 || !SplitRegKeyText(argv[3], targetRoot, targetPath)) return 2;
    fw::RegKey target;
    if (RegOpenKeyCounted(TRegistry::RootHandle(targetRoot), targetPath, KEY_READ, target) != ERROR_SUCCESS) return 2;
    // The link holds the target's kernel name ("\REGISTRY\...").
    const std::wstring name = RegKernelName(target.Get());
    if (name.empty()) return 2;
    HKEY made = nullptr;
    DWORD how = 0;
    if (RegCreateKeyExW(base, path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | KEY_CREATE_LINK,
                        nullptr, &made, &how) != ERROR_SUCCESS)
      return 2;
    const LONG rc = RegSetValueExW(made, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(name.data()),
                                   static_cast<DWORD>(name.size() * sizeof(wchar_t)));
    RegCloseKey(made);
    return rc == ERROR_SUCCESS && how == REG_CREATED_NEW_KEY ? 0 : 2;
  }
  if (RegCreateKeyCounted(base, path, KEY_READ | KEY_WRITE, key) != ERROR_SUCCESS) return 2;
  if (what == L"key") return 0;
  if (what != L"value" || argc < 5) return 2;
  const std::wstring text = argv[4];
  const LONG rc = RegSetValueCounted(key.Get(), Unescape(argv[3]), REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  return rc == ERROR_SUCCESS ? 0 : 2;
}
