#pragma once
// The force delete's decisions, apart from the system calls that carry them
// out. What a plain delete leaves is freed in steps, each asked of a
// TForceDeleteSystem: the handles other processes hold on the items are
// closed from outside (never inside a process the system needs: the door
// refuses, and the item waits for the next start with that reason); a
// program running an item as its program file or a library is ended only
// when the caller allows it and the door does not refuse; a file whose
// handles are all closed and that still stays is mapped into a program's
// memory. What a program still holds after all is scheduled for the next
// start; what stays for another reason (access denied, a link no call
// removes) is not. What the door refuses at the act is not freed, forced
// or scheduled. An item counts as gone only when the system says it is.
// The Win32 side (win32/force_delete.cpp) answers the questions from the
// real system; the tests from a script. Portable.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "guard/door.h"
#include "tools/remover/remover_fs.h"

namespace tools {

// A handle another process has open on one of the items asked about.
struct TForceHandle {
  uint32_t Pid = 0;
  uintptr_t Handle = 0;
  size_t Item = 0;  // index into the items asked about
};

// A process running one of the items asked about (or a file below a folder
// item) as its program file or a library.
struct TForceImage {
  uint32_t Pid = 0;
  size_t Item = 0;
};

class TForceDeleteSystem {
 public:
  virtual ~TForceDeleteSystem() = default;
  // The item through the guarded door: a file or link removed, a folder
  // deleted as a tree.
  virtual guard::TDoorResult Remove(const TRemoverForceItem& item, base::TJobContext& job) = 0;
  // Verifiably nothing left at the path.
  virtual bool Gone(const std::wstring& path) = 0;
  // One look at the handles open in the system: those on the items (for a
  // folder, on anything at or below it). False when that look could not be
  // had.
  virtual bool FindHandles(const std::vector<const TRemoverForceItem*>& items, std::vector<TForceHandle>& found) = 0;
  // Closes a holder's handle from outside, through the door.
  virtual guard::TDoorResult CloseHandle(uint32_t pid, uintptr_t handle) = 0;
  virtual std::vector<TForceImage> FindImages(const std::vector<const TRemoverForceItem*>& items) = 0;
  // The door's reason not to end the process ("" when it may be ended).
  virtual std::wstring EndRefusal(uint32_t pid) = 0;
  // Ends the process; true when it is gone.
  virtual bool EndProgram(uint32_t pid) = 0;
  // The file opens for deletion and yet the system refuses to mark it
  // deleted: a view of it is mapped into a program's memory.
  virtual bool StaysMapped(const std::wstring& path) = 0;
  // The processes the system names as having a view of the file mapped.
  virtual std::vector<uint32_t> MappingHolders(const std::wstring& path) = 0;
  // Has the system delete the item (a folder: all left of it) when it
  // starts next, each file moved out of its place into this program's own
  // folder for that by the door; Done when all of it was accepted, else
  // the first reason it was not.
  virtual guard::TDoorResult ScheduleAtNextStart(const TRemoverForceItem& item) = 0;
  // The program file's name of a process ("app.exe"); "" when unknown.
  virtual std::wstring ImageName(uint32_t pid) = 0;
};

// Each item says afterwards what became of it (Gone, AtNextStart, Holders,
// Why, Refused); what it said before is cleared.
void ForceDeleteWith(TForceDeleteSystem& system, std::vector<TRemoverForceItem>& items, bool endPrograms,
                     base::TJobContext& job);

// One path as typed, as FDelFile and sysmgr-cli take it: made full and
// long, refused by the remover's deny list or its link rule (and anywhere
// in the Windows folder, which the deny list keeps only for single files),
// then deleted plainly (a read-only mark cleared through the door's handle
// by the force delete's system) and forced when it stays. A
// link goes as a link or not at all; nothing is forced through it.
struct TForceDeletePathResult {
  enum class Kind { Done, Refused, Missing, Failed };
  Kind Result = Kind::Failed;
  std::wstring Path;  // full, long, canonical
  std::wstring Why;   // the refusal, or why it stays
  TRemoverForceItem Item;
};
class TRemoverProtection;
// `force` runs the force delete on the items (with `fs` under `protect`
// for the verb "delete"); `windowsFolder` may be empty.
TForceDeletePathResult ForceDeleteTypedPath(TRemoverFs& fs, const TRemoverProtection& protect,
                                            const std::wstring& windowsFolder, const std::wstring& typed,
                                            const std::function<void(std::vector<TRemoverForceItem>&)>& force);

}  // namespace tools
