#pragma once
// The installed-program list of this system as the programs page loads it,
// for the commands that work on its entries. The 64-bit view: the 32-bit
// entries are read through their explicit Wow6432Node paths, so every
// location opens in this view.
#include <string>

#include "guard/win32/reg_door_win32.h"
#include "shell/programs/installed_programs.h"
#include "shell/programs/win32/program_fs_win32.h"
#include "shell/registry/win32/win32_registry_store.h"

namespace apps {

struct TInstalledList {
  guard::TRegistryDoorStore registry;
  shell::TProgramFsWin32 fs;
  shell::TUnInstList list;
  // Loads the merged list (Uninstall entries and Installer registrations).
  TInstalledList() { LoadInstalledPrograms({registry, fs, nullptr}, list); }
};

// The first record one of whose locations is `location` ("ROOT\path",
// long or short root name, any case); -1 when none.
int FindByLocation(const shell::TUnInstList& list, const std::wstring& location);

}  // namespace apps
