#pragma once
// TUnZip: extracts (or only tests) the entries of a ZIP archive.
//
// Every file is written to a temporary file beside its target and put in
// place only when its CRC-32, its size and the end of its compressed data
// all agree; otherwise the temporary file is deleted and the entry counts
// as failed. Entry names are made safe first (entry_path.h); the central
// directory's name decides, and a local header naming another file refuses
// the entry. Folders on the way are never followed through links.
#include <functional>
#include <string>
#include <vector>

#include "archive/zip_common.h"
#include "archive/zip_format.h"

namespace arc {

class TUnZip : public TZipCommon {
 public:
  explicit TUnZip(TArchiveFS* fs = nullptr) : TZipCommon(fs) {}

  std::wstring ArchiveFile;
  std::vector<std::wstring> FileSpec;  // empty selects nothing
  std::vector<std::wstring> ExcludeSpec;
  bool RecurseDirs = true;
  bool UseStoredDirs = true;
  bool ConfirmOverwrites = false;
  bool CreateStoredDirs = false;
  bool RestoreFileAttr = true;
  TOverwriteMode OverwriteMode = omOverwrite;
  TDateAttribute DateAttribute = daFileDate;
  // Decode and check every selected entry without writing anything.
  bool TestOnly = false;

  void SetExtractDir(const std::wstring& value);
  const std::wstring& ExtractDir() const { return extractDir_; }

  std::function<void(const std::wstring& fileName, int count, bool& extract)> OnBegin;
  std::function<void(const std::wstring& fileName, bool crcPass)> OnEnd;
  // Asked before an existing file is replaced when ConfirmOverwrites is set.
  std::function<void(const std::wstring& fileName, std::wstring& newFileName, TOverwriteMode& mode)> OnFileExists;

  // Extracts what FileSpec selects; returns the number of files restored
  // intact (folders not counted). Never throws.
  int ExtractFiles();

  int ExtractedCount() const { return extracted_; }
  // Selected entries that failed or were refused in the last pass.
  int FailedCount() const { return failed_; }
  bool ArchiveOpened() const { return opened_; }

  // The output path of a stored name; empty when the name is refused.
  std::wstring OutputName(const std::wstring& storedName);

 private:
  bool ExtractEntry(TStream& archive, const TZipEntry& e, int64_t passTotal);
  // Decodes the entry's data into `sink`; returns 0 or an error code. With
  // `sinkDone`, the sink checksums what it takes and hands the checksum over
  // once everything is through (false: the sink failed).
  int DecodeEntry(TStream& archive, const TZipEntry& e, const std::function<bool(const uint8_t*, size_t)>& sink,
                  int64_t passTotal, const std::function<bool(uint32_t&)>& sinkDone = nullptr);
  bool MakeFolders(const std::vector<std::wstring>& segments, size_t count, std::wstring& path);

  std::wstring extractDir_;
  int extracted_ = 0;
  int failed_ = 0;
  bool opened_ = false;
  int64_t passDone_ = 0;
};

}  // namespace arc
