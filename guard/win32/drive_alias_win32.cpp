#include "guard/win32/drive_alias_win32.h"

#include <windows.h>
#include <cstdint>
#include <mutex>

#include "framework/files.h"
#include "framework/handles.h"
#include "framework/late_bound.h"
#include "shell/helpers/path_canon.h"

namespace guard {

namespace {

// A Wine prefix's folders number in the hundreds; the bound only keeps a
// mapped drive onto a very large tree from costing more than a moment.
constexpr size_t kFolderBudget = 20000;

// Wine's volume serial follows the drive a folder was reached through: the
// file index alone tells one folder there.
bool IndexOf(const std::wstring& path, uint64_t& index) {
  fw::Handle h(::CreateFileW(shell::AddLongPathPrefix(path).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h || !::GetFileInformationByHandle(h.Get(), &info)) return false;
  index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool OnDrive(const std::wstring& path, wchar_t drive) {
  return path.size() >= 2 && path[1] == L':' && (path[0] & ~0x20) == drive;
}

struct TKnownAlias {
  uint64_t RootIndex = 0;
  std::wstring Roots;
  std::wstring Folder;
};

std::mutex& CacheLock() {
  static std::mutex m;
  return m;
}

std::vector<TKnownAlias>& Cache() {
  static std::vector<TKnownAlias> c;
  return c;
}

std::wstring Search(uint64_t rootIndex, wchar_t drive, const std::vector<std::wstring>& roots) {
  std::vector<std::wstring> folders;
  for (const std::wstring& r : roots)
    if (r.size() >= 3 && r[1] == L':' && !OnDrive(r, drive)) folders.push_back(r);
  for (size_t next = 0; next < folders.size() && next < kFolderBudget; ++next) {
    uint64_t index = 0;
    if (IndexOf(folders[next], index) && index == rootIndex) return folders[next];
    fw::DirIterator it(folders[next]);
    while (it.Next()) {
      const fw::DirEntry& e = it.Entry();
      if (e.IsDirectory() && !e.IsReparsePoint()) folders.push_back(it.EntryPath());
    }
  }
  return {};
}

}  // namespace

std::wstring AliasedDriveFolder(const std::wstring& drive, const std::vector<std::wstring>& roots) {
  if (!fw::UnderWine() || drive.size() < 3 || drive[1] != L':' || drive[2] != L'\\') return {};
  const wchar_t letter = static_cast<wchar_t>(drive[0] & ~0x20);
  if (letter < L'A' || letter > L'Z') return {};
  // A drive that holds one of them is a drive of its own: told by the text
  // alone, so the common case opens nothing.
  for (const std::wstring& r : roots)
    if (OnDrive(r, letter)) return {};
  uint64_t rootIndex = 0;
  if (!IndexOf(drive.substr(0, 3), rootIndex)) return {};
  std::wstring key;
  for (const std::wstring& r : roots) key += r + L"|";
  std::lock_guard<std::mutex> lock(CacheLock());
  for (const TKnownAlias& k : Cache())
    if (k.RootIndex == rootIndex && k.Roots == key) return k.Folder;
  TKnownAlias found{rootIndex, key, Search(rootIndex, letter, roots)};
  Cache().push_back(found);
  return found.Folder;
}

}  // namespace guard
