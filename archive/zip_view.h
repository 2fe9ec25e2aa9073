#pragma once
// TZipView: lists the entries of an archive without extracting anything.
// The archive's type is detected first (detect.h): ZIP archives, also
// self-extracting ones and JAR files, are listed from their directory; the
// other formats the detection knows by walking their headers
// (header_walk.h), each entry described with a ZIP entry's fields. OnRead
// fires once per selected entry, in archive order.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/detect.h"
#include "archive/zip_common.h"
#include "archive/zip_format.h"

namespace arc {

class TZipView : public TZipCommon {
 public:
  explicit TZipView(TArchiveFS* fs = nullptr) : TZipCommon(fs) {}

  std::wstring ArchiveFile;
  std::vector<std::wstring> FileSpec;
  std::vector<std::wstring> ExcludeSpec;
  bool RecurseDirs = true;
  bool ShowEmptyDirs = false;
  // Also read every local header and report entries that cannot be
  // extracted (25114, 25115); they are still listed.
  bool CheckLocalHeaders = false;
  // Tells disks of a spanned set from split volumes; see detect.h.
  TDriveQuery DriveQuery;

  // Required: once per selected entry, with its running number.
  std::function<void(const TZipEntry& entry, int fileNum)> OnRead;
  // Every entry found, before the selection.
  std::function<void(const std::wstring& fileName)> OnReadFile;
  // A selected entry that an ExcludeSpec mask drops.
  std::function<void(const std::wstring& fileName)> OnExcludeFile;
  // Around every OnRead.
  std::function<void()> OnReadBegin, OnReadEnd;
  // Around the walk over an opened archive.
  std::function<void()> OnActivate, OnDeactivate;
  // A ZIP archive without central directory or end record: `cancel` comes
  // in true; left true, nothing is listed, else the local headers are.
  // Whether asked or not, a listing that goes on reports the damage once
  // (25114 with what is wrong), as it does for every other damage to the
  // archive as a whole (Directory().damage) and for one volume of a
  // multi-volume set (25244).
  std::function<void(THeaderTypeState state, bool& cancel)> OnCorruptZipHeader;
  std::function<void(int64_t unpackSize, int64_t packSize, int ratio, int numFiles)> OnTotals;

  // False when called from inside its own events, when OnRead is not
  // assigned, or when the archive is missing, cannot be opened, is of a
  // variant that is not listed (25244: RAR 5, RAR with enciphered headers)
  // or holds no records of its type.
  bool ReadDirectory();
  // The file that holds the entry OnRead reports: the archive, or the piece
  // of a set where the entry begins.
  const std::wstring& CurrentVolume() const { return currentVolume_; }

  TArcType ArcType() const { return arcType_; }
  // What the detection found in the last listing.
  const TDetectResult& Detection() const { return detect_; }
  const TZipDirectory& Directory() const { return dir_; }
  int EntryCount() const { return entryCount_; }
  int64_t PackedTotal() const { return packedTotal_; }
  int64_t UnpackedTotal() const { return unpackedTotal_; }

  int ZipCmntBufSize() const { return commentBufSize_; }
  void SetZipCmntBufSize(int value) { commentBufSize_ = ClampZipCmntBufSize(value); }

 private:
  bool ListZip(base::TStream& archive);
  bool ListOther(base::TStream& archive);
  std::unique_ptr<base::TStream> OpenNextVolume(std::wstring& name, int number, bool& cancelled);

  bool running_ = false;
  TArcType arcType_ = atNA;
  TDetectResult detect_;
  TZipDirectory dir_;
  std::wstring currentVolume_;
  int entryCount_ = 0;
  int64_t packedTotal_ = 0, unpackedTotal_ = 0;
  int commentBufSize_ = 32000;
};

}  // namespace arc
