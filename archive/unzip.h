#pragma once
// TUnZip: extracts (or only tests) the entries of a ZIP archive.
//
// Every file is written to a temporary file beside its target and put in
// place only when its CRC-32, its size and the end of its compressed data
// all agree; otherwise the temporary file is deleted and the entry counts
// as failed. Entry names are made safe first (entry_path.h); the central
// directory's name decides, and a local header naming another file refuses
// the entry. Folders on the way are never followed through links, and a
// link is never replaced. A name the caller answers (OnRenameFile,
// OnFileExists) may be any path, absolute too, but it is made canonical
// and has to pass the same rules as an entry name.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/detect.h"
#include "archive/zip_common.h"
#include "archive/zip_format.h"

namespace arc {

class TEntrySink;
class TBackgroundWriter;
class TReadAhead;

class TUnZip : public TZipCommon {
 public:
  explicit TUnZip(TArchiveFS* fs = nullptr);
  ~TUnZip() override;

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

  std::function<void()> OnActivate;
  std::function<void()> OnDeactivate;
  std::function<void(const std::wstring& fileName, int count, bool& extract)> OnBegin;
  std::function<void(const std::wstring& fileName, bool crcPass)> OnEnd;
  // Only while OnBegin is assigned too: asked before OnBegin for another
  // output name; newFileName starts as fileName, empty keeps it.
  std::function<void(const std::wstring& fileName, std::wstring& newFileName)> OnRenameFile;
  // Asked before an existing file is replaced when ConfirmOverwrites is set:
  // mode omSkip keeps the file; a new name that exists too is asked about
  // again; an empty name means fileName.
  std::function<void(const std::wstring& fileName, std::wstring& newFileName, TOverwriteMode& mode)> OnFileExists;
  // An entry that ExcludeSpec leaves out.
  std::function<void(const std::wstring& fileName)> OnExcludeFile;
  // The archive has local headers but no central directory; `cancel` comes
  // in true, and left so nothing is extracted. Unassigned, the local
  // headers are walked.
  std::function<void(THeaderTypeState headFlag, bool& cancel)> OnCorruptZipHeader;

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
  bool Selected(const std::wstring& name);
  // Replace questions and checks of an existing target; false refuses the
  // entry, `failed` tells whether that counts as a failure.
  bool AcceptExisting(std::wstring& target, bool& failed);
  // A caller's answer as a safe output path with its folders made; 0 or
  // an error code.
  int TakeAnswer(const std::wstring& answer, std::wstring& target);
  bool SameTarget(const std::wstring& a, const std::wstring& b) const;
  // Walks the folders `segments[from, to)` below `path`, creating missing
  // ones with `create`; false for a level that is a file or a link.
  bool WalkFolders(std::wstring& path, const std::vector<std::wstring>& segments, size_t from, size_t to, bool create);
  // Decodes the entry's data into `sink`; returns 0 or an error code.
  int DecodeEntry(TStream& archive, const TZipEntry& e, TEntrySink& sink, int64_t passTotal);
  bool MakeFolders(const std::vector<std::wstring>& segments, size_t count, std::wstring& path);

  std::wstring extractDir_;
  int extracted_ = 0;
  int failed_ = 0;
  bool diskFull_ = false;  // the pass stopped because nothing more fits
  bool opened_ = false;
  int64_t passDone_ = 0;
  uint32_t newestDate_ = 0;
  std::unique_ptr<TBackgroundWriter> writer_;
  std::unique_ptr<TReadAhead> reader_;
};

}  // namespace arc
