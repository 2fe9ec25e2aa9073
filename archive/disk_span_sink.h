#pragma once
// TDiskSpanSink: the volumes of a spanned set, one file under the archive's
// name on each of a series of removable disks in one drive. The caller's
// events have the disks inserted, cleared or their old archive replaced;
// each disk is labelled "PKBACK# 001", "PKBACK# 002", ... so that a reader
// knows its place in the set, and a disk with the serial number of the one
// before is refused (the same disk put back).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/disk_manager.h"
#include "archive/fs.h"
#include "archive/spanned_writer.h"
#include "archive/zip_common.h"

namespace arc {

class TDiskSpanSink : public TVolumeSink {
 public:
  TDiskSpanSink(TArchiveFS& fs, std::wstring archiveFile);
  ~TDiskSpanSink() override;

  // `cancel` comes in true; a handler that leaves it so ends the writing.
  // `volumeName` is the 1-based number of the disk wanted, as text.
  std::function<void(const std::wstring& volumeName, bool& cancel)> OnInsertDisk;
  std::function<void(const std::wstring& drive, int64_t requiredSpace, int64_t freeSpace, int64_t totalSpace,
                     bool& cancel)>
      OnClearDisk;
  // The disk already holds a file of the archive's name: omOverwrite
  // deletes it, omSkip ends the writing. Without this event such a disk
  // is never written.
  std::function<void(const std::wstring& fileName, int64_t fileDate, TOverwriteMode& mode)> OnDiskSpanFileExists;
  // Told of what goes wrong but does not stop the writing (a label that
  // could not be set).
  std::function<void(const std::wstring& fileName, const std::wstring& extended, int code)> OnError;
  // Bytes left free on the first disk (for a reader program kept there).
  int64_t LeaveSpaceOnFirstDisk = 0;

  bool Open(int number) override;
  int64_t Room() override { return room_ - written_; }
  bool Write(const void* data, int64_t count) override;
  bool Finish(bool ok) override;
  // The marker only when the set takes more than one disk.
  bool MarkerAlways() const override { return false; }

  TDiskManager& DiskManager() { return disks_; }
  int Disks() const { return disk_; }

 private:
  bool GetDisk();
  bool ClearDisk(int64_t required);
  bool OpenVolume();
  bool CloseVolume();
  bool Query();

  TArchiveFS& fs_;
  std::wstring archive_;
  TDiskManager disks_;
  int disk_ = 0;               // 1-based number of the disk in the drive
  uint32_t lastSerial_ = 0;    // of the disk before, 0 at first
  uint32_t closedSerial_ = 0;  // of the disk holding the last volume finished
  int64_t required_ = 0;
  int64_t room_ = 0, written_ = 0;
  std::unique_ptr<base::TStream> current_;
  std::wstring temp_;
};

}  // namespace arc
