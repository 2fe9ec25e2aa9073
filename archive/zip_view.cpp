#include "archive/zip_view.h"

#include <memory>

#include "archive/masks.h"
#include "archive/messages.h"

namespace arc {

bool TZipView::ReadDirectory() {
  if (running_) return false;
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{running_};
  running_ = true;
  ResetPass();
  entryCount_ = 0;
  dir_ = TZipDirectory();
  arcType_ = atNA;
  if (!OnRead) {
    ReportError(std::wstring(), L"OnRead", kEventNotAssigned);
    return false;
  }
  if (ArchiveFile.empty() || !fs_.Info(ArchiveFile).exists) {
    ReportError(ArchiveFile, std::wstring(), kFileNotFound);
    return false;
  }
  try {
    std::unique_ptr<TStream> s = fs_.OpenRead(ArchiveFile);
    if (!s) {
      arcType_ = atFileOpenErr;
      ReportError(std::wstring(), ArchiveFile, kOpenError);
      return false;
    }
    if (!ReadZipDirectory(*s, dir_, TranslateOemChar)) {
      ReportError(ArchiveFile, std::wstring(), kBadFileHeader);
      return false;
    }
    arcType_ = dir_.sfxOffset > 0 ? atZipExe : atZip;
    if (CheckLocalHeaders) ValidateLocalHeaders(*s, dir_);
  } catch (const std::exception&) {
    ReportError(ArchiveFile, std::wstring(), kReadError);
    return false;
  }
  int64_t packed = 0, unpacked = 0;
  for (const TZipEntry& e : dir_.entries) {
    if (cancel_) break;
    if (e.problem) ReportError(e.name, std::wstring(), e.problem);
    if (!MatchesFileSpec(e.name, FileSpec, RecurseDirs, ExcludeSpec)) continue;
    if (e.IsFolder()) {
      if (!ShowEmptyDirs) continue;
      ++entryCount_;
    } else {
      ++entryCount_;
      unpacked += static_cast<int64_t>(e.uncompressedSize);
      packed += static_cast<int64_t>(e.compressedSize) - (e.IsEncrypted() && e.compressedSize > 11 ? 12 : 0);
    }
    fs_.Pump();
    OnRead(e, entryCount_);
  }
  if (OnTotals) {
    int ratio = (unpacked > 0 && packed < unpacked) ? PercentOf(unpacked - packed, unpacked) : 0;
    OnTotals(unpacked, packed, ratio, entryCount_);
  }
  return true;
}

}  // namespace arc
