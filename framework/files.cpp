#include "framework/files.h"

#include <algorithm>
#include <vector>
#include <winternl.h>

#include "framework/late_bound.h"

namespace fw {
namespace {

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

void SetError(DWORD* error, DWORD code) {
  if (error) *error = code;
}

// Appends the segments of `rest` to `out` (which ends with the root and its
// separator), dropping "." and empty segments and resolving "..";
// `floor` is the length of `out` that ".." may never cut into.
void AppendNormalized(std::wstring& out, std::wstring_view rest) {
  const size_t floor = out.size();
  const bool trailing = !rest.empty() && IsSep(rest.back());
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSep(rest[i])) ++i;
    size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    std::wstring_view seg = rest.substr(i, j - i);
    i = j;
    if (seg.empty() || seg == L".") continue;
    if (seg == L"..") {
      if (out.size() > floor) {
        out.pop_back();  // the separator after the last segment
        while (out.size() > floor && out.back() != L'\\') out.pop_back();
      }
      continue;
    }
    out.append(seg);
    out.push_back(L'\\');
  }
  if (!trailing && out.size() > floor && out.back() == L'\\') out.pop_back();
}

bool IsGone(const std::wstring& longPath, DWORD* error) {
  if (::GetFileAttributesW(longPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
    SetError(error, kErrorStillExists);
    return false;
  }
  const DWORD e = ::GetLastError();
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
  // Could not tell (a delete-pending file answers ERROR_ACCESS_DENIED on
  // Windows): not counted as gone.
  SetError(error, kErrorStillExists);
  return false;
}

// Length of the part of a (LongPath'ed) path that names its root, including
// the separator after it; 0 for a relative path.
size_t RootLength(const std::wstring& p) {
  if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    size_t server = p.find(L'\\', 8);
    if (server == std::wstring::npos) return p.size();
    size_t share = p.find(L'\\', server + 1);
    return share == std::wstring::npos ? p.size() : share + 1;
  }
  if (p.rfind(L"\\\\?\\", 0) == 0 || p.rfind(L"\\\\.\\", 0) == 0) {
    size_t sep = p.find(L'\\', 4);
    return sep == std::wstring::npos ? p.size() : sep + 1;
  }
  if (p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == L':') {
    return (p.size() >= 3 && p[2] == L'\\') ? 3 : 2;
  }
  if (!p.empty() && p[0] == L'\\') return 1;
  return 0;
}

}  // namespace

std::wstring LongPath(std::wstring_view path) {
  if (path.size() >= 4 && IsSep(path[0]) && IsSep(path[1]) && (path[2] == L'?' || path[2] == L'.') && IsSep(path[3])) {
    return std::wstring(path);
  }
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSep(path[2])) {
    std::wstring out = L"\\\\?\\";
    out.push_back(path[0]);
    out.append(L":\\");
    AppendNormalized(out, path.substr(3));
    return out;
  }
  if (path.size() >= 3 && IsSep(path[0]) && IsSep(path[1]) && !IsSep(path[2])) {
    // \\server\share\rest: server and share stay, ".." stops at the share.
    std::wstring_view rest = path.substr(2);
    size_t s1 = 0;
    while (s1 < rest.size() && !IsSep(rest[s1])) ++s1;
    size_t s2 = s1 + 1;
    while (s2 < rest.size() && !IsSep(rest[s2])) ++s2;
    std::wstring out = L"\\\\?\\UNC\\";
    out.append(rest.substr(0, s1));
    if (s1 >= rest.size()) return out;
    out.push_back(L'\\');
    out.append(rest.substr(s1 + 1, std::min(s2, rest.size()) - s1 - 1));
    if (s2 >= rest.size()) return out;
    out.push_back(L'\\');
    AppendNormalized(out, rest.substr(s2 + 1));
    return out;
  }
  return std::wstring(path);
}

bool FileExists(std::wstring_view path) {
  const DWORD a = ::GetFileAttributesW(LongPath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(std::wstring_view path) {
  const DWORD a = ::GetFileAttributesW(LongPath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(std::wstring_view path) {
  return ::GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ForceDirectories(std::wstring_view path, DWORD* error) {
  SetError(error, 0);
  std::wstring p = LongPath(path);
  for (auto& c : p) {
    if (c == L'/') c = L'\\';
  }
  const size_t root = RootLength(p);
  while (p.size() > root && p.back() == L'\\') p.pop_back();
  if (p.size() <= root) {
    if (DirectoryExists(p)) return true;
    SetError(error, ERROR_PATH_NOT_FOUND);
    return false;
  }
  for (size_t i = root; i <= p.size(); ++i) {
    if (i != p.size() && p[i] != L'\\') continue;
    if (i == root || p[i - 1] == L'\\') continue;
    const std::wstring part = p.substr(0, i);
    const DWORD a = ::GetFileAttributesW(part.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
      if (a & FILE_ATTRIBUTE_DIRECTORY) continue;
      SetError(error, ERROR_ALREADY_EXISTS);  // a file stands in the way
      return false;
    }
    if (!::CreateDirectoryW(part.c_str(), nullptr)) {
      const DWORD e = ::GetLastError();
      // Another process may have made it in between.
      if (e == ERROR_ALREADY_EXISTS && DirectoryExists(part)) continue;
      SetError(error, e);
      return false;
    }
  }
  if (DirectoryExists(p)) return true;
  SetError(error, ERROR_PATH_NOT_FOUND);
  return false;
}

namespace {

// A junction or symbolic link itself, opened as the link and deleted
// through that handle, verified like RemoveFile. Where the system opens the
// target instead of the link (Wine 8 for a Unix directory link) nothing is
// deleted: false with ERROR_NOT_SUPPORTED.
bool RemoveLink(std::wstring_view path, DWORD* error) {
  SetError(error, 0);
  const std::wstring p = LongPath(path);
  const DWORD attrs = ::GetFileAttributesW(p.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    SetError(error, ::GetLastError());
    return false;
  }
  if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    SetError(error, ERROR_NOT_A_REPARSE_POINT);
    return false;
  }
  Handle h(::CreateFileW(p.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    SetError(error, ::GetLastError());
    return false;
  }
  // Wine 8 opens a Unix directory link as its target even with
  // FILE_FLAG_OPEN_REPARSE_POINT: a handle without the reparse attribute is
  // not the link, and deleting through it would remove the target.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.Get(), &info)) {
    SetError(error, ::GetLastError());
    return false;
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    SetError(error, ERROR_NOT_SUPPORTED);
    return false;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!::SetFileInformationByHandle(h.Get(), FileDispositionInfo, &disposition, sizeof disposition)) {
    SetError(error, ::GetLastError());
    return false;
  }
  h.Reset();
  return IsGone(p, error);
}

}  // namespace

std::wstring FinalPathOf(HANDLE h) {
  // Most names fit here; the force delete asks this of every open file of
  // the system.
  wchar_t small[MAX_PATH + 1];
  DWORD n = ::GetFinalPathNameByHandleW(h, small, MAX_PATH + 1, VOLUME_NAME_DOS);
  if (n != 0 && n <= MAX_PATH) return std::wstring(small, n);
  std::vector<wchar_t> buf(32768);
  n = ::GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_DOS);
  if (n != 0 && n < buf.size()) return std::wstring(buf.data(), n);
  // Wine 8 gives no name over about 270 characters here (ERROR_MORE_DATA
  // whatever the room), while the object's own name is there in its DOS
  // form ("\??\C:\..."). Windows names a volume device instead, which
  // this does not turn into a drive: nothing then.
  const auto query = LateBound().NtQueryObject;
  if (!query || ::GetLastError() != ERROR_MORE_DATA) return {};
  std::vector<unsigned char> info(sizeof(UNICODE_STRING) + 65536);
  ULONG returned = 0;
  if (query(h, 1, info.data(), static_cast<ULONG>(info.size()), &returned) < 0) return {};
  const auto* name = reinterpret_cast<const UNICODE_STRING*>(info.data());
  const std::wstring_view text(name->Buffer, name->Length / sizeof(wchar_t));
  if (!text.starts_with(L"\\??\\")) return {};
  return L"\\\\?\\" + std::wstring(text.substr(4));
}

bool SameNameNoCase(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Both handles reach one file (the same volume and file index).
bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

bool ReachesAnotherFile(HANDLE handle, std::wstring_view path) {
  const std::wstring p = LongPath(path);
  const std::wstring file = FinalPathOf(handle);
  // The common case: the file's own name, nothing to ask further.
  if (!file.empty() && SameNameNoCase(file, p)) return false;
  // Wine gives up a last name's trailing dots and blanks in the final path
  // of a file opened by that name ("a." comes back as "a"). Such a name
  // reaches another file only when the shortened name opens this very file
  // (a link "a." to "a"); the plain "a" beside it is another file.
  std::wstring trimmed = p;
  while (!trimmed.empty() && (trimmed.back() == L'.' || trimmed.back() == L' ')) trimmed.pop_back();
  if (!file.empty() && trimmed.size() < p.size() && trimmed.back() != L'\\' && SameNameNoCase(file, trimmed)) {
    Handle shortened(::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return shortened && SameFile(shortened.Get(), handle);
  }
  const size_t root = RootLength(p);
  const size_t cut = p.rfind(L'\\');
  if (root == 0 || cut == std::wstring::npos || cut + 1 < root || cut + 1 >= p.size()) return false;
  const std::wstring parent = p.substr(0, std::max(cut, root));
  Handle dir(::CreateFileW(parent.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  std::wstring folder = dir ? FinalPathOf(dir.Get()) : std::wstring();
  if (folder.empty()) return false;
  if (file.empty()) return true;
  // The entry's own long name, so a path given in 8.3 form is no link. A
  // search takes the name as a pattern ("a." also finds "a"): only an entry
  // whose long or short name is the name itself counts.
  std::wstring name = p.substr(cut + 1);
  WIN32_FIND_DATAW data{};
  FindHandle found(::FindFirstFileExW(p.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0));
  for (bool more = static_cast<bool>(found); more; more = ::FindNextFileW(found.Get(), &data) != 0) {
    if (SameNameNoCase(data.cFileName, name)) break;
    if (SameNameNoCase(data.cAlternateFileName, name)) {
      name = data.cFileName;
      break;
    }
  }
  if (folder.back() != L'\\') folder.push_back(L'\\');
  return !SameNameNoCase(file, folder + name);
}

bool OpensAnotherFile(std::wstring_view path) {
  const std::wstring p = LongPath(path);
  Handle h(::CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return h && ReachesAnotherFile(h.Get(), p);
}

bool RemoveFile(std::wstring_view path, DWORD* error) {
  SetError(error, 0);
  const std::wstring p = LongPath(path);
  const DWORD attrs = ::GetFileAttributesW(p.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return RemoveLink(p, error);
  // A delete through a link Wine shows as a plain file would remove the
  // file it leads to.
  if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY) && OpensAnotherFile(p)) {
    SetError(error, ERROR_NOT_SUPPORTED);
    return false;
  }
  if (!::DeleteFileW(p.c_str())) {
    SetError(error, ::GetLastError());
    return false;
  }
  return IsGone(p, error);
}

bool RemoveEmptyDir(std::wstring_view path, DWORD* error) {
  SetError(error, 0);
  const std::wstring p = LongPath(path);
  // RemoveDirectoryW on a link that Wine shows for a Unix symbolic link
  // removes the (empty) target and leaves the link.
  const DWORD attrs = ::GetFileAttributesW(p.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return RemoveLink(p, error);
  if (!::RemoveDirectoryW(p.c_str())) {
    SetError(error, ::GetLastError());
    return false;
  }
  return IsGone(p, error);
}

bool RenameNoReplace(std::wstring_view from, std::wstring_view to, DWORD* error) {
  SetError(error, 0);
  const std::wstring f = LongPath(from), t = LongPath(to);
  if (!::MoveFileExW(f.c_str(), t.c_str(), 0)) {
    SetError(error, ::GetLastError());
    return false;
  }
  return true;
}

bool RenameReplacing(std::wstring_view from, std::wstring_view to, DWORD* error) {
  SetError(error, 0);
  const std::wstring f = LongPath(from), t = LongPath(to);
  if (!::MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    SetError(error, ::GetLastError());
    return false;
  }
  return true;
}

bool GetFileSize64(std::wstring_view path, uint64_t& size, DWORD* error) {
  SetError(error, 0);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &data)) {
    SetError(error, ::GetLastError());
    return false;
  }
  size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

DWORD GetAttributes(std::wstring_view path, DWORD* error) {
  SetError(error, 0);
  const DWORD a = ::GetFileAttributesW(LongPath(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) SetError(error, ::GetLastError());
  return a;
}

bool SetAttributes(std::wstring_view path, DWORD attributes, DWORD* error) {
  SetError(error, 0);
  if (!::SetFileAttributesW(LongPath(path).c_str(), attributes)) {
    SetError(error, ::GetLastError());
    return false;
  }
  return true;
}

uint64_t FileTimeToU64(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME U64ToFileTime(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

bool GetFileTimes(std::wstring_view path, FileTimes& times, DWORD* error) {
  SetError(error, 0);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &data)) {
    SetError(error, ::GetLastError());
    return false;
  }
  times.creation = FileTimeToU64(data.ftCreationTime);
  times.lastAccess = FileTimeToU64(data.ftLastAccessTime);
  times.lastWrite = FileTimeToU64(data.ftLastWriteTime);
  return true;
}

bool SetFileTimes(std::wstring_view path, const FileTimes& times, DWORD* error) {
  SetError(error, 0);
  // Backup semantics let the same call open a folder.
  Handle file(::CreateFileW(LongPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    SetError(error, ::GetLastError());
    return false;
  }
  const FILETIME c = U64ToFileTime(times.creation), a = U64ToFileTime(times.lastAccess),
                 w = U64ToFileTime(times.lastWrite);
  if (!::SetFileTime(file.Get(), times.creation ? &c : nullptr, times.lastAccess ? &a : nullptr,
                     times.lastWrite ? &w : nullptr)) {
    SetError(error, ::GetLastError());
    return false;
  }
  return true;
}

DirIterator::DirIterator(std::wstring_view folder, std::wstring_view pattern) : folder_(folder) {
  if (!folder_.empty() && !IsSep(folder_.back())) folder_.push_back(L'\\');
  const std::wstring search = LongPath(folder_ + std::wstring(pattern));
  find_.Reset(::FindFirstFileExW(search.c_str(), FindExInfoBasic, &first_, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH));
  if (!find_ && ::GetLastError() == ERROR_INVALID_PARAMETER) {
    // Systems before Windows 7 know neither the basic level nor large fetch.
    find_.Reset(::FindFirstFileExW(search.c_str(), FindExInfoStandard, &first_, FindExSearchNameMatch, nullptr, 0));
  }
  if (!find_) {
    const DWORD e = ::GetLastError();
    done_ = true;
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) {
      // No match in an existing folder is an empty listing, not a failure.
      error_ = (folder_.empty() || DirectoryExists(folder_)) ? 0 : ERROR_PATH_NOT_FOUND;
    } else {
      error_ = e;
    }
    return;
  }
  havePending_ = true;
}

bool DirIterator::Fill(const WIN32_FIND_DATAW& data) {
  const wchar_t* n = data.cFileName;
  if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) return false;
  entry_.name = n;
  entry_.attributes = data.dwFileAttributes;
  entry_.size = (entry_.attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? 0
                    : (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  entry_.writeTime = FileTimeToU64(data.ftLastWriteTime);
  entry_.reparseTag = (entry_.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
  return true;
}

bool DirIterator::Next() {
  while (!done_) {
    if (havePending_) {
      havePending_ = false;
      if (Fill(first_)) return true;
      continue;
    }
    WIN32_FIND_DATAW data;
    if (!::FindNextFileW(find_.Get(), &data)) {
      const DWORD e = ::GetLastError();
      error_ = e == ERROR_NO_MORE_FILES ? 0 : e;
      done_ = true;
      find_.Reset();
      break;
    }
    if (Fill(data)) return true;
  }
  return false;
}

std::wstring DirIterator::EntryPath() const { return folder_ + entry_.name; }

bool ListFolder(std::wstring_view folder, std::vector<DirEntry>& entries, DWORD* error) {
  entries.clear();
  DirIterator it(folder);
  while (it.Next()) entries.push_back(it.Entry());
  SetError(error, it.Error());
  return it.Error() == 0;
}

}  // namespace fw
