#pragma once
// The leftover scanner on the real system, for the classify and scan
// subcommands: the registry in the 64-bit view (32-bit entries through their
// Wow6432Node paths, as `programs` reads them), the real file system and
// shell, and this program's folder as the uninstaller's.
#include <memory>
#include <string>

#include "guard/win32/final_path_judge_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/programs/win32/program_fs_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/win32/scan_task_host.h"
#include "uninstall/scan/ai_scan_task.h"

namespace apps {

struct ScanSeamsWin32 {
  guard::TRegistryDoorStore registry;
  shell::TProgramFsWin32 programFs;
  guard::TScanFsWin32 fs;
  guard::TFinalPathSourceWin32 finalPaths;
  uninstall::TScanSeams Seams() {
    return uninstall::TScanSeams{fs, registry, programFs, guard::RunningProgramFolder(), &finalPaths};
  }
};

// {"refused":true,"reason":"..."} on stdout, the reason on stderr; exit 3.
int PrintRefusal(const std::wstring& what, const std::wstring& reason);

}  // namespace apps
