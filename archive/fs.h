#pragma once
// The one file-system interface of the archive library. The portable core
// reaches files, folders and the date of the day only through this, so the
// same passes run on POSIX, on Win32 and on the in-memory file system the
// tests use to inject faults. Cancel, message pump and the monotonic clock
// come with the job context a pass runs on (base/job_context.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file_attributes.h"
#include "base/stream.h"

namespace arc {

struct TFsEntry {
  std::wstring name;  // without folder
  uint32_t attributes = 0;
  int64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970-01-01 UTC
};

struct TFsInfo {
  bool exists = false;
  uint32_t attributes = 0;  // kAttr* bits; kAttrReparsePoint for links
  int64_t size = 0;
  int64_t mtime = 0;
  int64_t ctime = 0;  // creation time where the platform keeps one, else 0
};

// Kind of the drive a file lies on, for telling a disk of a spanned set
// (removable, labelled "PKBACK# ...") from a split set on a fixed drive.
enum class TDriveKind { QueryFailed, Fixed, Removable, Network, CdRom, Ram };
struct TDriveInfo {
  TDriveKind kind = TDriveKind::Fixed;
  std::wstring label;
  // What the platform tells of the volume; where it tells nothing, a fixed
  // drive that is ready, writable and of unknown size.
  std::wstring root{};  // with its trailing separator; empty where paths have no drives
  uint32_t serial = 0;
  std::wstring fileSystem{};  // "NTFS", "FAT", ...
  uint32_t fileSystemFlags = 0;
  uint32_t maxNameLength = 255;
  int64_t freeBytes = -1, totalBytes = -1;  // -1: unknown
  bool ready = true;                        // a disk is in the drive
  bool readOnly = false;                    // the volume takes no writes
  // "Unknown", "None", "Floppy", "Fixed", "Network", "CD-ROM", "RAM",
  // "3\u00BD Floppy" or "5\u00BC Floppy".
  std::wstring typeName = L"Fixed";
};

class TArchiveFS {
 public:
  virtual ~TArchiveFS() = default;

  // The platform's path separator and its way of joining.
  virtual wchar_t Separator() const = 0;
  std::wstring Join(const std::wstring& dir, const std::wstring& name) const;
  // Folder part with its trailing separator ("" when there is none).
  std::wstring FolderOf(const std::wstring& path) const;

  virtual TFsInfo Info(const std::wstring& path) = 0;  // does not follow links
  // Opens for reading with others allowed to read and write; nullptr on failure.
  virtual std::unique_ptr<base::TStream> OpenRead(const std::wstring& path) = 0;
  // Creates a new, empty file with a unique name in `folder` and opens it for
  // writing; fills `path`. nullptr on failure.
  virtual std::unique_ptr<base::TStream> CreateTemp(const std::wstring& folder, std::wstring& path) = 0;
  // Puts `from` in place of `to` in one step (an existing `to` is replaced);
  // never through a recycle bin.
  virtual bool ReplaceFile(const std::wstring& from, const std::wstring& to) = 0;
  // Sets aside disk space for a file about to be written, without changing
  // its size. Only a hint: false (or doing nothing) changes no result.
  virtual bool Reserve(const std::wstring& path, int64_t size) {
    (void)path;
    (void)size;
    return false;
  }
  // Deletes a file and confirms it is gone.
  virtual bool DeleteFile(const std::wstring& path) = 0;
  virtual bool CreateFolder(const std::wstring& path) = 0;  // one level
  virtual bool SetAttributes(const std::wstring& path, uint32_t attributes) = 0;
  virtual bool SetModified(const std::wstring& path, int64_t mtime) = 0;
  // Entries of one folder, without "." and "..". False when it cannot be listed.
  virtual bool List(const std::wstring& folder, std::vector<TFsEntry>& entries) = 0;

  // Local-time conversions of the DOS date-time stamps.
  virtual uint32_t DosStampOf(int64_t mtime) = 0;
  virtual int64_t TimeOfDosStamp(uint32_t stamp) = 0;
  virtual int64_t Now() = 0;

  // Where a file scan starts when it is given no root folder: the root of
  // drive c: on Windows, empty where paths have no drives.
  virtual std::wstring DefaultRoot() const { return {}; }

  // Roots of the drives a whole-machine scan walks: fixed, network, CD and
  // RAM drives, never removable ones. Empty where the platform has none.
  virtual std::vector<std::wstring> DriveRoots() { return {}; }
  // The drive a file lies on; where the platform has no drive letters every
  // file lies on a fixed drive.
  virtual TDriveInfo DriveOf(const std::wstring& path) {
    (void)path;
    return {};
  }
  // Sets the volume label of the drive `root` names; false where the
  // platform has no labels or refuses.
  virtual bool SetVolumeLabel(const std::wstring& root, const std::wstring& label) {
    (void)root;
    (void)label;
    return false;
  }
  // Asked right after a write came up short: whether the disk (or the
  // user's quota) was full, as opposed to any other failure.
  virtual bool LastWriteOutOfSpace() { return false; }
  // Moves a file to the recycle bin. True only when the file left its place;
  // false where there is no recycle bin (nothing happens then).
  virtual bool Recycle(const std::wstring& path) {
    (void)path;
    return false;
  }

  // Creates every missing level; true when the folder exists afterwards.
  // `created`, when given, receives the levels this call made, outermost
  // first.
  bool ForceFolders(const std::wstring& path, std::vector<std::wstring>* created = nullptr);

  // Walks the first `count` folders of `segments` below the folder `base`,
  // creating the missing ones when `create` is set, so that a path thousands
  // of levels deep costs time in proportion to its length: each level is
  // reached from the one above it where the platform can, and missing levels
  // are made where making them is cheap. False at a level that is a file or
  // a link, or that cannot be made. `reached` is the number of leading
  // levels that are folders afterwards: without `create` the walk ends (true)
  // at the first missing level, since nothing below it exists either.
  // `firstCreated` is the index of the first level this call created
  // (`count` when none); every level from there on is new.
  virtual bool WalkFolders(const std::wstring& base, const std::vector<std::wstring>& segments, size_t count,
                           bool create, size_t& reached, size_t& firstCreated);
  // Removes a folder that is empty; false otherwise.
  virtual bool RemoveFolder(const std::wstring& path) = 0;
};

// The file system of the platform the program runs on, defined by the back
// end a program links beside the library: archive_posix natively,
// archive_win32 on Windows.
TArchiveFS& DefaultFS();

}  // namespace arc
