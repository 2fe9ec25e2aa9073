#pragma once
// Puts one backup set back, whichever way it was stored: a folder set (every
// index line's backup moved to its former path) or an archive set (every
// entry of its archive extracted to the path it names). Both ask before an
// existing item is replaced, under one policy: a replaced item is first
// renamed aside, so a failed move-in or extraction leaves the current copy
// where it was, and "all" answers every later question. Then the set's
// registry export is imported. A path that is no place to restore to is
// named in the result and stays in the set. The set may be deleted only
// when it came back completely; otherwise what is left stays, a folder
// set's index rewritten with the lines still to be restored. Runs on a job
// context: a step before each line or entry, a cancel ends the set's
// restore (its registry stays as it is). Portable.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "guard/protected_targets.h"
#include "uninstall/remove/backup_index.h"
#include "uninstall/remove/removal_plan.h"

namespace uninstall {

enum class TReplaceAnswer { Yes, No, All, Cancel };

enum class TImportOutcome { None, Complete, Partial, Failed };

// An existing item where a backup goes back.
struct TReplaceQuestion {
  std::wstring RestorePath;  // the item there now
  std::wstring BackupPath;   // the backup (a file of the set, or "archive|entry")
  int64_t RestoreSize = -1;  // -1: unknown (a folder)
  int64_t BackupSize = -1;
};

struct TRestoreSeams {
  TRemovalFs& Fs;
  // The deny list every restore target is checked against, and the backup
  // tree no target may touch (restore_target.h).
  const guard::TProtectedTargets& Protect;
  std::wstring BackupRoot;
  base::TJobContext& Job;
  // Asked when the former path is taken; empty: never replace.
  std::function<TReplaceAnswer(const TReplaceQuestion& question)> AskReplace;
  // Imports the set's registry export; empty when the set has none.
  std::function<TImportOutcome()> ImportRegistry;
};

struct TRestoreResult {
  std::vector<std::wstring> Restored;
  std::vector<TRemovalKept> Kept;
  // The copies a restored item replaced that a running program still
  // holds: named to the system for deletion at its next start.
  std::vector<std::wstring> LeftForNextStart;
  // The index lines still to be restored (the index is rewritten with them).
  std::vector<TInfoEntry> Remaining;
  bool Cancelled = false;
  TImportOutcome Import = TImportOutcome::None;
  // Every line or entry back, no unreadable line, and the import (if any)
  // complete.
  bool SetComplete = false;
};

TRestoreResult RestoreFolderSet(const TRestoreSeams& seams, const std::wstring& setFolder, const TInfoContent& index);

// A folder set from its index file: the index read through the seam, its
// unreadable lines reported, the set restored; then either the index and
// `regFile` removed (and, when `removeFolder`, the emptied set folder:
// `SetRemoved` tells), or the index rewritten with what is left (left whole
// when some of its lines could not be read).
struct TIndexedRestore {
  TRestoreResult Result;
  bool SetRemoved = false;
};
TIndexedRestore RestoreIndexedSet(const TRestoreSeams& seams, const std::wstring& setFolder,
                                  const std::wstring& infoFile, const std::wstring& regFile, bool removeFolder);

// One entry of an archive set.
struct TSetEntry {
  std::wstring Name;  // as stored: "C:/Program Files/App/x.dll"
  bool Folder = false;
  int64_t Size = -1;
};

// How an archive set's archive is read.
struct TArchiveSeam {
  // The archive's entries in order; false when it is damaged or unreadable.
  std::function<bool(std::vector<TSetEntry>& entries)> List;
  // Extracts the named entries below `root` ("C:\"), each by its own name
  // (never as a mask), replacing nothing that exists by then. What did not
  // come out is found missing afterwards.
  std::function<void(const std::wstring& root, const std::vector<std::wstring>& names)> Extract;
};

// An archive set: every entry checked (its name must be a drive path the
// restore may write), existing files asked about and moved aside, the
// entries extracted drive by drive, each one looked for afterwards (the
// current copy put back where it did not come out), then the registry
// imported. `archiveFile` names the archive in the result.
TRestoreResult RestoreArchiveSet(const TRestoreSeams& seams, const TArchiveSeam& archive,
                                 const std::wstring& archiveFile);

// A loose set: `base` + ".zip" (the files) and `base` + ".Reg" (the
// registry), either of which may be missing; with neither, the backup is
// missing. Restored as an archive set (no archive: no entries; no `.Reg`:
// no import), and both files are removed only when everything came back
// (`SetRemoved` tells).
struct TLooseRestore {
  TRestoreResult Result;
  bool SetRemoved = false;
};
TLooseRestore RestoreLooseSet(const TRestoreSeams& seams, const TArchiveSeam& archive, const std::wstring& base);

}  // namespace uninstall
