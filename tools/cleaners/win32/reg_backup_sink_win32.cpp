/*
 * Names, creates and discards registry backup files in one folder fixed at construction. The
 * caller builds the full path itself, and Create makes only that fixed folder, not the parent of
 * the path it is given.
 */
#include "tools/cleaners/win32/reg_backup_sink_win32.h"

#include <windows.h>

#include "base/path_text.h"
#include "base/text.h"
#include "framework/files.h"
#include "guard/win32/door_win32.h"
#include "shell/win32/shell_helpers.h"
using namespace base;

namespace tools {

// Only the path is set here; nothing touches the disk until Create.
TRegBackupSinkWin32::TRegBackupSinkWin32(std::wstring backupRoot) : folder_(JoinPath(backupRoot, L"Reg Scan")) {}

std::wstring TRegBackupSinkWin32::Folder() { return folder_; }

std::wstring TRegBackupSinkWin32::Stamp() { return shell::NowFileStamp(); }

bool TRegBackupSinkWin32::Exists(const std::wstring& path) { return fw::PathExists(path); }

std::unique_ptr<TStream> TRegBackupSinkWin32::Create(const std::wstring& file, std::wstring& error) {
  DWORD code = 0;
  // Runs on every call, so a folder deleted since the last backup is made again.
  if (!fw::ForceDirectories(folder_, &code) || !fw::DirectoryExists(folder_)) {
    error = L"cannot create the folder " + folder_ +
            (fw::FileExists(folder_) ? L": a file of that name is in the way"
                                     : L": error " + std::to_wstring(code ? code : ::GetLastError()));
    return nullptr;
  }
  try {
    return std::make_unique<TFileStream>(file, TFileStream::Mode::Create);
  } catch (const std::exception& e) {
    // A failed open becomes null plus this text, so callers test the pointer.
    error = Utf8ToWide(e.what());
    return nullptr;
  }
}

void TRegBackupSinkWin32::Discard(const std::wstring& file) { guard::DoorDeleteFile(file); }

}  // namespace tools
