#pragma once
// Shell, folder, version, process, shortcut and service helpers of the
// Win32 side. They report failure through their results (empty text, 0, -1,
// false) and never show a message.
#include <windows.h>
#include <cstdint>
#include <string>

#include "base/job_context.h"
#include "shell/files/shortcut_target.h"
#include "shell/helpers/exe_path.h"

namespace shell {

// Version-resource strings of one file.
struct TFileInfo {
  std::wstring CompanyName;
  std::wstring FileDescription;
  std::wstring FileVersion;
  std::wstring InternalName;
  std::wstring LegalCopyright;
  std::wstring LegalTrademarks;
  std::wstring OriginalFileName;
  std::wstring ProductName;
  std::wstring ProductVersion;
  std::wstring SpareText;  // not filled by ReadVersionInfo
  VS_FIXEDFILEINFO FixedInfo{};
  std::wstring ExtraValue;
};

// The values of TBusyState::Flags: busy while the complete uninstall waits
// for a program's own uninstaller; readers take either idle bit as idle.
constexpr uint8_t kTaskBusy = 1;
constexpr uint8_t kTaskIdle = 2;
constexpr uint8_t kTaskIdleToo = 4;

// The process-wide busy state. Only Flags decides anything; the rest is
// the task's own account of itself, kept as the last SetTaskState gave it
// (the complete uninstall's wait gives no task and no item, -1, in the
// uninstall subsystem, 1, and no progress or note).
struct TBusyState {
  int32_t TaskIndex = 0;  // -1: none
  int32_t ItemIndex = 0;  // -1: none
  int32_t Cleared = 0;    // always 0 after SetTaskState
  uint8_t Flags = kTaskIdle;
  int32_t Subsystem = 0;
  int32_t Progress = 0;
  int32_t ProgressMax = 0;
  uint8_t Option = 0;
  std::wstring Note;
};
extern TBusyState BusyState;
void SetTaskState(int32_t taskIndex, int32_t itemIndex, uint8_t flags, int32_t subsystem, const std::wstring& note,
                  int32_t progress, int32_t progressMax, uint8_t option);
inline bool IsBusyStateIdle() { return (BusyState.Flags & (kTaskIdle | kTaskIdleToo)) != 0; }

// Size of the file at exactly this path (wildcards are plain characters);
// 0 for an empty path or nothing there.
int64_t GetFileSize64(const std::wstring& path);
// Date and time in the user's short formats, fit for a file name.
std::wstring NowFileStamp();
std::wstring GetWindowsDir();
std::wstring GetSystemDir();
std::wstring GetTempDir();  // without trailing backslashes

bool ReadVersionInfo(const std::wstring& path, TFileInfo& info, const std::wstring& extraName = {});

// Runs a command line hidden with standard output and error captured into
// `output` (bytes as the program wrote them), until it ends or the job is
// cancelled (the process is then left running; a job cancelled before the
// call starts the process and reads nothing). `pid` gets the process id, 0
// when it did not start (also for commands over 32,767 characters). While
// waiting the job pumps and sleeps 1 ms at a time; progress: bytes captured.
bool RunAndCapture(const std::wstring& commandLine, base::TJobContext& job, DWORD& pid, std::string& output);

// Builds the drive-letter set and the special-folder table once per process.
void InitSpecialFolders();
const std::wstring& SystemFolder();   // CSIDL 37, no trailing backslash
const std::wstring& WindowsFolder();  // CSIDL 36, no trailing backslash
// The path of the first file inside a command line (see exe_path.h); with
// `wow64` (entries of the 32-bit view) "%ProgramFiles%" means the x86 folder
// and System32 paths are also looked for in SysWOW64.
bool ExtractExePath(std::wstring& text, int& first, int& last, bool allowSecondDrive, bool wow64 = false);
// The drive letters, special folders and file probe ExtractExePath uses, for
// portable engines that call ExtractExePathWith.
const TExePathEnv& ExePathEnvironment();
std::wstring GetDriveStrings();
std::wstring GetSpecialFolder(int csidl);
int GetFileIconIndex(const std::wstring& path);
std::wstring BrowseForFolder(HWND owner, const std::wstring& title);
// Target of a .lnk file and what it is: an internet link for an empty or
// "//" target; unusable for a missing target or one on a removable, remote,
// CD or RAM drive, and for a link that cannot be read (empty path).
// `resolveFlags` go to IShellLink::Resolve (SLR_*); the default never shows
// UI nor rewrites the shortcut, and a scanner adds SLR_NOSEARCH and
// SLR_NOTRACK so that no disk is searched for a moved target.
constexpr DWORD kResolveShortcutDefaultFlags =
    0x0001 /*SLR_NO_UI*/ | 0x0002 /*SLR_ANY_MATCH*/ | 0x0008 /*SLR_NOUPDATE*/;
TShortcutTarget ResolveShortcut(const std::wstring& linkPath, DWORD resolveFlags = kResolveShortcutDefaultFlags);
// Opens the system registry editor (started when none runs, and waited
// for) at `keyPath` ("HKEY_...\\path"), its key tree walked with keys, and
// selects the value `valueName` ("" the default value; a single NUL
// character: no value, the tree keeps the focus). A key that is not there
// leaves the editor at the nearest one that is. Errors are swallowed.
void JumpToRegistryKey(const std::wstring& keyPath, const std::wstring& valueName);
// The Explorer a file is shown in: the program the user's or the
// machine's App Paths name for "explorer.exe", as the shell finds it, else
// the Windows folder's (never one found through the current folder).
std::wstring ExplorerProgram();
// Opens Explorer at the file's folder with the file selected
// (`/select,"path"`); false when Explorer could not be started.
bool SelectInExplorer(const std::wstring& path);

bool StartServiceByName(const std::wstring& name);
// Stopping and deleting a service are the guard's (guard/win32/process_door_win32.h).

}  // namespace shell
