#include "guard/protected_targets.h"

#include <algorithm>

#include "base/reg_vocabulary.h"

#include "shell/helpers/path_canon.h"
#include "base/path_text.h"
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

bool InsideOrEqual(std::wstring_view path, std::wstring_view folder) { return PathHasPrefix(path, folder); }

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
    if (SameScanText(p[2], L"Services") || SameScanText(p[2], L"Control") || SameScanText(p[2], L"Enum"))
      return true;
  }
  return false;
}

TProtectedTargets::TProtectedTargets(std::vector<std::wstring> folders, std::wstring uninstallerFolder) {
  for (auto& f : folders) {
    std::wstring c = CanonicalPath(f);
    if (!c.empty()) folders_.push_back(std::move(c));
  }
  std::sort(folders_.begin(), folders_.end());
  folders_.erase(std::unique(folders_.begin(), folders_.end()), folders_.end());
  if (!uninstallerFolder.empty()) uninstaller_ = CanonicalPath(uninstallerFolder);
}

std::wstring TProtectedTargets::FolderRefusal(std::wstring_view written) const {
  if (written.empty()) return L"it is no absolute path";
  if (IsOnSystemShare(written)) return L"it lies on a share of the system's folders";
  const std::wstring folder = AdminShareToDrive(written);
  if (IsScanRootPath(folder)) return L"it is a drive root";
  for (const auto& f : folders_) {
    if (SameScanText(folder, f)) return L"it is the system folder " + f;
    if (InsideOrEqual(f, folder)) return L"it holds the system folder " + f;
  }
  if (!uninstaller_.empty()) {
    if (InsideOrEqual(uninstaller_, folder)) return L"it holds the uninstaller's folder " + uninstaller_;
    if (InsideOrEqual(folder, uninstaller_)) return L"it lies in the uninstaller's folder " + uninstaller_;
  }
  return {};
}

std::wstring TProtectedTargets::FileRefusal(std::wstring_view written) const {
  if (written.empty()) return L"it is no absolute path";
  if (IsOnSystemShare(written)) return L"it lies on a share of the system's folders";
  const std::wstring file = AdminShareToDrive(written);
  if (IsScanRootPath(file)) return L"it is a drive root";
  if (!uninstaller_.empty() && InsideOrEqual(file, uninstaller_))
    return L"it lies in the uninstaller's folder " + uninstaller_;
  return {};
}

std::vector<std::wstring> CollectProtectedFolders(TScanFs& fs, const std::vector<std::wstring>& scannerFolders,
                                                  TJobContext& job) {
  std::vector<std::wstring> out = scannerFolders;
  for (int csidl : {kCsidlWindows, kCsidlSystem, kCsidlSystemX86, kCsidlProgramFiles, kCsidlProgramFilesX86,
                    kCsidlProgramFilesCommon, kCsidlProgramFilesCommonX86, kCsidlCommonAppData, kCsidlLocalAppData,
                    kCsidlAppData, kCsidlCommonDocuments, kCsidlProfile, kCsidlPersonal, kCsidlDesktop,
                    kCsidlCommonDesktop, kCsidlStartMenu, kCsidlCommonStartMenu})
    out.push_back(fs.Folder(csidl));
  const std::wstring profile = CanonicalPath(fs.Folder(kCsidlProfile));
  std::vector<TScanListEntry> entries;
  if (!profile.empty()) {
    fs.ListTree(profile, entries, job, TFileWalkMode::FilesAndFolders, false);
    const size_t cut = profile.rfind(L'\\');
    if (cut != std::wstring::npos && cut > 2) {
      const std::wstring usersRoot = profile.substr(0, cut);
      out.push_back(usersRoot);
      // New profiles are copied from these; older systems name the link
      // to it "Default User".
      out.push_back(usersRoot + L"\\Default");
      out.push_back(usersRoot + L"\\Default User");
      fs.ListTree(usersRoot, entries, job, TFileWalkMode::FilesAndFolders, false);
    }
  }
  for (const auto& e : entries)
    if (fs.IsFolder(e.Path)) out.push_back(e.Path);
  return out;
}

}  // namespace guard
