#pragma once
// TZipView: lists the entries of an archive without extracting anything.
// OnRead fires once per selected entry, in central-directory order.
#include <functional>
#include <string>
#include <vector>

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

  std::function<void(const TZipEntry& entry, int fileNum)> OnRead;
  std::function<void(int64_t unpackSize, int64_t packSize, int ratio, int numFiles)> OnTotals;

  // False when the archive is missing, not a ZIP archive or cannot be read.
  bool ReadDirectory();

  TArcType ArcType() const { return arcType_; }
  const TZipDirectory& Directory() const { return dir_; }
  int EntryCount() const { return entryCount_; }

 private:
  bool running_ = false;
  TArcType arcType_ = atNA;
  TZipDirectory dir_;
  int entryCount_ = 0;
};

}  // namespace arc
