#pragma once
// File and folder walkers and matchers of the Win32 side; what deletes is the
// guard's door (guard/win32/door_win32.h). Walks never descend into a reparse
// point (junction, symbolic link) below their root. They run on a job
// context: each entry is one step (progress, a pump where the job has one on
// this thread, then the cancel check); they never clear the job's cancel
// flag, so a job cancelled before a walk walks nothing. Paths over 260
// characters work.
#include <cstdint>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "shell/files/file_walk_mode.h"
#include "shell/files/wildcard.h"

namespace shell {

// One line of EnumFilesRecursive: a full path and its value (a file's size,
// a folder's number of entries).
struct TFileListEntry {
  std::wstring Path;
  int64_t Value = 0;
};

// Last write time (FILETIME units, local time) of the first match of a
// directory search for the path; the current local time when nothing matches.
uint64_t GetFileTimeLocal(const std::wstring& path);
bool HasNoSubFolders(const std::wstring& folder);
// Sum of the file sizes in the folder (and below, with `recursive`); a
// cancelled walk gives the sum so far. Progress: bytes so far, total unknown.
int64_t GetFolderSize(const std::wstring& folder, base::TJobContext& job, bool recursive);
// Unless only files are listed, the line that was last before this
// folder's walk gets the folder's number of entries; in a recursive walk
// that is the folder's own line. A cancelled
// walk leaves the lines listed so far. Progress: entries visited.
void EnumFilesRecursive(const std::wstring& folder, std::vector<TFileListEntry>& list, base::TJobContext& job,
                        TFileWalkMode mode, bool recursive);
// The first entry of the folder whose extension (with the dot), name, or
// (neither flag) part of the name equals `text`, case-insensitively; folders
// only with `includeFolders`. No match (or a cancel before it) leaves
// `result` as it was. Progress: entries examined.
void FindFileInTree(const std::wstring& folder, const std::wstring& text, base::TJobContext& job, std::wstring& result,
                    bool byExtension, bool byName, bool includeFolders);
// folder (with trailing backslash) + the first free of base, base+sep+1, ...;
// "" for a base holding "\", "/", ":" or being "..".
std::wstring MakeUniqueName(const std::wstring& folder, const std::wstring& baseName, const std::wstring& separator);
// True when the file exists and cannot be opened exclusively. Read-only,
// hidden and system attributes are cleared for the try and always restored.
bool IsFileInUse(const std::wstring& path);
// The same question asked without touching anything: the file is opened for
// reading and shared with nobody, and only a sharing or lock violation
// counts as in use. Attributes and times stay as they were, so a scan that
// asks about every file changes none. A file that cannot be opened for
// another reason (access, missing) is not in use.
bool IsFileInUseNoWrite(const std::wstring& path);
// The shell's Recycle Bin delete or move is the guarded door's
// (guard/win32/door_win32.h: ShellRecycleOrMove).
// Folder trees are deleted through the guarded door only
// (guard/win32/door_win32.h: DeleteFolderTree).

}  // namespace shell
