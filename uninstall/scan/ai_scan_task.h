#pragma once
// TAIScanTask: the complete uninstall's engine for one target program. The
// page sets TargetPath and lets ConfirmTarget classify it (refused targets
// go no further); StartScan then lists what the program left behind into
// FileItems and RegistryItems. It runs on the task's job context: every
// report goes through ScanInterActRouter, whose stop flag ends the scan and
// drops its results. The system is reached through seams (file system and
// shell, registry, the installed-program probe), so the engine runs and is
// tested natively; the file-system seam on the real system is guard/win32/. Portable.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "guard/final_path_judge.h"
#include "guard/scan_fs.h"
#include "guard/target_classifier.h"
#include "shell/programs/program_fs.h"
#include "shell/programs/uninst_data.h"
#include "shell/registry/registry_store.h"
#include "shell/scan_task.h"
#include "uninstall/findings/reg_data.h"

namespace uninstall {

// The task's stage, carried in ItemResult.
enum : uint8_t {
  kScanStageReady = 4,  // prepared; the user chose to scan
  kScanStageScanning = 5,
  kScanStageDone = 6,
  kScanStageDeclined = 7,  // the user chose not to scan, or the target was refused or missing
};

struct TScanSeams {
  guard::TScanFs& Fs;
  shell::RegistryStore& Registry;
  shell::TProgramFs& ProgramFs;
  // The running uninstaller's folder (its backups live there).
  std::wstring UninstallerFolder;
  // Where a target really leads (links and drive aliases on the way);
  // null for a file system that has neither.
  guard::TFinalPathSource* FinalPaths = nullptr;
};

class TAIScanTask : public shell::TBasicScanTask {
 public:
  // Asked once the target is classified (stage = its class, ItemText = the
  // found uninstall command): true to scan.
  using TConfirmProc = std::function<bool(TAIScanTask& task)>;

  TAIScanTask(shell::TScanTaskHost& host, uintptr_t owner, TScanSeams seams);

  void StartScan(TProgressProc onProgress) override;
  void ClearResults(int category) override;

  bool ConfirmTarget(TConfirmProc confirm);
  void PrepareScan(TConfirmProc confirm);
  // The class 0-4; -1 when the target was refused (Refusal says why) or
  // does not exist (Missing says what).
  int PrepareTarget();
  // Why the target, or a folder it occupies, may not be taken where it
  // really leads (seams' FinalPaths): a link or drive alias on its way, or
  // one into a guarded folder; empty when it may.
  std::wstring FinalPlaceRefusal(const guard::TProtectedTargets& protect);

  bool Prepared = false;
  guard::TScanFolders Folders;
  std::vector<guard::TScanListEntry> TargetFiles;
  std::vector<std::wstring> TargetFolders;
  // The folder of a file target the scope rule would not take whole.
  std::vector<guard::TSkippedScope> SkippedScopes;
  std::vector<std::wstring> RelatedNames;
  std::vector<bool> RelatedNameIsFile;
  int32_t TotalItems = 0;
  int32_t DoneItems = 0;
  int32_t UninstallEntryCount = 0;
  int32_t SystemHits = 0;
  int32_t SpecialHits = 0;
  int32_t DataHits = 0;
  int TargetClassFound = 4;
  std::wstring Refusal;
  std::wstring Missing;
  std::wstring BackupBase;
  std::wstring ProgramName;
  std::wstring TargetPath;
  bool BackupRegistry = true;
  bool BackupFiles = true;
  bool CompressBackup = false;
  std::wstring BackupFolder;
  TRegDataList RegistryItems;
  TRegDataList FileItems;
  // The first installed program whose uninstall command matched, and its
  // list text.
  shell::tAG_UnInstData UninstallRecord;
  std::wstring UninstallRecordKey;

 protected:
  // The scan proper; false when a report returned the stop flag.
  bool ScanLeftovers();
  void AddFileItem(const std::wstring& path, const std::wstring& description, int64_t size);

 private:
  TScanSeams seams_;
};

}  // namespace uninstall
