#pragma once
// The two shortcut searches of the leftover scan: Start-menu shortcuts
// whose target lies in the target's folder, and shortcuts in the shortcut
// locations (desktops, startup folders, Start menus, Quick Launch) whose
// target lies in one of the target folders. Shortcuts are resolved without
// searching the disk; prefix tests hold on path boundaries only. Portable,
// over TScanFs.
#include <cstdint>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "guard/scan_fs.h"
#include "guard/target_classifier.h"

namespace uninstall {

struct TFoundShortcut {
  std::wstring Path;
  int64_t Size = 0;
  std::wstring Location;  // the location's name (shortcut locations only)
};

// Nothing when `skip`, when the target lies directly in a drive root, or
// when the target is itself a Start-menu item.
void FindStartMenuShortcuts(guard::TScanFs& fs, const std::wstring& target, bool skip, base::TJobContext& job,
                            std::vector<TFoundShortcut>& found);

// A location inside a target folder is skipped: its shortcuts go with that
// folder.
void FindShortcutsInLocations(guard::TScanFs& fs, const std::vector<guard::TShortcutLocation>& locations,
                              const std::vector<std::wstring>& targetFolders, base::TJobContext& job,
                              std::vector<TFoundShortcut>& found);

}  // namespace uninstall
