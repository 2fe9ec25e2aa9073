#pragma once
// The order of one complete uninstall's removal, apart from the system
// calls that carry it out. What the leftover scan found is planned (deny
// lists checked again); the backups asked for are made ready (their folder
// made and written to, the registry lines exported) before anything is
// touched, so that a backup that cannot be made ends nothing, not even the
// programs holding files; then files in use are offered to the caller,
// services stopped and deleted, the lines deleted, and every file backed up
// (moved into the set's folder, or packed into the set's archive) before it
// is deleted. The program's Uninstall entry goes last, and only when no
// file of the program's own folder stays: a program whose files stay must
// stay in the programs list, so that the next removal can finish the job.
// The `.Info` index is appended line by line as backups come into being, so
// it holds exactly the backups that exist whatever stops the job. Runs on a
// job context: cancel stops it between files; progress counts registry
// lines and files. Files are reached through TRemovalFs, the registry
// through a RegistryStore, services, the registry export, the archive and
// the backup record through TRemovalSystem: the Win32 side
// (win32/removal_executor.cpp) answers from the real system, the tests from
// a script. Portable.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "guard/door_result.h"
#include "guard/protected_targets.h"
#include "shell/registry/registry_store.h"
#include "uninstall/findings/reg_data.h"
#include "uninstall/remove/file_items_remover.h"
#include "uninstall/remove/removal_plan.h"

namespace uninstall {

struct TRemovalOptions {
  bool BackupRegistry = true;
  bool BackupFiles = true;
  bool CompressBackup = false;
  // The backup tree's root ("BackUpDir"); sets go to its "Smart Scan".
  std::wstring BackUpDir;
  std::wstring ProgramName;
  // The date and time in the set's name; TRemovalSystem::Stamp() when empty.
  std::wstring Stamp;
  // The Start menus' program folders: a group in them that the removal
  // leaves empty goes with it.
  std::vector<std::wstring> GroupRoots;
  // The folders (or single files) the program occupies, as the scan's
  // target classification found them: while anything in them stays, the
  // lines of the scan's "Uninstall Entry" stay too.
  std::vector<std::wstring> ProgramFolders;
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

// What the removal asks of the system beyond files and registry lines.
class TRemovalSystem {
 public:
  virtual ~TRemovalSystem() = default;
  // The date and time a set is named by when the caller gives none.
  virtual std::wstring Stamp() = 0;
  // Writes the registry backup of `lines` to `file`; false when any part
  // of what exists could not be written (what is missing is nothing to
  // lose).
  virtual bool ExportRegistry(const std::vector<TRemovalRegLine>& lines, const std::wstring& file) = 0;
  // Why the guard's door keeps a service (a driver the system starts, a
  // program below the Windows folder); empty: it may go.
  virtual std::wstring ServiceKept(const std::wstring& name) = 0;
  // The program file of a service as it lies on disk, in each form found.
  virtual std::vector<std::wstring> ServiceImages(const std::wstring& name) = 0;
  // Stopping and removing a service are the process door's acts
  // (guard/win32/process_door_win32.h), which refuses the services the
  // system needs whatever this order asks.
  virtual bool StopService(const std::wstring& name) = 0;
  // What happened: "already gone" and "could not" must not look alike.
  virtual guard::TDoorResult RemoveService(const std::wstring& name) = 0;
  // Packs `specs` (files, and folders with all they hold) into `archive`
  // and reads the written archive's directory back into `entries`; false
  // when it could not be written or read back whole. Watches `job` for a
  // cancel while it packs.
  virtual bool WriteArchive(const std::wstring& archive, const std::vector<std::wstring>& specs,
                            TArchivedEntries& entries, base::TJobContext& job) = 0;
  // Notes a folder set's index in the backup tree's `BackupRecord.ini`;
  // true when the line reads back.
  virtual bool RecordSet(const std::wstring& backUpDir, const std::wstring& infoFile) = 0;
};

// One removal. Each Run plans afresh from what it is given.
class TRemovalOrder {
 public:
  TRemovalOrder(base::TJobContext& job, shell::RegistryStore& registry, TRemovalFs& fs, TRemovalSystem& system);

  // Asked once with every found file that is in use, after the backups are
  // ready; none: continue.
  std::function<TInUseAnswer(const std::vector<std::wstring>& paths)> OnInUse;
  // Why a file is still in use after OnInUse (the holder that kept it);
  // unset or empty: "in use".
  std::function<std::wstring(const std::wstring& path)> InUseReason;

  // A service the system keeps is neither stopped nor deleted; its key
  // stays with it, and so does its program file with the folders on its
  // way (KeepServiceFiles). So does a service still there after its
  // delete. The Uninstall entry's lines stay while anything kept of the
  // program's folders (TRemovalOptions::ProgramFolders) is still there,
  // reported kept with that reason. With a registry backup asked, a line
  // that is a registry link, lies behind one or holds one below it is
  // neither exported nor deleted (shell/registry/reg_backup_links.h),
  // reported kept with its reason.
  TRemovalResult Run(const TRegDataList& registryItems, const TRegDataList& fileItems,
                     const guard::TProtectedTargets& protect, const TRemovalOptions& options);

 private:
  // The steps, in their order; each false one ends the run.
  void NameTheSet();
  bool Plan(const TRegDataList& registryItems, const TRegDataList& fileItems);
  bool PrepareBackups();
  // With a registry backup asked: the lines that meet a registry link taken
  // out of the plan, kept with their reason.
  void KeepLinkedLines();
  bool Refuse(TBackupRefusal why, std::wstring error);
  bool AskAboutFilesInUse();
  void TakeGroupsAndReserveNames();
  void RemoveServicesAndLines();
  void RemoveFiles();
  void RemoveCompressed();
  void RemoveUninstallEntry();
  void RecordTheSet();
  void NameTheHolders();

  // Parts of the steps.
  std::vector<std::wstring> FilesInUse();
  std::vector<TKeptService> KeptServices();
  // Takes the services of `kept`, and their keys, out of the plan.
  std::vector<TRemovalKept> KeepGuardedServices(const std::vector<TKeptService>& kept);
  // Deletes the plan's services; those still there after it are returned.
  std::vector<TKeptService> RemoveServices();
  // Services whose delete left them in place keep their program files as
  // the kept ones do (KeepServiceFiles), reported in the result's Kept.
  void KeepStayedServiceFiles(const std::vector<TKeptService>& stayed);
  // The plan's registry lines that are (or are not) the Uninstall entry's.
  std::vector<TRemovalRegLine> Lines(bool uninstallEntry) const;
  // The program's folder of which something kept is still there; empty
  // when none.
  std::wstring ProgramFolderLeft() const;

  base::TJobContext& job_;
  shell::RegistryStore& registry_;
  TRemovalFs& fs_;
  TRemovalSystem& system_;

  // One run's state.
  const guard::TProtectedTargets* protect_ = nullptr;
  const TRemovalOptions* options_ = nullptr;
  TRemovalResult result_;
  TRemovalPlan plan_;
  std::optional<TFileItemsRemover> files_;
  std::vector<TKeptService> keptServices_;
  std::wstring smart_, setFolder_, base_;
  bool folderSet_ = false, regBackup_ = false, linesCancelled_ = false;
  int64_t done_ = 0, total_ = 0;
};

}  // namespace uninstall
