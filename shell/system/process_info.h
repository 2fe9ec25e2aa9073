#pragma once
// The process list of the manager: records kept from snapshot to snapshot
// (found by process id), their CPU share between two snapshots, and the
// texts the list shows. Portable: the Win32 side (win32/process_list.h)
// takes the snapshots and answers the per-process questions.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace shell {

// A process's memory counters, each as wide as the system's (SIZE_T).
struct TVmCounters {
  uint64_t PeakVirtualSize = 0;
  uint64_t VirtualSize = 0;
  uint64_t PageFaultCount = 0;
  uint64_t PeakWorkingSetSize = 0;
  uint64_t WorkingSetSize = 0;
  uint64_t QuotaPeakPagedPoolUsage = 0;
  uint64_t QuotaPagedPoolUsage = 0;
  uint64_t QuotaPeakNonPagedPoolUsage = 0;
  uint64_t QuotaNonPagedPoolUsage = 0;
  uint64_t PagefileUsage = 0;
  uint64_t PeakPagefileUsage = 0;
};

struct TIoCounters {
  uint64_t ReadOperationCount = 0;
  uint64_t WriteOperationCount = 0;
  uint64_t OtherOperationCount = 0;
  uint64_t ReadTransferCount = 0;
  uint64_t WriteTransferCount = 0;
  uint64_t OtherTransferCount = 0;
};

constexpr int32_t kIconNotLookedUp = 0x7FFFFFFF;
constexpr int32_t kIconNone = 0x7FFFFFFE;

struct TProcessInfo {
  uint32_t ProcessId = 0;
  std::wstring ImageName;
  std::wstring ImagePath;
  std::wstring UserName;      // "domain/user", the user alone, or the SID text
  uint64_t SnapshotTick = 0;  // clock time of the snapshot that last saw it
  int32_t IconIndex = kIconNotLookedUp;
  int32_t CpuPercent = 0;
  int64_t UserTime = 0;  // 100-ns units
  int64_t KernelTime = 0;
  int64_t CreateTime = 0;  // tells a reused process id from the process that had it
  TVmCounters Vm;
  TIoCounters Io;
};

// One process as a system snapshot lists it.
struct TProcessSnapshotEntry {
  uint32_t ProcessId = 0;
  std::wstring ImageName;
  int64_t CreateTime = 0;
  int64_t UserTime = 0;
  int64_t KernelTime = 0;
  TVmCounters Vm;
  TIoCounters Io;
};

// What the list asks the system once for every newly seen process.
class TProcessProbe {
 public:
  virtual ~TProcessProbe() = default;
  // The executable's full path; empty when the process cannot be opened
  // (it may have ended since the snapshot).
  virtual std::wstring ImagePath(uint32_t pid, std::wstring_view imageName) = 0;
  // "domain/user", the user alone, the SID text, or empty.
  virtual std::wstring UserName(uint32_t pid) = 0;
};

// The CPU share of one interval between two snapshots: `delta` (100-ns
// units of CPU time used in it) over the interval's length on every
// processor, in percent, rounded once and kept within 0-100. 0 when there
// is no interval yet.
int32_t CpuPercentOf(int64_t delta, uint64_t elapsedMs, uint32_t processors);

// The records of the manager's process list, in the order first seen.
class TProcessList {
 public:
  // Takes a new snapshot taken at `nowMs` of a monotonic clock:
  // - a process seen before (same id and start time) keeps its record and
  //   gets its CPU share since the previous snapshot; its path and user
  //   stay as first read;
  // - a new process, or a reused id, gets a fresh record (CPU 0, icon not
  //   looked up) with its path and user read through `probe`;
  // - process id 0 gets the idle share: 100 minus the share of all others;
  // - records of processes gone are removed.
  // Records found again are updated in place (their addresses stay); only
  // new processes cost an allocation.
  void Apply(const std::vector<TProcessSnapshotEntry>& snapshot, uint64_t nowMs, uint32_t processors,
             TProcessProbe& probe);

  size_t Count() const { return records_.size(); }
  TProcessInfo& operator[](size_t i) { return records_[i]->info; }
  const TProcessInfo& operator[](size_t i) const { return records_[i]->info; }
  // The record of a process id, or null.
  TProcessInfo* Find(uint32_t pid);
  // Drops the records `drop` picks (a picker that never lists system
  // processes); a later snapshot adds them again as new.
  template <typename Pred>
  void RemoveIf(Pred drop) {
    EraseWhere([&](const Record& r) { return drop(r.info); });
  }
  void Clear();

 private:
  struct Record {
    TProcessInfo info;
    uint64_t seen = 0;  // the last snapshot that listed it
  };
  template <typename Pred>
  void EraseWhere(Pred drop) {
    size_t kept = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
      if (drop(*records_[i])) {
        byPid_.erase(records_[i]->info.ProcessId);
      } else {
        if (kept != i) records_[kept] = std::move(records_[i]);
        ++kept;
      }
    }
    records_.resize(kept);
  }

  std::vector<std::unique_ptr<Record>> records_;
  std::unordered_map<uint32_t, Record*> byPid_;
  uint64_t generation_ = 0;
  bool havePrevious_ = false;
  uint64_t previousMs_ = 0;
};

// "[System Idle Process]" for id 0 and "System" for ids 1 to 9 when the
// snapshot gives no name; else the name as given.
std::wstring ProcessImageName(uint32_t pid, std::wstring_view snapshotName);
// Ids 0 to 9 belong to the system and are never ended.
inline bool IsSystemProcessId(uint32_t pid) { return pid <= 9; }
// "domain/user", or the user alone when there is no domain.
std::wstring JoinUserName(std::wstring_view domain, std::wstring_view user);

// The decimal number with "," between groups of three digits, then " K":
// 12345 gives "12,345 K".
std::wstring FormatKBytes(uint64_t number);

// Column texts of the process list: the user without its domain (the text
// after the first "/", the whole text when there is none), the memory
// (working set in KB) and the folder of the executable (the path without
// "\" and the image name; empty when the path is not longer than the name).
std::wstring UserNameColumn(std::wstring_view userName);
std::wstring MemUsageColumn(const TProcessInfo& p);
std::wstring LocationColumn(std::wstring_view imagePath, std::wstring_view imageName);
// The text of a process list's column: 0 image name, 1 process id, 2 user,
// 3 CPU share, 4 memory, 5 location.
std::wstring ProcessColumnText(const TProcessInfo& p, int column);

}  // namespace shell
