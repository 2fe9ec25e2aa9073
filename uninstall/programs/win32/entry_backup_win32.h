#pragma once
// The backup of uninstall registrations on the real system: the folder on
// disk and a Unicode .reg file written by the registry exporter, complete
// or not at all.
#include "base/job_context.h"
#include "uninstall/programs/entry_removal.h"

namespace uninstall {

class TEntryBackupSinkWin32 : public TEntryBackupSink {
 public:
  explicit TEntryBackupSinkWin32(base::TJobContext& job) : job_(job) {}
  bool MakeFolder(const std::wstring& folder, std::wstring& error) override;
  bool Exists(const std::wstring& path) override;
  bool Export(const std::vector<shell::RegExportItem>& items, const std::wstring& file, std::wstring& error) override;

 private:
  base::TJobContext& job_;
};

// "BackUpDir\Reg Scan" under a backup tree.
std::wstring RegScanFolderOf(const std::wstring& backupRoot);

}  // namespace uninstall
