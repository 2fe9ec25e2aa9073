/*
 * Keeps process records across snapshots and formats their column texts. Apply matches each entry
 * to a record by id and start time, derives the CPU share from the growth of its times, then drops
 * records the snapshot did not list. A generation number stamped on each record tells listed from
 * gone, and byPid_ must stay in step with records_.
 */
#include "shell/system/process_info.h"

#include <algorithm>
#include <cmath>

namespace shell {

int32_t CpuPercentOf(int64_t delta, uint64_t elapsedMs, uint32_t processors) {
  if (elapsedMs == 0 || processors == 0 || delta <= 0) return 0;
  // elapsed in 100-ns units on every processor
  const double capacity = static_cast<double>(elapsedMs) * 10000.0 * processors;
  // With 5,000,000 units used in 1000 ms on 2 processors, capacity is 20,000,000 and the result is
  // 25.
  const double percent = std::nearbyint(static_cast<double>(delta) * 100.0 / capacity);
  return static_cast<int32_t>(std::clamp(percent, 0.0, 100.0));
}

TProcessInfo* TProcessList::Find(uint32_t pid) {
  auto it = byPid_.find(pid);
  return it == byPid_.end() ? nullptr : &it->second->info;
}

void TProcessList::Clear() {
  records_.clear();
  byPid_.clear();
  // The next Apply then has no interval, so it reports 0 for all processes, idle included.
  havePrevious_ = false;
}

void TProcessList::Apply(const std::vector<TProcessSnapshotEntry>& snapshot, uint64_t nowMs, uint32_t processors,
                         TProcessProbe& probe) {
  // A clock that stood still or went back gives 0, which also keeps the unsigned subtraction from
  // wrapping.
  const uint64_t elapsedMs = havePrevious_ && nowMs > previousMs_ ? nowMs - previousMs_ : 0;
  havePrevious_ = true;
  previousMs_ = nowMs;
  ++generation_;

  int64_t busy = 0;
  TProcessInfo* idle = nullptr;
  for (const TProcessSnapshotEntry& e : snapshot) {
    auto it = byPid_.find(e.ProcessId);
    Record* r = it == byPid_.end() ? nullptr : it->second;
    // A second entry with an id already taken by this snapshot cannot be
    // told apart from the first: the first one stands.
    if (r != nullptr && r->seen == generation_) continue;
    bool fresh = r == nullptr;
    if (r == nullptr) {
      // Records are held by pointer, so growing records_ leaves the addresses in byPid_ and in
      // idle valid.
      records_.push_back(std::make_unique<Record>());
      r = records_.back().get();
      byPid_[e.ProcessId] = r;
    } else if (r->info.CreateTime != e.CreateTime) {
      // A reused id: the record now stands for another process.
      r->info = TProcessInfo();
      fresh = true;
    }
    r->seen = generation_;
    TProcessInfo& p = r->info;

    if (e.ProcessId == 0) {
      idle = &p;
    } else if (fresh) {
      p.CpuPercent = 0;
    } else {
      // Must run before the stored times are overwritten below, since it needs the previous
      // snapshot's values.
      const int64_t delta = (e.KernelTime + e.UserTime) - (p.KernelTime + p.UserTime);
      p.CpuPercent = CpuPercentOf(delta, elapsedMs, processors);
      if (delta > 0) busy += delta;
    }
    p.ProcessId = e.ProcessId;
    p.ImageName = ProcessImageName(e.ProcessId, e.ImageName);
    p.SnapshotTick = nowMs;
    p.CreateTime = e.CreateTime;
    p.UserTime = e.UserTime;
    p.KernelTime = e.KernelTime;
    p.Vm = e.Vm;
    p.Io = e.Io;
    if (fresh) {
      // Path and user are probed only for fresh records, which spares the system calls on later
      // snapshots.
      p.IconIndex = kIconNotLookedUp;
      p.ImagePath = probe.ImagePath(e.ProcessId, p.ImageName);
      p.UserName = probe.UserName(e.ProcessId);
    }
  }
  // Summing first and rounding once matters: three processes at 0.4 percent each show 0, yet
  // together leave 99 for idle. Time used by fresh processes is not in busy, so it counts as idle
  // here.
  if (idle != nullptr) idle->CpuPercent = elapsedMs == 0 ? 0 : 100 - CpuPercentOf(busy, elapsedMs, processors);

  EraseWhere([&](const Record& rec) { return rec.seen != generation_; });
}

std::wstring ProcessImageName(uint32_t pid, std::wstring_view snapshotName) {
  if (!snapshotName.empty()) return std::wstring(snapshotName);
  if (pid == 0) return L"[System Idle Process]";
  if (pid <= 9) return L"System";
  return {};
}

std::wstring JoinUserName(std::wstring_view domain, std::wstring_view user) {
  if (domain.empty()) return std::wstring(user);
  return std::wstring(domain) + L"/" + std::wstring(user);
}

std::wstring FormatKBytes(uint64_t number) {
  const std::wstring digits = std::to_wstring(number);
  std::wstring out;
  out.reserve(digits.size() + digits.size() / 3 + 2);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: 1234567 gets one before the 2
    // and one before the 5. The test on i prevents a leading comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += L',';
    out += digits[i];
  }
  return out + L" K";
}

std::wstring UserNameColumn(std::wstring_view userName) {
  const size_t slash = userName.find(L'/');
  return std::wstring(slash == std::wstring_view::npos ? userName : userName.substr(slash + 1));
}

// The shift rounds down, so 2047 bytes show as "1 K".
std::wstring MemUsageColumn(const TProcessInfo& p) { return FormatKBytes(p.Vm.WorkingSetSize >> 10); }

std::wstring ProcessColumnText(const TProcessInfo& p, int column) {
  switch (column) {
    case 1: return std::to_wstring(p.ProcessId);
    case 2: return UserNameColumn(p.UserName);
    case 3: return std::to_wstring(p.CpuPercent);
    case 4: return MemUsageColumn(p);
    case 5: return LocationColumn(p.ImagePath, p.ImageName);
    default: return p.ImageName;
  }
}

std::wstring LocationColumn(std::wstring_view imagePath, std::wstring_view imageName) {
  if (imagePath.size() <= imageName.size()) return {};
  // Cuts by length alone, relying on the path ending in the image name: "C:\Tools\app.exe" has 16
  // characters, and 16 - 7 - 1 leaves "C:\Tools".
  return std::wstring(imagePath.substr(0, imagePath.size() - imageName.size() - 1));
}

}  // namespace shell
