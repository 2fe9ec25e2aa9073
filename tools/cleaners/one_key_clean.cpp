/*
 * Builds, looks up and frees the task behind each page of the cleaners window. The factory table's
 * order is the slot order, so an index means the same page in the table, in the slots and in
 * SlotTask. Callers create first, then look up, and free last; a pointer taken from SlotTask dies
 * with its slot.
 */
#include "tools/cleaners/one_key_clean.h"

#include "tools/cleaners/evidence_scan_task.h"
#include "tools/cleaners/junk_scan_task.h"
#include "tools/cleaners/reg_scan_task.h"
using namespace shell;

namespace tools {

const std::vector<TCleanerTaskFactory>& OneKeyTaskTable() {
  static const std::vector<TCleanerTaskFactory> table = {
      [](TScanTaskHost& host, uintptr_t owner, TCleanerSeams seams) -> std::unique_ptr<TCleanerTask> {
        return std::make_unique<TRegScanTask>(host, owner, seams);
      },
      [](TScanTaskHost& host, uintptr_t owner, TCleanerSeams seams) -> std::unique_ptr<TCleanerTask> {
        return std::make_unique<TEvidenceScanTask>(host, owner, seams);
      },
      [](TScanTaskHost& host, uintptr_t owner, TCleanerSeams seams) -> std::unique_ptr<TCleanerTask> {
        return std::make_unique<TJunkScanTask>(host, owner, seams);
      },
  };
  return table;
}

void CreateOneKeyTasks(uintptr_t owner, AOneKeyScanType& slots, int lastIndex, TScanTaskHost& host, TCleanerSeams seams,
                       const std::vector<TCleanerTaskFactory>& table) {
  slots.clear();
  // A lastIndex of 2 makes three slots and -1 makes none; an index past the table's end still gets
  // a slot, with a null Task.
  for (int i = 0; i <= lastIndex; ++i) {
    auto slot = std::make_unique<OneKeyScanData>();
    if (static_cast<size_t>(i) < table.size()) {
      try {
        slot->Task = table[static_cast<size_t>(i)](host, owner, seams);
      } catch (const std::exception&) {
        slot->Task.reset();
      }
    }
    slots.push_back(std::move(slot));
  }
}

void FreeOneKeyTasks(AOneKeyScanType& slots) {
  for (auto& slot : slots)
    if (slot) slot->Task.reset();
  slots.clear();
}

TCleanerTask* SlotTask(const AOneKeyScanType& slots, int index) {
  if (index < 0 || static_cast<size_t>(index) >= slots.size() || !slots[static_cast<size_t>(index)]) return nullptr;
  return slots[static_cast<size_t>(index)]->Task.get();
}

}  // namespace tools
