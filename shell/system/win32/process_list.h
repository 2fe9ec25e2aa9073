#pragma once
// The process side of the manager: snapshots of the running processes
// through the native system information, each process's executable and
// user, the privileges the manager asks for, and ending a process the
// user chose.
#include <windows.h>
#include <cstdint>
#include <string>

#include "base/job_context.h"
#include "shell/system/process_info.h"

namespace shell {

// Updates `list` from a new snapshot, timed on the job's clock (see
// TProcessList::Apply). Errors leave the list as it was. One thread only
// (the GUI thread): the snapshot buffer is kept from call to call, so a
// refresh allocates only for processes it has not seen.
void RefreshProcessList(TProcessList& list, base::TJobContext& job);

// The full path of the process's executable (QueryFullProcessImageNameW);
// empty when the process cannot be opened or has ended.
std::wstring GetProcessImagePath(DWORD pid);
// The account the process runs as: `user` and `domain` as the system names
// them, or the SID text in `user` (domain empty) when the SID has no name.
// False, texts empty, when the token cannot be read.
bool GetProcessUser(HANDLE process, std::wstring& user, std::wstring& domain);
// "S-1-5-18" form of a SID; empty for an invalid one.
std::wstring SidToString(PSID sid);
// Enables a privilege of the own process token; true when it is enabled
// now.
bool EnablePrivilege(const wchar_t* name);

// The image name ("app.exe") the process snapshot gives for the id; empty
// when no process has it.
std::wstring ProcessSnapshotName(DWORD pid);
// Ending a process, and whether it may be ended, is the guard's
// (guard/win32/process_door_win32.h).

// The process with this id is the one that started at `createTime` (100-ns
// units, as the snapshots give it); false when it is gone or another.
bool IsSameProcess(DWORD pid, int64_t createTime);

}  // namespace shell
