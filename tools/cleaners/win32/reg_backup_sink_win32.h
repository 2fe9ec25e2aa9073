#pragma once
// The registry clean's backups on disk: "<backup tree>\Reg Scan\<date
// time>.Reg", where the programs page's entry backups go and the restore
// centre's registry page lists them. A backup that could not be written
// whole is removed through the guarded door.
#include <memory>
#include <string>

#include "tools/cleaners/reg_backup_sink.h"

namespace tools {

class TRegBackupSinkWin32 : public TRegBackupSink {
 public:
  // `backupRoot`: the backup tree ("BackUpDir" beside the program).
  explicit TRegBackupSinkWin32(std::wstring backupRoot);

  std::wstring Folder() override;
  std::wstring Stamp() override;
  bool Exists(const std::wstring& path) override;
  std::unique_ptr<base::TStream> Create(const std::wstring& file, std::wstring& error) override;
  void Discard(const std::wstring& file) override;

 private:
  std::wstring folder_;
};

}  // namespace tools
