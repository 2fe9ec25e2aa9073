#pragma once
// What the complete-uninstall page says about its findings and its work,
// apart from its windows: the registry rows' texts (a value row names the
// value, not only its key, which would read as if the whole key went), and
// the summaries after a removal and after a restore, each item with what
// became of it. Portable.
#include <cstdint>
#include <string>
#include <vector>

#include "uninstall/findings/reg_data.h"
#include "uninstall/remove/removal_plan.h"

namespace uninstall {

// A registry row's last location: the key's path, and for a value the
// value's name after it: `...\Run` -> `...\Run  [value "Velmora Notes"]`.
std::wstring RegistryRowText(const tAG_RegData& item);
// The "RootKey" and "RegPath" child rows' texts (the root's long name;
// the path as RegistryRowText gives it).
std::wstring RegistryRootText(const tAG_RegData& item);

// One row of the file list for the size in its header: a folder's size
// holds what lies below it.
struct TFoundSize {
  std::wstring Path;
  int64_t Size = -1;  // -1: not known
  bool IsFolder = false;
};
// The bytes the file list's rows stand for, each counted once: a row that
// lies below a folder row is in that folder's size already.
int64_t FoundFilesTotal(const std::vector<TFoundSize>& rows);

struct TSummaryRow {
  std::wstring Item;
  std::wstring Outcome;
};

struct TRemovalSummaryInput {
  // Set when nothing was deleted (the backup could not be prepared, or the
  // job broke off with an error).
  std::wstring Error;
  bool Cancelled = false;
  std::vector<std::wstring> Removed;
  std::vector<TRemovalKept> Kept;
  // The file rows the page listed: what went is counted and shown as they
  // were (RemovedRows); empty: as the removal names it.
  std::vector<std::wstring> Listed;
  int RegistryRemoved = 0;
  std::vector<TRemovalKept> RegistryKept;
  std::vector<std::wstring> ServicesDeleted;
  // The set's folder + base name, without extension; empty: no set.
  std::wstring BackupBase;
  bool BackupRegistry = false;
  bool BackupFiles = false;
  bool CompressBackup = false;
  // A refused backup: the headline says what the user can do about it.
  TBackupRefusal Refusal = TBackupRefusal::None;
  // The backup tree's root ("BackUpDir"), named in that advice.
  std::wstring BackUpDir;
};

// What went, as the page listed the files: every listed row that went
// itself or with a folder that went whole (the removal names such a folder
// once), then, in the removal's order, what went that no row names (an
// entry of a folder taken apart, a group the removal emptied). Without
// listed rows, what the removal names.
std::vector<std::wstring> RemovedRows(const std::vector<std::wstring>& listed,
                                      const std::vector<std::wstring>& removed);

// One line above the rows: how much went (counted as the rows count it),
// how much stayed, where the backup is; or why nothing went, and for a
// refused backup what to do.
std::wstring RemovalSummaryHeadline(const TRemovalSummaryInput& in);
// Kept items first (each with its reason), then what was removed.
std::vector<TSummaryRow> RemovalSummaryRows(const TRemovalSummaryInput& in);
// Where the backup of a removal went, as the user finds it on disk; empty
// when none was made.
std::wstring BackupLocationText(const TRemovalSummaryInput& in);

struct TRestoreSummaryInput {
  std::vector<std::wstring> Restored;
  std::vector<TRemovalKept> Kept;
  // The set's registry backup: 0 none, 1 imported, 2 in part, 3 not.
  int Import = 0;
  std::vector<std::wstring> ServicesRestored;
  std::vector<TRemovalKept> ServicesAfterRestart;
  // Copies the restored items replaced, still in use by a running program
  // and deleted when the system starts next: restored all the same.
  std::vector<std::wstring> LeftForNextStart;
  bool Cancelled = false;
  bool SetRemoved = false;
};

// The restore centre's text after restoring `what`: what came back, the
// replaced copies left for the next start (which are no item kept back),
// then each item that did not come back with its reason (at most
// `maxItems` named, the rest counted).
std::wstring RestoreSummaryText(const std::wstring& what, const TRestoreSummaryInput& in, size_t maxItems);

}  // namespace uninstall
