// Any bytes as an archive of any type: detection never reads outside the
// file and reports only offsets inside it; the directory reader then either
// lists the archive or refuses it, and what it lists of the other types
// starts inside the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/detect.h"
#include "archive/mem_fs.h"
#include "archive/zip_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the name, so that the extension rules run too.
  static const wchar_t* kNames[] = {L"in/a.zip", L"in/a.jar", L"in/a.r00", L"in/a.a01", L"in/a.c15", L"in/a"};
  const std::wstring name = kNames[size ? data[0] % 6 : 0];
  arc::TMemFS fs;
  fs.AddFile(name, std::string(reinterpret_cast<const char*>(data), size));
  arc::TDetectOptions opt;
  opt.fs = &fs;
  opt.driveQuery = [&](const std::wstring&) {
    return arc::TDriveInfo{size % 2 ? arc::TDriveKind::Removable : arc::TDriveKind::Fixed, L"PKBACK# 001"};
  };
  arc::TDetectResult r = arc::DetectArchiveFile(fs, name, opt);
  const int64_t n = static_cast<int64_t>(size);
  if (r.type < arc::atNA || r.type > arc::atZoo) abort();
  if (r.archiveSize != n) abort();
  if (r.archiveStart < 0 || r.archiveStart > n) abort();
  if (r.commentPosition < 0 || r.commentPosition > n) abort();
  if (r.headerState & ~0x1F) abort();
  if (!arc::IsKnownArcType(r.type) && (r.archiveStart != 0 || r.volumeNumber != 0)) abort();
  if (r.volumeNumber < 0) abort();
  if (r.type == arc::atZipDS && size % 2 == 0) abort();  // only a removable drive holds a spanned disk

  arc::TZipView view(&fs);
  view.ArchiveFile = name;
  view.FileSpec = {L"*.*"};
  view.ShowEmptyDirs = true;
  view.DriveQuery = opt.driveQuery;
  const bool other = arc::IsKnownArcType(r.type) && !arc::IsZipFamilyType(r.type);
  view.OnRead = [&](const arc::TZipEntry& e, int) {
    if (other && (e.headerOffset < 0 || e.headerOffset >= n)) abort();
  };
  view.OnCorruptZipHeader = [](arc::THeaderTypeState, bool& cancel) { cancel = false; };
  view.ReadDirectory();
  if (view.ArcType() != r.type && !(r.type == arc::atNA && arc::IsZipRecordType(view.ArcType()))) abort();
  return 0;
}
