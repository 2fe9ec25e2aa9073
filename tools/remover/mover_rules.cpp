/*
 * Sorts installed programs into movable, moved and refused rows. MoverFoldersFrom brings the
 * system's folders into canonical form, MovableRefusal holds one install location against them,
 * and FillMoverLists asks it about each named program that the moved list does not name. A refusal
 * is a piece of text and an empty string means allowed, so the tests run in a row and the first
 * reason wins. The folders must be filled in first: without a Windows folder there is no system
 * drive, and no location passes.
 */
#include "tools/remover/mover_rules.h"

#include <map>

#include "base/path_text.h"
#include "guard/scope_rule.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

// The folder holding `canonical`; none for a drive root and what lies in it.
std::wstring Parent(const std::wstring& canonical) {
  const std::wstring parent = ScanFileDir(canonical);
  return IsScanRootPath(parent) ? std::wstring() : parent;
}

// Empty names are left out, so the prefix tests in MovableRefusal only get real folders.
void AddFolder(std::vector<std::wstring>& list, const std::wstring& folder) {
  if (!folder.empty()) list.push_back(folder);
}

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

}  // namespace

const wchar_t* const kNothingToMoveText =
    L"You haven't slected any program(s) from C: disk you want to move, or program(s)\r\n"
    L"you want to move back from another disk(s)";

TMoverFolders MoverFoldersFrom(TScanFs& fs, const std::vector<std::wstring>& ownFolders) {
  TMoverFolders f;
  auto folder = [&](int csidl) { return CanonicalPath(fs.Folder(csidl)); };
  f.Windows = folder(kCsidlWindows);
  AddFolder(f.SystemFolders, folder(kCsidlSystem));
  AddFolder(f.SystemFolders, folder(kCsidlSystemX86));
  for (int c : {kCsidlProgramFiles, kCsidlProgramFilesX86, kCsidlProgramFilesCommon, kCsidlProgramFilesCommonX86})
    AddFolder(f.ProgramFiles, folder(c));
  // A profile C:\Users\me gives C:\Users. A profile directly in a drive root gives an empty
  // string, so a whole drive never becomes the users root.
  f.UsersRoot = Parent(folder(kCsidlProfile));
  f.ProgramData = folder(kCsidlCommonAppData);
  for (const std::wstring& own : ownFolders) AddFolder(f.OwnFolders, CanonicalPath(own));
  return f;
}

std::wstring MoverScopeRefusal(const std::wstring& folder, const TProtectedTargets& deny, TMoverFs& fs) {
  const TScopeVerdict v = JudgeScope(deny, TScopeKind::Plain, fs.ScopePlace(folder));
  return v.Missing ? L"it does not exist" : v.Refusal;
}

std::wstring MovableRefusal(const std::wstring& installLocation, const TMoverFolders& folders,
                            const TProtectedTargets& deny, TMoverFs& fs) {
  const std::wstring typed = StripTrailingBackslashes(installLocation, TRootBackslash::Keep);
  if (typed.empty()) return L"it has no install location";
  if (!IsAbsolutePathText(typed)) return L"its install location \"" + typed + L"\" is no full path";
  const std::wstring path = CanonicalPath(typed);
  // The length is tested before path[1] is read. A network path has a backslash at that index and
  // is refused here.
  if (path.empty() || path.size() < 3 || path[1] != L':')
    return L"its install location \"" + typed + L"\" is no drive path";
  if (path.size() <= 3) return L"it is installed in a drive root";
  // The size test comes first because an empty Windows folder has no drive letter to read; it
  // refuses the program.
  if (folders.Windows.size() < 2 || Upper(path[0]) != Upper(folders.Windows[0]))
    return L"it is not installed on the system drive";
  const uint32_t a = fs.Attributes(path);
  if (!IsFolderAttributes(a)) return L"its folder " + path + L" does not exist";
  if (IsLinkAttributes(a)) return L"its folder " + path + L" is a link (moved before?)";
  // Climbs until Parent returns an empty string below the root: for C:\Apps\Foo\Bin it looks at
  // C:\Apps\Foo and C:\Apps, then stops.
  for (std::wstring up = Parent(path); !up.empty(); up = Parent(up))
    if (IsLinkAttributes(fs.Attributes(up))) return L"its folder lies behind the link " + up;
  // Two sets are needed. A program may not lie in a folder of `around`, nor be or hold one of
  // `kept`. Program Files and the system folders are only in `kept`, so C:\Program Files\Foo
  // passes while C:\Program Files itself is refused.
  std::vector<std::wstring> around = folders.OwnFolders;
  for (const std::wstring* f : {&folders.Windows, &folders.UsersRoot, &folders.ProgramData}) AddFolder(around, *f);
  std::vector<std::wstring> kept = folders.SystemFolders;
  kept.insert(kept.end(), folders.ProgramFiles.begin(), folders.ProgramFiles.end());
  kept.insert(kept.end(), around.begin(), around.end());
  // The arguments are the reverse of the next loop's: here the kept folder is tested for lying at
  // or below the program's.
  for (const std::wstring& k : kept)
    if (PathHasPrefix(k, path)) return L"its folder is or holds " + k;
  for (const std::wstring& f : around)
    if (PathHasPrefix(path, f)) return L"its folder lies in " + f;
  if (std::wstring why = MoverScopeRefusal(path, deny, fs); !why.empty()) return L"its folder " + path + L": " + why;
  return {};
}

TMoverLists FillMoverLists(const TUnInstList& programs, const TMovedAppList& moved, const TMoverFolders& folders,
                           const TProtectedTargets& deny, TMoverFs& fs) {
  TMoverLists out;
  std::map<std::wstring, int> names;
  // All names are counted before any row is built, since a twin may come later in the list.
  // Folding makes "Foo" and "FOO" count as 2, and both are refused; a twin that was already moved
  // counts as well.
  for (int i = 0; i < programs.Count(); ++i) ++names[ScanFold(programs.Record(i).DisplayName)];
  for (int i = 0; i < programs.Count(); ++i) {
    const tAG_UnInstData& p = programs.Record(i);
    if (p.DisplayName.empty()) continue;
    tAG_MovedAppData r;
    r.Name = p.DisplayName;
    r.Publisher = p.Publisher;
    r.InstallDate = p.InstallDate;
    // A listed name is settled here by its record alone; the eligibility and twin tests below are
    // not run for it.
    if (moved.IsListed(p.DisplayName)) {
      TMovedAppEntry e;
      if (!moved.Read(p.DisplayName, e)) {
        out.Refused.emplace_back(p.DisplayName, L"MovedAppList names it, but not as moved");
        continue;
      }
      r.Size = e.Size;
      r.SourcePath = StripTrailingBackslashes(e.SourcePath, TRootBackslash::Keep);
      r.MoveToPath = StripTrailingBackslashes(e.MoveToPath, TRootBackslash::Keep);
      r.ImagePath = e.ImagePath;
      out.Moved.push_back(std::move(r));
      continue;
    }
    std::wstring why = MovableRefusal(p.InstallLocation, folders, deny, fs);
    if (why.empty()) why = MovedNameRefusal(p.DisplayName);
    if (why.empty() && names[ScanFold(p.DisplayName)] > 1) why = L"another installed program has the same name";
    if (!why.empty()) {
      out.Refused.emplace_back(p.DisplayName, why);
      continue;
    }
    // Widened to 64 bits before multiplying: 3,000,000 x 1024 is 3,072,000,000, too much for a
    // signed 32-bit value. A zero or negative estimate gives 0.
    r.Size = static_cast<int64_t>(p.EstimatedSize > 0 ? p.EstimatedSize : 0) * 1024;
    // The same form MovableRefusal judged, so the row carries the folder that passed.
    r.SourcePath = CanonicalPath(StripTrailingBackslashes(p.InstallLocation, TRootBackslash::Keep));
    r.ImagePath = p.IconPath;
    out.Movable.push_back(std::move(r));
  }
  return out;
}

// Focus counts only together with a selection: with the left list focused but empty of selection
// and a row selected on the right, the result is MoveBack. With both selected and neither focused,
// the left list wins.
TMoveAction ChooseMoveAction(bool leftFocused, bool leftSelected, bool rightFocused, bool rightSelected) {
  if (leftFocused && leftSelected) return TMoveAction::MoveTo;
  if (rightFocused && rightSelected) return TMoveAction::MoveBack;
  if (leftSelected) return TMoveAction::MoveTo;
  if (rightSelected) return TMoveAction::MoveBack;
  return TMoveAction::None;
}

}  // namespace tools
