#pragma once
// The rows of the running-program picker: the running processes (ids above
// 10) with their executables, and the running services with their image
// paths as stored (arguments included). Rows whose executable was made by
// the system's maker are marked hidden, as the picker shows them unless the
// manager's show-all options are on.
#include <cstdint>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "shell/system/process_info.h"
#include "shell/system/serv_data.h"

namespace uninstall {

struct TRunningProcessRow {
  uint32_t Pid = 0;
  std::wstring ImageName;
  std::wstring Image;  // full path; empty when the process cannot be read
  bool Hidden = false;
};

struct TRunningServiceRow {
  std::wstring Name;
  std::wstring DisplayName;
  std::wstring ImagePath;
  bool Hidden = false;
};

// Refreshes `list` in place and drops the processes with ids of 10 and less.
void RefreshPickerProcesses(shell::TProcessList& list, base::TJobContext& job);
std::vector<TRunningProcessRow> RunningProcessRows(const shell::TProcessList& list, bool showAll);
// The running services of `services` (GetServiceList), in its order.
std::vector<TRunningServiceRow> RunningServiceRows(const shell::TServList& services, bool showAll);

}  // namespace uninstall
