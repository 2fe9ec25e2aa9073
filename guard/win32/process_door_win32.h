#pragma once
// The guarded door on the real system for processes, handles inside them
// and services (the rule: guard/process_door.h). Nothing else in the
// program calls TerminateProcess on another process, closes a handle
// inside one (DuplicateHandle with DUPLICATE_CLOSE_SOURCE), stops or
// deletes a service: each act here gathers the facts, asks the rule, and
// acts on the handle it judged, so the process or service judged is the
// one acted on.
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "guard/process_door.h"

namespace guard {

// This process's id and the system's folders.
TDoorSystem ThisDoorSystem();

// The process's image name (from the process snapshot, else its program
// file) and its program file; empty fields for what cannot be read.
TProcessFacts ProcessFactsOf(DWORD pid);

// Ends the process (TerminateProcess, exit code 0) and waits up to `waitMs`
// for it to go. With a `createTime` (100-ns units as the snapshots give it,
// not 0) a process that started at another time under the same id is not
// touched (NotFound). Done: it is gone; Unfinished: told to end and still
// there when the wait was over.
TDoorResult GuardedEndProcess(DWORD pid, DWORD waitMs = 5000, int64_t createTime = 0);
// Why GuardedEndProcess would refuse to end the process, asked the same way
// and acting on nothing; empty when it would let it pass (a process that is
// not there is no refusal). `facts`, when given, takes what the door read
// of the process (ProcessSubject names it). For a caller that offers the
// act, or acts by other means (the force library answers only done or
// not).
std::wstring ProcessEndRefusal(DWORD pid, TProcessFacts* facts = nullptr);

// Closes the handle `handle` inside process `pid` (its owner keeps
// running, and its next use of the handle fails as for any closed handle).
TDoorResult GuardedCloseHandle(DWORD pid, uintptr_t handle);

// The service's configuration as the door judges it (its program's full
// and final paths found on disk); ConfigRead false when it cannot be read,
// Exists false too when there is no such service.
TServiceFacts ServiceFactsOf(const std::wstring& name);
// Why the door would refuse to delete the service; empty when it would
// not, or when there is no such service.
std::wstring ServiceDeleteRefusal(const std::wstring& name);
// The service's program file as it lies on disk, in each form found (the
// full path of its command line, its long form; an unquoted line's
// arguments cut at the first blank that leaves a file), without the "\\?\"
// prefix; empty when the service or its file is not found.
std::vector<std::wstring> ServiceProgramFiles(const std::wstring& name);

// Asks the service to stop and waits, on the job's clock, until it says it
// has stopped: at most `waitMs`, and no longer once the job is cancelled.
// Done when it is stopped (or already was); Unfinished when it still runs
// at the end of the wait; NotFound for no such service.
TDoorResult GuardedStopService(const std::wstring& name, base::TJobContext& job, uint32_t waitMs = 10000);
// Deletes the service, asking it first to stop when it runs (without
// waiting: the service manager drops it once it ends).
TDoorResult GuardedDeleteService(const std::wstring& name);

// The manager's helpers of the same names, through the door: true when
// done.
// StopServiceAndWait on a job of the calling thread (on the GUI thread its
// windows go on answering while it waits).
bool StopServiceAndWait(const std::wstring& name, base::TJobContext& job, uint32_t waitMs = 10000);
bool StopServiceByName(const std::wstring& name);
bool DeleteServiceByName(const std::wstring& name);

}  // namespace guard
