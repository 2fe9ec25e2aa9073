#pragma once
// What one complete uninstall will remove and how each file is backed up,
// worked out from the leftover scanner's results before anything is touched,
// and the one rule of the removal itself: nothing is deleted unless its
// backup exists. The scanner's deny lists are checked again here, because
// the results reach the deleter through the page and may have been edited
// or built by other means. The system is reached through `TRemovalFs`, so
// the rules run and are tested natively. Portable.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_attributes.h"
#include "guard/final_path_judge.h"
#include "guard/protected_targets.h"
#include "uninstall/findings/reg_data.h"

namespace uninstall {

// Longest key path or value name the deleter handles; a longer one is
// skipped and reported, never cut (a cut path names another key).
constexpr size_t kMaxRemovalRegPath = 1024;

// A file held open for a check and a delete, so that no one else may write
// to it or delete it meanwhile: the bytes checked are the bytes deleted.
class TRemovalHeldFile {
 public:
  virtual ~TRemovalHeldFile() = default;
  // Reads the whole file: its size and CRC-32; false when a read fails.
  virtual bool Digest(uint64_t& size, uint32_t& crc) = 0;
  // Marks the file to be deleted once it is closed (by Close or by the
  // destructor); false when the system refuses.
  virtual bool DeleteOnClose() = 0;
  virtual void Close() = 0;
};

// What the removal asks of the file system.
class TRemovalFs : public base::TFileAttributeQuery {
 public:
  // Moves a file or a whole folder; never replaces an existing target.
  virtual bool Move(const std::wstring& from, const std::wstring& to) = 0;
  // Copies a file and reads the copy back against the original.
  virtual bool CopyVerified(const std::wstring& from, const std::wstring& to) = 0;
  // Creates a folder with all its parents; true when it exists afterwards.
  virtual bool EnsureFolder(const std::wstring& path) = 0;
  // Removes a folder only when it is empty; true when it is gone afterwards.
  virtual bool RemoveEmptyFolder(const std::wstring& path) = 0;
  // True only when the path is verifiably gone afterwards.
  virtual bool Remove(const std::wstring& path) = 0;
  // Has the system delete a file that cannot go now (a program runs it)
  // when it starts next; true when it is named for that. None by default.
  virtual bool RemoveAtNextStart(const std::wstring& /*path*/) { return false; }
  // Why the last Remove left its path (or part of a folder) in place, as
  // the system or the guard's door said; empty when it did not say.
  virtual std::wstring LastRemoveWhy() { return {}; }
  // The names of a folder's entries (links included, not followed); false
  // when the folder cannot be listed.
  virtual bool ListFolder(const std::wstring& folder, std::vector<std::wstring>& names) = 0;
  // A file's size in bytes; -1 for a folder or what cannot be read.
  virtual int64_t FileSize(const std::wstring& path) = 0;
  // A whole (small) file, such as a set's index; false when unreadable.
  virtual bool ReadWhole(const std::wstring& path, std::string& bytes) = 0;
  // Replaces a file in one step: a failure leaves the old one as it was.
  virtual bool WriteWhole(const std::wstring& path, const std::string& bytes) = 0;
  // Another program holds the file open so that it can be neither moved
  // nor deleted.
  virtual bool IsFileInUse(const std::wstring& path) = 0;
  // Appends `bytes` to a file, creating it when it is not there; a file
  // that is new or empty gets `head` first. The size is read and the bytes
  // written under one open that no one else shares; true only when all of
  // it was written and flushed.
  virtual bool Append(const std::wstring& path, const std::string& head, const std::string& bytes) = 0;
  // Creates a file that is not there yet, holding `bytes`; false when
  // anything of that name exists (it is left as it was) or the write fails.
  virtual bool CreateNew(const std::wstring& path, const std::string& bytes) = 0;
  // The plain file (no folder, link or read-only file, and no name that
  // reaches another file) held for a check and a delete; null where it
  // cannot be held so.
  virtual std::unique_ptr<TRemovalHeldFile> HoldForDelete(const std::wstring& path) = 0;
  // True only when nothing is at the path: one that cannot be read for
  // another reason (access denied) is not gone.
  virtual bool IsGone(const std::wstring& path) = 0;
  // Reads a whole file (a name's trailing dots and blanks kept): its size
  // and CRC-32; false when it cannot be read to its end.
  virtual bool ReadDigest(const std::wstring& path, uint64_t& size, uint32_t& crc) = 0;
  // Where a path really leads (links and drive aliases on the way), for the
  // deny list's second look; null for a file system that has neither.
  virtual guard::TFinalPathSource* FinalPaths() { return nullptr; }
  // The path with every 8.3 alias on its way in its long form, as its final
  // path names it; "" when that cannot be established. As it is for a file
  // system without such aliases.
  virtual std::wstring LongForm(const std::wstring& path) { return path; }

  // The restore's acts at the place a backup goes back to: `root` is the
  // final path of the folder it goes into (the restore's destination), and
  // what is acted on must lie at or below it with no link or drive alias
  // between them. A move judges its destination so (its source, a backup
  // in the backup tree, as Move does); missing folders are made one by one,
  // each a folder of its own where it was made.
  virtual bool MoveWithin(const std::wstring& from, const std::wstring& to, const std::wstring& root) = 0;
  virtual bool RemoveWithin(const std::wstring& path, const std::wstring& root) = 0;
  virtual bool EnsureFolderWithin(const std::wstring& path, const std::wstring& root) = 0;
};

struct TRemovalRegLine {
  uint32_t Root = 0;
  std::wstring Key;
  std::wstring ValueName;  // empty for a key line
  bool IsKey = false;
  // A location of the scan's "Uninstall Entry": the program's place in the
  // programs list.
  bool UninstallEntry = false;
};

struct TRemovalFile {
  std::wstring Path;
  // Its name in the set's folder (unique there); also the index line's name.
  std::wstring BackupName;
  bool IsFolder = false;
};

// Why a removal refused to start: a backup the user asked for could not
// be prepared (its folder made and written to, the registry exported).
// Checked before anything is ended, closed or changed.
enum class TBackupRefusal { None, Folder, Registry };

struct TRemovalKept {
  std::wstring Path;
  std::wstring Reason;
};

struct TRemovalPlan {
  // Deduplicated, in the scanner's order: exported, then deleted.
  std::vector<TRemovalRegLine> RegistryLines;
  // Names of the services to stop and delete, deduplicated.
  std::vector<std::wstring> Services;
  std::vector<TRemovalFile> Files;
  // Refused by the deny lists, too long, or missing: never touched.
  std::vector<TRemovalKept> Refused;
  // Paths that lie in a folder of the plan: they go with it (no line).
  std::vector<std::wstring> Covered;
};

struct TRemovalPlanInput {
  const TRegDataList& Registry;
  const TRegDataList& Files;
  const guard::TProtectedTargets& Protect;
  // The backup tree's root: never a target, nor anything holding it or in it.
  std::wstring BackupDir;
  // The folder the backups are moved into: backup names are unique there.
  std::wstring SetFolder;
};

// Each item is judged by the deny list twice: by its own text, and where it
// really leads (TRemovalFs::FinalPaths): an item reached through a link or
// a drive alias into a protected folder is refused, and so is one whose
// place cannot be read.
TRemovalPlan PlanRemoval(TRemovalFs& fs, const TRemovalPlanInput& input);

// A service the removal keeps (the guard's door refuses to delete it: a
// driver the system starts, a program below the Windows folder), with the
// program file its configuration names, in each form found on disk.
struct TKeptService {
  std::wstring Name;
  std::vector<std::wstring> Images;
  std::wstring Reason;
};

// A kept service keeps its program file, and with it the folders on its
// way: a planned file that is the program leaves the plan, and a planned
// folder holding it is taken apart around it (everything else it holds
// stays planned, one item each, named uniquely in `setFolder`); the program
// and each folder on its way are reported in `plan.Refused` with the
// service's reason. A folder on the way that cannot be listed stays whole.
void KeepServiceFiles(TRemovalFs& fs, TRemovalPlan& plan, const std::vector<TKeptService>& services,
                      const std::wstring& setFolder);

// A Start-menu group (a folder below one of `groupRoots`, the Start menus'
// program folders) whose every entry the plan removes would be left empty:
// it takes the place of its entries in the plan, as one folder, so it is
// backed up, removed and restored as any other folder is; so does a group
// above it that then holds nothing else. A group holding anything more
// stays, and so does one the deny list refuses. `setFolder` as in
// PlanRemoval.
void TakeEmptiedGroups(TRemovalFs& fs, TRemovalPlan& plan, const std::vector<std::wstring>& groupRoots,
                       const guard::TProtectedTargets& protect, const std::wstring& setFolder);

// True for `X:\...` or `\\server\share...` without an empty, "." or ".."
// component after the root.
bool IsPlainAbsolutePath(std::wstring_view path);

// The name of one removal's backup set: `program` + " (" + `stamp` + ")",
// every character a file name may not hold mapped to "-"; when `exists`
// says a set of that name is there already, " _2", " _3"... is appended.
std::wstring BackupSetName(std::wstring_view program, std::wstring_view stamp,
                           const std::function<bool(const std::wstring&)>& exists);

enum class TBackupMode { None, Move };

enum class TFileOutcome {
  Removed,       // backed up (when asked) and verifiably gone
  BackupFailed,  // no backup could be made: the original is untouched
  DeleteFailed,  // backed up by copy, but the original stayed: copy discarded
  MovedNotGone,  // moved, yet the original path still exists
};

struct TFileRemoval {
  TFileOutcome Outcome = TFileOutcome::BackupFailed;
  // True when a backup exists under the item's name and the index gets its line.
  bool Indexed = false;
  // Why a delete without a backup left it, where the file system said.
  std::wstring Why;
};

// Backs `item` up into `setFolder` as asked, then deletes it. A folder is
// only ever moved whole; a file that cannot be moved is copied, verified,
// and the copy kept only when the original is gone afterwards.
TFileRemoval RemoveWithBackup(TRemovalFs& fs, const TRemovalFile& item, TBackupMode mode,
                              const std::wstring& setFolder);

const wchar_t* FileOutcomeText(TFileOutcome outcome);

// Compressed backups: everything removed goes into one archive first; only
// then is anything deleted, and only what the written archive verifiably
// holds (its entry in the central directory, size and CRC checked by the
// caller, who answers `verified`).
struct TArchiveItem {
  std::wstring Path;
  bool IsFolder = false;
};

// "C:/Program Files/x" for "C:\Program Files\x"; a folder ends in "/".
std::wstring ArchiveEntryName(const TArchiveItem& item);
// An entry the restore may extract: `X:/...` with no empty, "." or ".."
// component and no backslash. Anything else could land elsewhere.
bool IsRestorableArchiveEntry(std::wstring_view entry);

struct TArchiveDeletion {
  std::vector<std::wstring> Removed;
  std::vector<TRemovalKept> Kept;
};

// What became of one file: `Unchecked` leaves it to `verified` and
// `TRemovalFs::Remove`.
enum class TArchivedFile { Unchecked, NotArchived, Removed, NotDeleted };
using TRemoveArchivedFile = std::function<TArchivedFile(const std::wstring& path, const std::wstring& entry)>;

// What a written archive holds, by entry name (letter case and the kind of
// slash aside), for the checks before anything is deleted.
class TArchivedEntries {
 public:
  void Add(const std::wstring& entry, uint64_t size, uint32_t crc);
  // The entry's size and CRC; false when the archive does not hold it.
  bool Find(const std::wstring& entry, uint64_t& size, uint32_t& crc) const;
  // A folder entry ("C:/x/") when the archive holds it or anything in it; a
  // file's when the archive holds it and the file's bytes, read now, have
  // its size and CRC.
  bool Verified(TRemovalFs& fs, const std::wstring& entry) const;

 private:
  struct TStored {
    uint64_t Size = 0;
    uint32_t Crc = 0;
  };
  std::map<std::wstring, TStored> entries_;
};

// Checks a file against its archive entry (`size`, `crc`) and deletes it
// through one held open file. Unchecked where the file cannot be held,
// read or marked for deletion (the slower way of a check and then a delete
// decides for those); NotArchived when its bytes differ, nothing deleted;
// Removed only when the file is verifiably gone after the close, otherwise
// NotDeleted.
TArchivedFile CheckAndDeleteArchived(TRemovalFs& fs, const std::wstring& path, uint64_t size, uint32_t crc);

// Deletes the files whose entries are verified, then the folders, deepest
// first, when they are empty by then and their entry is verified too.
// `removeFile`, when given, first tries each file on its own: checks it
// against the archive and deletes it in one step.
TArchiveDeletion DeleteArchivedItems(TRemovalFs& fs, const std::vector<TArchiveItem>& items,
                                     const std::function<bool(const std::wstring& entry)>& verified,
                                     const TRemoveArchivedFile& removeFile = nullptr);

// Every entry below `folder` with its attributes, a folder's before what it
// holds; links are visited, never followed. Deeper than 256 levels is left
// unlisted.
void WalkRemovalTree(TRemovalFs& fs, const std::wstring& folder,
                     const std::function<void(const std::wstring& path, uint32_t attributes)>& visit);

// `folder` + "\" + `name` (no doubled backslash).
std::wstring JoinBackupPath(const std::wstring& folder, const std::wstring& name);
// The folder part of a full path; empty for a root.
std::wstring ParentFolder(const std::wstring& path);

}  // namespace uninstall
