#pragma once
// The leftover scanner's view of the real system: file attributes and
// sizes, the shell's file walker, shortcuts resolved without a disk search
// or UI, GetShortPathNameW / GetLongPathNameW, the shell's folders and
// the profile list.
#include "guard/scan_fs.h"

namespace guard {

class TScanFsWin32 : public TScanFs {
 public:
  uint32_t Attributes(const std::wstring& path) override;
  int64_t FileSize(const std::wstring& path) override;
  void ListTree(const std::wstring& folder, std::vector<TScanListEntry>& list, base::TJobContext& job,
                shell::TFileWalkMode mode, bool recursive) override;
  shell::TShortcutTarget ResolveShortcut(const std::wstring& link) override;
  std::wstring ShortPath(const std::wstring& path) override;
  std::wstring LongPath(const std::wstring& path) override;
  std::wstring Folder(int csidl) override;
  // The system's profile list (HKLM\...\ProfileList): every profile's
  // folder, Public's and Default's.
  std::vector<std::wstring> ProfileFolders() override;
  std::wstring ShellProgram() override;
};

// The program of the shell running the desktop, or else the one the system
// starts at logon; long and canonical, empty when neither can be read.
std::wstring RunningShellProgram();
// The folder of the running program, without trailing backslash.
std::wstring RunningProgramFolder();

}  // namespace guard
