#pragma once
// Who holds the force delete's items: the file handles other processes
// have open on them (found in one read of the system's handle table), and
// the processes that run an item as their program file or a library. A
// handle is closed from outside; an image can only go with its process.
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/remover/held_paths.h"
#include "tools/remover/win32/handle_table.h"

namespace tools {

struct THolderHandle {
  uint32_t Pid = 0;
  uintptr_t Handle = 0;
  size_t Target = 0;  // the item of the set it names
};

// The file handles of the table that name one of the targets. Handles of
// pipes and character devices are passed over by their type before any
// question that could wait; every question about a disk file's name is
// bounded by `boundMs`: a handle that does not answer in time is passed
// over, and the thread that asked is left to it (it keeps what it uses).
// `queried` gets the number of handles whose name was asked.
std::vector<THolderHandle> FindHolderHandles(const THandleTable& table, const THeldPathSet& targets, uint32_t boundMs,
                                             size_t* queried = nullptr);

// A holder's handle is closed through the guard's door
// (guard::GuardedCloseHandle), which keeps out of the processes the system
// needs.

// Whether a file no handle holds any more still cannot go because a view
// of it is mapped into a program's memory: it opens for deletion (no
// sharing or right stands in the way), is not read-only, and yet the
// system refuses to mark it deleted.
bool StaysMapped(const std::wstring& path);

// The processes (other than this one) that have a view of the file mapped
// into their memory, told by the name the system gives each mapped region.
std::vector<uint32_t> FindMappingHolders(const std::wstring& path);

struct TImageHolder {
  uint32_t Pid = 0;
  size_t Target = 0;
};
// The processes (other than this one) that run a target, or a file below a
// folder target, as their program file or a loaded library.
std::vector<TImageHolder> FindImageHolders(const THeldPathSet& targets);

// The image name ("app.exe") of each running process, by id, from one
// snapshot.
class TProcessNames {
 public:
  TProcessNames();
  std::wstring Of(uint32_t pid) const;

 private:
  std::vector<std::pair<uint32_t, std::wstring>> names_;
};

// The system's final path of the item itself, as a holder's handle would
// name it (a link at its own name not followed); "" when it cannot be
// opened.
std::wstring FinalPathOfItem(const std::wstring& path);

}  // namespace tools
