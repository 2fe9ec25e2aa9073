// tools_test_reg_save KEY FILE: saves KEY (HKLM\..., HKCU[\...] or HKU\...)
// and everything below it but its volatile keys to FILE with RegSaveKey, for
// the cleaners' script to compare the registry before and after a clean.
// Wine's server writes the whole branch in one request, in its own text
// format; reg.exe's export walks it key by key and takes seconds over the
// SOFTWARE hive. FILE must not exist. Exit 0 done, 2 on a usage or system
// error.
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// A handle closed when it goes, by the function given.
template <typename Handle, auto Close>
struct Owned {
  Handle handle = nullptr;
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (handle) Close(handle);
  }
};

struct Root {
  const wchar_t* name;
  HKEY handle;
};
const Root kRoots[] = {{L"HKLM", HKEY_LOCAL_MACHINE}, {L"HKCU", HKEY_CURRENT_USER}, {L"HKU", HKEY_USERS}};

int Fail(const wchar_t* what, long code) {
  std::fprintf(stderr, "tools_test_reg_save: %ls: error %ld\n", what, code);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tools_test_reg_save KEY FILE\n");
    return 2;
  }
  const std::wstring arg = argv[1];
  const Root* root = nullptr;
  std::wstring path;
  for (const Root& r : kRoots) {
    const size_t n = std::wcslen(r.name);
    if (_wcsnicmp(arg.c_str(), r.name, n) == 0 && (arg.size() == n || arg[n] == L'\\')) {
      root = &r;
      path = arg.size() == n ? L"" : arg.substr(n + 1);
    }
  }
  if (!root) return Fail(argv[1], ERROR_INVALID_PARAMETER);
  // Saving a key takes the backup privilege, which the token holds disabled.
  Owned<HANDLE, CloseHandle> token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token.handle))
    return Fail(L"the process token", static_cast<long>(GetLastError()));
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueW(nullptr, SE_BACKUP_NAME, &privileges.Privileges[0].Luid) ||
      !AdjustTokenPrivileges(token.handle, FALSE, &privileges, 0, nullptr, nullptr) || GetLastError() != ERROR_SUCCESS)
    return Fail(SE_BACKUP_NAME, static_cast<long>(GetLastError()));
  Owned<HKEY, RegCloseKey> key;
  LONG rc = RegOpenKeyExW(root->handle, path.c_str(), 0, KEY_READ, &key.handle);
  if (rc != ERROR_SUCCESS) return Fail(argv[1], rc);
  rc = RegSaveKeyW(key.handle, argv[2], nullptr);
  if (rc != ERROR_SUCCESS) return Fail(argv[2], rc);
  return 0;
}
