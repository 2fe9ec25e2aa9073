#include "guard/target_classifier.h"

#include "base/path_text.h"
#include "shell/helpers/path_canon.h"
using namespace base;
using namespace shell;

namespace guard {

namespace {

std::wstring Under(const std::wstring& folder, const wchar_t* sub) {
  return folder.empty() ? std::wstring() : folder + sub;
}

std::wstring Parent(const std::wstring& folder) {
  const std::wstring c = CanonicalPath(folder);
  if (c.empty() || IsScanRootPath(c)) return {};
  std::wstring p = ScanFileDir(c);
  if (p.size() <= 3) return {};  // the drive root itself is no special path
  return p;
}

bool HasLnkExtension(const std::wstring& path) { return SameScanText(ScanFileExt(path), L".lnk"); }

bool IsInProgramGroup(const TScanFolders& folders, const std::wstring& folder) {
  for (const auto& root : folders.ProgramGroupRoots)
    if (folder.size() > root.size() && PathHasPrefix(folder, root)) return true;
  return false;
}

}  // namespace

std::vector<std::wstring> TScanFolders::AllFolders() const {
  std::vector<std::wstring> out;
  for (const auto* list : {&SystemFolders, &SpecialFolders, &DataFolders})
    out.insert(out.end(), list->begin(), list->end());
  for (const auto& l : ShortcutLocations) out.push_back(l.Folder);
  return out;
}

TScanFolders CollectSystemFolders(TScanFs& fs) {
  TScanFolders f;
  auto folder = [&](int csidl) { return CanonicalPath(fs.Folder(csidl)); };
  for (int c : {kCsidlWindows, kCsidlSystem, kCsidlSystemX86}) {
    // Compared with targets in their long form, so in theirs too.
    const std::wstring path = folder(c);
    const std::wstring longForm = path.empty() ? path : fs.LongPath(path);
    f.SystemFolders.push_back(longForm.empty() ? path : longForm);
  }
  f.Shell = fs.ShellProgram();
  for (int c :
       {kCsidlPrograms, kCsidlCommonPrograms, kCsidlStartMenu, kCsidlCommonStartMenu, kCsidlAppData, kCsidlProfile,
        kCsidlProgramFilesCommon, kCsidlProgramFiles, kCsidlProgramFilesX86, kCsidlProgramFilesCommonX86})
    f.SpecialFolders.push_back(folder(c));
  f.SpecialFolders.push_back(Parent(fs.Folder(kCsidlProfile)));
  f.SpecialFolders.push_back(Parent(fs.Folder(kCsidlCommonDesktop)));
  for (int c :
       {kCsidlDesktop, kCsidlCommonDesktop, kCsidlPersonal, kCsidlCommonDocuments, kCsidlFavorites, kCsidlStartup,
        kCsidlCommonStartup, kCsidlSendTo, kCsidlNetHood, kCsidlPrintHood, kCsidlCommonFavorites})
    f.DataFolders.push_back(folder(c));
  const std::wstring local = folder(kCsidlLocalAppData), roaming = folder(kCsidlAppData);
  const wchar_t* kQuickLaunch = L"\\Microsoft\\Internet Explorer\\Quick Launch";
  f.DataFolders.push_back(Under(local, L"\\Microsoft"));
  f.DataFolders.push_back(Under(local, kQuickLaunch));
  f.DataFolders.push_back(Under(roaming, L"\\Microsoft"));
  f.DataFolders.push_back(Under(roaming, kQuickLaunch));
  const std::pair<int, const wchar_t*> kLocations[] = {
      {kCsidlStartup, L"Start Up Dir"},
      {kCsidlCommonStartup, L"All User's Start Up Dir"},
      {kCsidlCommonDesktop, L"All User's DeskTop"},
      {kCsidlDesktop, L"DeskTop"},
      {kCsidlStartMenu, L"StartMenu"},
      {kCsidlCommonStartMenu, L"All User's StartMenu"},
  };
  for (const auto& [csidl, name] : kLocations) f.ShortcutLocations.push_back({folder(csidl), name});
  f.ShortcutLocations.push_back({Under(roaming, L"\\Microsoft"), L"Application Data"});
  f.ShortcutLocations.push_back({Under(roaming, kQuickLaunch), L"Quick Launch"});
  const std::pair<const wchar_t*, int> kPercent[] = {
      {L"%SystemRoot%", kCsidlWindows},
      {L"%APPDATA%", kCsidlAppData},
      {L"%USERPROFILE%", kCsidlProfile},
      {L"%ProgramFiles%", kCsidlProgramFiles},
      {L"%WinDir%", kCsidlWindows},
      {L"%ProgramFiles(x86)%", kCsidlProgramFilesX86},
      {L"%CommonProgramFiles%", kCsidlProgramFilesCommon},
  };
  for (const auto& [name, csidl] : kPercent) f.PercentNames.emplace_back(name, folder(csidl));
  for (int c : {kCsidlPrograms, kCsidlCommonPrograms})
    if (!folder(c).empty()) f.ProgramGroupRoots.push_back(folder(c));
  return f;
}

std::wstring SystemPlaceRefusal(const TScanFolders& folders, const std::wstring& path) {
  if (IsOnSystemShare(path)) return L"it lies on a share of the system's folders";
  const std::wstring p = AdminShareToDrive(path);
  for (const auto& f : folders.SystemFolders)
    if (!f.empty() && PathHasPrefix(p, f)) return L"it lies in the system folder " + f;
  if (!folders.Shell.empty() && SameScanText(p, folders.Shell)) return L"it is the running shell";
  return {};
}

void ClassifyTarget(TScanFs& fs, const TScanFolders& folders, const TProtectedTargets& protect,
                    const std::wstring& target, TJobContext& job, TTargetClassification& out) {
  out = TTargetClassification();
  // A drive's administrative share names the drive itself: the target is
  // what it reaches, whichever way it is spelt. The typed text is read once
  // (a "\\?\" name keeps its trailing dot); the long form is never read
  // again as typed text.
  std::wstring canonical = AdminShareToDrive(CanonicalPath(target));
  if (!canonical.empty()) {
    // An 8.3 spelling of a protected folder is that folder; one that cannot
    // be read back may be any folder.
    const std::wstring longForm = fs.LongPath(canonical);
    if (longForm.empty()) {
      out.Target = canonical;
      out.Refusal = L"its long form cannot be established";
      return;
    }
    canonical = AdminShareToDrive(longForm);
  }
  out.Target = canonical;
  const bool targetIsFile = fs.IsFile(canonical);
  out.Refusal = targetIsFile ? protect.FileRefusal(canonical) : protect.FolderRefusal(canonical);
  if (out.Refusal.empty() && !canonical.empty()) out.Refusal = SystemPlaceRefusal(folders, canonical);
  if (!out.Refusal.empty()) return;
  if (!targetIsFile && !fs.IsFolder(canonical)) {
    out.Missing = L"it does not exist";
    return;
  }
  if (targetIsFile && HasLnkExtension(canonical)) {
    const TShortcutTarget link = fs.ResolveShortcut(canonical);
    const std::wstring to = CanonicalPath(link.Path);
    if (link.Kind == TShortcutKind::Unusable && !to.empty() && fs.Attributes(to) == kNoFileAttributes) {
      out.Missing = L"the shortcut's target " + to + L" does not exist";
      return;
    }
  }

  out.TargetFiles.push_back({canonical, fs.FileSize(canonical)});
  if (fs.IsFolder(canonical)) fs.ListTree(canonical, out.TargetFiles, job, TFileWalkMode::FilesAndFolders, true);
  // A Start-menu group is the program's set of shortcuts: what they start
  // is the program. A shortcut inside a program's folder says nothing of
  // what belongs to the program (a read-me in the user's documents, a
  // helper of another program): it only counts towards the class.
  const bool group = !targetIsFile && IsInProgramGroup(folders, canonical);

  struct Entry {
    const std::wstring* path;
    int group;  // 0 system, 1 special, 2 data
  };
  std::vector<Entry> s;
  for (const auto& p : folders.SystemFolders) s.push_back({&p, 0});
  for (const auto& p : folders.SpecialFolders) s.push_back({&p, 1});
  for (const auto& p : folders.DataFolders) s.push_back({&p, 2});

  for (size_t line = 0; line < out.TargetFiles.size(); ++line) {
    if (line % 64 == 0) job.Pump();
    const std::wstring& e = out.TargetFiles[line].Path;
    TShortcutKind kind = TShortcutKind::Folder;
    bool considered = line == 0;
    std::wstring p = e;
    if (fs.IsFile(e)) {
      kind = TShortcutKind::File;
      if (HasLnkExtension(e)) {
        const TShortcutTarget link = fs.ResolveShortcut(e);
        kind = link.Kind;
        p = AdminShareToDrive(CanonicalPath(link.Path));
        // An internet link or an unusable one stands for no folder.
        considered = (kind == TShortcutKind::File || kind == TShortcutKind::Folder) && !p.empty();
        if (considered) {
          p = AdminShareToDrive(fs.LongPath(p));
          if (p.empty() && line == 0) {
            out = TTargetClassification();
            out.Target = canonical;
            out.Refusal = L"the long form of the shortcut's target cannot be established";
            return;
          }
          considered = !p.empty();
        }
      }
    }
    if (!considered) continue;
    const std::wstring full = p;
    if (kind == TShortcutKind::File) p = ScanFileDir(p);
    if (!p.empty() && p.back() == L'\\') p.pop_back();
    if (kind != TShortcutKind::File && p.size() < 4) continue;

    int hit = -1;
    for (size_t h = 0; h < s.size() && hit < 0; ++h) {
      const std::wstring& f = *s[h].path;
      if (f.empty()) continue;
      if (PathHasPrefix(f, p) || (s[h].group == 0 && p.size() > f.size() && PathHasPrefix(p, f))) hit = s[h].group;
    }
    if (hit == 0) ++out.SystemHits;
    if (hit == 1) ++out.SpecialHits;
    if (hit == 2) ++out.DataHits;
    if (line > 0 && !group) continue;
    if (kind != TShortcutKind::File && hit >= 0) continue;
    // A file whose folder the scope rule does not let be taken whole (the
    // system's, a folder everyone's profiles hold, another user's) stands
    // for itself.
    if (kind == TShortcutKind::File) {
      const TScopeVerdict scope = p.size() <= 3 ? TScopeVerdict{.Refusal = L"it is a drive root"}
                                                : JudgeScope(protect, TScopeKind::Plain, ScopePlaceByText(p));
      if (line == 0 && !scope.Usable()) out.SkippedScopes.push_back({p, scope.Refusal});
      if (hit >= 0 || !scope.Usable()) p = full;
    }

    const bool isFileLine = kind == TShortcutKind::File && p == full;
    // A shortcut inside the target that starts a system program (a read-me
    // opened by the system's editor) names no part of the program: that
    // line is left out. The target itself naming one is refused.
    std::wstring systemPlace = SystemPlaceRefusal(folders, full);
    if (systemPlace.empty() && p != full) systemPlace = SystemPlaceRefusal(folders, p);
    if (!systemPlace.empty() && line > 0) continue;
    std::wstring why = isFileLine ? protect.FileRefusal(p) : protect.FolderRefusal(p);
    if (why.empty()) why = systemPlace;
    if (!why.empty()) {
      const std::wstring refusal = line == 0 ? why : L"the shortcut " + e + L" points to " + p + L": " + why;
      out = TTargetClassification();
      out.Target = canonical;
      out.Refusal = refusal;
      return;
    }
    bool add = true;
    for (size_t k = out.TargetFolders.size(); k-- > 0;) {
      const std::wstring& have = out.TargetFolders[k];
      if (have.size() > p.size() && PathHasPrefix(have, p)) {
        out.TargetFolders.erase(out.TargetFolders.begin() + static_cast<std::ptrdiff_t>(k));
      } else if (have.size() <= p.size() && PathHasPrefix(p, have)) {
        add = false;
        break;
      }
    }
    if (add) out.TargetFolders.push_back(p);
  }
}

void AddRelatedNames(TScanFs& fs, const TScanFolders& folders, const std::vector<std::wstring>& targetFolders,
                     std::vector<std::wstring>& names, std::vector<bool>& isFile) {
  for (const auto& f : targetFolders) {
    const bool file = fs.IsFile(f);
    names.push_back(f);
    isFile.push_back(file);
    // The longest special folder holding F: "%ProgramFiles(x86)%\App" rather
    // than a shorter folder's form that would be no path at all.
    const std::pair<std::wstring, std::wstring>* best = nullptr;
    for (const auto& pn : folders.PercentNames) {
      if (pn.second.empty() || pn.second.size() >= f.size() || !PathHasPrefix(f, pn.second)) continue;
      if (!best || pn.second.size() > best->second.size()) best = &pn;
    }
    if (best) {
      names.push_back(best->first + f.substr(best->second.size(), 255));
      isFile.push_back(file);
    }
    std::wstring shortForm = fs.ShortPath(f);
    if (!shortForm.empty()) {
      names.push_back(shortForm);
      isFile.push_back(file);
    }
  }
}

int TargetClass(int32_t systemHits, int32_t specialHits, int32_t dataHits, int32_t uninstallEntryCount) {
  if (systemHits > 0) return 1;
  if (specialHits > 0) return 2;
  if (dataHits > 0) return 3;
  return uninstallEntryCount > 0 ? 0 : 4;
}

}  // namespace guard
