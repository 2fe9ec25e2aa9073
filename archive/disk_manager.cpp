#include "archive/disk_manager.h"

#include <cstdio>

#include "archive/detect.h"
#include "archive/messages.h"

namespace arc {

namespace {

// A handler that never lets go would ask for ever: after this many answers
// of "try again" the drive counts as not there.
constexpr int kMaxRetries = 1000;

}  // namespace

bool TDiskManager::Report(int code) {
  if (OnError) OnError(path_, std::wstring(), code);
  return false;
}

std::wstring TDiskManager::SerialHex() const {
  wchar_t hex[9];
  std::swprintf(hex, 9, L"%08X", static_cast<unsigned>(drive_.serial));
  return hex;
}

bool TDiskManager::QueryDrive(const std::wstring& path, bool forWriting) {
  path_ = path;
  diskNumber_ = 0;
  for (int tries = 0;; ++tries) {
    drive_ = fs_.DriveOf(path);
    if (drive_.kind == TDriveKind::QueryFailed) return Report(kNotAccessible);
    if (drive_.ready) break;
    if (!OnDiskInDrvErr || tries >= kMaxRetries) return Report(kNotAccessible);
    bool abort = true;
    OnDiskInDrvErr(abort);
    if (abort) return Report(kUserCanceled);
  }
  for (int tries = 0; forWriting && drive_.readOnly; ++tries) {
    if (!OnDiskWriteProtectErr || tries >= kMaxRetries) return Report(kWriteProtected);
    bool abort = true;
    OnDiskWriteProtectErr(abort);
    if (abort) return Report(kUserCanceled);
    drive_ = fs_.DriveOf(path);
    if (!drive_.ready) return Report(kNotAccessible);
  }
  diskNumber_ = DiskNumberFromLabel(drive_.label);
  return true;
}

}  // namespace arc
