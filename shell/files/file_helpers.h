#pragma once
// File and folder walkers, matchers and removers of the Win32 side. Walks
// never descend into a reparse point (junction, symbolic link) below their
// root; they take an abort flag (cleared at the start where noted) and an
// optional pump that runs after every entry (null on worker threads).
// Paths over 260 characters work.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/files/wildcard.h"

using TPumpProc = void (*)();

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
// Sum of the file sizes in the folder (and below, with `recursive`).
int64_t GetFolderSize(const std::wstring& folder, std::atomic<bool>* abort, bool recursive,
                      TPumpProc pump = nullptr);
// Mode 0 files and folders, 1 folders only, 2 files only. In modes 0 and 1
// the line that was last before this folder's walk gets the folder's number
// of entries; in a recursive walk that is the folder's own line.
void EnumFilesRecursive(const std::wstring& folder, std::vector<TFileListEntry>& list,
                        std::atomic<bool>* abort, int mode, bool recursive,
                        TPumpProc pump = nullptr);
// The first entry of the folder whose extension (with the dot), name, or
// (neither flag) part of the name equals `text`, case-insensitively; folders
// only with `includeFolders`. No match leaves `result` as it was.
void FindFileInTree(const std::wstring& folder, const std::wstring& text, std::atomic<bool>* abort,
                    std::wstring& result, bool byExtension, bool byName, bool includeFolders,
                    TPumpProc pump = nullptr);
// folder (with trailing backslash) + the first free of base, base+sep+1, ...;
// "" for a base holding "\", "/", ":" or being "..".
std::wstring MakeUniqueName(const std::wstring& folder, const std::wstring& baseName,
                            const std::wstring& separator);
// True when the file exists and cannot be opened exclusively. Read-only,
// hidden and system attributes are cleared for the try and always restored.
bool IsFileInUse(const std::wstring& path);
// Recycle Bin delete or move to `destination` through the shell; false when
// it fails or was aborted.
bool ShellRecycleOrMove(const std::wstring& path, const std::wstring& destination, bool recycle);
// Deletes a folder tree. Refused (false, nothing touched): empty or relative
// paths and drive or share roots (also after resolving "..") and files. A
// missing folder gives true. Links are removed as links, never followed. A
// file that cannot be deleted (read-only, in use) stays with its folders,
// and the result is false.
bool DeleteFolderTree(const std::wstring& folder, std::atomic<bool>* abort = nullptr,
                      TPumpProc pump = nullptr);
