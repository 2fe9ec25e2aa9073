/*
 * Turns the path a backup names into one the restore may write, or into the reason it may not. An
 * archive entry first gets its drive path from ArchiveEntryPath; that path, like an index line's,
 * then goes through RestoreTargetRefusal. Links on the way to the target are judged afterwards, in
 * restore_set.cpp.
 */
#include "uninstall/restore/restore_target.h"

#include "base/path_text.h"
#include "shell/helpers/path_canon.h"
#include "uninstall/remove/removal_plan.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }

// "\\?\", "\\.\" and "\??\" in either separator: the namespaces below the
// drive letters, where "\\?\unix\..." or "\\.\PhysicalDrive0" lead.
bool IsDeviceForm(std::wstring_view path) {
  if (path.size() < 4 || !IsSep(path[0]) || !IsSep(path[3])) return false;
  if (IsSep(path[1])) return path[2] == L'?' || path[2] == L'.';
  return path[1] == L'?' && path[2] == L'?';
}

// After the root: the characters no file or folder name can hold (a ":"
// would name an alternate stream).
bool HoldsForbiddenCharacter(std::wstring_view path) {
  // Skips only the drive's own colon: "C:\a:b" is read from index 2 and refused for the colon at
  // index 4.
  const size_t from = path.size() >= 2 && path[1] == L':' ? 2 : 0;
  for (size_t i = from; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if (c < 0x20 || std::wstring_view(L":*?\"<>|").find(c) != std::wstring_view::npos) return true;
  }
  return false;
}

}  // namespace

std::wstring RestoreTargetRefusal(std::wstring_view written, const TProtectedTargets& protect,
                                  std::wstring_view backupRoot, std::wstring& target) {
  // Cleared first and set only after the last check, so a refused path leaves no target behind.
  target.clear();
  if (IsDeviceForm(written)) return L"a device path, not a drive's or a share's";
  if (!IsPlainAbsolutePath(written)) return L"not a full path";
  if (HoldsForbiddenCharacter(written)) return L"holds a character no name may hold";
  const std::wstring canonical = CanonicalPath(written);
  if (canonical.empty() || IsScanRootPath(canonical)) return L"not a full path below a drive or share";
  const std::wstring refusal = protect.FolderRefusal(canonical);
  if (!refusal.empty()) return L"protected: " + refusal;
  const std::wstring root = CanonicalPath(backupRoot);
  // Tested both ways: with the tree at "D:\App\Backup", a target "D:\App\Backup\x" lies in it and
  // "D:\App" holds it.
  if (!root.empty() && (PathHasPrefix(canonical, root) || PathHasPrefix(root, canonical)))
    return L"it is, holds or lies in the backup tree " + root;
  target = canonical;
  return {};
}

std::wstring ArchiveEntryPath(std::wstring_view entry, std::wstring& why) {
  why.clear();
  if (entry.find_first_of(L"*?") != std::wstring_view::npos) {
    why = L"the entry's name holds a wildcard, which no file's name holds: the backup is damaged";
    return {};
  }
  if (!IsRestorableArchiveEntry(entry)) {
    why = L"archive entry outside a drive's folders";
    return {};
  }
  std::wstring path(entry);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  // A folder entry "C:/App/" has become "C:\App\" by now and leaves as "C:\App", the form an index
  // line would have.
  return StripTrailingBackslashes(path, TRootBackslash::Keep);
}

}  // namespace uninstall
