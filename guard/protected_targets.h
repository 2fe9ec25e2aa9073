#pragma once
// What the program never lists and never deletes, whatever a scan found, in
// two tiers that one recipe (MakeDenyList) builds for every caller. Never
// touched: the Windows folder and everything below it (the junk clean's
// Windows-Temp category alone empties its Temp), and other users' profiles
// unless the user picked the item in the forcible remover. Never taken
// whole: drive roots, the Program Files roots and their shared folders,
// ProgramData's, the users root and the known folders of every profile,
// Public and Default; what lies in one goes only for a caller whose scope is
// one of its subfolders, or the category the folder exists for. Beside them
// the uninstaller's own folder (its backups live there) and the registry's
// roots and shared keys. The scanner refuses such targets before listing
// anything and its finders never return such keys; the deleter and the door
// check again before acting; the remover, the cleaners and the startup
// cleaner ask the same list. Portable.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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

// What a scope is for: the category of the caller that acts in it, which
// decides the one known folder it may act in although that folder is never
// taken whole, and what a folder it is named must look like.
enum class TScopeKind {
  // A folder the caller acts in as a whole or by its files: an uninstaller's
  // folder, InstallLocation, a restore's or an update's folder, a cleaner's
  // fixed folder. No known folder is its own.
  Plain,
  TempFiles,      // TEMP, TMP, the Windows folder's Temp
  InternetCache,  // the browser's cache folder
  Favorites,
  SendTo,
  Recent,      // the recent-documents shortcuts (shortcuts only)
  Shortcuts,   // broken shortcuts on the desktops and Start menus
  RecycleBin,  // a drive's $Recycle.Bin
};

// Where and how a caller acts, for the tiers' judging of one item.
struct TActScope {
  // The caller's allowed root (canonical final path); "" for a caller that
  // names its items one by one (the complete uninstall's list, a restore's
  // index, this program's own files).
  std::wstring Root = {};
  TScopeKind Kind = TScopeKind::Plain;
  // The user picked this very item in the forcible remover.
  bool UserPicked = false;
};

// The two tiers of this system, as the recipe reads them. Canonical paths
// without trailing backslash.
struct TDenyTiers {
  // Never touched: the Windows folder (and the system's folders below it).
  std::vector<std::wstring> NeverTouched;
  // The Windows folder's own Temp, which the Windows-Temp category alone
  // may empty.
  std::wstring WindowsTemp;
  // Every profile of another user.
  std::vector<std::wstring> OtherProfiles;
  // Never taken whole.
  std::vector<std::wstring> NeverWhole;
  // The known folders each category exists for (this profile's Temp,
  // Recent, Favorites, desktops and Start menus..., the Windows folder's
  // Temp).
  std::vector<std::pair<TScopeKind, std::wstring>> OwnFolders;
};

class TProtectedTargets {
 public:
  // `folders`: every folder the system relies on, all never taken whole
  // (canonical, no trailing backslash; empty lines are dropped).
  // `uninstallerFolder`: the folder of the running uninstaller, empty for
  // none.
  TProtectedTargets(std::vector<std::wstring> folders, std::wstring uninstallerFolder);
  // Both tiers as the recipe reads them.
  static TProtectedTargets FromTiers(TDenyTiers tiers, std::wstring uninstallerFolder);

  // The reason a folder may not be a target (it is a drive root, it is or
  // holds a protected folder, it lies in a folder never touched, it is,
  // holds or lies in the uninstaller's folder, it lies on a system share);
  // empty when it may. A drive's administrative share is read as the drive.
  std::wstring FolderRefusal(std::wstring_view canonicalFolder) const;
  // The reason a single file named one by one may not be a target: it lies
  // in a folder never touched or in the uninstaller's folder.
  std::wstring FileRefusal(std::wstring_view canonicalFile) const;
  // Both, for an item acted on within `scope`: what lies in a folder never
  // taken whole goes only when the scope is one of its subfolders, or the
  // scope is its category's own folder holding it.
  std::wstring Refusal(std::wstring_view canonical, bool isFolder, const TActScope& scope) const;

  // The reason a folder may not be a scope of `kind` ("" when it may), read
  // on its final path; `own` tells that it is its category's own folder.
  std::wstring ScopeRefusal(std::wstring_view canonicalFolder, TScopeKind kind, bool& own) const;
  // The folder is `kind`'s own (the known folder its category exists for).
  bool IsOwnFolder(std::wstring_view canonicalFolder, TScopeKind kind) const;

  // Every folder of both tiers (and the folders that hold none), for the
  // judges of links and drive aliases.
  const std::vector<std::wstring>& Folders() const { return folders_; }

 private:
  TProtectedTargets() = default;
  // The guarded folder at or above `path` that decides, and why.
  std::wstring NeverTouchedRefusal(const std::wstring& path, const TActScope& scope) const;
  std::wstring NeverWholeRefusal(const std::wstring& path, const TActScope& scope) const;

  std::vector<std::wstring> folders_;
  std::vector<std::wstring> neverTouched_;
  std::wstring windowsTemp_;
  std::vector<std::wstring> otherProfiles_;
  std::vector<std::wstring> neverWhole_;
  std::vector<std::pair<TScopeKind, std::wstring>> own_;
  std::wstring uninstaller_;
};

// The two tiers of this system over the seam: `scannerFolders` (the
// classifier's lists) and the Windows folder, the profile list (every
// profile, Public and Default, present or not) with the known folders of
// each and the top-level folders of each profile and of the users root,
// the Program Files roots, Common Files and ProgramData with their shared
// folders.
TDenyTiers CollectDenyTiers(TScanFs& fs, const std::vector<std::wstring>& scannerFolders, base::TJobContext& job);

// The one recipe of the deny list: the tiers of this system and the
// uninstaller's folder ("" for none: a caller acting in this program's own
// folder).
TProtectedTargets MakeDenyList(TScanFs& fs, const std::vector<std::wstring>& scannerFolders,
                               const std::wstring& uninstallerFolder, base::TJobContext& job);

}  // namespace guard
