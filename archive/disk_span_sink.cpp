#include "archive/disk_span_sink.h"

#include <cstdio>

#include "archive/messages.h"

namespace arc {

namespace {

// Every disk but the first must have this much free; the first this much
// beyond what is left free on it.
constexpr int64_t kDiskSlack = 10000;
// A handler that keeps answering "go on" with a disk that never suits
// would be asked for ever.
constexpr int kMaxAsks = 1000;

std::wstring LabelOf(int disk) {
  wchar_t label[16];
  std::swprintf(label, 16, L"PKBACK# %03d", disk);
  return label;
}

}  // namespace

TDiskSpanSink::TDiskSpanSink(TArchiveFS& fs, std::wstring archiveFile)
    : fs_(fs), archive_(std::move(archiveFile)), disks_(fs) {}

TDiskSpanSink::~TDiskSpanSink() {
  current_.reset();
  if (!temp_.empty()) fs_.DeleteFile(temp_);
}

bool TDiskSpanSink::Query() {
  if (!disks_.QueryDrive(archive_, true)) return false;
  // Without a known free space no disk can be filled safely.
  return disks_.Drive().freeBytes >= 0 && disks_.Drive().totalBytes >= 0;
}

bool TDiskSpanSink::Open(int number) {
  if (number > kMaxSetVolumes)
    return Fail(kMaxVolumes, archive_, L"the set would need more than " + std::to_wstring(kMaxSetVolumes) + L" disks");
  if (number == 1) {
    lastSerial_ = 0;
    required_ = LeaveSpaceOnFirstDisk + kDiskSlack;
  } else {
    if (!CloseVolume()) return false;
    required_ = kDiskSlack;
  }
  disk_ = number;
  return GetDisk();
}

bool TDiskSpanSink::GetDisk() {
  if (!OnInsertDisk) return Fail(kEventNotAssigned, archive_, L"OnInsertDisk");
  // The disk already in the drive serves at once when it is fresh and
  // roomy enough.
  if (Query() && !fs_.Info(archive_).exists && disks_.Drive().freeBytes >= required_ &&
      (lastSerial_ == 0 || disks_.Drive().serial != lastSerial_))
    return OpenVolume();
  for (int asks = 0; asks < kMaxAsks; ++asks) {
    bool cancel = true;
    OnInsertDisk(std::to_wstring(disk_), cancel);
    if (cancel) return Fail(kUserCanceled, archive_, std::wstring());
    if (!Query()) continue;
    // The disk just written, put back, is refused before anything else:
    // asked whether its archive may go, a user would wipe the set's own
    // volume.
    if (disks_.Drive().serial != 0 && disks_.Drive().serial == lastSerial_) continue;
    const TFsInfo old = fs_.Info(archive_);
    if (old.exists) {
      // An archive already there is replaced only when someone said so.
      if (!OnDiskSpanFileExists) return Fail(kEventNotAssigned, archive_, L"OnFileExists");
      TOverwriteMode mode = omOverwrite;
      OnDiskSpanFileExists(archive_, old.mtime, mode);
      if (mode == omSkip) return Fail(kUserCanceled, archive_, std::wstring());
      if (!fs_.DeleteFile(archive_))
        return Fail(kWriteError, archive_, L"the old archive on the disk cannot be deleted");
      if (!Query()) continue;
    }
    const TDriveInfo& d = disks_.Drive();
    if (d.freeBytes < d.totalBytes && !ClearDisk(required_)) return false;
    if (required_ > disks_.Drive().freeBytes) continue;
    return OpenVolume();
  }
  return Fail(kNotAccessible, archive_, L"no suitable disk was inserted");
}

bool TDiskSpanSink::ClearDisk(int64_t required) {
  if (!OnClearDisk) {
    if (disks_.Drive().freeBytes >= required) return true;
    return Fail(kEventNotAssigned, archive_, L"OnClearDisk");
  }
  for (int asks = 0; asks < kMaxAsks; ++asks) {
    const TDriveInfo d = disks_.Drive();
    bool cancel = true;
    OnClearDisk(d.root, required, d.freeBytes, d.totalBytes, cancel);
    if (cancel) return Fail(kUserCanceled, archive_, std::wstring());
    if (!Query()) return Fail(kNotAccessible, archive_, std::wstring());
    if (disks_.Drive().freeBytes >= required) return true;
  }
  return Fail(kDiskFull, archive_, L"the disk was not cleared");
}

bool TDiskSpanSink::OpenVolume() {
  try {
    current_ = fs_.CreateTemp(fs_.FolderOf(archive_), temp_);
  } catch (const std::exception&) {
    current_.reset();
  }
  if (!current_) {
    temp_.clear();
    return Fail(kOpenError, archive_, L"no file can be made on the disk");
  }
  const std::wstring label = LabelOf(disk_);
  // The volume serves without its label too; the reader then asks for the
  // disks by their order alone.
  if (disks_.Drive().label != label && !fs_.SetVolumeLabel(disks_.Drive().root, label) && OnError)
    OnError(archive_, label, kSpanLabelError);
  if (!Query()) return Fail(kNotAccessible, archive_, std::wstring());
  room_ = disks_.Drive().freeBytes - (disk_ == 1 ? LeaveSpaceOnFirstDisk : 0);
  written_ = 0;
  lastSerial_ = disks_.Drive().serial;
  return true;
}

bool TDiskSpanSink::Write(const void* data, int64_t count) {
  if (!current_ || count > Room()) return Fail(kWriteError, archive_, L"a disk was overfilled");
  if (!WriteWhole(fs_, *current_, data, count, archive_, L"no room on the disk")) return false;
  written_ += count;
  return true;
}

bool TDiskSpanSink::CloseVolume() {
  current_.reset();
  if (temp_.empty()) return true;
  if (!fs_.ReplaceFile(temp_, archive_)) {
    fs_.DeleteFile(temp_);
    temp_.clear();
    return Fail(kWriteError, archive_, L"the volume could not take its name");
  }
  temp_.clear();
  closedSerial_ = lastSerial_;
  return true;
}

bool TDiskSpanSink::Finish(bool ok) {
  if (ok) return CloseVolume();
  // The volume on the disk in the drive goes; those on disks already taken
  // out are out of reach.
  current_.reset();
  if (!temp_.empty()) fs_.DeleteFile(temp_);
  temp_.clear();
  // A finished volume of this set still in the drive (the writing ended
  // while the next disk was asked for) goes too; only a disk known by its
  // serial number is taken for that one.
  if (closedSerial_ != 0 && fs_.DriveOf(archive_).serial == closedSerial_) fs_.DeleteFile(archive_);
  closedSerial_ = 0;
  return false;
}

}  // namespace arc
