#pragma once
// The force delete on the real system, behind the forcible remover's
// "Force Delete", remover-cli, sysmgr-cli and Hexfell.dll's FDelFile. What a
// plain delete leaves is freed: the handles other processes hold on the
// items are found in one read of the system's handle table and closed from
// outside; a program running an item as its program file or a library is
// ended only when the caller allows it and the system does not need it;
// what still stays is scheduled for deletion at the next start. An item
// counts as gone only when it is verifiably gone. Those decisions are the
// portable ForceDeleteWith (tools/remover/force_delete_policy.h); this side
// answers its questions from the system, through the guard's doors.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "guard/win32/door_win32.h"
#include "tools/remover/force_delete_policy.h"
#include "tools/remover/remover_fs.h"

namespace tools {

struct TForceDeleteOptions {
  // End the programs that run an item (never one the system needs).
  bool EndPrograms = false;
  // How a program is ended; true when it is gone. Unset: as FKillPro does.
  std::function<bool(uint32_t pid)> EndProcess;
  // The longest a question about one open file may take.
  uint32_t QueryBoundMs = 500;
  // The door every delete goes through (the caller's protection); unset,
  // one holding the system's deny list, refusing what a link leads to.
  guard::TFileDoor* Door = nullptr;
};

// What one call saw, for measurements.
struct TForceDeleteStats {
  bool TableRead = false;
  size_t HandlesInSystem = 0;
  size_t FileHandles = 0;  // file handles of other processes
  size_t Queried = 0;      // of those, disk files whose name was asked
};

// The items must have passed the remover's protection and link rule.
void ForceDeleteItems(std::vector<TRemoverForceItem>& items, const TForceDeleteOptions& options, base::TJobContext& job,
                      TForceDeleteStats* stats = nullptr);

// ForceDeleteTypedPath on the real system, with this program's folder
// `ownFolder` in the deny list.
TForceDeletePathResult ForceDeletePath(const std::wstring& typed, const std::wstring& ownFolder,
                                       const TForceDeleteOptions& options);

}  // namespace tools
