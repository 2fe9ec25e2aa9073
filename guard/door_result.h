#pragma once
// The one answer of the guarded doors (files and folders, guard/door.h;
// processes, handles and services, guard/process_door.h): what was done or
// refused and why, the same shape for every act, so the callers' JSON,
// Status columns and summaries say it alike. Portable.
#include <cstdint>
#include <string>

namespace guard {

enum class TDoorOutcome {
  Done,        // deleted, moved, ended, closed, stopped: done and verified
  Refused,     // the door's rule: nothing was done
  NotFound,    // no such file, folder, process, handle or service: nothing done (a delete counts it gone)
  Failed,      // the system would not: nothing was done, or it did not hold
  Unfinished,  // asked, and not yet so when the wait was over (a process still running, a service still stopping)
};

struct TDoorResult {
  TDoorOutcome Outcome = TDoorOutcome::Failed;
  // What was asked about, as a user would name it: "C:\data\a.txt",
  // "csrss.exe (pid 412)", "service MountMgr".
  std::wstring Subject;
  // Why it was refused or failed; empty when done.
  std::wstring Why;
  // A file or folder: where it lies as the system named it when judged
  // (links and drive aliases followed); "" when it was not reached.
  std::wstring FinalPath;
  // The system's error code of a failure; 0 otherwise.
  uint32_t Error = 0;

  bool Done() const { return Outcome == TDoorOutcome::Done; }
  bool Refused() const { return Outcome == TDoorOutcome::Refused; }
  // Nothing of the item is left at its name: deleted now, or never there.
  bool Gone() const { return Outcome == TDoorOutcome::Done || Outcome == TDoorOutcome::NotFound; }
};

}  // namespace guard
