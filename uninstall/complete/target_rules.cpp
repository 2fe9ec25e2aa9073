/*
 * Tells whether a path names something that must not be removed, and makes the small texts and the
 * percentage the page shows. The functions share no state. The long-form lookup comes in as a
 * callable that may be empty, and paths are then compared as given.
 */
#include "uninstall/complete/target_rules.h"

#include <cmath>

#include "base/path_text.h"
#include "guard/protected_targets.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

bool IsCoreProcessTarget(const std::wstring& path, const TCoreTargetFolders& folders, const TLongPathProc& longPath) {
  if (path.empty()) return false;
  const std::wstring target = longPath ? longPath(path) : path;
  // A spelling whose long form cannot be read back may name anything.
  if (target.empty()) return true;
  if (IsOnSystemShare(target)) return true;
  const std::wstring drivePath = AdminShareToDrive(target);
  // The folders and files come from the system, but the own executable
  // may have been started through a short name: both forms count.
  auto forms = [&](const std::wstring& p) {
    // The spelling as given stays in the list even when the lookup returns nothing, so a failed
    // lookup cannot drop a file or folder from the comparison.
    std::vector<std::wstring> out{p};
    if (longPath && !p.empty())
      if (std::wstring l = longPath(p); !l.empty() && l != p) out.push_back(l);
    return out;
  };
  // These two must match as whole paths, while the folders below match as prefixes. An empty
  // entry, such as an unknown shell, matches nothing.
  for (const std::wstring& file : {folders.OwnExe, folders.Shell})
    for (const std::wstring& f : forms(file))
      if (!f.empty() && SameScanText(drivePath, f)) return true;
  std::vector<std::wstring> system = folders.SystemFolders;
  system.push_back(folders.WindowsFolder);
  for (const std::wstring& folder : system)
    for (const std::wstring& f : forms(folder))
      if (!f.empty() && PathHasPrefix(drivePath, f)) return true;
  return false;
}

std::wstring CoreTargetRefusalText(const std::wstring& path) {
  return L"It's not recommended that you uninstall this program, select another\r\n"
         L"program you want to uninstall and try again.\r\n\r\n" +
         path;
}

std::wstring TargetNameOf(const std::wstring& path, bool isExistingFile) {
  std::wstring name = ExtractFileName(path);
  // A folder named `Tool 2.5` keeps its full name, as the part after its dot is no extension.
  if (isExistingFile) {
    const std::wstring ext = ExtractFileExt(name);
    name.erase(name.size() - ext.size());
  }
  return name;
}

std::wstring DropNoticeText(int dropKind) {
  switch (dropKind) {
    case 1: return L"Does not support multi-file scan, please select one file or shortcut and try again.";
    case 2: return L"Does not support directory scan, please select one file or shortcut and try again.";
    default: return {};
  }
}

int RemovalPercent(int64_t done, int64_t total) {
  if (total <= 0 || done <= 0) return 0;
  if (done >= total) return 100;
  // Rounds to the nearest percent: 1 of 3 gives 33, and 199 of 200 (99.5) already gives 100.
  return static_cast<int>(std::lround(100.0 * static_cast<double>(done) / static_cast<double>(total)));
}

std::wstring WizardChoiceCaption(const std::wstring& name) { return L"Uninstall \"" + name + L"\" by"; }

}  // namespace uninstall
