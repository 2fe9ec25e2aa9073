#pragma once
// The restore centre's engine on the real system: the rows of its four
// pages (full registry backups, junk and duplicate file backups recorded in
// `BackupRecord.ini`, complete-uninstall sets), restoring a row, removing
// one, and the full registry backup. A set's archive, `.Reg` and index are
// deleted only once everything in them is back; otherwise they stay with
// what is left to restore. Questions go to the caller through callbacks;
// runs on a job context (cancel ends the set's restore; a step per line or
// archive entry).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "guard/protected_targets.h"
#include "uninstall/restore/backup_rows.h"
#include "uninstall/restore/restore_set.h"
#include "uninstall/win32/reg_file.h"

namespace uninstall {

struct TSetRestore {
  std::vector<std::wstring> Restored;
  std::vector<TRemovalKept> Kept;
  // Replaced copies a running program holds, deleted at the next start.
  std::vector<std::wstring> LeftForNextStart;
  TImportOutcome Import = TImportOutcome::None;
  // Services whose keys the set's `.Reg` brought back, registered with the
  // service manager again; those it could not register (they return after
  // a restart, when the system reads the keys).
  std::vector<std::wstring> ServicesRestored;
  std::vector<TRemovalKept> ServicesAfterRestart;
  bool Cancelled = false;
  // The backup (archive, `.Reg`, index) was deleted after a full restore.
  bool SetRemoved = false;
};

class RestoreEngine {
 public:
  RestoreEngine(base::TJobContext& job, TRemovalFs& fs, std::wstring backUpDir);

  // Asked before an existing item is replaced; none: never replace.
  std::function<TReplaceAnswer(const TReplaceQuestion& question)> AskReplace;
  // What no restore may put back (restore_target.h); none: the complete
  // uninstall's deny list of this system, read when first needed.
  std::shared_ptr<const guard::TProtectedTargets> Protect;

  std::vector<TBackupRow> ListRows(TBackupPage page);
  // A page-3 row: a folder set or a loose `.zip`/`.Reg` pair.
  TSetRestore RestoreBackup(const TBackupRow& row);
  // The files an index names, relative to the index's folder.
  TSetRestore RestoreInfoFiles(const std::wstring& infoFile);
  // Deletes a row's backup (pages 0 and 3) or its record (pages 1 and 2).
  bool RemoveBackup(TBackupPage page, const TBackupRow& row, std::wstring& error);
  // The whole registry to `folder` (default: "Reg Scan" of the tree) as
  // NowFileStamp() + ".Reg"; `file` gets the name. An existing file is
  // refused unless `replace`.
  RegExportResult FullBackup(const std::wstring& folder, bool replace, std::wstring& file);

  std::wstring SmartScanFolder() const { return JoinBackupPath(root_, L"Smart Scan"); }
  std::wstring RegScanFolder() const { return JoinBackupPath(root_, L"Reg Scan"); }
  std::wstring RecordFile() const { return JoinBackupPath(root_, L"FileDelBk\\BackupRecord.ini"); }

 private:
  TSetRestore RestoreFolder(const std::wstring& folder, const std::wstring& infoFile, const std::wstring& regFile);
  TSetRestore RestoreLoose(const std::wstring& base);
  // Imports the set's `.Reg` and registers the services it brought back.
  TImportOutcome Import(const std::wstring& regFile, TSetRestore& out);
  const guard::TProtectedTargets& Protection();
  // Drops a folder set's line from `BackupRecord.ini` once the set is gone.
  void ForgetSmartBackup(const std::wstring& infoFile);
  // The portable restore's seams on this engine's file system and job.
  TRestoreSeams Seams();

  base::TJobContext& job_;
  TRemovalFs& fs_;
  std::wstring root_;
};

}  // namespace uninstall
