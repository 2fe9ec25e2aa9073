#pragma once
// The cleaners window's scan tasks: one slot per page, in page order
// (registry, privacy traces, junk files), made for a window and freed with
// it. A task whose construction fails leaves its slot empty and the others
// are made all the same; the window then disables that page's button and
// tree. Portable.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tools/cleaners/cleaner_task.h"

namespace tools {

// One slot; Task is null when creation failed.
struct OneKeyScanData {
  std::unique_ptr<TCleanerTask> Task;
};
using AOneKeyScanType = std::vector<std::unique_ptr<OneKeyScanData>>;

enum : int {
  kCleanerPageRegistry = 0,
  kCleanerPageEvidence = 1,
  kCleanerPageJunk = 2,
  kCleanerPageCount = 3,
};

using TCleanerTaskFactory =
    std::function<std::unique_ptr<TCleanerTask>(shell::TScanTaskHost& host, uintptr_t owner, TCleanerSeams seams)>;

// The task classes in slot order: TRegScanTask, TEvidenceScanTask, TJunkScanTask.
const std::vector<TCleanerTaskFactory>& OneKeyTaskTable();

// Sets `slots` to lastIndex + 1 slots and makes the task of each from
// `table` (by default the table above) with `owner` as its owner window.
void CreateOneKeyTasks(uintptr_t owner, AOneKeyScanType& slots, int lastIndex, shell::TScanTaskHost& host,
                       TCleanerSeams seams, const std::vector<TCleanerTaskFactory>& table = OneKeyTaskTable());
// Frees every task and slot and empties the array.
void FreeOneKeyTasks(AOneKeyScanType& slots);
// The task of a slot; null for an empty slot or an index out of range.
TCleanerTask* SlotTask(const AOneKeyScanType& slots, int index);

}  // namespace tools
