#pragma once
// Puts one folder backup set back: every index line's backup is moved to
// its former path, asking before an existing item is replaced, then the
// set's registry export is imported. A line whose path is no place to
// restore to is named in the result and stays in the index. A replaced item is first renamed
// aside, so a failed move-in leaves the current copy where it was. The set
// may be deleted only when it came back completely; otherwise what is left
// stays, with the index lines still to be restored. Portable.
#include <functional>
#include <string>
#include <vector>

#include "uninstall/remove/backup_index.h"
#include "uninstall/remove/removal_plan.h"
#include "uninstall/scan/protected_targets.h"

enum class TReplaceAnswer { Yes, No, All, Cancel };

enum class TImportOutcome { None, Complete, Partial, Failed };

struct TRestoreSeams {
  TRemovalFs& Fs;
  // The deny list every restore target is checked against, and the backup
  // tree no target may touch (restore_target.h).
  const TProtectedTargets& Protect;
  std::wstring BackupRoot;
  // Asked when the former path is taken.
  std::function<TReplaceAnswer(const std::wstring& path)> AskReplace;
  // Imports the set's registry export; empty when the set has none.
  std::function<TImportOutcome()> ImportRegistry;
  // Before each line, with the lines done and their number; false ends the
  // set's restore as a cancel does. Empty: no step is reported.
  std::function<bool(size_t done, size_t total)> Step;
};

struct TRestoreResult {
  std::vector<std::wstring> Restored;
  std::vector<TRemovalKept> Kept;
  // The index lines still to be restored (the index is rewritten with them).
  std::vector<TInfoEntry> Remaining;
  bool Cancelled = false;
  TImportOutcome Import = TImportOutcome::None;
  // Every line back, no unreadable line, and the import (if any) complete.
  bool SetComplete = false;
};

TRestoreResult RestoreFolderSet(const TRestoreSeams& seams, const std::wstring& setFolder, const TInfoContent& index);
