/*
 * Turns the process and service lists into plain rows for a picker, in list order. Hidden rows are
 * still returned, only marked. Process ids are filtered in RefreshPickerProcesses alone, so it has
 * to run before RunningProcessRows.
 */
#include "uninstall/win32/running_programs.h"

#include "shell/system/manager_rules.h"
#include "shell/system/win32/process_list.h"
#include "shell/system/win32/service_list.h"
using namespace base;
using namespace shell;

namespace uninstall {

void RefreshPickerProcesses(TProcessList& list, TJobContext& job) {
  RefreshProcessList(list, job);
  list.RemoveIf([](const TProcessInfo& p) { return p.ProcessId <= 10; });
}

std::vector<TRunningProcessRow> RunningProcessRows(const TProcessList& list, bool showAll) {
  std::vector<TRunningProcessRow> rows;
  for (size_t i = 0; i < list.Count(); ++i) {
    const TProcessInfo& p = list[i];
    TRunningProcessRow row;
    row.Pid = p.ProcessId;
    row.ImageName = p.ImageName;
    row.Image = p.ImagePath;
    // The company name is looked up only when showAll is off and the path is known; a process
    // without a readable path is therefore never hidden.
    row.Hidden = !showAll && !row.Image.empty() && !VisibleByCompany(false, ExecutableCompanyName(row.Image));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TRunningServiceRow> RunningServiceRows(const TServList& services, bool showAll) {
  std::vector<TRunningServiceRow> rows;
  for (const tAG_ServData& s : services) {
    // Any other state, such as paused or still starting, gives no row.
    if (s.CurrentState != kServiceRunning) continue;
    TRunningServiceRow row;
    row.Name = s.ServiceName;
    row.DisplayName = s.DisplayName;
    row.ImagePath = s.ImagePath;
    row.Hidden = !IsServiceShown(s, showAll);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace uninstall
