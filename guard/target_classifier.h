#pragma once
// The system's folders in four lists (the complete uninstall's, and the deny
// list every tool that deletes builds from them), and the preparation of a
// complete uninstall: the classification of the user's target (an executable,
// a shortcut, a program folder or a Start-menu group) into the folders it
// occupies and its relation to the system's folders, and the names the
// program may be registered under. Unsafe targets are refused, and targets
// that do not exist reported, here, before anything is listed. Portable, over
// TScanFs.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/job_context.h"
#include "guard/protected_targets.h"
#include "guard/scan_fs.h"
#include "guard/scope_rule.h"

namespace guard {

struct TShortcutLocation {
  std::wstring Folder;
  std::wstring Name;  // the location's name in a result's description
};

struct TScanFolders {
  std::vector<std::wstring> SystemFolders;   // Windows, System, SysWOW64
  std::vector<std::wstring> SpecialFolders;  // Start menus, profile, program folders ...
  std::vector<std::wstring> DataFolders;     // desktops, documents, favourites, startup ...
  std::vector<TShortcutLocation> ShortcutLocations;
  // "%ProgramFiles%" and the like with their folders, in table order.
  std::vector<std::pair<std::wstring, std::wstring>> PercentNames;
  // The Start menus' program folders (the user's, everyone's): the groups lie in them.
  std::vector<std::wstring> ProgramGroupRoots;
  // The running shell's program (long, canonical); empty when unknown.
  std::wstring Shell;

  // Every folder of the first four lists, for the protected targets.
  std::vector<std::wstring> AllFolders() const;
};

TScanFolders CollectSystemFolders(TScanFs& fs);

struct TTargetClassification {
  std::wstring Target;  // canonical long form of the target
  // Empty when the target was accepted; else why it was refused (then
  // nothing else is filled).
  std::wstring Refusal;
  // Empty when the target exists; else what does not (the target, or the
  // target of the shortcut that was named): nothing can be scanned for it,
  // and nothing else is filled.
  std::wstring Missing;
  // The target (first line, its size) and, for a folder, everything below it.
  std::vector<TScanListEntry> TargetFiles;
  // The folders (or single files) the target occupies; none lies in another.
  // The target's own (a shortcut's: where it leads); the shortcuts inside
  // a Start-menu group add theirs, those inside any other folder none.
  std::vector<std::wstring> TargetFolders;
  // The folder a file target lies in, when the scope rule refused to take it
  // whole (a folder everyone's profiles hold, the Windows folder, another
  // user's profile...): the file then stands for itself, or is refused.
  std::vector<TSkippedScope> SkippedScopes;
  int32_t SystemHits = 0;
  int32_t SpecialHits = 0;
  int32_t DataHits = 0;
};

// A target (or a file a shortcut of it names) at or below the Windows folder
// or a System folder (either view), or the running shell wherever it lies,
// is refused; so is a target whose long form cannot be established. The
// folder a file target lies in (an uninstaller's, an InstallLocation's) is
// a scope: taken whole only when the scope rule lets it.
void ClassifyTarget(TScanFs& fs, const TScanFolders& folders, const TProtectedTargets& protect,
                    const std::wstring& target, base::TJobContext& job, TTargetClassification& out);

// Why the complete uninstall never takes this file or folder (long,
// canonical): it lies in the system's own folders or is the running shell.
// Empty when it may.
std::wstring SystemPlaceRefusal(const TScanFolders& folders, const std::wstring& path);

// For each target folder F: F, its %-name form and its 8.3 form (when the
// system has one). `isFile` tells which names stand for a file.
void AddRelatedNames(TScanFs& fs, const TScanFolders& folders, const std::vector<std::wstring>& targetFolders,
                     std::vector<std::wstring>& names, std::vector<bool>& isFile);

// 1 system, 2 special path, 3 data path, 0 Uninstall entry found, 4 none.
int TargetClass(int32_t systemHits, int32_t specialHits, int32_t dataHits, int32_t uninstallEntryCount);

}  // namespace guard
