#include "archive/zip_view.h"

#include <algorithm>
#include <memory>

#include "archive/disk_span_reader.h"
#include "archive/header_walk.h"
#include "archive/masks.h"
#include "archive/messages.h"
#include "archive/volume_set.h"
using namespace base;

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
  currentVolume_ = ArchiveFile;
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
  if (IsWalkedArcType(arcType_)) return ListOther(*s);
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
    const auto report = [this](const std::wstring& f, const std::wstring& why, int code) { ReportError(f, why, code); };
    // A set on removable disks is read from its last disk on.
    const bool spanned = arcType_ == atZipDS;
    const TDiskPrompts prompts = DiskPrompts();
    if (spanned) {
      if (!AskLastDisk(fs_, ArchiveFile, whole, dir_, TranslateOemChar, prompts, report)) {
        return false;
      }
    } else if (!ReadZipDirectory(archive, dir_, TranslateOemChar)) {
      std::wstring why = IsKnownArcType(arcType_) ? std::wstring() : L"not a ZIP archive (no archive type recognised)";
      ReportError(ArchiveFile, why, kBadFileHeader);
      return false;
    }
    // The last piece of a split or spanned set: the whole set is listed.
    if (!OpenWholeSet(fs_, ArchiveFile, whole, dir_, TranslateOemChar, OnNextVolume, report, spanned, TempDir,
                      &prompts)) {
      // A spanned set's reader told why itself, a cancel included.
      if (!spanned) SetCancel(true);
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

std::unique_ptr<TStream> TZipView::OpenNextVolume(std::wstring& name, int number, bool& cancelled) {
  cancelled = false;
  // Tools that rename pieces change their case: take the one beside it.
  if (const std::wstring found = FindFileIgnoringCase(fs_, name); !found.empty()) name = found;
  if (OnNextVolume) {
    // Asked until it names a file that is there or gives up.
    for (int asked = 0;; ++asked) {
      const bool exists = fs_.Info(name).exists;
      bool cancel = false;
      if (asked > 0 && exists) break;
      OnNextVolume(name, number, exists, cancel);
      if (cancel) {
        cancelled = true;
        return nullptr;
      }
      if (fs_.Info(name).exists) break;
      if (asked >= 100) return nullptr;
    }
  }
  if (!fs_.Info(name).exists) return nullptr;
  try {
    return fs_.OpenRead(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool TZipView::ListOther(TStream& archive) {
  THeaderWalkSetup setup;
  setup.type = arcType_;
  setup.archiveFile = ArchiveFile;
  setup.archiveStart = detect_.archiveStart;
  setup.archiveDate = detect_.archiveDate;
  setup.translateOem = TranslateOemChar;
  setup.fs = &fs_;
  setup.job = &job_;
  setup.nextVolume = [this](std::wstring& name, int number, bool& cancelled) {
    return OpenNextVolume(name, number, cancelled);
  };
  int64_t archiveSize = 0;
  try {
    archiveSize = archive.Size();
  } catch (const std::exception&) {
    archiveSize = 0;
  }
  // Each entry listed is a step: its place in the first file.
  setup.onEntry = [&](const THeaderWalkEntry& w) {
    const TZipEntry& e = w.entry;
    if (OnReadFile) OnReadFile(e.name);
    if (w.selectable && !MatchesFileSpec(e.name, FileSpec, RecurseDirs, ExcludeSpec)) {
      if (OnExcludeFile && !ExcludeSpec.empty() && MatchesFileSpec(e.name, FileSpec, RecurseDirs, {}))
        OnExcludeFile(e.name);
      return !Cancelled();
    }
    const bool folder = (e.externalAttr & kAttrDirectory) != 0;
    if (folder && w.selectable && !ShowEmptyDirs) return !Cancelled();
    ++entryCount_;
    if (!folder) {
      unpackedTotal_ = AddSize(unpackedTotal_, e.uncompressedSize);
      packedTotal_ = AddSize(packedTotal_, e.compressedSize);
    }
    currentVolume_ = w.volume;
    if (OnReadBegin) OnReadBegin();
    OnRead(e, entryCount_);
    if (OnReadEnd) OnReadEnd();
    return job_.Step(std::min(w.offset, archiveSize), archiveSize);
  };
  THeaderWalkResult r;
  {
    TActivation activation(OnActivate, OnDeactivate);
    TPassTimer timer(*this);
    r = WalkArchiveHeaders(archive, setup);
    if (r.code == kInvalidArchiveType) {
      ReportError(r.file, ArcTypeName(arcType_) + L": " + r.why, r.code);
      return false;
    }
    if (r.code == kOpenError)
      ReportError(std::wstring(), r.file, kOpenError);
    else if (r.code != 0)
      ReportError(r.file, r.why, r.code);
    if (OnTotals) OnTotals(unpackedTotal_, packedTotal_, CompressionRatio(packedTotal_, unpackedTotal_), entryCount_);
  }
  return true;
}

}  // namespace arc
