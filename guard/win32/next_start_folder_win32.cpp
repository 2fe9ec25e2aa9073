#include "guard/win32/next_start_folder_win32.h"

#include <aclapi.h>
#include <cstdint>
#include <random>
#include <sddl.h>
#include <vector>

#include "base/exception.h"
#include "base/path_text.h"
#include "framework/handles.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace shell;

namespace guard {

namespace {

// Full control for the system and administrators, nothing inherited from
// the volume's root and nothing for anyone else, handed down to what the
// folder holds.
constexpr wchar_t kProtectedSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

struct TLocalSecurity {
  PSECURITY_DESCRIPTOR Descriptor = nullptr;
  TLocalSecurity() {
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedSddl, SDDL_REVISION_1, &Descriptor, nullptr);
  }
  ~TLocalSecurity() {
    if (Descriptor) ::LocalFree(Descriptor);
  }
  TLocalSecurity(const TLocalSecurity&) = delete;
  TLocalSecurity& operator=(const TLocalSecurity&) = delete;
};

// "C:\" for "C:\data\x", or the folder a volume is mounted on; "" when
// the system does not say.
std::wstring VolumeRootOf(const std::wstring& finalPath) {
  std::vector<wchar_t> root(finalPath.size() + 8);
  const std::wstring api = AddLongPathPrefix(finalPath);
  if (!::GetVolumePathNameW(api.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
  const std::wstring canonical = CanonicalPath(std::wstring(root.data()));
  return canonical.empty() ? canonical : IncludeTrailingPathDelimiter(canonical);
}

std::wstring RandomHex(size_t digits) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::random_device device;
  std::wstring out;
  while (out.size() < digits) {
    uint32_t bits = device();
    for (int i = 0; i < 8 && out.size() < digits; ++i, bits >>= 4) out += kHex[bits & 15];
  }
  return out;
}

}  // namespace

std::wstring MakeNextStartFolder(const std::wstring& finalPath, std::wstring& why) {
  why.clear();
  if (finalPath.rfind(L"\\\\", 0) == 0) {
    why = L"it lies on a network share, where the system deletes nothing at its next start";
    return {};
  }
  const std::wstring root = VolumeRootOf(finalPath);
  if (root.empty()) {
    why = L"the system does not say which volume it lies on";
    return {};
  }
  DWORD flags = 0;
  if (!::GetVolumeInformationW(AddLongPathPrefix(root).c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
      !(flags & FILE_PERSISTENT_ACLS)) {
    why = L"its volume " + root + L" keeps no permissions, so no folder there can be kept for administrators alone";
    return {};
  }
  TLocalSecurity security;
  if (!security.Descriptor) {
    why = L"the permissions of a folder for it cannot be made: " + SystemErrorText(::GetLastError());
    return {};
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, security.Descriptor, FALSE};
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < 8 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    const std::wstring folder = root + L"TarnwellUninstaller.NextStart." + RandomHex(16);
    if (::CreateDirectoryW(AddLongPathPrefix(folder).c_str(), &attributes)) return folder;
    error = ::GetLastError();
  }
  why = L"no folder for it can be made at " + root + L": " + SystemErrorText(error);
  return {};
}

bool ProtectForNextStart(HANDLE handle) {
  TLocalSecurity security;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!security.Descriptor || !::GetSecurityDescriptorDacl(security.Descriptor, &present, &dacl, &defaulted) || !dacl)
    return false;
  const fw::Handle writable(::ReOpenFile(handle, WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
  if (!writable) return false;
  return ::SetSecurityInfo(writable.Get(), SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                           nullptr) == ERROR_SUCCESS;
}

}  // namespace guard
