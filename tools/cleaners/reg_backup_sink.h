#pragma once
// Where a registry clean writes what it removes before it removes it: one
// .reg file in the backup tree's "Reg Scan" folder, which the restore
// centre lists and imports again, as the programs page's "Delete Entry"
// does. The Win32 side is tools/cleaners/win32/reg_backup_sink_win32.h;
// tests give a fake. Portable.
#include <memory>
#include <string>

#include "base/stream.h"

namespace tools {

class TRegBackupSink {
 public:
  virtual ~TRegBackupSink() = default;
  // The folder the backups go to, and the date and time a new one is
  // named by.
  virtual std::wstring Folder() = 0;
  virtual std::wstring Stamp() = 0;
  virtual bool Exists(const std::wstring& path) = 0;
  // Makes the folder with its parents and the new file `file`; null, with
  // the reason in `error`, when either cannot be made.
  virtual std::unique_ptr<base::TStream> Create(const std::wstring& file, std::wstring& error) = 0;
  // Removes a backup that could not be written whole, so that nobody
  // restores from half a file.
  virtual void Discard(const std::wstring& file) = 0;
};

}  // namespace tools
