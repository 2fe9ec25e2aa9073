#include "guard/protected_targets.h"

#include <algorithm>

#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace shell;

namespace guard {

namespace {

// Shared keys, as paths below any root; each also stands in the 32-bit view
// (SOFTWARE\Wow6432Node\..., SOFTWARE\Classes\Wow6432Node\...).
const wchar_t* const kSharedKeys[] = {
    L"SOFTWARE\\Microsoft",
    L"SOFTWARE\\Classes",
    L"SOFTWARE\\Clients",
    L"SOFTWARE\\Policies",
    L"SOFTWARE\\Wow6432Node",
    L"SOFTWARE\\RegisteredApplications",
    L"SOFTWARE\\ODBC",
    L"SOFTWARE\\Wine",
    L"SOFTWARE\\Classes\\CLSID",
    L"SOFTWARE\\Classes\\TypeLib",
    L"SOFTWARE\\Classes\\Interface",
    L"SOFTWARE\\Classes\\Installer",
    L"SOFTWARE\\Classes\\AppID",
    L"SOFTWARE\\Classes\\Applications",
    L"SOFTWARE\\Classes\\Wow6432Node",
    L"SYSTEM\\CurrentControlSet\\Services",
    L"SOFTWARE\\Microsoft\\Windows",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
    L"SOFTWARE\\Microsoft\\Windows\\Help",
    L"SOFTWARE\\Microsoft\\Windows\\Html Help",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer",
    // The containers the startup and threat cleaner lists entries of.
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad",
    L"SOFTWARE\\Microsoft\\Internet Explorer",
    L"SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars",
    L"SOFTWARE\\Microsoft\\Internet Explorer\\Extensions",
    L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar",
    L"SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt",
    L"SOFTWARE\\Microsoft\\Windows NT",
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
    L"SOFTWARE\\Classes\\*\\shellex\\ContextMenuHandlers",
    L"SOFTWARE\\Classes\\*\\shellex\\DragDropHandlers",
    L"SOFTWARE\\Classes\\Folder\\shellex\\ContextMenuHandlers",
    L"SOFTWARE\\Classes\\Folder\\shellex\\DragDropHandlers",
    L"SOFTWARE\\Classes\\Directory\\shellex\\ContextMenuHandlers",
    L"SOFTWARE\\Classes\\Directory\\shellex\\DragDropHandlers",
    L"SOFTWARE\\Classes\\Directory\\Background\\shellex\\ContextMenuHandlers",
    L"SOFTWARE\\Classes\\Directory\\Background\\shellex\\DragDropHandlers",
    L"SOFTWARE\\Classes\\AllFilesystemObjects\\shellex\\ContextMenuHandlers",
    L"SOFTWARE\\Classes\\AllFilesystemObjects\\shellex\\DragDropHandlers",
};

// "SOFTWARE\Wow6432Node\X" -> "SOFTWARE\X"; "SOFTWARE\Classes\Wow6432Node\X"
// and "SOFTWARE\Wow6432Node\Classes\X" -> "SOFTWARE\Classes\X".
std::wstring NativeView(std::wstring_view path) {
  auto parts = SplitAtBackslashes(path);
  std::vector<std::wstring_view> out;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool underSoftware = i == 1 && SameScanText(parts[0], L"SOFTWARE");
    const bool underClasses = i == 2 && SameScanText(parts[0], L"SOFTWARE") && SameScanText(parts[1], L"Classes");
    if ((underSoftware || underClasses) && SameScanText(parts[i], L"Wow6432Node") && i + 1 < parts.size()) continue;
    out.push_back(parts[i]);
  }
  std::wstring text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) text += L'\\';
    text += out[i];
  }
  return text;
}

// The share of a canonical "\\server\share..." path, and the length of that
// root; an empty share for any other path.
std::wstring_view ShareName(std::wstring_view canonical, size_t* rootLength = nullptr) {
  if (canonical.size() < 5 || canonical[0] != L'\\' || canonical[1] != L'\\') return {};
  const size_t server = canonical.find(L'\\', 2);
  if (server == std::wstring_view::npos || server == 2) return {};
  const size_t end = std::min(canonical.find(L'\\', server + 1), canonical.size());
  if (rootLength) *rootLength = end;
  return canonical.substr(server + 1, end - server - 1);
}

}  // namespace

std::wstring AdminShareToDrive(std::wstring_view canonical) {
  size_t root = 0;
  const std::wstring_view share = ShareName(canonical, &root);
  const bool letter = share.size() == 2 && ((share[0] | 0x20) >= L'a' && (share[0] | 0x20) <= L'z');
  if (!letter || share[1] != L'$') return std::wstring(canonical);
  std::wstring drive{share[0], L':', L'\\'};
  const std::wstring_view rest = canonical.substr(root);
  if (!rest.empty()) drive.append(rest.substr(1));  // past its separator
  return drive;
}

bool IsOnSystemShare(std::wstring_view canonical) {
  const std::wstring_view share = ShareName(canonical);
  return SameScanText(share, L"ADMIN$") || SameScanText(share, L"PRINT$") || SameScanText(share, L"IPC$");
}

bool IsProtectedKey(uint32_t root, std::wstring_view path) {
  if (root == 0) return true;
  const auto parts = SplitAtBackslashes(path);
  if (parts.size() < 2) return true;
  for (auto p : parts)
    if (p.empty() || p == L"." || p == L"..") return true;
  // The classes root is SOFTWARE\Classes seen from the top.
  std::wstring full(path);
  if (root == kRegRootClassesRoot) full = L"SOFTWARE\\Classes\\" + full;
  const std::wstring native = NativeView(full);
  const size_t count = SplitAtBackslashes(native).size();
  if (count < 2) return true;
  for (const wchar_t* key : kSharedKeys)
    if (SameScanText(full, key) || SameScanText(native, key)) return true;
  // Every top-level key of the system hive and of a control set.
  if (SameScanText(SplitAtBackslashes(native)[0], L"SYSTEM") && count <= 3) {
    const auto p = SplitAtBackslashes(native);
    if (count == 2) return true;
    if (SameScanText(p[2], L"Services") || SameScanText(p[2], L"Control") || SameScanText(p[2], L"Enum")) return true;
  }
  return false;
}

namespace {

std::vector<std::wstring> Canonical(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring> out;
  for (const auto& f : paths) {
    std::wstring c = CanonicalPath(f);
    if (!c.empty()) out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The folders every drive has of its own: its root, the recycle bin and
// the system's volume data.
std::vector<std::wstring> DriveFolders(const std::wstring& path) {
  if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return {};
  const std::wstring root = path.substr(0, 3);
  return {root, root + L"$Recycle.Bin", root + L"System Volume Information"};
}

bool IsRecycleBin(const std::wstring& folder) {
  return folder.size() > 3 && folder[1] == L':' && SameScanText(folder.substr(2), L"\\$Recycle.Bin");
}

// A folder of `kind` that is no known folder must carry its category's
// name on its way: the Temp category empties only a temporary folder, the
// browser's cache only a cache, Recent only a folder of recent documents.
// Broken shortcuts (the desktops' and Start menus') and plain scopes need
// none.
struct TNamedScope {
  TScopeKind kind;
  const wchar_t* what;
  const wchar_t* names[3];  // the first is the one a refusal names; the rest may be null
};
constexpr TNamedScope kNamedScopes[] = {
    {TScopeKind::TempFiles, L"no temporary folder", {L"Temp", L"Tmp"}},
    {TScopeKind::InternetCache, L"no cache folder", {L"INetCache", L"Temporary Internet Files", L"Cache"}},
    {TScopeKind::Favorites, L"no Favorites folder", {L"Favorites"}},
    {TScopeKind::SendTo, L"no Send To folder", {L"SendTo"}},
    {TScopeKind::Recent, L"no Recent folder", {L"Recent"}},
};

std::wstring NameRuleRefusal(const std::wstring& folder, TScopeKind kind) {
  if (kind == TScopeKind::RecycleBin)
    return IsRecycleBin(folder) ? L"" : L"it is no recycle bin of the system (a drive's $Recycle.Bin)";
  const auto named = std::find_if(std::begin(kNamedScopes), std::end(kNamedScopes),
                                  [kind](const TNamedScope& s) { return s.kind == kind; });
  if (named == std::end(kNamedScopes)) return {};
  for (std::wstring_view part : SplitAtBackslashes(folder))
    for (const wchar_t* n : named->names)
      if (n && SameScanText(part, n)) return {};
  return L"it is " + std::wstring(named->what) + L" (none of its names is " + named->names[0] + L")";
}

}  // namespace

TProtectedTargets::TProtectedTargets(std::vector<std::wstring> folders, std::wstring uninstallerFolder) {
  neverWhole_ = Canonical(folders);
  folders_ = neverWhole_;
  if (!uninstallerFolder.empty()) uninstaller_ = CanonicalPath(uninstallerFolder);
}

TProtectedTargets TProtectedTargets::FromTiers(TDenyTiers tiers, std::wstring uninstallerFolder) {
  TProtectedTargets t;
  t.neverTouched_ = Canonical(tiers.NeverTouched);
  t.windowsTemp_ = tiers.WindowsTemp.empty() ? std::wstring() : CanonicalPath(tiers.WindowsTemp);
  t.otherProfiles_ = Canonical(tiers.OtherProfiles);
  t.neverWhole_ = Canonical(tiers.NeverWhole);
  for (auto& [kind, folder] : tiers.OwnFolders)
    if (std::wstring c = CanonicalPath(folder); !c.empty()) t.own_.emplace_back(kind, std::move(c));
  std::vector<std::wstring> all = t.neverTouched_;
  all.insert(all.end(), t.otherProfiles_.begin(), t.otherProfiles_.end());
  all.insert(all.end(), t.neverWhole_.begin(), t.neverWhole_.end());
  t.folders_ = Canonical(all);
  if (!uninstallerFolder.empty()) t.uninstaller_ = CanonicalPath(uninstallerFolder);
  return t;
}

bool TProtectedTargets::IsOwnFolder(std::wstring_view folder, TScopeKind kind) const {
  if (kind == TScopeKind::RecycleBin) return IsRecycleBin(std::wstring(folder));
  for (const auto& [k, f] : own_)
    if (k == kind && SameScanText(folder, f)) return true;
  return false;
}

std::wstring TProtectedTargets::NeverTouchedRefusal(const std::wstring& path, const TActScope& scope) const {
  for (const auto& w : neverTouched_) {
    if (!PathHasPrefix(path, w)) continue;
    // The Windows-Temp category empties the Windows folder's own Temp, and
    // nothing of it but what lies inside.
    if (!windowsTemp_.empty() && scope.Kind == TScopeKind::TempFiles && PathHasPrefix(scope.Root, windowsTemp_) &&
        PathIsBelow(path, scope.Root))
      continue;
    return SameScanText(path, w) ? L"it is the system folder " + w
                                 : L"it lies in the system folder " + w + L", which nothing touches";
  }
  if (!scope.UserPicked)
    for (const auto& p : otherProfiles_)
      if (PathHasPrefix(path, p)) return L"it lies in another user's profile " + p;
  return {};
}

std::wstring TProtectedTargets::NeverWholeRefusal(const std::wstring& path, const TActScope& scope) const {
  // A caller naming its items one by one, or the user's own pick: what the
  // item is decides, not where its scope lies.
  if (scope.Root.empty() || scope.UserPicked) return {};
  // Outside the scope the allowed root's own rule answers.
  if (!PathHasPrefix(path, scope.Root)) return {};
  const bool own = IsOwnFolder(scope.Root, scope.Kind);
  auto judge = [&](const std::wstring& n) -> std::wstring {
    if (!PathIsBelow(path, n)) return {};
    if (PathIsBelow(scope.Root, n)) return {};           // the scope is one of its subfolders
    if (own && PathHasPrefix(n, scope.Root)) return {};  // the category's own folder holds it
    return L"it lies in " + n + L", which is never taken whole, and its scope " + scope.Root +
           L" is none of its subfolders";
  };
  for (const auto& n : neverWhole_)
    if (std::wstring why = judge(n); !why.empty()) return why;
  for (const auto& n : DriveFolders(path))
    if (std::wstring why = judge(n); !why.empty()) return why;
  return {};
}

std::wstring TProtectedTargets::Refusal(std::wstring_view written, bool isFolder, const TActScope& scope) const {
  if (written.empty()) return L"it is no absolute path";
  if (IsOnSystemShare(written)) return L"it lies on a share of the system's folders";
  const std::wstring path = AdminShareToDrive(written);
  if (IsScanRootPath(path)) return L"it is a drive root";
  if (std::wstring why = NeverTouchedRefusal(path, scope); !why.empty()) return why;
  if (isFolder) {
    for (const auto& f : folders_) {
      if (SameScanText(path, f)) return L"it is the system folder " + f;
      if (PathHasPrefix(f, path)) return L"it holds the system folder " + f;
    }
    for (const auto& f : DriveFolders(path))
      if (SameScanText(path, f)) return L"it is the system folder " + f;
  }
  if (!uninstaller_.empty()) {
    if (isFolder && PathHasPrefix(uninstaller_, path)) return L"it holds the uninstaller's folder " + uninstaller_;
    if (PathHasPrefix(path, uninstaller_)) return L"it lies in the uninstaller's folder " + uninstaller_;
  }
  return NeverWholeRefusal(path, scope);
}

std::wstring TProtectedTargets::FolderRefusal(std::wstring_view written) const { return Refusal(written, true, {}); }

std::wstring TProtectedTargets::FileRefusal(std::wstring_view written) const { return Refusal(written, false, {}); }

std::wstring TProtectedTargets::ScopeRefusal(std::wstring_view written, TScopeKind kind, bool& own) const {
  own = false;
  if (written.empty()) return L"it is no absolute path";
  if (IsOnSystemShare(written)) return L"it lies on a share of the system's folders";
  const std::wstring folder = AdminShareToDrive(written);
  if (IsScanRootPath(folder)) return L"it is a drive root";
  for (const auto& w : neverTouched_)
    if (PathIsBelow(w, folder)) return L"it holds the system folder " + w;
  const bool isOwn = IsOwnFolder(folder, kind);
  // Below the Windows folder only its Temp, for temporary files.
  if (!windowsTemp_.empty() && kind == TScopeKind::TempFiles && PathHasPrefix(folder, windowsTemp_)) {
    own = isOwn;
  } else {
    TActScope none;
    if (std::wstring why = NeverTouchedRefusal(folder, none); !why.empty()) return why;
  }
  if (!uninstaller_.empty()) {
    // A category's folder may hold this program's (run from the Temp
    // folder), whose files the deny list keeps one by one; a folder taken
    // whole may not.
    if (kind == TScopeKind::Plain && PathHasPrefix(uninstaller_, folder))
      return L"it holds the uninstaller's folder " + uninstaller_;
    if (PathHasPrefix(folder, uninstaller_)) return L"it lies in the uninstaller's folder " + uninstaller_;
  }
  if (isOwn) {
    own = true;
    return {};
  }
  for (const auto& f : folders_) {
    if (SameScanText(folder, f)) return L"it is the shared folder " + f + L", which is never taken whole";
    if (PathHasPrefix(f, folder)) return L"it holds the shared folder " + f;
  }
  for (const auto& f : DriveFolders(folder))
    if (SameScanText(folder, f)) return L"it is the shared folder " + f + L", which is never taken whole";
  return NameRuleRefusal(folder, kind);
}

namespace {

// The known folders of a profile, where the system puts them, this
// system's layout and the older one's: a program's file never takes one
// whole, whoever's profile it is.
const wchar_t* const kProfileKnownFolders[] = {
    L"AppData",
    L"AppData\\Roaming",
    L"AppData\\Local",
    L"AppData\\LocalLow",
    L"AppData\\Local\\Programs",
    L"AppData\\Local\\Programs\\Common",
    L"AppData\\Local\\Temp",
    L"AppData\\Local\\Microsoft",
    L"AppData\\Local\\Microsoft\\Windows",
    L"AppData\\Local\\Microsoft\\WindowsApps",
    L"AppData\\Local\\Packages",
    L"AppData\\Roaming\\Microsoft",
    L"AppData\\Roaming\\Microsoft\\Windows",
    L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu",
    L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
    L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
    L"AppData\\Roaming\\Microsoft\\Windows\\Recent",
    L"AppData\\Roaming\\Microsoft\\Windows\\SendTo",
    L"AppData\\Roaming\\Microsoft\\Windows\\Templates",
    L"AppData\\Roaming\\Microsoft\\Windows\\Libraries",
    L"AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts",
    L"AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts",
    L"AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch",
    L"Desktop",
    L"Documents",
    L"Downloads",
    L"Music",
    L"Pictures",
    L"Pictures\\Camera Roll",
    L"Pictures\\Saved Pictures",
    L"Videos",
    L"Favorites",
    L"Contacts",
    L"Links",
    L"Saved Games",
    L"Searches",
    L"OneDrive",
    L"Temp",
    L"My Documents",
    L"Application Data",
    L"Local Settings",
    L"Local Settings\\Application Data",
    L"Local Settings\\Temp",
    L"Start Menu",
    L"Start Menu\\Programs",
    L"Start Menu\\Programs\\Startup",
    L"Recent",
    L"SendTo",
    L"NetHood",
    L"PrintHood",
    L"Templates",
    L"Cookies",
};

// ProgramData's shared folders.
const wchar_t* const kProgramDataFolders[] = {
    L"Microsoft",
    L"Microsoft\\Windows",
    L"Microsoft\\Windows\\Start Menu",
    L"Microsoft\\Windows\\Start Menu\\Programs",
    L"Microsoft\\Windows\\Start Menu\\Programs\\StartUp",
    L"Microsoft\\Windows\\Templates",
    L"Package Cache",
    L"Packages",
    L"Desktop",
    L"Documents",
    L"Favorites",
    L"Start Menu",
    L"Templates",
    L"Application Data",
};

// The system's own folders in a Program Files root.
const wchar_t* const kProgramFilesFolders[] = {
    L"Common Files",         L"WindowsApps",       L"ModifiableWindowsApps", L"Windows NT",
    L"Windows Defender",     L"Internet Explorer", L"Windows Mail",          L"Windows Media Player",
    L"Windows Photo Viewer", L"Windows Sidebar",   L"WindowsPowerShell",     L"Microsoft.NET",
    L"Reference Assemblies", L"MSBuild",           L"Uninstall Information",
};

// The folders that Common Files shares among programs.
const wchar_t* const kCommonFilesFolders[] = {L"Microsoft Shared", L"System", L"Services", L"SpeechEngines",
                                              L"Designer"};

// The known folders each category exists for, in this profile.
const std::pair<TScopeKind, const wchar_t*> kOwnFolders[] = {
    {TScopeKind::TempFiles, L"AppData\\Local\\Temp"},
    {TScopeKind::TempFiles, L"Local Settings\\Temp"},
    {TScopeKind::TempFiles, L"Temp"},
    {TScopeKind::InternetCache, L"AppData\\Local\\Microsoft\\Windows\\INetCache"},
    {TScopeKind::InternetCache, L"AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files"},
    {TScopeKind::InternetCache, L"Local Settings\\Temporary Internet Files"},
    {TScopeKind::Favorites, L"Favorites"},
    {TScopeKind::SendTo, L"AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
    {TScopeKind::SendTo, L"SendTo"},
    {TScopeKind::Recent, L"AppData\\Roaming\\Microsoft\\Windows\\Recent"},
    {TScopeKind::Recent, L"Recent"},
    {TScopeKind::Shortcuts, L"Desktop"},
    {TScopeKind::Shortcuts, L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {TScopeKind::Shortcuts, L"Start Menu"},
    {TScopeKind::Shortcuts, L"AppData\\Roaming\\Microsoft\\Windows\\Recent"},
    {TScopeKind::Shortcuts, L"Recent"},
};

bool IsSharedProfileName(std::wstring_view name) {
  for (const wchar_t* n : {L"Public", L"Default", L"Default User", L"All Users"})
    if (SameScanText(name, n)) return true;
  return false;
}

void AddUnder(std::vector<std::wstring>& out, const std::wstring& folder, const wchar_t* const* names, size_t count) {
  if (folder.empty()) return;
  out.push_back(folder);
  for (size_t i = 0; i < count; ++i) out.push_back(JoinPath(folder, names[i]));
}

template <size_t N>
void AddUnder(std::vector<std::wstring>& out, const std::wstring& folder, const wchar_t* const (&names)[N]) {
  AddUnder(out, folder, names, N);
}

}  // namespace

TDenyTiers CollectDenyTiers(TScanFs& fs, const std::vector<std::wstring>& scannerFolders, TJobContext& job) {
  TDenyTiers t;
  auto folder = [&](int csidl) { return CanonicalPath(fs.Folder(csidl)); };
  const std::wstring windows = folder(kCsidlWindows);
  if (!windows.empty()) {
    // Compared with final paths, which are long.
    const std::wstring longForm = fs.LongPath(windows);
    t.NeverTouched.push_back(longForm.empty() ? windows : longForm);
    t.WindowsTemp = JoinPath(t.NeverTouched.back(), L"Temp");
    t.OwnFolders.emplace_back(TScopeKind::TempFiles, t.WindowsTemp);
  }
  for (int csidl : {kCsidlSystem, kCsidlSystemX86})
    if (const std::wstring f = folder(csidl); !f.empty()) t.NeverTouched.push_back(f);

  std::vector<std::wstring>& whole = t.NeverWhole;
  whole = scannerFolders;
  for (int csidl : {kCsidlProgramFiles, kCsidlProgramFilesX86}) AddUnder(whole, folder(csidl), kProgramFilesFolders);
  for (int csidl : {kCsidlProgramFilesCommon, kCsidlProgramFilesCommonX86})
    AddUnder(whole, folder(csidl), kCommonFilesFolders);
  AddUnder(whole, folder(kCsidlCommonAppData), kProgramDataFolders);
  // Every shell folder as this user's shell names it, moved or not.
  for (int csidl :
       {kCsidlLocalAppData,  kCsidlAppData,       kCsidlCommonDocuments, kCsidlPersonal,        kCsidlDesktop,
        kCsidlCommonDesktop, kCsidlStartMenu,     kCsidlCommonStartMenu, kCsidlPrograms,        kCsidlCommonPrograms,
        kCsidlStartup,       kCsidlCommonStartup, kCsidlFavorites,       kCsidlCommonFavorites, kCsidlRecent,
        kCsidlSendTo,        kCsidlNetHood,       kCsidlPrintHood,       kCsidlMyMusic,         kCsidlMyVideo,
        kCsidlMyPictures,    kCsidlCommonMusic,   kCsidlCommonPictures,  kCsidlCommonVideo,     kCsidlCookies})
    if (const std::wstring f = folder(csidl); !f.empty()) whole.push_back(f);

  // The profiles: the system's list, and every folder of the users root
  // (a profile the list forgot is still someone's).
  const std::wstring profile = folder(kCsidlProfile);
  std::vector<std::wstring> profiles;
  for (const std::wstring& p : fs.ProfileFolders())
    if (std::wstring c = CanonicalPath(p); !c.empty()) profiles.push_back(std::move(c));
  std::vector<std::wstring> roots;
  if (!profile.empty() && !IsScanRootPath(profile)) roots.push_back(ScanFileDir(profile));
  for (const std::wstring& p : profiles)
    if (!IsScanRootPath(p)) roots.push_back(ScanFileDir(p));
  std::vector<TScanListEntry> entries;
  auto belowWindows = [&](const std::wstring& path) {
    for (const auto& w : t.NeverTouched)
      if (PathHasPrefix(path, w)) return true;
    return false;
  };
  for (const std::wstring& root : Canonical(roots)) {
    // The system's own accounts keep their profiles in the Windows folder,
    // which nothing touches anyway.
    if (IsScanRootPath(root) || belowWindows(root)) continue;
    whole.push_back(root);
    // New profiles are copied from these; older systems name the link
    // to it "Default User".
    for (const wchar_t* shared : {L"Public", L"Default", L"Default User", L"All Users"})
      profiles.push_back(JoinPath(root, shared));
    entries.clear();
    fs.ListTree(root, entries, job, TFileWalkMode::FoldersOnly, false);
    for (const auto& e : entries) profiles.push_back(e.Path);
  }
  if (!profile.empty()) profiles.push_back(profile);
  for (const std::wstring& p : Canonical(profiles)) {
    if (belowWindows(p)) continue;
    AddUnder(whole, p, kProfileKnownFolders);
    entries.clear();
    fs.ListTree(p, entries, job, TFileWalkMode::FoldersOnly, false);
    for (const auto& e : entries) whole.push_back(e.Path);
    if (!SameScanText(p, profile) && !IsSharedProfileName(ScanFileName(p))) t.OtherProfiles.push_back(p);
  }
  if (!profile.empty()) {
    for (const auto& [kind, rel] : kOwnFolders) t.OwnFolders.emplace_back(kind, JoinPath(profile, rel));
    // Everyone's desktop and Start menu, where the system keeps them.
    if (!IsScanRootPath(profile))
      t.OwnFolders.emplace_back(TScopeKind::Shortcuts, JoinPath(ScanFileDir(profile), L"Public\\Desktop"));
  }
  if (const std::wstring data = folder(kCsidlCommonAppData); !data.empty())
    t.OwnFolders.emplace_back(TScopeKind::Shortcuts, JoinPath(data, L"Microsoft\\Windows\\Start Menu"));
  return t;
}

TProtectedTargets MakeDenyList(TScanFs& fs, const std::vector<std::wstring>& scannerFolders,
                               const std::wstring& uninstallerFolder, TJobContext& job) {
  return TProtectedTargets::FromTiers(CollectDenyTiers(fs, scannerFolders, job), uninstallerFolder);
}

}  // namespace guard
