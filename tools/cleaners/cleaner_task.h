#pragma once
// The common ground of the three cleaners (junk files, privacy traces,
// registry): the seams they reach the system through, the category surface
// the window and the driver drive them by, and the removal rules they share.
// Removals are permanent (only the registry clean's have a backup, which
// TRegScanTask writes first), so each folder a category walks passes the
// scope rule before anything in it is listed (a refused one is skipped, its
// reason kept beside the findings), and each removal passes the deny list:
// a refused entry, like one whose removal failed, stays listed with its
// reason and counts as kept. Portable.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "guard/protected_targets.h"
#include "shell/registry/registry_store.h"
#include "shell/scan_task.h"
#include "tools/cleaners/cleaner_fs.h"

namespace tools {

struct TCleanerSeams {
  TCleanerFs& Fs;
  shell::RegistryStore& Registry;
  // Folders and files no cleaner removes (drive roots, the system's folders
  // and what holds them, this program's folder).
  const guard::TProtectedTargets& Protect;
};

class TCleanerTask : public shell::TBasicScanTask {
 public:
  TCleanerTask(shell::TScanTaskHost& host, uintptr_t owner, TCleanerSeams seams)
      : shell::TBasicScanTask(host, owner), seams_(seams) {}

  // The categories (items of the evidence page) in table order.
  virtual int CategoryCount() const = 0;
  virtual std::wstring CategoryName(int index) const = 0;
  virtual bool CategoryTicked(int index) const = 0;
  virtual void SetCategoryTicked(int index, bool ticked) = 0;
  // Entries the category holds now (found and not removed).
  virtual int CategoryFoundCount(int index) const = 0;
  // Bytes of the ticked entries.
  virtual int64_t CheckedSize() = 0;

  const TCleanerSeams& Seams() const { return seams_; }

  // The scope rule on a folder a category is about to walk: its final path
  // in `use` when the folder may be walked; a refused folder is added to
  // `skipped` with its reason, a missing or empty one is passed over.
  bool JudgeCategoryFolder(const std::wstring& folder, guard::TScopeKind kind, std::wstring& use,
                           std::vector<guard::TSkippedScope>& skipped);

  // A stopped scan's gauge stays where the scan stopped: only a finished
  // one runs out to its end.
  void FinishScan(TProgressProc onProgress) override;

 protected:
  TCleanerSeams seams_;
};

// The ticks of found entries, over a task's categories (each holding its
// entries in `Found`, each entry with `Ticked` and `Size`).
template <typename Categories>
int TickedEntries(const Categories& categories) {
  int n = 0;
  for (const auto& c : categories)
    for (const auto& e : c->Found) n += e->Ticked ? 1 : 0;
  return n;
}
template <typename Categories>
int64_t TickedBytes(const Categories& categories) {
  int64_t n = 0;
  for (const auto& c : categories)
    for (const auto& e : c->Found) n += e->Ticked ? e->Size : 0;
  return n;
}
template <typename Categories>
void TickAllEntries(const Categories& categories, bool ticked) {
  for (const auto& c : categories)
    for (const auto& e : c->Found) e->Ticked = ticked;
}

// The text of a registry value as the privacy scanner shows it: the string
// types up to their first NUL, nothing for other types.
std::wstring RegDataText(uint32_t type, const std::string& data);
// Why a removal that the system refused with `code` did not happen.
std::wstring RemovalErrorText(uint32_t code);
// The reason a file found within `scope` may not be removed ("" when it
// may): no absolute path, a drive root, a place the deny list's tiers keep
// from that scope, or a file of this program's folder.
std::wstring FileRemovalRefusal(const guard::TProtectedTargets& protect, std::wstring_view path,
                                const guard::TActScope& scope);
// The same for a folder: also the system's folders and what holds them.
std::wstring FolderRemovalRefusal(const guard::TProtectedTargets& protect, std::wstring_view path,
                                  const guard::TActScope& scope);
// The reason a key may not be removed with its subkeys ("" when it may).
std::wstring KeyRemovalRefusal(uint32_t root, std::wstring_view path);

// Registry questions the cleans ask before and after a removal.
bool RegKeyExists(shell::RegistryStore& registry, uint32_t root, std::wstring_view path);
// What a value removal left: 1 when the value is gone (or its key is),
// else 0 with `reason` set.
uint8_t RemoveRegValue(shell::RegistryStore& registry, uint32_t root, std::wstring_view path, std::wstring_view name,
                       std::wstring& reason);
// What a key removal left: 1 when the key is gone, else 0 with `reason`
// set. Refused keys are not touched.
uint8_t RemoveRegKey(shell::RegistryStore& registry, uint32_t root, std::wstring_view path, std::wstring& reason);

// ".txt" of "a.b.txt", "" without a dot.
std::wstring_view FileExtension(std::wstring_view name);
// folder + "\" unless it already ends in one.
std::wstring WithBackslash(std::wstring folder);

}  // namespace tools
