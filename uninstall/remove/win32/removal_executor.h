#pragma once
// One complete uninstall's removal on the real system: the order of
// TRemovalOrder (uninstall/remove/removal_order.h), its system acts
// answered here through the guard's doors: services stopped, kept and
// deleted, the registry lines exported to a UTF-16 `.reg` file, the files
// packed into a ZIP archive, the set noted in `BackupRecord.ini`.
#include <functional>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "guard/door_result.h"
#include "guard/protected_targets.h"
#include "shell/registry/registry_store.h"
#include "uninstall/findings/reg_data.h"
#include "uninstall/remove/backup_index.h"
#include "uninstall/remove/removal_order.h"
#include "uninstall/remove/removal_plan.h"

namespace uninstall {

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

  // TRemovalOrder::Run, its acts the ones above.
  TRemovalResult Run(const TRegDataList& registryItems, const TRegDataList& fileItems,
                     const guard::TProtectedTargets& protect, const TRemovalOptions& options);

 private:
  class TSystem;

  base::TJobContext& job_;
  shell::RegistryStore& registry_;
  TRemovalFs& fs_;
};

// Notes a folder set's index in `BackupRecord.ini` (made ready by
// PrepareBackupRecord); true when the line reads back.
bool RecordSmartBackup(TRemovalFs& fs, const std::wstring& backUpDir, const std::wstring& infoFile);
// The same and AppendInfoLine on the real file system.
bool RecordSmartBackup(const std::wstring& backUpDir, const std::wstring& infoFile);
bool AppendInfoLine(const std::wstring& infoFile, const TInfoEntry& entry);

}  // namespace uninstall
