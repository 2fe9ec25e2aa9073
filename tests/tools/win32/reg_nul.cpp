// tools_test_reg_nul key|value|exists|link|unlink|links ...: makes registry
// keys and values whose names hold a NUL, which neither reg.exe nor a .reg
// file can, and registry links, for the cleaners', the startup cleaner's and
// the door matrix's tests under Wine. In a name "%00" stands for a NUL.
//   key ROOT\path                 creates the key
//   value ROOT\path NAME TEXT     sets the REG_SZ value NAME of the key (made if missing)
//   exists ROOT\path [NAME]       exit 0 when the key (or its value) is there, 1 when not
//   link ROOT\path ROOT\target    makes the key a symbolic link to the existing target key
//   unlink ROOT\path              deletes the key, a symbolic link, as the link
//   links ROOT\path               lists every symbolic link below the key (each key opened as
//                                 itself), a line each: "system" or "other" as the registry
//                                 door judges it, the link's registry name and its target,
//                                 tab-separated (UTF-8)
// Exit 2 on a usage or system error.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "framework/late_bound.h"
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

// Every link below `top`, depth first with a stack of its own; a link is a
// leaf, never walked through.
int ListLinks(fw::RegKey top) {
  std::vector<fw::RegKey> stack;
  stack.push_back(std::move(top));
  std::vector<wchar_t> buffer;
  while (!stack.empty()) {
    fw::RegKey key = std::move(stack.back());
    stack.pop_back();
    std::wstring_view name;
    for (DWORD i = 0; RegEnumKeyCounted(key.Get(), i, buffer, name) == ERROR_SUCCESS; ++i) {
      fw::RegKey sub;
      if (RegOpenKeyCounted(key.Get(), name, KEY_READ, sub, true) != ERROR_SUCCESS) continue;
      if (!RegKeyIsLink(sub.Get())) {
        if (stack.size() < kRegMaxKeyDepth) stack.push_back(std::move(sub));
        continue;
      }
      wchar_t target[2048] = {};
      DWORD size = sizeof target - sizeof(wchar_t), type = 0;
      RegQueryValueExW(sub.Get(), L"SymbolicLinkValue", nullptr, &type, reinterpret_cast<BYTE*>(target), &size);
      const std::string line = std::string(RegIsSystemLink(sub.Get()) ? "system" : "other") + "\t" +
                               WideToUtf8(RegKernelName(sub.Get())) + "\t" + WideToUtf8(target) + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
  }
  return 0;
}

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
  if (what == L"links") {
    if (RegOpenKeyCounted(base, path, KEY_READ, key) != ERROR_SUCCESS) return 2;
    return ListLinks(std::move(key));
  }
  if (what == L"unlink") {
    // A tree delete would go through the link into what it names.
    const auto deleteKey = fw::LateBound().NtDeleteKey;
    if (!deleteKey || RegOpenKeyCounted(base, path, DELETE | KEY_QUERY_VALUE, key, true) != ERROR_SUCCESS ||
        !RegKeyIsLink(key.Get()))
      return 2;
    return deleteKey(key.Get()) == 0 ? 0 : 2;
  }
  if (RegCreateKeyCounted(base, path, KEY_READ | KEY_WRITE, key) != ERROR_SUCCESS) return 2;
  if (what == L"key") return 0;
  if (what != L"value" || argc < 5) return 2;
  const std::wstring text = argv[4];
  const LONG rc = RegSetValueCounted(key.Get(), Unescape(argv[3]), REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  return rc == ERROR_SUCCESS ? 0 : 2;
}
