#pragma once
// What the leftover scanner and the guard's checks ask of the file system
// and the shell: file attributes and sizes, folder listings, shortcut
// targets, short and long path forms and the shell's special folders. The
// Win32 side (guard/win32/scan_fs_win32.h) asks the real system; tests give
// a fake. Portable.
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_attributes.h"
#include "base/job_context.h"
#include "shell/files/file_walk_mode.h"
#include "shell/files/shortcut_target.h"

namespace guard {

// Shell folder numbers the scanner reads.
enum : int {
  kCsidlDesktop = 0,
  kCsidlPrograms = 2,
  kCsidlPersonal = 5,
  kCsidlFavorites = 6,
  kCsidlStartup = 7,
  kCsidlRecent = 8,
  kCsidlSendTo = 9,
  kCsidlStartMenu = 11,
  kCsidlMyMusic = 13,
  kCsidlMyVideo = 14,
  kCsidlNetHood = 19,
  kCsidlCommonStartMenu = 22,
  kCsidlCommonPrograms = 23,
  kCsidlCommonStartup = 24,
  kCsidlCommonDesktop = 25,
  kCsidlAppData = 26,
  kCsidlPrintHood = 27,
  kCsidlLocalAppData = 28,
  kCsidlCommonFavorites = 31,
  kCsidlInternetCache = 32,
  kCsidlCookies = 33,
  kCsidlCommonAppData = 35,
  kCsidlWindows = 36,
  kCsidlSystem = 37,
  kCsidlProgramFiles = 38,
  kCsidlMyPictures = 39,
  kCsidlProfile = 40,
  kCsidlSystemX86 = 41,
  kCsidlProgramFilesX86 = 42,
  kCsidlProgramFilesCommon = 43,
  kCsidlProgramFilesCommonX86 = 44,
  kCsidlCommonDocuments = 46,
  kCsidlCommonMusic = 53,
  kCsidlCommonPictures = 54,
  kCsidlCommonVideo = 55,
};

struct TScanListEntry {
  std::wstring Path;
  int64_t Value = 0;  // a file's size; a folder's number of entries
};

class TScanFs : public base::TFileAttributeQuery {
 public:
  virtual int64_t FileSize(const std::wstring& path) = 0;
  // Files and folders, or files only. Folder lines carry their number of
  // entries. Each entry is a step of `job`; links are listed, not walked.
  virtual void ListTree(const std::wstring& folder, std::vector<TScanListEntry>& list, base::TJobContext& job,
                        shell::TFileWalkMode mode, bool recursive) = 0;
  // The target of a shortcut and its kind, without searching the disk or
  // showing UI.
  virtual shell::TShortcutTarget ResolveShortcut(const std::wstring& link) = 0;
  // The 8.3 form of an existing path; empty when the system gives none.
  virtual std::wstring ShortPath(const std::wstring& path) = 0;
  // The long form of a canonical path, every 8.3 alias read back as the
  // name it stands for; empty when that cannot be established (the caller
  // then refuses the path).
  virtual std::wstring LongPath(const std::wstring& path) = 0;
  // A shell folder without trailing backslash; empty when it cannot be read.
  virtual std::wstring Folder(int csidl) = 0;
  // The profile folders the system's profile list names (every user's, and
  // "Public" and "Default" where it names them), without trailing
  // backslash; none when the list cannot be read.
  virtual std::vector<std::wstring> ProfileFolders() { return {}; }
  // The program of the running shell (the desktop's process), long and
  // canonical; empty when there is none to be found.
  virtual std::wstring ShellProgram() { return {}; }
};

}  // namespace guard
