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
#include <unordered_map>
#include <vector>

#include "archive/detect.h"
#include "archive/zip_cipher.h"
#include "archive/zip_common.h"
#include "archive/zip_format.h"

namespace arc {

class TEntrySink;
class TBackgroundWriter;
class TReadAhead;
class TEntryData;

class TUnZip : public TZipCommon, public TZipPasswords {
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
  // An entry whose output name differs only in letter case from a file
  // this pass has already written, on a target that does not tell the two
  // apart: that file is kept and the entry is not written, whatever the
  // overwrite mode. Unassigned, the entry counts as failed (25245).
  std::function<void(const std::wstring& fileName, const std::wstring& keptFileName)> OnCaseClash;
  // The archive has local headers but no central directory; `cancel` comes
  // in true, and left so nothing is extracted. Unassigned, the local
  // headers are walked. Either way a pass that goes on reports the damage
  // once (25114), as for any damage to the archive as a whole; one volume
  // of a multi-volume set is reported once as such (25244) and only its
  // own entries are extracted.
  std::function<void(THeaderTypeState headFlag, bool& cancel)> OnCorruptZipHeader;

  // Extracts what FileSpec selects; returns the number of files restored
  // intact (folders not counted). Never throws.
  int ExtractFiles();

  int ExtractedCount() const { return extracted_; }
  // Folder entries made in the last pass.
  int FoldersMade() const { return foldersMade_; }
  // Selected entries that failed or were refused in the last pass.
  int FailedCount() const { return failed_; }
  // Those of them refused for what the library does not do: encryption, a
  // method it does not know.
  int RefusedCount() const { return refused_; }
  bool ArchiveOpened() const { return opened_; }
  // The last pass found the archive as a whole damaged (its entries then
  // came from what could be rescued) or only one volume of a multi-volume
  // set (entries on the other volumes were left out); it said so once.
  bool ArchiveDamaged() const { return damaged_; }

  // The output path of a stored name; empty when the name is refused.
  std::wstring OutputName(const std::wstring& storedName);

  // Names deeper than this, or output paths longer, are refused (25245)
  // before any folder is looked at: the longest path Windows can hold.
  static constexpr size_t kMaxPathLevels = 1000;
  static constexpr size_t kMaxPathChars = 32767 - 24;  // room for a temporary name and the long-path prefix

 private:
  bool ExtractEntry(base::TStream& archive, const TZipEntry& e, int64_t passTotal);
  // The steps of ExtractEntry. Each reports what it refuses.
  // The stored name as its folder levels; false for a name refused as it
  // stands (unsafe, not UTF-8 though marked so, too deep or too long).
  bool EntrySegments(const TZipEntry& e, std::vector<std::wstring>& segs);
  bool MakeFolderEntry(const TZipEntry& e, const std::vector<std::wstring>& segs);
  bool TestEntry(TEntryData& data, const TZipEntry& e, int64_t passTotal);
  // The target of a file entry once the caller's questions are answered
  // and its folders made: Go on, Skip the entry (no failure) or Refuse it.
  enum class TTargetStep { Go, Skip, Refuse };
  TTargetStep ChooseTarget(const std::wstring& stored, const std::vector<std::wstring>& segs, std::wstring& target);
  // Decodes into the temporary file `out` and closes it; 0 or an error code.
  int DecodeToTemp(TEntryData& data, const TZipEntry& e, std::unique_ptr<base::TStream> out,
                   const std::wstring& tempPath, int64_t passTotal);
  // Stamps the decoded file and puts it in the target's place.
  bool PlaceFile(const TZipEntry& e, const std::wstring& tempPath, const std::wstring& target);
  bool Selected(const std::wstring& name);
  // Replace questions and checks of an existing target; false refuses the
  // entry, `failed` tells whether that counts as a failure.
  bool AcceptExisting(std::wstring& target, bool& failed);
  // A caller's answer as a safe output path with its folders made; 0 or
  // an error code.
  int TakeAnswer(const std::wstring& answer, std::wstring& target);
  bool SameTarget(const std::wstring& a, const std::wstring& b) const;
  // Walks the first `count` folders of `segments` below `base`, creating
  // missing ones with `create` (and keeping note of them); false for a
  // level that is a file or a link.
  bool WalkFolders(const std::wstring& base, const std::vector<std::wstring>& segments, size_t count, bool create);
  // The same for the folders of an entry below the extraction folder.
  bool WalkEntryFolders(const std::vector<std::wstring>& segments, size_t count, bool create);
  void AppendSegment(std::wstring& path, const std::wstring& segment) const;
  // Makes the extraction folder once per pass.
  bool EnsureExtractDir();
  // Removes the folders the pass made, when it restored nothing.
  void RemoveMadeFolders();
  // Decodes the entry's data into `sink`; returns 0 or an error code.
  int DecodeEntry(base::TStream& archive, const TZipEntry& e, TEntrySink& sink, int64_t passTotal);
  bool MakeFolders(const std::vector<std::wstring>& segments, size_t count, std::wstring& path);

  std::wstring extractDir_;
  int extracted_ = 0;
  // The files written in this pass, by their names in one letter case.
  std::unordered_map<std::wstring, std::wstring> written_;
  int failed_ = 0;
  int refused_ = 0;
  bool diskFull_ = false;  // the pass stopped because nothing more fits
  bool damaged_ = false;
  int foldersMade_ = 0;  // folder entries made
  bool extractDirReady_ = false;
  // Folders the pass created: levels `first` and below of each walk, and
  // the levels of the extraction folder itself.
  struct TMadeFolders {
    std::wstring base;
    std::vector<std::wstring> segments;
    size_t first;
  };
  std::vector<TMadeFolders> made_;
  std::vector<std::wstring> madeDirs_;
  std::vector<std::wstring> verified_;  // levels below the extraction folder known to be folders
  bool opened_ = false;
  int64_t passDone_ = 0;
  uint32_t newestDate_ = 0;
  std::unique_ptr<TBackgroundWriter> writer_;
  std::unique_ptr<TReadAhead> reader_;
};

}  // namespace arc
