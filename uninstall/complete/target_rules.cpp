#include "uninstall/complete/target_rules.h"

#include <cmath>

#include "base/path_text.h"
#include "uninstall/scan/related_name_matcher.h"

std::vector<std::wstring> CoreProcessPaths(const TCoreTargetFolders& folders) {
  std::vector<std::wstring> paths;
  if (!folders.OwnExe.empty()) paths.push_back(folders.OwnExe);
  if (!folders.WindowsFolder.empty())
    paths.push_back(IncludeTrailingPathDelimiter(folders.WindowsFolder) + L"explorer.exe");
  static const wchar_t* const kCore[] = {L"smss.exe",     L"csrss.exe",    L"lsass.exe",
                                         L"svchost.exe",  L"services.exe", L"winlogon.exe"};
  for (const std::wstring& system : folders.SystemFolders) {
    if (system.empty()) continue;
    for (const wchar_t* name : kCore) paths.push_back(IncludeTrailingPathDelimiter(system) + name);
  }
  return paths;
}

bool IsCoreProcessTarget(const std::wstring& path, const TCoreTargetFolders& folders, const TLongPathProc& longPath) {
  const std::wstring target = longPath ? longPath(path) : path;
  for (const std::wstring& core : CoreProcessPaths(folders)) {
    // The core paths come from the system's own folders, but the own
    // executable may have been started through a short name.
    const std::wstring coreLong = longPath ? longPath(core) : core;
    if (SameScanText(target, coreLong) || SameScanText(target, core)) return true;
  }
  return false;
}

std::wstring CoreTargetRefusalText(const std::wstring& path) {
  return L"It's not recommended that you uninstall this program, select another\r\n"
         L"program you want to uninstall and try again.\r\n\r\n" +
         path;
}

std::wstring TargetNameOf(const std::wstring& path, bool isExistingFile) {
  std::wstring name = ExtractFileName(path);
  if (isExistingFile) {
    const std::wstring ext = ExtractFileExt(name);
    name.erase(name.size() - ext.size());
  }
  return name;
}

std::wstring DropNoticeText(int dropKind) {
  switch (dropKind) {
    case 1:
      return L"Does not support multi-file scan, please select one file or shortcut and try again.";
    case 2:
      return L"Does not support directory scan, please select one file or shortcut and try again.";
    default:
      return {};
  }
}

int RemovalPercent(int64_t done, int64_t total) {
  if (total <= 0 || done <= 0) return 0;
  if (done >= total) return 100;
  return static_cast<int>(std::lround(100.0 * static_cast<double>(done) / static_cast<double>(total)));
}

std::wstring WizardChoiceCaption(const std::wstring& name) { return L"Uninstall \"" + name + L"\" by"; }
