/*
 * Joins folder and program name unchanged, so the folder must end with a separator, and has the
 * shell open the result.
 */
#include "mainwnd/updater_launch.h"

#include "framework/shell_ui.h"

namespace mainwnd {

bool LaunchUpdater(const std::wstring& productKey, const std::wstring& exeName, const std::wstring& folder) {
  if (folder.empty() || exeName.empty()) return false;
  return fw::ShellOpen(folder + exeName, L" /ProgramName=" + productKey, L"open", folder, SW_SHOWNORMAL);
}

}  // namespace mainwnd
