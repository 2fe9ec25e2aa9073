/*
 * Answers the scanner's questions about files, shortcuts and folders through Windows calls. Paths
 * go in with the long-path prefix where a call needs it and come back in canonical form. Failures
 * become plain values, such as an empty string or kScanNoAttributes. The methods share no state
 * and can be called in any order.
 */
#include "uninstall/scan/win32/scan_fs_win32.h"

#include <windows.h>
#include <shobjidl.h>

#include <vector>

#include "shell/helpers/path_canon.h"
#include "uninstall/scan/related_name_matcher.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/shell_helpers.h"

namespace {

// A path that is not absolute gives an empty string, which Attributes answers without calling
// Windows.
std::wstring Api(const std::wstring& path) {
  return IsAbsolutePathText(path) ? ToApiPath(path) : std::wstring();
}

// GetShortPathNameW / GetLongPathNameW with the long-path prefix on the way
// in and off on the way out; empty on failure.
template <typename F>
std::wstring PathForm(const std::wstring& path, F call) {
  const std::wstring canonical = CanonicalPath(path);
  if (canonical.empty()) return {};
  // Wine's path-form calls do not take the long-path prefix: a path that
  // fits goes without it.
  const std::wstring api = canonical.size() < MAX_PATH ? canonical : Api(canonical);
  std::vector<wchar_t> buf(api.size() + 1024);
  DWORD n = call(api.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
  // On a short buffer these calls return the size they need, so one retry with that size follows;
  // a result that still does not fit counts as failure.
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = call(api.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
  }
  if (n == 0 || n >= buf.size()) return {};
  return CanonicalPath(std::wstring(buf.data(), n));
}

}  // namespace

uint32_t TScanFsWin32::Attributes(const std::wstring& path) {
  const std::wstring api = Api(path);
  if (api.empty()) return kScanNoAttributes;
  const DWORD a = GetFileAttributesW(api.c_str());
  return a == INVALID_FILE_ATTRIBUTES ? kScanNoAttributes : a;
}

int64_t TScanFsWin32::FileSize(const std::wstring& path) { return GetFileSize64(path); }

void TScanFsWin32::ListTree(const std::wstring& folder, std::vector<TScanListEntry>& list, TJobContext& job,
                            int mode, bool recursive) {
  std::vector<TFileListEntry> lines;
  EnumFilesRecursive(folder, lines, job, mode, recursive);
  list.reserve(list.size() + lines.size());
  for (auto& l : lines) list.push_back({std::move(l.Path), l.Value});
}

std::wstring TScanFsWin32::ResolveShortcut(const std::wstring& link, int& kind) {
  // The flags keep a scan silent and read-only: no dialog, no search for a moved target, no link
  // tracking, and no rewriting of the shortcut file.
  return ::ResolveShortcut(link, kind, SLR_NO_UI | SLR_NOSEARCH | SLR_NOTRACK | SLR_NOUPDATE);
}

std::wstring TScanFsWin32::ShortPath(const std::wstring& path) { return PathForm(path, GetShortPathNameW); }

std::wstring TScanFsWin32::LongPath(const std::wstring& path) {
  // Unlike ShortPath, which returns empty on failure, this falls back to the path it was given.
  std::wstring l = PathForm(path, GetLongPathNameW);
  return l.empty() ? path : l;
}

std::wstring TScanFsWin32::Folder(int csidl) {
  // Trailing backslashes go, but three characters are kept so that a root such as "C:\" stays a
  // root.
  std::wstring f = GetSpecialFolder(csidl);
  while (f.size() > 3 && f.back() == L'\\') f.pop_back();
  return f;
}

std::wstring RunningProgramFolder() {
  std::vector<wchar_t> buf(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  // A return equal to the buffer size means the path was cut, so it is refused like a failure.
  if (n == 0 || n >= buf.size()) return {};
  return ScanFileDir(CanonicalPath(std::wstring(buf.data(), n)));
}
