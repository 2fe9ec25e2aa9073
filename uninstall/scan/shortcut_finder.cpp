#include "uninstall/scan/shortcut_finder.h"

#include "base/path_text.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

bool IsLnk(const std::wstring& path) { return SameScanText(ScanFileExt(path), L".lnk"); }

std::wstring WithSlash(std::wstring path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

}  // namespace

void FindStartMenuShortcuts(TScanFs& fs, const std::wstring& targetIn, bool skip, TJobContext& job,
                            std::vector<TFoundShortcut>& found) {
  found.clear();
  std::wstring target = CanonicalPath(targetIn);
  if (skip || target.empty() || ScanFileDir(target).size() <= 3) return;
  const std::wstring p1 = CanonicalPath(fs.Folder(kCsidlPrograms));
  const std::wstring p2 = CanonicalPath(fs.Folder(kCsidlCommonPrograms));
  auto inPrograms = [&](const std::wstring& t) { return PathHasPrefix(t, p1) || PathHasPrefix(t, p2); };
  if (inPrograms(target) && (IsLnk(target) || fs.IsFolder(target))) return;
  if (IsLnk(target)) {
    const TShortcutTarget link = fs.ResolveShortcut(target);
    const TShortcutKind kind = link.Kind;
    const std::wstring resolved = CanonicalPath(link.Path);
    if (kind == TShortcutKind::Url || resolved.empty()) return;
    target = resolved;
    if (inPrograms(target)) return;
  }
  std::vector<TScanListEntry> links;
  for (const auto& p : {p1, p2})
    if (!p.empty()) fs.ListTree(p, links, job, TFileWalkMode::FilesOnly, true);
  if (fs.IsFile(target)) target = ScanFileDir(target);
  target = WithSlash(target);
  for (const auto& link : links) {
    if (job.Cancelled()) return;
    if (!IsLnk(link.Path)) continue;
    const TShortcutTarget resolved = fs.ResolveShortcut(link.Path);
    const TShortcutKind kind = resolved.Kind;
    std::wstring to = CanonicalPath(resolved.Path);
    if ((kind != TShortcutKind::File && kind != TShortcutKind::Folder) || to.empty()) continue;
    if (kind == TShortcutKind::File) to = ScanFileDir(to);
    if (SameScanText(WithSlash(to), target)) found.push_back({link.Path, fs.FileSize(link.Path), {}});
  }
}

void FindShortcutsInLocations(TScanFs& fs, const std::vector<TShortcutLocation>& locations,
                              const std::vector<std::wstring>& targetFolders, TJobContext& job,
                              std::vector<TFoundShortcut>& found) {
  found.clear();
  for (const auto& loc : locations) {
    if (job.Cancelled()) return;
    if (loc.Folder.empty()) continue;
    bool inside = false;
    for (const auto& f : targetFolders)
      inside = inside || (f.size() <= loc.Folder.size() && PathHasPrefix(loc.Folder, f));
    if (inside) continue;
    std::vector<TScanListEntry> files;
    fs.ListTree(loc.Folder, files, job, TFileWalkMode::FilesOnly, false);
    for (const auto& file : files) {
      if (!IsLnk(file.Path)) continue;
      const TShortcutTarget resolved = fs.ResolveShortcut(file.Path);
      const TShortcutKind kind = resolved.Kind;
      const std::wstring to = CanonicalPath(resolved.Path);
      if ((kind != TShortcutKind::File && kind != TShortcutKind::Folder) || to.empty()) continue;
      for (const auto& f : targetFolders) {
        if (to.size() >= f.size() && PathHasPrefix(to, f)) {
          found.push_back({file.Path, file.Value, loc.Name});
          break;
        }
      }
    }
  }
}

}  // namespace uninstall
