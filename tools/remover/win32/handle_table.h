#pragma once
// The system's table of open handles, read once through the native system
// information (its extended handle class, bound at run time), keeping only
// the handles of file objects that other processes hold: what the force
// delete searches for the holders of its items. Under Wine, whose server
// that question can crash, each process is asked for its handles instead.
#include <cstdint>
#include <vector>

namespace tools {

struct THandleEntry {
  uint32_t Pid = 0;
  uintptr_t Handle = 0;  // the value in its owner's process
  uint32_t Access = 0;   // the rights it was opened with
  // The object's address as the system gives it (shared by the handles of
  // one open file); 0 where the system keeps it back (Wine, Windows to
  // callers without rights).
  uintptr_t Object = 0;
};

class THandleTable {
 public:
  // Reads the table; false, the table empty, when the system gives none.
  bool Read();
  const std::vector<THandleEntry>& Files() const { return files_; }
  // Every handle the system listed, of any kind and owner.
  size_t TotalHandles() const { return total_; }

 private:
  std::vector<THandleEntry> files_;
  size_t total_ = 0;
};

}  // namespace tools
