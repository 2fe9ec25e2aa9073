#pragma once
// The two calls through which the backups of a complete uninstall use the
// archive library: add files to an archive with deflate, and restore the
// entries of an archive into a folder. Both turn failures into false and
// show nothing. Each runs on its component's job (Job()): a caller on the
// GUI thread binds it there first (fw::BindJobToThread) so its windows keep
// answering, and its Cancel stops the pass.
#include <string>
#include <vector>

#include "archive/unzip.h"
#include "archive/zip.h"

namespace shell {

// Adds the file (or the files a mask names) to `archivePath` in one pass;
// `absolutePaths` stores full paths (without changing them), otherwise names
// relative to the folder of `fileSpec`. True only when the archive afterwards holds
// an entry for the file with the file's size; a locked or missing file gives
// false and leaves the archive as it was.
bool CompressFilesToZip(arc::TZip& zip, const std::wstring& fileSpec, const std::wstring& archivePath,
                        bool absolutePaths);
// The same for many files in one pass (one rebuild of the archive instead of
// one per file). True only when every file is in the archive afterwards.
bool CompressFilesToZip(arc::TZip& zip, const std::vector<std::wstring>& fileSpecs, const std::wstring& archivePath,
                        bool absolutePaths);

// Extracts the entries `fileSpec` selects into `targetFolder` (empty: the
// archive's own folder), recreating the stored folders. True when at least
// one entry was restored intact.
bool ExtractFilesFromZip(arc::TUnZip& unzip, const std::wstring& archivePath, const std::wstring& targetFolder,
                         const std::wstring& fileSpec);

// Extracts the entries named in `entryNames` and nothing else: each name is
// an entry's name as the archive stores it, never a mask, so "C:/app/*"
// selects no other entry (nor itself: no file can have that name). The
// stored folders are recreated below `targetFolder`; whether an existing
// file is replaced is the component's OverwriteMode. Returns the number of
// files restored intact.
int ExtractEntriesFromZip(arc::TUnZip& unzip, const std::wstring& archivePath, const std::wstring& targetFolder,
                          const std::vector<std::wstring>& entryNames);

}  // namespace shell
