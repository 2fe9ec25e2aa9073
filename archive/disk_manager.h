#pragma once
// TDiskManager: what a pass asks about the drive that holds an archive
// before it reads or writes there: ready, writable, its label (and the disk
// number a spanned set's label gives), serial number, kind and space. A
// drive that is not ready or takes no writes is told to the caller's
// events, which may have it asked again; nothing here shows a box or
// probes the drive with files of its own.
#include <cstdint>
#include <functional>
#include <string>

#include "archive/fs.h"

namespace arc {

class TDiskManager {
 public:
  explicit TDiskManager(TArchiveFS& fs) : fs_(fs) {}

  // `abort` comes in true; set false, the drive is asked again.
  using TOnDiskError = std::function<void(bool& abort)>;
  TOnDiskError OnDiskInDrvErr;
  TOnDiskError OnDiskWriteProtectErr;
  std::function<void(const std::wstring& fileName, const std::wstring& extended, int code)> OnError;

  // Asks about the drive of `path`; `forWriting` adds the write-protection
  // check. False with 25170 (not accessible: no disk, no such drive),
  // 25171 (write protected) or 25443 (an event cancelled) reported.
  bool QueryDrive(const std::wstring& path, bool forWriting);

  const std::wstring& Path() const { return path_; }
  const TDriveInfo& Drive() const { return drive_; }
  uint16_t DiskNumber() const { return diskNumber_; }
  // The serial number as eight hexadecimal digits.
  std::wstring SerialHex() const;

 private:
  bool Report(int code);

  TArchiveFS& fs_;
  std::wstring path_;
  TDriveInfo drive_;
  uint16_t diskNumber_ = 0;
};

}  // namespace arc
