#include "guard/win32/scan_fs_win32.h"

#include <windows.h>
#include <algorithm>
#include <shobjidl.h>
#include <vector>

#include "base/path_text.h"
#include "framework/handles.h"
#include "guard/win32/long_form_win32.h"
#include "shell/helpers/path_canon.h"
#include "shell/win32/file_helpers.h"
#include "shell/win32/shell_helpers.h"
using namespace base;
using namespace shell;

namespace guard {

namespace {

std::wstring Api(const std::wstring& path) { return ApiPathOf(path); }

// A form of `canonical` in which a name that ended in blanks or dots
// came back without them: it names the twin beside the item, not the item.
bool CouldNameAnother(const std::wstring& canonical, const std::wstring& form) {
  const auto a = SplitAtBackslashes(canonical), b = SplitAtBackslashes(form);
  if (a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); ++i) {
    std::wstring trimmed(a[i]);
    while (!trimmed.empty() && (trimmed.back() == L' ' || trimmed.back() == L'.')) trimmed.pop_back();
    if (trimmed.size() < a[i].size() && SameScanText(b[i], trimmed)) return true;
  }
  return false;
}

// GetShortPathNameW / GetLongPathNameW with the long-path prefix on the way
// in and off on the way out; empty on failure.
template <typename F>
std::wstring PathForm(const std::wstring& path, F call) {
  // Read literally: a name a walk found keeps its trailing dot.
  const std::wstring canonical = CanonicalPath(Api(path));
  if (canonical.empty()) return {};
  // Wine's path-form calls do not take the long-path prefix: a path that
  // fits goes without it, unless a name on its way ends in a blank or a
  // dot, which unprefixed text loses ("C:\App " would be read as "C:\App",
  // another folder). Such a path is asked literally or not at all.
  bool literal = canonical.size() >= MAX_PATH;
  for (size_t i = 0; i < canonical.size() && !literal; ++i)
    literal =
        (canonical[i] == L' ' || canonical[i] == L'.') && (i + 1 == canonical.size() || canonical[i + 1] == L'\\');
  const std::wstring api = literal ? Api(canonical) : canonical;
  std::vector<wchar_t> buf(api.size() + 1024);
  DWORD n = call(api.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = call(api.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
  }
  if (n == 0 || n >= buf.size()) return {};
  // A form that lost a name's blank or dot on the way names another item:
  // none then.
  const std::wstring out = CanonicalPath(std::wstring(buf.data(), n));
  if (literal && !out.empty() && CouldNameAnother(canonical, out)) return {};
  return out;
}

}  // namespace

uint32_t TScanFsWin32::Attributes(const std::wstring& path) {
  const std::wstring api = Api(path);
  if (api.empty()) return kNoFileAttributes;
  const DWORD a = GetFileAttributesW(api.c_str());
  return a == INVALID_FILE_ATTRIBUTES ? kNoFileAttributes : a;
}

int64_t TScanFsWin32::FileSize(const std::wstring& path) { return GetFileSize64(path); }

void TScanFsWin32::ListTree(const std::wstring& folder, std::vector<TScanListEntry>& list, TJobContext& job,
                            TFileWalkMode mode, bool recursive) {
  std::vector<TFileListEntry> lines;
  EnumFilesRecursive(folder, lines, job, mode, recursive);
  list.reserve(list.size() + lines.size());
  for (auto& l : lines) list.push_back({std::move(l.Path), l.Value});
}

TShortcutTarget TScanFsWin32::ResolveShortcut(const std::wstring& link) {
  return ::ResolveShortcut(link, SLR_NO_UI | SLR_NOSEARCH | SLR_NOTRACK | SLR_NOUPDATE);
}

std::wstring TScanFsWin32::ShortPath(const std::wstring& path) { return PathForm(path, GetShortPathNameW); }

std::wstring TScanFsWin32::LongPath(const std::wstring& path) {
  const std::wstring canonical = CanonicalPath(Api(path));
  if (canonical.empty()) return {};
  TNameListerWin32 lister;
  std::wstring why;
  return EstablishLongForm(lister, canonical, why);
}

std::wstring TScanFsWin32::Folder(int csidl) {
  return StripTrailingBackslashes(GetSpecialFolder(csidl), TRootBackslash::Keep);
}

std::wstring TScanFsWin32::ShellProgram() { return RunningShellProgram(); }

namespace {

// A text value of the key, its variables expanded; "" when it has none.
std::wstring ExpandedText(HKEY key, const wchar_t* name) {
  std::vector<wchar_t> value(1024);
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD type = 0, bytes = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
    const LONG rc = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
    if (rc == ERROR_MORE_DATA) {
      value.assign(bytes / sizeof(wchar_t) + 2, 0);
      continue;
    }
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    std::wstring text(value.data(), wcsnlen(value.data(), bytes / sizeof(wchar_t)));
    std::vector<wchar_t> expanded(32768);
    const DWORD n = ::ExpandEnvironmentStringsW(text.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
    return n == 0 || n > expanded.size() ? std::wstring() : std::wstring(expanded.data());
  }
  return {};
}

}  // namespace

std::vector<std::wstring> TScanFsWin32::ProfileFolders() {
  std::vector<std::wstring> out;
  fw::RegKey list;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0, KEY_READ,
                      list.Put()) != ERROR_SUCCESS)
    return out;
  for (const wchar_t* shared : {L"Public", L"Default"})
    if (std::wstring f = ExpandedText(list.Get(), shared); !f.empty()) out.push_back(std::move(f));
  for (DWORD i = 0;; ++i) {
    wchar_t sid[256] = {};
    DWORD length = 256;
    const LONG rc = ::RegEnumKeyExW(list.Get(), i, sid, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;  // no profile's key name is that long
    if (rc != ERROR_SUCCESS) break;
    fw::RegKey profile;
    if (::RegOpenKeyExW(list.Get(), sid, 0, KEY_QUERY_VALUE, profile.Put()) != ERROR_SUCCESS) continue;
    if (std::wstring f = ExpandedText(profile.Get(), L"ProfileImagePath"); !f.empty()) out.push_back(std::move(f));
  }
  for (std::wstring& f : out) f = StripTrailingBackslashes(f, TRootBackslash::Keep);
  return out;
}

std::wstring RunningShellProgram() {
  std::wstring image;
  DWORD pid = 0;
  if (HWND shell = ::GetShellWindow()) ::GetWindowThreadProcessId(shell, &pid);
  if (pid != 0) {
    fw::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    std::vector<wchar_t> buf(32768);
    DWORD n = static_cast<DWORD>(buf.size());
    if (process && ::QueryFullProcessImageNameW(process.Get(), 0, buf.data(), &n)) image.assign(buf.data(), n);
  }
  if (image.empty()) {
    // No desktop window to ask: the shell the system starts at logon.
    fw::RegKey key;
    wchar_t value[MAX_PATH + 1] = {};
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                        KEY_QUERY_VALUE, key.Put()) == ERROR_SUCCESS &&
        ::RegQueryValueExW(key.Get(), L"Shell", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes) ==
            ERROR_SUCCESS) {
      std::wstring shell(value, wcsnlen(value, MAX_PATH));
      const size_t blank = shell.find(L' ');
      if (blank != std::wstring::npos && shell.find(L'\\') == std::wstring::npos) shell.resize(blank);
      if (!shell.empty() && shell.find(L'\\') == std::wstring::npos) shell = JoinPath(WindowsFolder(), shell);
      image = shell;
    }
  }
  if (image.empty()) return {};
  std::wstring why;
  return FullLongPathOf(image, why);
}

std::wstring RunningProgramFolder() {
  std::vector<wchar_t> buf(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return {};
  return ScanFileDir(CanonicalPath(std::wstring(buf.data(), n)));
}

}  // namespace guard
