#pragma once
// What the program never lists and never deletes, whatever a scan
// found: drive roots, the system's own folders and everything that holds
// one, the uninstaller's own folder (its backups live there), and the
// registry's roots and shared keys. The scanner refuses such targets before
// listing anything and its finders never return such keys; the deleter
// checks again before deleting; the remover, the cleaners and the startup
// cleaner ask the same list. Portable.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/job_context.h"
#include "guard/scan_fs.h"

namespace guard {

// True for a registry root, a key of fewer than two components, a path with
// an empty, "." or ".." component, and the shared keys and the containers
// the finders enumerate, in both registry views, under any root.
bool IsProtectedKey(uint32_t root, std::wstring_view path);

// A drive's administrative share reaches that drive from any host, this
// one included: "\\host\C$\Windows" is "C:\Windows". Such a path (in the
// canonical form) becomes the drive path; any other path stays as it is.
std::wstring AdminShareToDrive(std::wstring_view canonical);
// True for a path on a share of the system's own folders ("ADMIN$" is the
// Windows folder, "PRINT$" lies in it, "IPC$" is no folder at all).
bool IsOnSystemShare(std::wstring_view canonical);

class TProtectedTargets {
 public:
  // `folders`: every folder the system relies on (canonical, no trailing
  // backslash; empty lines are dropped). `uninstallerFolder`: the folder of
  // the running uninstaller, empty for none.
  TProtectedTargets(std::vector<std::wstring> folders, std::wstring uninstallerFolder);

  // The reason a folder may not be a target (it is a drive root, it is or
  // holds a protected folder, it is, holds or lies in the uninstaller's
  // folder, it lies on a system share); empty when it may. A drive's
  // administrative share is read as the drive.
  std::wstring FolderRefusal(std::wstring_view canonicalFolder) const;
  // The reason a single file may not be a target: it lies in the
  // uninstaller's folder. A file in any other protected folder may be.
  std::wstring FileRefusal(std::wstring_view canonicalFile) const;

  const std::vector<std::wstring>& Folders() const { return folders_; }

 private:
  std::vector<std::wstring> folders_;
  std::wstring uninstaller_;
};

// The protected folders of this system: `scannerFolders` (the classifier's
// lists) plus the shell folders every profile shares, the folders of the
// users root (every profile, and the default profile new users are made
// from, whether or not it exists) and the top-level folders of the user's
// profile.
std::vector<std::wstring> CollectProtectedFolders(TScanFs& fs, const std::vector<std::wstring>& scannerFolders,
                                                  base::TJobContext& job);

}  // namespace guard
