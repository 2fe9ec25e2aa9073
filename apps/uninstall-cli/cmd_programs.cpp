// `uninstall-cli programs`: the installed-program list as the programs page
// loads it (paths resolved), as one JSON document on stdout.
#include <string>
#include <vector>

#include "apps/uninstall-cli/commands.h"
#include "base/console.h"
#include "uninstall/programs/installed_programs.h"
#include "uninstall/programs/programs_json.h"
#include "uninstall/programs/win32/program_fs_win32.h"
#include "uninstall/win32/win32_registry_store.h"

// `args` are the words after "programs"; the subcommand takes none.
int CmdPrograms(const std::vector<std::wstring>& args) {
  if (!args.empty()) return UsageError(kDriver, "programs takes no arguments");
  // The 64-bit view: the 32-bit entries are read through their explicit
  // Wow6432Node paths, so every location printed opens in this view.
  Win32RegistryStore registry;
  TProgramFsWin32 fs;
  TUnInstList list;
  LoadInstalledPrograms({registry, fs, nullptr}, list);
  ConsoleOut(ProgramsToJson(list));
  return kExitDone;
}
