/*
 * Builds a backup file's path from a folder and a stamp, counting up until the caller's test
 * reports a free name.
 */
#include "shell/registry/reg_backup_name.h"

#include <string_view>

#include "base/path_text.h"

namespace shell {

std::wstring RegBackupFileName(const std::wstring& folder, const std::wstring& stamp,
                               const std::function<bool(const std::wstring&)>& exists) {
  std::wstring base = stamp.empty() ? L"Backup" : stamp;
  for (wchar_t& c : base)
    if (c < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) c = L'-';
  const std::wstring prefix = ::base::JoinPath(folder, base);
  std::wstring file = prefix + L".Reg";
  // Numbering starts at 2, the unnumbered file being the first; an empty `exists` skips the test.
  for (int n = 2; exists && exists(file); ++n) file = prefix + L" _" + std::to_wstring(n) + L".Reg";
  return file;
}

}  // namespace shell
