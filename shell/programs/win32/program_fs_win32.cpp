/*
 * Answers the list's file system questions with Win32 calls and the shell helpers. The methods
 * that depend on the special-folder table initialise it first, so callers need no set order. Calls
 * are qualified with shell:: because the unqualified name would find the member itself and
 * recurse.
 */
#include "shell/programs/win32/program_fs_win32.h"

#include <windows.h>

#include "shell/win32/file_helpers.h"
#include "shell/win32/shell_helpers.h"
using namespace base;

namespace shell {

void TProgramFsWin32::InitSpecialFolders() { shell::InitSpecialFolders(); }

uint32_t TProgramFsWin32::Attributes(const std::wstring& path) {
  if (path.empty()) return kNoFileAttributes;
  return ::GetFileAttributesW(path.c_str());
}

std::wstring TProgramFsWin32::ExecutablePart(const std::wstring& text, bool allowSecondDrive, bool wow64) {
  shell::InitSpecialFolders();
  std::wstring work = text;
  int first = 0, last = 0;
  ExtractExePath(work, first, last, allowSecondDrive, wow64);
  // The range is 1-based and inclusive: first 1 and last 3 take the three characters from offset
  // 0. A range outside the text counts as nothing located.
  if (first < 1 || last < first || static_cast<size_t>(last) > work.size()) return std::wstring();
  return work.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

std::wstring TProgramFsWin32::FirstFileWithExtension(const std::wstring& folder, const std::wstring& extension) {
  // One folder level inside a load that pumps between its entries itself:
  // no pump here, and nothing to cancel.
  TJobContext job;
  std::wstring found;
  FindFileInTree(folder, extension, job, found, true, false, false);
  return found;
}

std::wstring TProgramFsWin32::WindowsFolder() {
  shell::InitSpecialFolders();
  return shell::WindowsFolder();
}

std::wstring TProgramFsWin32::SystemFolder() {
  shell::InitSpecialFolders();
  return shell::SystemFolder();
}

}  // namespace shell
