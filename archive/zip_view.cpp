#include "archive/zip_view.h"

#include <memory>

#include "archive/masks.h"
#include "archive/messages.h"
#include "archive/volume_set.h"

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
  packedTotal_ = unpackedTotal_ = 0;
  dir_ = TZipDirectory();
  detect_ = TDetectResult();
  arcType_ = atNA;
  if (!OnRead) {
    ReportError(std::wstring(), L"OnRead", kEventNotAssigned);
    return false;
  }
  if (ArchiveFile.empty() || !fs_.Info(ArchiveFile).exists) {
    ReportError(ArchiveFile, std::wstring(), kFileNotFound);
    return false;
  }
  std::unique_ptr<TStream> s;
  try {
    s = fs_.OpenRead(ArchiveFile);
  } catch (const std::exception&) {
    s.reset();
  }
  if (!s) {
    arcType_ = atFileOpenErr;
    ReportError(std::wstring(), ArchiveFile, kOpenError);
    return false;
  }
  TDetectOptions options;
  options.fs = &fs_;
  options.driveQuery = DriveQuery;
  detect_ = DetectArcType(*s, ArchiveFile, options);
  arcType_ = detect_.type;
  if (IsKnownArcType(arcType_) && !IsZipFamilyType(arcType_)) {
    ReportError(ArchiveFile, ArcTypeName(arcType_) + L", not a ZIP archive", kInvalidArchiveType);
    return false;
  }
  if (OnActivate) OnActivate();
  TPassTimer timer(*this);
  bool listed = ListZip(*s);
  s.reset();
  if (listed && OnTotals)
    OnTotals(unpackedTotal_, packedTotal_, CompressionRatio(packedTotal_, unpackedTotal_), entryCount_);
  if (OnDeactivate) OnDeactivate();
  return listed;
}

bool TZipView::ListZip(TStream& archive) {
  std::unique_ptr<TStream> whole;
  try {
    if (!ReadZipDirectory(archive, dir_, TranslateOemChar)) {
      std::wstring why = IsKnownArcType(arcType_) ? std::wstring() : L"not a ZIP archive (no archive type recognised)";
      ReportError(ArchiveFile, why, kBadFileHeader);
      return false;
    }
    // The last piece of a split set: the whole set is listed.
    if (!OpenWholeSet(fs_, ArchiveFile, whole, dir_, TranslateOemChar, OnNextVolume,
                      [this](const std::wstring& f, const std::wstring& why, int code) { ReportError(f, why, code); })) {
      SetCancel(true);
      return false;
    }
    if (CheckLocalHeaders) ValidateLocalHeaders(whole ? *whole : archive, dir_);
  } catch (const std::exception&) {
    ReportError(ArchiveFile, std::wstring(), kReadError);
    return false;
  }
  // Local headers without a central directory: the caller may rather not
  // see them listed. A listing cancelled here still ends as any other.
  if (!dir_.haveCentral && dir_.damage == kBadFileHeader && OnCorruptZipHeader) {
    THeaderTypeState state = HeaderBit(htLocal);
    if (dir_.haveEnd) state |= HeaderBit(htEnding);
    bool cancel = true;
    OnCorruptZipHeader(state, cancel);
    if (cancel) return true;
  }
  // Damage to the archive as a whole is told once, before its entries.
  if (dir_.damage) ReportError(ArchiveFile, dir_.damageWhy, dir_.damage);
  if (arcType_ == atNA) arcType_ = dir_.sfxOffset > 0 ? atZipExe : atZip;
  // The detection saw no local header where the directory says the first
  // one is: every entry is suspect, though still listed.
  const bool noLocal = dir_.haveCentral && !dir_.entries.empty() && arcType_ != atZipDS && arcType_ != atZipMV &&
                       dir_.volume == 0 && !detect_.Has(htLocal);
  // Each entry listed is a step (its place among all entries of the
  // directory); a cancel is read before the next.
  const int64_t total = static_cast<int64_t>(dir_.entries.size());
  int64_t place = 0;
  for (const TZipEntry& e : dir_.entries) {
    ++place;
    if (Cancelled()) break;
    if (OnReadFile) OnReadFile(e.name);
    if (e.problem)
      ReportError(e.name, e.problemWhy, e.problem);
    else if (noLocal && !e.elsewhere)
      ReportError(e.name, std::wstring(), kBadFileHeader);
    if (!MatchesFileSpec(e.name, FileSpec, RecurseDirs, ExcludeSpec)) {
      if (OnExcludeFile && !ExcludeSpec.empty() && MatchesFileSpec(e.name, FileSpec, RecurseDirs, {}))
        OnExcludeFile(e.name);
      continue;
    }
    if (e.IsFolder()) {
      if (!ShowEmptyDirs) continue;
      ++entryCount_;
    } else {
      ++entryCount_;
      unpackedTotal_ = AddSize(unpackedTotal_, e.uncompressedSize);
      packedTotal_ = AddSize(packedTotal_, e.compressedSize - (e.IsEncrypted() && e.compressedSize > 11 ? 12 : 0));
    }
    if (OnReadBegin) OnReadBegin();
    OnRead(e, entryCount_);
    if (OnReadEnd) OnReadEnd();
    if (!job_.Step(place, total)) break;
  }
  return true;
}

}  // namespace arc
