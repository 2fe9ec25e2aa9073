#pragma once
// TZip: adds files to a ZIP archive (or drops entries with swDelete).
// The component: it checks the pass, asks its handlers, builds the update
// plan (zip_plan.h), runs it through the entry writer (zip_writer.h, whose
// records are zip_records.h) and replaces the archive.
//
// A pass builds the whole new archive in a temporary file in the archive's
// own folder: kept entries are copied byte for byte, new ones are deflated
// or stored, and the central directory is written last. Only a pass that
// succeeded replaces the old archive, in one rename; cancel, an error or a
// full disk delete the temporary file and leave the archive as it was.
// Archives reach Zip64 form (published records) when an entry or offset
// reaches 4 GiB or there are more than 65,535 entries.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/deflate_pool.h"
#include "archive/zip_common.h"
#include "archive/zip_format.h"

namespace arc {

class TUpdatePlan;
class TZipEntryWriter;
class TPieceSchedule;
struct TPassOutput;
struct TPlanEntry;
class TVolumeSink;

// Where a pass puts the new archive: one file (smNone), a set spanned over
// the removable disks of the archive's drive, one volume on each
// (smRemovableDisks), or a set of files of at most SplitSize bytes beside
// it, "x.z01", "x.z02", ... and the last as "x.zip" (smSplitFiles). A set
// is always made new, from the whole archive built first in a temporary
// file, and is written all or nothing: a set that fails leaves no piece
// behind (of disks already taken out of the drive only what is out of reach).
enum TSpanMode { smNone, smRemovableDisks, smSplitFiles };

class TZip : public TZipCommon {
 public:
  explicit TZip(TArchiveFS* fs = nullptr);

  std::wstring ArchiveFile;
  std::vector<std::wstring> FileSpec;  // files, or folders and masks, to add; entries to drop with swDelete
  std::vector<std::wstring> ExcludeSpec;
  TStoredDirNames StoredDirNames = sdRelative;
  std::wstring DefaultDir;  // base folder of the sdExplorer_* modes
  TDeflateType DeflateType = dtDeflateN;
  bool RecurseDirs = true;
  bool StoreEmptySubDirs = false;
  bool IncludeHiddenDirs = false;
  TArcFileAttributes Attributes = AttrSet({fsZeroAttr, fsReadOnly, fsArchive, fsCompressed, fsEncrypted});
  TArcFileAttributes AttributesEx = 0;
  TDateAttribute DateAttribute = daFileDate;
  // swMove adds like swAdd, then deletes each source file that is in the new
  // archive, only once that archive has replaced the old one.
  TSwitch Switch = swAdd;
  // With swMove, deletes a source only when its stored name is among the
  // archive's entries after the pass.
  bool VerifyBeforeDelete = false;
  std::vector<std::wstring> StoreFilesOfType;
  // New entries are encrypted with the traditional cipher (weak: for old
  // tools only; the program itself sets none), and with EncryptHeaders
  // their headers take the enciphered form that hides the names.
  std::wstring Password;
  bool EncryptHeaders = false;

  // Only cmStore and cmDeflate are taken; cmStore also makes DeflateType
  // dtDeflateS for later passes.
  void SetCompressMethod(TCompressMethod value);
  TCompressMethod CompressMethod() const { return compressMethod_; }
  void SetAttribute(TArcFileAttribute attr, bool value);
  void SetAttributeEx(TArcFileAttribute attr, bool value);

  // With swMove, how each source leaves its folder: doAllowUndo through the
  // recycle bin (a source that cannot go there stays, with an error),
  // doFinal deleted for good.
  TDeleteOptions DeleteOptions = doAllowUndo;

  // swRead: each entry of the archive with its 1-based number; the pass
  // changes nothing and returns the number listed. Required for swRead.
  std::function<void(const TZipEntry& entry, int fileNum)> OnRead;

  // Around every pass that got past its checks of ArchiveFile.
  std::function<void()> OnActivate;
  std::function<void()> OnDeactivate;
  std::function<void(const std::wstring& fileName, int count, bool& extract)> OnBegin;
  // Asked when a file's stored name is already in the archive with another
  // size or date; without it the old entry stays (error 25270). Dates are
  // seconds since 1970 read from the DOS stamps, so both have the same
  // two-second grain.
  std::function<void(const std::wstring& storedName, const std::wstring& newFileName, int64_t date, int64_t newDate,
                     int64_t fileSize, int64_t newFileSize, uint32_t attr, uint32_t newAttr, bool& replace)>
      OnReplaceFile;
  // Asked when a file is not to replace the entry of its name: answering
  // rename keeps the old entry under `newFileName` (the previous answer comes
  // back in it) and adds the file under its own name. Asked again while the
  // answer names another entry.
  std::function<void(const std::wstring& storedName, std::wstring& newFileName, bool& rename)> OnRenameDupeFile;
  // Asked for each new entry before it is written: a non-empty answer gives
  // the entry that file name in the same folder (any folder in the answer is
  // ignored). Asked again while the answer names another entry.
  std::function<void(const std::wstring& storedName, std::wstring& newFileName)> OnRenameFile;
  // Asked when the archive is read-only, hidden or a system file; answering
  // true clears those attributes so the pass can replace it. Without it the
  // pass refuses (error 25270).
  std::function<void(const std::wstring& archiveFile, bool& writeToFile)> OnNonWriteableArchive;

  // The file scan's reports: each file taken (name, files so far, their
  // bytes), and each folder entered.
  std::function<void(const std::wstring& fileName, int filesCount, int64_t filesSize)> OnFileScanStatus;
  std::function<void(const std::wstring& directory)> OnRecurseDir;

  // Each file ExcludeSpec leaves out.
  std::function<void(const std::wstring& fileName)> OnExcludeFile;
  // Each link (symbolic link, junction) the scan meets: links are never
  // stored, neither as links nor as what they lead to.
  std::function<void(const std::wstring& path)> OnLinkSkipped;

  // After each source file swMove deleted (1-based position, number of files to move).
  std::function<void(const std::wstring& fileName, int count, int maxCount)> OnDeleteFile;

  // cmTempFile builds the new archive in a temporary file beside it;
  // cmInMemory builds it in memory and writes it out through such a file.
  // Either way it replaces the old archive in one rename.
  TCompressionMethod CompressionMethod = cmTempFile;
  // Threads that deflate new entries, at most one per core (the default);
  // 1 does everything on the caller's thread. The archive is the same
  // byte for byte whatever the number.
  int Threads = DefaultCompressThreads();
  // Before the new archive takes the old one's place; cancel keeps the old.
  std::function<void(const std::wstring& archive, const std::wstring& tempFileName, bool& cancel)> OnTmpFileMoveBegin;
  // After that step, whichever way it went.
  std::function<void()> OnTmpFileMoveEnd;
  // While an archive built in memory is written out (percentages).
  std::function<void(int byFile, int byArchive)> OnTmpFileProgress;

  // Spanning happens only when asked for; the program's own backups never ask.
  TSpanMode SpanMode = smNone;
  // smSplitFiles: bytes of each piece, at least 64 KiB (kMinSplitSize).
  int64_t SplitSize = 0;
  // smRemovableDisks: the whole archive is built in TempDir (required)
  // before it is copied onto the disks.
  // smRemovableDisks: bytes kept free on the first disk (for a reader
  // program kept there).
  int64_t LeaveSpaceOnFirstDisk = 0;
  // smRemovableDisks: asked for each disk (`volumeName` its 1-based number
  // as text); `cancel` comes in true, and a handler that leaves it so ends
  // the writing. Without it no set is written (25270).
  std::function<void(const std::wstring& volumeName, bool& cancel)> OnInsertDisk;
  // smRemovableDisks: the disk in the drive holds other files and too
  // little room; the handler makes room or leaves `cancel` true. Without it
  // such a disk is never cleared (25270).
  std::function<void(const std::wstring& drive, int64_t requiredSpace, int64_t freeSpace, int64_t totalSpace,
                     bool& cancel)>
      OnClearDisk;
  // smRemovableDisks: the disk already holds a file of the archive's name:
  // omOverwrite deletes it, omSkip ends the writing. Without it such a disk
  // is never written (25270).
  std::function<void(const std::wstring& fileName, int64_t fileDate, TOverwriteMode& mode)> OnDiskSpanFileExists;

  // Runs one pass; returns the number of entries added (dropped, for swDelete);
  // 0 when nothing changed. With a SpanMode the pass makes a new set of
  // ArchiveFile, which must not exist yet, with swAdd or swMove (the sources
  // of swMove are deleted only once the whole set is written).
  int Compress();

  // Comment editing: OpenForComments reads ArchiveFile's directory and
  // returns its entry count (0 with an error when it cannot be read); entries
  // are numbered from 0 in directory order. Comments are the stored bytes, at
  // most 65,535 of them (longer ones are refused). ApplyComments rewrites only
  // the directory behind a verbatim copy of the data, and only when a comment
  // changed; it refuses an archive that changed since it was opened.
  int OpenForComments();
  bool GetEntryInfo(int index, std::wstring& name, std::string& comment) const;
  bool SetFileComment(int index, const std::string& comment);
  bool SetArchiveComment(const std::string& comment);
  std::string ArchiveComment() const { return comments_.comment; }
  bool ApplyComments();

  // Sets ArchiveFile, with DefaultExt when the name has no extension.
  void SetArchiveFile(const std::wstring& value);
  // ".zip" by default; an empty value or "." gives ".zip" again, others get
  // a leading "." and are cut to four characters in lower case. ArchiveFile
  // follows: a name without extension or with the old default takes the new.
  void SetDefaultExt(const std::wstring& value);
  const std::wstring& DefaultExt() const { return defaultExt_; }
  void AppendDefaultExt();

  // True when an ExcludeSpec line with a folder covers the file `name` in
  // folder `dir`: a drive-qualified, UNC or (without drives) absolute folder
  // as it stands, one that starts with a separator on the file's drive, any
  // other below `rootDir`; the folder's sub-folders are covered too.
  bool IsExcluded(const std::wstring& dir, const std::wstring& name, const std::wstring& rootDir) const;

  // The name under which a file is stored ("/" separators).
  std::wstring StoredName(const std::wstring& fileName, const std::wstring& rootDir) const;

 private:
  struct MoveSource;
  // The pass proper; `afterReplace`, when given, runs once the new archive
  // is in place, and the pass counts only when it succeeds (the sources of
  // swMove stay otherwise).
  int RunPass(const std::function<bool()>& afterReplace);
  // A pass that makes a split or spanned set.
  int CompressSet();
  // The whole archive in a temporary file in `tempFolder`, then copied onto
  // `sink`'s volumes; the temporary archive is removed either way.
  int CompressOntoVolumes(TVolumeSink& sink, const std::wstring& tempFolder);
  // Checks what a pass needs before it looks at the archive.
  bool CheckPass(TFsInfo& archiveInfo);
  // Whether the archive may be replaced, asking OnNonWriteableArchive.
  bool MayRewrite(TFsInfo& archiveInfo);
  // The old archive's directory, refused when rebuilding it would lose anything.
  bool ReadOldArchive(std::unique_ptr<base::TStream>& input, TZipDirectory& dir);
  // Scans the sources into the plan, asking the handlers about every name
  // the archive holds already; false when cancelled.
  bool PlanSources(TUpdatePlan& plan, std::vector<MoveSource>& moves);
  void Scan(std::vector<TPlanEntry>& items);
  bool FolderTreeIsEmpty(const std::wstring& folder, int depth);
  bool AddCandidate(const std::wstring& path, const std::wstring& rootDir, const TFsEntry& info, bool folder,
                    std::vector<TPlanEntry>& items);
  bool OpenOutput(TPassOutput& out);
  // Runs the plan into the writer's output; returns the entries added.
  int WritePlan(TZipEntryWriter& w, TUpdatePlan& plan, std::vector<MoveSource>& moves, base::TStream* input,
                const TZipDirectory& dir);
  bool WriteNewEntry(TZipEntryWriter& w, TPlanEntry& item, size_t index, TPieceSchedule& pieces);
  // Whether a file is stored rather than deflated, by the pass's settings
  // and its extension.
  bool StoreOnly(const std::wstring& path) const;
  void DeleteMovedSources(const std::vector<MoveSource>& moves, const TUpdatePlan& plan);
  bool AskRenameDupe(const TPlanEntry& old, const TUpdatePlan& plan, std::wstring& newName);
  bool AskRenameFile(const TPlanEntry& item, const TUpdatePlan& plan, std::wstring& newName);
  int ListArchive(const TFsInfo& archiveInfo);

  std::wstring defaultExt_ = L".zip";
  std::wstring dupeAnswer_;  // OnRenameDupeFile sees its previous answer

  TCompressMethod compressMethod_ = cmDeflate;
  uint32_t newestStamp_ = 0;
  std::vector<TZipEntry> oldEntries_;
  TZipDirectory comments_;
  TFsInfo commentsSource_;
  bool commentsOpen_ = false;
  bool commentsChanged_ = false;
};

}  // namespace arc
