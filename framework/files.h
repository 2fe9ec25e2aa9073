#pragma once
// Thin file and folder calls over the wide Win32 API, for the Win32 back ends
// of the portable libraries and for the program's own helpers.
//
// Every call that can fail returns bool and, when `error` is given, stores
// the Win32 error code there: 0 on success, the code of the failing call
// otherwise. Paths may be longer than MAX_PATH: each call passes its path
// through LongPath first.
#include <windows.h>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/handles.h"

namespace fw {

// Stored in *error when a delete or remove call reported success but the
// item is still there afterwards (Wine loses the unlink error at close; on
// Windows another process may hold the file open with delete sharing).
constexpr DWORD kErrorStillExists = ERROR_DELETE_PENDING;

// An absolute drive path ("C:\x", "C:/x") becomes "\\?\C:\x", a UNC path
// ("\\server\share\x") becomes "\\?\UNC\server\share\x". Forward slashes
// become backslashes, "." segments and doubled separators are dropped and
// ".." segments are resolved (never above the root), because the system
// does none of that for a prefixed path. Names keep their trailing dots and
// blanks. Paths that already carry "\\?\" or "\\.\", relative paths and
// paths of one drive letter alone are returned unchanged.
std::wstring LongPath(std::wstring_view path);

bool FileExists(std::wstring_view path);       // a file, not a folder
bool DirectoryExists(std::wstring_view path);  // a folder (or a link to one)
bool PathExists(std::wstring_view path);       // either

// Creates the folder and every missing parent. True when the folder exists
// afterwards (also when it existed before); false when a part of the path
// is a file or a folder could not be made.
bool ForceDirectories(std::wstring_view path, DWORD* error = nullptr);

// The smallest deletes, for what this layer and the layers below the guard
// make and drop themselves (a picture's or an archive's temporary file, the
// archive back end's own output, the download's part file) and for the test
// kit's scratch folders. Every other delete, move or rename goes through the
// guarded door (guard/win32/door_win32.h), which judges the object by its
// final path first and also deletes trees; see docs/ARCHITECTURE.md, "Where
// deleting lives".
//
// Deletes a file and counts it only when it is verifiably gone. A file that
// is missing to begin with gives false with ERROR_FILE_NOT_FOUND (or
// ERROR_PATH_NOT_FOUND). A read-only file is not deleted (ERROR_ACCESS_DENIED),
// nor a link the system shows as a plain file (OpensAnotherFile:
// ERROR_NOT_SUPPORTED).
bool RemoveFile(std::wstring_view path, DWORD* error = nullptr);

// Removes an empty folder, verified like RemoveFile.
//
// Both calls remove a junction or symbolic link (file or folder) as a link,
// opened as the link and deleted through that handle, and never touch what
// it points to; where the system opens the target instead of the link
// (Wine 8 for a Unix directory link) nothing is deleted: false with
// ERROR_NOT_SUPPORTED.
bool RemoveEmptyDir(std::wstring_view path, DWORD* error = nullptr);

// The system's own name of what a handle reaches ("\\?\C:\a", links on
// the way resolved); empty when it gives none.
std::wstring FinalPathOf(HANDLE h);

// True when opening the path reaches a file under another name: a link the
// system does not report as one. Wine shows a Unix link to a file as a
// plain file, and a delete of it removes the file it leads to. Told by the
// system's final name of the opened file, which differs from the folder's
// final name joined with the entry's own, or is missing while the folder's
// is not. Where the system names neither, nothing can be told: false.
bool OpensAnotherFile(std::wstring_view path);
// The same for a handle already opened for `path`.
bool ReachesAnotherFile(HANDLE handle, std::wstring_view path);

// Renames or moves on the same volume; refuses (ERROR_ALREADY_EXISTS or
// ERROR_FILE_EXISTS) when the target exists, leaving both untouched.
bool RenameNoReplace(std::wstring_view from, std::wstring_view to, DWORD* error = nullptr);

// Moves `from` over `to` in one step, replacing `to` when it exists, and
// writes through before returning (MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH).
bool RenameReplacing(std::wstring_view from, std::wstring_view to, DWORD* error = nullptr);

// 64-bit size of a file, read from its directory entry (no open, so it
// works on files other processes hold locked).
bool GetFileSize64(std::wstring_view path, uint64_t& size, DWORD* error = nullptr);

// INVALID_FILE_ATTRIBUTES on failure.
DWORD GetAttributes(std::wstring_view path, DWORD* error = nullptr);
bool SetAttributes(std::wstring_view path, DWORD attributes, DWORD* error = nullptr);

// FILETIME values as 64-bit numbers (100 ns since 1601, UTC).
struct FileTimes {
  uint64_t creation = 0;
  uint64_t lastAccess = 0;
  uint64_t lastWrite = 0;
};
uint64_t FileTimeToU64(const FILETIME& ft);
FILETIME U64ToFileTime(uint64_t value);

bool GetFileTimes(std::wstring_view path, FileTimes& times, DWORD* error = nullptr);
// Sets the times of a file or folder; a field that is 0 is left as it is.
bool SetFileTimes(std::wstring_view path, const FileTimes& times, DWORD* error = nullptr);

// One entry of a folder listing.
struct DirEntry {
  std::wstring name;  // the entry's own name, not a path
  DWORD attributes = 0;
  uint64_t size = 0;       // 0 for folders
  uint64_t writeTime = 0;  // FILETIME as a number, UTC
  DWORD reparseTag = 0;    // valid when IsReparsePoint()

  bool IsDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // Junctions and symbolic links: walkers list them but never descend.
  bool IsReparsePoint() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

// Lists the entries of one folder, "." and ".." left out:
//
//   fw::DirIterator it(folder);
//   while (it.Next()) use(it.Entry());
//   if (it.Error() != 0) ...   // the folder could not be listed (fully)
//
// The pattern may hold wildcards ("*.tmp"); the default lists everything.
// The search handle is closed when the iterator goes.
class DirIterator {
 public:
  explicit DirIterator(std::wstring_view folder, std::wstring_view pattern = L"*");
  DirIterator(const DirIterator&) = delete;
  DirIterator& operator=(const DirIterator&) = delete;

  // Moves to the next entry; false when there is none left or the listing
  // failed.
  bool Next();
  const DirEntry& Entry() const { return entry_; }
  // The folder joined with the current entry's name.
  std::wstring EntryPath() const;
  // 0 when the listing ended normally (an empty folder, or no match of the
  // pattern, included); otherwise the Win32 code of the failure, e.g.
  // ERROR_PATH_NOT_FOUND for a missing folder.
  DWORD Error() const { return error_; }

 private:
  bool Fill(const WIN32_FIND_DATAW& data);

  std::wstring folder_;  // with a trailing backslash
  FindHandle find_;
  WIN32_FIND_DATAW first_{};
  bool havePending_ = false;
  bool done_ = false;
  DWORD error_ = 0;
  DirEntry entry_;
};

// The whole listing at once; false (with `entries` holding what was read)
// when the folder could not be listed.
bool ListFolder(std::wstring_view folder, std::vector<DirEntry>& entries, DWORD* error = nullptr);

}  // namespace fw
