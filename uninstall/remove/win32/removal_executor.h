#pragma once
// One complete uninstall's removal on the real system: what the leftover
// scan found is planned (deny lists checked again), the backups asked for
// are made ready (their folder made and written to, the registry lines
// exported) before anything is touched, so that a backup that cannot be
// made ends nothing, not even the programs holding files; then files in use
// are offered to the caller, services stopped and deleted, the lines
// deleted, and every file is backed up (moved into the set's folder, or
// packed into the set's archive) before it is deleted. The `.Info` index is appended line by line as backups come into
// being, so it holds exactly the backups that exist whatever stops the job.
// Runs on a job context: cancel stops it between files; progress counts
// registry lines and files.
#include <functional>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "shell/registry/registry_store.h"
#include "uninstall/remove/backup_index.h"
#include "uninstall/remove/file_items_remover.h"
#include "uninstall/remove/removal_plan.h"
#include "guard/door_result.h"
#include "guard/protected_targets.h"
#include "uninstall/findings/reg_data.h"

namespace uninstall {

struct TRemovalOptions {
  bool BackupRegistry = true;
  bool BackupFiles = true;
  bool CompressBackup = false;
  // The backup tree's root ("BackUpDir"); sets go to its "Smart Scan".
  std::wstring BackUpDir;
  std::wstring ProgramName;
  // The date and time in the set's name; NowFileStamp() when empty.
  std::wstring Stamp;
  // The Start menus' program folders: a group in them that the removal
  // leaves empty goes with it.
  std::vector<std::wstring> GroupRoots;
};

enum class TInUseAnswer { Continue, Cancel };

struct TRemovalResult {
  // Set when nothing was deleted because the backup could not be prepared.
  std::wstring Error;
  // Which backup it was (None for other errors): the caller says what to do.
  TBackupRefusal Refusal = TBackupRefusal::None;
  bool Cancelled = false;
  // The set's folder + base name, without extension; empty when no set.
  std::wstring BackupBase;
  std::vector<std::wstring> InUse;
  std::vector<std::wstring> Removed;
  std::vector<TRemovalKept> Kept;
  int RegistryRemoved = 0;
  std::vector<TRemovalKept> RegistryKept;
  std::vector<std::wstring> ServicesDeleted;
  bool AllGone() const { return Error.empty() && !Cancelled && Kept.empty() && RegistryKept.empty(); }
};

class RemovalExecutor {
 public:
  RemovalExecutor(base::TJobContext& job, shell::RegistryStore& registry, TRemovalFs& fs);

  // Asked once with every found file that is in use, after the backups are
  // ready; none: continue.
  std::function<TInUseAnswer(const std::vector<std::wstring>& paths)> OnInUse;
  // Why a file is still in use after OnInUse (the holder that kept it);
  // unset or empty: "in use".
  std::function<std::wstring(const std::wstring& path)> InUseReason;
  // The service manager; the defaults go through the guard's door. The
  // delete says what happened: a service still there after it (refused,
  // failed, not yet gone) keeps its key and its program file as a kept
  // service does, since "already gone" and "could not" must not look alike.
  std::function<bool(const std::wstring& name)> StopGuardedService;
  std::function<guard::TDoorResult(const std::wstring& name)> DeleteGuardedService;
  // Why the guard's door keeps a service (a driver the system starts, a
  // program below the Windows folder); empty: it may go. Such a service is
  // neither stopped nor deleted, its key stays with it, and so does its
  // program file with the folders on its way (KeepServiceFiles): a folder
  // of the removal holding it is taken apart around it.
  std::function<std::wstring(const std::wstring& name)> ServiceKept;
  // The program file of a service as it lies on disk, in each form found;
  // the default asks the service manager through the guard.
  std::function<std::vector<std::wstring>(const std::wstring& name)> ServiceImages;
  // Writes the registry backup; the default exports to a UTF-16 `.reg` file.
  std::function<bool(const std::vector<TRemovalRegLine>& lines, const std::wstring& file)> ExportRegistry;

  TRemovalResult Run(const TRegDataList& registryItems, const TRegDataList& fileItems,
                     const guard::TProtectedTargets& protect, const TRemovalOptions& options);

 private:
  // The services of the plan ServiceKept keeps, with their program files.
  std::vector<TKeptService> KeptServices(const TRemovalPlan& plan);
  // Takes the kept services, and their keys, out of the plan.
  std::vector<TRemovalKept> KeepGuardedServices(TRemovalPlan& plan, const std::vector<TKeptService>& kept);
  // Services whose delete left them in place keep their program files as
  // the kept ones do (KeepServiceFiles), reported in `result.Kept`.
  void KeepStayedServiceFiles(TRemovalPlan& plan, TFileItemsRemover& files, const std::vector<TKeptService>& stayed,
                              const std::wstring& setFolder, TRemovalResult& result);
  void RemoveFiles(const TRemovalPlan& plan, TFileItemsRemover& files, TRemovalResult& result);
  void RemoveCompressed(const TRemovalPlan& plan, const std::wstring& archive, TRemovalResult& result);

  base::TJobContext& job_;
  shell::RegistryStore& registry_;
  TRemovalFs& fs_;
  int64_t done_ = 0, total_ = 0;
};

// Notes a folder set's index in `BackupRecord.ini` (made ready by
// PrepareBackupRecord); true when the line reads back.
bool RecordSmartBackup(TRemovalFs& fs, const std::wstring& backUpDir, const std::wstring& infoFile);
// The same and AppendInfoLine on the real file system.
bool RecordSmartBackup(const std::wstring& backUpDir, const std::wstring& infoFile);
bool AppendInfoLine(const std::wstring& infoFile, const TInfoEntry& entry);

}  // namespace uninstall
