/*
 * Makes backup folders and exports registry items to a file, answering false with a text in
 * `error` on failure. A folder counts as made only when it is found afterwards. Export hands the
 * items and the job to ExportRegistryToFile and accepts no status but Done.
 */
#include "uninstall/programs/win32/entry_backup_win32.h"

#include "base/path_text.h"
#include "framework/files.h"
#include "guard/win32/door_win32.h"
#include "uninstall/win32/reg_file.h"

using namespace shell;

namespace uninstall {

bool TEntryBackupSinkWin32::MakeFolder(const std::wstring& folder, std::wstring& error) {
  DWORD code = 0;
  if (fw::ForceDirectories(folder, &code) && fw::DirectoryExists(folder)) return true;
  // A plain file under the folder's name gets its own message; otherwise the code from
  // ForceDirectories is shown, or the thread's last error when that code is 0.
  error = fw::FileExists(folder) ? L"a file of that name is in the way"
                                 : L"error " + std::to_wstring(code ? code : ::GetLastError());
  return false;
}

bool TEntryBackupSinkWin32::Exists(const std::wstring& path) { return fw::PathExists(path); }

bool TEntryBackupSinkWin32::Export(const std::vector<RegExportItem>& items, const std::wstring& file,
                                   std::wstring& error) {
  const RegExportResult result =
      ExportRegistryToFile(L"", file, true, &items, job_, TRegistry::View::Native, RegExportLinks::Refuse);
  if (result.status == RegExportStatus::Done) return true;
  // A partial export is a failure just like a stopped one; the caller learns the difference only
  // from the text.
  switch (result.status) {
    case RegExportStatus::Partial: error = L"some keys could not be read whole"; break;
    case RegExportStatus::Stopped: error = L"stopped before the end"; break;
    default: error = result.error.empty() ? L"the file could not be written" : result.error; break;
  }
  // Half a backup is none: nothing is deleted, and no file claims otherwise.
  guard::DoorDeleteFile(file);
  return false;
}

std::wstring RegScanFolderOf(const std::wstring& backupRoot) { return base::JoinPath(backupRoot, L"Reg Scan"); }

}  // namespace uninstall
