// The complete-uninstall page's checks from the command line:
// `check-target <path>` (would the page take it), `kill-by-image <path>...`
// (the in-use warning's "Close Open files && Continue") and `running` (the
// rows of the running-program picker).
#include <windows.h>

#include "apps/uninstall-cli/commands.h"
#include "apps/uninstall-cli/scan_seams.h"
#include "base/console.h"
#include "base/text.h"
#include "shell/system/win32/service_list.h"
#include "uninstall/win32/complete_target_win32.h"
#include "uninstall/win32/kill_by_image.h"
#include "uninstall/win32/running_programs.h"
using namespace base;
using namespace shell;
using namespace uninstall;

namespace apps {

namespace {

// Prints the one JSON answer and returns the exit code that agrees with it. Callers pass -1 as the
// class when the target was refused.
int Accepted(bool accepted, const std::wstring& reason, int targetClass) {
  ConsoleOut(std::string("{\"accepted\":") + (accepted ? "true" : "false") +
             ",\"reason\":" + JsonStringLiteral(reason) + ",\"class\":" + std::to_string(targetClass) + "}\n");
  return accepted ? kExitDone : kExitRefused;
}

}  // namespace

int CmdCheckTarget(const Args& args) {
  // Options are looked at before the arguments are counted, so a mistyped option is reported by
  // name rather than as a wrong count.
  for (const auto& a : args)
    if (a.rfind(L"--", 0) == 0) return UnknownCommand(kDriver, a);
  if (args.size() != 1) return UsageError(kDriver, "check-target takes one path");
  const std::wstring& target = args[0];
  // The empty path is caught before the system call. Attributes that cannot be read for any reason
  // count as missing, and this path prints no JSON.
  if (target.empty() || ::GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
    return ReportError(kDriver, L"checking " + target, L"no such file or folder");
  // Decided on the path alone, before a scan task is set up for it.
  if (IsCoreProcessPath(target)) {
    // The return value is dropped on purpose: this call only writes the message, and Accepted
    // below supplies both the JSON and the exit code.
    ReportError(kDriver, L"checking " + target, L"refused: a core process of the system, or this program",
                kExitRefused);
    return Accepted(false, CoreTargetRefusalText(target), -1);
  }
  ScanSeamsWin32 seams;
  TAIScanTask task(*Win32ScanTaskHost(), 0, seams.Seams());
  task.TargetPath = target;
  // Only the target is confirmed; StartScan is not called. The outcome is read from the task's
  // Missing, Refusal and TargetClassFound, and the class counts only when the first two are empty.
  task.ConfirmTarget(nullptr);
  if (!task.Missing.empty()) return ReportError(kDriver, L"checking " + target, task.Missing);
  if (!task.Refusal.empty()) {
    ReportError(kDriver, L"checking " + target, L"refused: " + task.Refusal, kExitRefused);
    return Accepted(false, task.Refusal, -1);
  }
  return Accepted(true, L"", task.TargetClassFound);
}

int CmdKillByImage(const Args& args) {
  for (const auto& a : args)
    if (a.rfind(L"--", 0) == 0) return UnknownCommand(kDriver, a);
  if (args.empty()) return UsageError(kDriver, "kill-by-image needs at least one path");
  std::string out = "{\"ended\":[";
  // One list is handed to every call, so processes that stayed are reported together after the
  // last path.
  std::vector<TKeptProcess> kept;
  // Declared outside the path loop so that the commas also join results across paths: one process
  // for each of two paths gives two objects with one comma between them.
  bool first = true;
  size_t endedCount = 0;
  for (const std::wstring& path : args) {
    for (const TEndedProcess& p : KillProcessesByImage(path, &kept)) {
      out += first ? "" : ",";
      first = false;
      ++endedCount;
      out += "{\"pid\":" + std::to_string(p.Pid) + ",\"image\":" + JsonStringLiteral(p.Image) + "}";
    }
  }
  out += "],\"kept\":[";
  first = true;
  bool refused = false;
  for (const TKeptProcess& k : kept) {
    out += first ? "" : ",";
    first = false;
    refused = refused || k.Refused;
    out += "{\"pid\":" + std::to_string(k.Pid) + ",\"image\":" + JsonStringLiteral(k.Image) +
           ",\"refused\":" + (k.Refused ? "true" : "false") + ",\"why\":" + JsonStringLiteral(k.Why) + "}";
  }
  ConsoleOut(out + "]}\n");
  // The JSON is already out; these calls add a message for each process that stayed, and the exit
  // code is chosen separately below.
  for (const TKeptProcess& k : kept)
    ReportError(kDriver, L"kill-by-image " + k.Image + L" (pid " + std::to_wstring(k.Pid) + L")", k.Why, kExitRefused);
  // No kept process means success, even if none was running. Two ended and one kept is a partial
  // result. With none ended, a single refusal among the kept ones is enough for kExitRefused;
  // otherwise it is kExitError.
  if (kept.empty()) return kExitDone;
  if (endedCount > 0) return kExitPartial;
  return refused ? kExitRefused : kExitError;
}

int CmdRunning(const Args& args) {
  bool showAll = false;
  for (const auto& a : args) {
    if (a == L"--show-all")
      showAll = true;
    else if (a.rfind(L"--", 0) == 0)
      return UnknownCommand(kDriver, a);
    else
      return UsageError(kDriver, "running takes no arguments");
  }
  TProcessList list;
  TJobContext job;
  RefreshPickerProcesses(list, job);
  std::string out = "{\"processes\":[";
  bool first = true;
  // The choice of rows is left to RunningProcessRows; nothing is filtered here, and the "hidden"
  // field tells the rows apart when --show-all is given.
  for (const TRunningProcessRow& r : RunningProcessRows(list, showAll)) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "{\"pid\":" + std::to_string(r.Pid) + ",\"name\":" + JsonStringLiteral(r.ImageName) +
           ",\"image\":" + JsonStringLiteral(r.Image) + ",\"hidden\":" + (r.Hidden ? "true" : "false") + "}";
  }
  out += "],\"services\":[";
  TServList services;
  GetServiceList(services);
  // Reset for the second array, which would otherwise begin with a comma after any process row.
  first = true;
  for (const TRunningServiceRow& r : RunningServiceRows(services, showAll)) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "{\"name\":" + JsonStringLiteral(r.Name) + ",\"image_path\":" + JsonStringLiteral(r.ImagePath) +
           ",\"hidden\":" + (r.Hidden ? "true" : "false") + "}";
  }
  ConsoleOut(out + "]}\n");
  return kExitDone;
}

}  // namespace apps
