/*
 * Works out what a target path really names, whether it belongs to the running system, and how to
 * describe it. IsCoreProcessPath collects the system's folders, tries the text rule on the path as
 * given, and then judges the place the path finally leads to; for something that may exist but
 * cannot be resolved it answers true, which means refused. FullLongPath is lenient instead and
 * falls back to the best form it got, so its result does not prove that a path exists.
 */
#include "uninstall/win32/complete_target_win32.h"

#include <windows.h>

#include "base/path_text.h"
#include "framework/handles.h"
#include "guard/win32/final_path_judge_win32.h"
#include "guard/win32/long_form_win32.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/win32/shell_helpers.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

// Relies on `fn` returning the length without the terminator when the text fits, and the needed
// size with it when it does not. A first answer of 300 grows the buffer to 301, the next call
// returns 299 and the text is cut to that. The needed size can change between calls, so it tries
// four times and then gives up with an empty text, as it does on failure.
std::wstring CallGrowing(const std::wstring& in, DWORD (*fn)(const wchar_t*, DWORD, wchar_t*)) {
  std::wstring out(MAX_PATH, L'\0');
  for (int tries = 0; tries < 4; ++tries) {
    const DWORD n = fn(in.c_str(), static_cast<DWORD>(out.size()), out.data());
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    out.resize(n + 1);
  }
  return {};
}

// These two adapters give CallGrowing one signature: the system calls take size and buffer in
// opposite order.
DWORD FullPathName(const wchar_t* in, DWORD size, wchar_t* out) { return ::GetFullPathNameW(in, size, out, nullptr); }
DWORD LongPathName(const wchar_t* in, DWORD size, wchar_t* out) { return ::GetLongPathNameW(in, out, size); }

// Reads a key's unnamed value. A missing key, a value that is not text, and one that is empty or
// over 65536 bytes all give an empty text; variables in a REG_EXPAND_SZ are not expanded.
std::wstring ClassesDefault(const std::wstring& key) {
  fw::RegKey k;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, k.Put()) != ERROR_SUCCESS) return {};
  DWORD type = 0, bytes = 0;
  if (::RegQueryValueExW(k.Get(), nullptr, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0 || bytes > 65536)
    return {};
  // The extra character leaves room for an odd byte count: 11 bytes give 5 + 1 characters, which
  // is 12 bytes.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(k.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
      ERROR_SUCCESS)
    return {};
  // The registry may hold text with or without its terminator, so the length comes from the bytes
  // read and trailing nulls are then removed: "abc" stored in 8 bytes is 4 characters, cut to 3.
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

}  // namespace

std::wstring FullLongPath(const std::wstring& path) {
  if (path.empty()) return path;
  std::wstring full = CallGrowing(path, FullPathName);
  if (full.empty()) return path;
  // GetLongPathNameW fails for a path that does not exist; the full form is then the answer.
  const std::wstring longForm = CallGrowing(full, LongPathName);
  return longForm.empty() ? full : longForm;
}

TCoreTargetFolders SystemCoreFolders() {
  TCoreTargetFolders folders;
  std::wstring own(MAX_PATH, L'\0');
  for (;;) {
    // This call does not tell the size it needs: a cut-off name returns the buffer size itself.
    // Only n below the size proves the name is whole, so the buffer doubles from 260 to 520 and
    // on.
    const DWORD n = ::GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
    if (n == 0) {
      own.clear();
      break;
    }
    if (n < own.size()) {
      own.resize(n);
      break;
    }
    own.resize(own.size() * 2);
  }
  folders.OwnExe = own;
  folders.WindowsFolder = WindowsFolder();
  folders.SystemFolders.push_back(SystemFolder());
  // The 32-bit system folder holds 32-bit copies of the same processes.
  wchar_t wow[MAX_PATH];
  // Zero means there is no such folder to report, as on 32-bit Windows, and a count of MAX_PATH or
  // more means `wow` was not filled; both use the name built from the Windows folder.
  const UINT n = ::GetSystemWow64DirectoryW(wow, MAX_PATH);
  if (n > 0 && n < MAX_PATH)
    folders.SystemFolders.emplace_back(wow, n);
  else if (!folders.WindowsFolder.empty())
    folders.SystemFolders.push_back(folders.WindowsFolder + L"\\SysWOW64");
  folders.Shell = RunningShellProgram();
  return folders;
}

bool IsCoreProcessPath(const std::wstring& path) {
  // The shell may be restarted elsewhere while the program runs.
  const TCoreTargetFolders folders = SystemCoreFolders();
  // Unlike FullLongPath this does not hand back its input on failure; the empty result is what the
  // check below refuses on. The reason text is dropped.
  const auto longPath = [](const std::wstring& p) {
    std::wstring why;
    return FullLongPathOf(p, why);
  };
  if (IsCoreProcessTarget(path, folders, longPath)) return true;
  // Judged again where it really leads: a folder link or a drive letter
  // aliasing the Windows folder reaches the core processes under a name the
  // text rule does not know. What cannot be read is refused.
  // Nothing there reaches anything: the caller reports it missing.
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Other errors, such as access denied, do not show that the target is absent, so the judging
    // goes on.
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  }
  const std::wstring longForm = longPath(path);
  if (longForm.empty()) return true;
  std::vector<std::wstring> guarded;
  for (const std::wstring* p : {&folders.OwnExe, &folders.WindowsFolder, &folders.Shell})
    if (!p->empty()) guarded.push_back(longPath(*p));
  for (const std::wstring& p : folders.SystemFolders) guarded.push_back(longPath(p));
  TFinalPathSourceWin32 source;
  TFinalPathJudge judge(source, std::move(guarded));
  std::wstring final;
  if (!judge.Refusal(longForm, &final).empty()) return true;
  // The text rule runs again only if the path led somewhere else. With D:\w linked to the Windows
  // folder, D:\w\explorer.exe is judged here by its name under the Windows folder.
  return !SameScanText(final, longForm) && IsCoreProcessTarget(final, folders, longPath);
}

bool SameFullPath(const std::wstring& a, const std::wstring& b) {
  if (a.empty() || b.empty()) return false;
  // A short name and its long form compare equal, but links are not followed, so one file reached
  // through two folders counts as two.
  return SameScanText(FullLongPath(a), FullLongPath(b));
}

std::wstring DescribeTargetWin32(const std::wstring& path) {
  TDescribeSeams seams;
  seams.ReadVersion = [](const std::wstring& p, TTargetVersionInfo& out) {
    TFileInfo info;
    if (!ReadVersionInfo(p, info)) return false;
    out.CompanyName = info.CompanyName;
    out.ProductName = info.ProductName;
    out.FileVersion = info.FileVersion;
    out.ProductVersion = info.ProductVersion;
    return true;
  };
  seams.ClassesDefault = ClassesDefault;
  seams.IsFolder = [](const std::wstring& p) {
    const DWORD attrs = ::GetFileAttributesW(p.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the folder bit too, so it must be ruled out first.
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  return DescribeTarget(path, seams);
}

}  // namespace uninstall
