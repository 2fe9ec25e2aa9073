#pragma once
// Subcommands of uninstall-cli: each gets the arguments after its name and
// returns a driver exit code (base/console.h).
#include <string>
#include <vector>

#include "base/console.h"
#include "base/json_writer.h"

namespace apps {

using Args = std::vector<std::wstring>;

// The driver's name and usage, for every message of every subcommand.
extern const base::DriverInfo kDriver;

int ExportCommand(const Args& args);
int ImportCommand(const Args& args);
int CmdPrograms(const Args& args);
int CmdFind(const Args& args);
int CmdDeleteEntry(const Args& args);
int CmdFixEntries(const Args& args);
int CmdRunUninstaller(const Args& args);
int CmdClassify(const Args& args);
int CmdScan(const Args& args);
int CmdRemove(const Args& args);
int CmdBackups(const Args& args);
int CmdRestore(const Args& args);
int CmdRestoreInfo(const Args& args);
int CmdRmBackup(const Args& args);
int CmdFullBackup(const Args& args);
int CmdSpecialList(const Args& args);
int CmdHelpRequest(const Args& args);
int CmdHelpStatus(const Args& args);
int CmdCheckTarget(const Args& args);
int CmdKillByImage(const Args& args);
int CmdRunning(const Args& args);

// JSON array of strings (UTF-8 out).
std::string JsonStringList(const std::vector<std::wstring>& items);
// The backup tree beside this program.
std::wstring DefaultBackupRoot();

}  // namespace apps
