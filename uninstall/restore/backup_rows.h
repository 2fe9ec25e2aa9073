#pragma once
// Which files of the backup tree make which rows of the restore centre's
// pages: the registry page's full backups in "Reg Scan", and the uninstall
// page's sets in "Smart Scan" (a set's folder holding its index, or a loose
// `.zip`/`.Reg` pair shown as one row). Read through the removal's
// file-system seam, so the rules run natively. Portable.
#include <cstdint>
#include <string>
#include <vector>

#include "uninstall/remove/removal_plan.h"

namespace shell {
class TIniStore;
}

namespace uninstall {

enum TBackupPage : int { kPageRegistry = 0, kPageJunk = 1, kPageDuplicate = 2, kPageUninstall = 3 };

struct TBackupRow {
  std::wstring Name;
  // A file; a folder set's folder with its trailing backslash; a loose set's folder.
  std::wstring Path;
  bool IsFolder = false;
  int64_t Size = -1;
  // What an uninstall set holds, as its row's "Type" says; empty elsewhere.
  std::wstring Kind;
};

// The `.Reg` files (any letter case, folders left out) of `regScanFolder`,
// sorted by name ignoring case.
std::vector<TBackupRow> RegistryBackupRows(TRemovalFs& fs, const std::wstring& regScanFolder);

// The rows of the junk or duplicate page: the backups `BackupRecord.ini`
// names in the page's section ("Junk File", "Duplicate File"), each key a
// backup's path with "=" written as "?", its value the size. A record whose
// backup file is gone is deleted from `record` (and the store saved). No
// rows for another page.
std::vector<TBackupRow> RecordBackupRows(TRemovalFs& fs, shell::TIniStore& record, TBackupPage page);

// The sets of `smartScanFolder`, names in descending order ignoring case (the
// newest stamp first): a folder (not a link) holding "<name>\<name>.Info"
// is a folder set, its size all the files below it; a `.zip` or `.Reg` file
// is a loose set, one row for the pair of one base name, its size both
// files', its kind "Archive" when the `.zip` is there, else "Registry".
std::vector<TBackupRow> UninstallBackupRows(TRemovalFs& fs, const std::wstring& smartScanFolder);

// The bytes of every file below `folder`; links are counted, never followed.
int64_t BackupFolderSize(TRemovalFs& fs, const std::wstring& folder);

}  // namespace uninstall
