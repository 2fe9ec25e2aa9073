#pragma once
// Removal of programs' uninstall registrations: every registry location of
// the entries is first exported into one .Reg file in the backup tree's
// "Reg Scan" folder (the restore centre lists it), and only when that
// backup was written whole are the locations deleted. A location counts as
// gone when it was not there or is verifiably absent after its deletion.
// An entry with a location that is a root, a key of fewer than two parts,
// a protected key or a registry link (or lies behind one, or holds one
// below it) is refused whole. Shared by the programs page's "Delete Entry"
// and the repair window's "Fix Now". Portable, over a RegistryStore and a
// backup seam.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "shell/programs/uninst_data.h"
#include "shell/registry/reg_text_exporter.h"
#include "shell/registry/registry_store.h"

namespace uninstall {

// Where the backup goes. The Win32 side writes the .reg file with the
// registry exporter; tests give a fake.
class TEntryBackupSink {
 public:
  virtual ~TEntryBackupSink() = default;
  // Creates the folder with its parents; false with the reason when it
  // cannot be made (also when a file of that name is in the way).
  virtual bool MakeFolder(const std::wstring& folder, std::wstring& error) = 0;
  virtual bool Exists(const std::wstring& path) = 0;
  // Writes the whole keys into the new file `file`. False with the reason
  // when any of them could not be written whole; no file is left then.
  virtual bool Export(const std::vector<shell::RegExportItem>& items, const std::wstring& file,
                      std::wstring& error) = 0;
};

struct TEntryKept {
  std::wstring Location;  // "ROOT\path"
  std::wstring Reason;
};

// What became of one entry.
struct TEntryOutcome {
  std::wstring Refusal;               // not empty: refused, nothing touched
  std::vector<std::wstring> Deleted;  // deleted and verified gone
  std::vector<std::wstring> Missing;  // were not there
  std::vector<TEntryKept> Kept;       // still there
  bool Reached = false;               // false: the backup failed or the job stopped first
  bool AllGone() const { return Reached && Refusal.empty() && Kept.empty(); }
};

struct TEntryRemovalResult {
  // The backup written; empty when none was needed (nothing existed).
  std::wstring BackupFile;
  // Not empty: no backup could be made, and nothing was deleted.
  std::wstring BackupError;
  bool Cancelled = false;
  std::vector<TEntryOutcome> Entries;  // one per entry, in order
};

class EntryRemoval {
 public:
  // `regScanFolder`: the backup folder ("BackUpDir\Reg Scan"); `stamp`:
  // the date and time the backup is named by.
  EntryRemoval(shell::RegistryStore& registry, TEntryBackupSink& sink, base::TJobContext& job,
               std::wstring regScanFolder, std::wstring stamp);

  // Pause after each entry (the repair window lets the user follow along);
  // the job pumps during it, and a cancel ends the removal there.
  uint32_t PaceMs = 0;
  // Called after each entry that was reached.
  std::function<void(size_t index, const TEntryOutcome& outcome)> OnEntryDone;

  TEntryRemovalResult Remove(const std::vector<const shell::tAG_UnInstData*>& entries);

  // Why an entry may not be removed; empty when it may.
  static std::wstring Refusal(const shell::tAG_UnInstData& record);
  // `stamp` + ".Reg", or with " _2", " _3"... before the extension when
  // that name is taken; characters a file name cannot hold become "-".
  static std::wstring BackupFileName(const std::wstring& folder, const std::wstring& stamp,
                                     const std::function<bool(const std::wstring&)>& exists);

 private:
  // Why an entry with a location that is a registry link, lies behind one
  // or holds one below it may not be removed; empty when none does.
  std::wstring LinkRefusal(const shell::tAG_UnInstData& record);
  bool KeyExists(uint32_t root, const std::wstring& path);

  shell::RegistryStore& registry_;
  TEntryBackupSink& sink_;
  base::TJobContext& job_;
  std::wstring folder_;
  std::wstring stamp_;
};

}  // namespace uninstall
