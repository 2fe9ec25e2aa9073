#include "uninstall/scan/vendor_finder.h"

#include "base/path_text.h"
#include "base/text.h"
#include "guard/protected_targets.h"
#include "guard/related_name_matcher.h"
#include "shell/programs/installed_programs.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

// Shorter names ("3", "Go") would be found inside too many others.
constexpr size_t kShortestName = 3;

std::wstring TrimmedName(std::wstring_view text) {
  const size_t from = text.find_first_not_of(L" \t");
  if (from == std::wstring_view::npos) return {};
  return std::wstring(text.substr(from, text.find_last_not_of(L" \t") - from + 1));
}

bool Holds(const std::vector<std::wstring>& list, std::wstring_view name) {
  for (const auto& n : list)
    if (SameScanText(n, name)) return true;
  return false;
}

// A vendor's name that can be one key below Software and one folder below
// an application data folder; never a key the system and its programs
// share (Microsoft, Classes, Wow6432Node...), whose subkeys are no one
// program's to take.
bool UsableVendor(const std::wstring& vendor) {
  if (vendor.size() < 2 || vendor.size() > 255 || vendor == L"." || vendor == L"..") return false;
  if (vendor.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos) return false;
  for (const wchar_t c : vendor)
    if (c < 0x20) return false;
  return !IsProtectedKey(kRegRootLocalMachine, L"SOFTWARE\\" + vendor);
}

// The folders of `path` below the program folder it lies in ("Orlandine",
// "Tasks 3" of "C:\Program Files\Orlandine\Tasks 3\bin"); none outside one.
std::vector<std::wstring> BelowProgramRoot(const std::wstring& path, const std::vector<std::wstring>& roots) {
  std::vector<std::wstring> parts;
  for (const auto& root : roots) {
    if (root.empty() || path.size() <= root.size() + 1 || !PathHasPrefix(path, root)) continue;
    const std::wstring rest = path.substr(StripTrailingBackslashes(root, TRootBackslash::Keep).size());
    size_t start = rest.find_first_not_of(L"\\/");
    while (start != std::wstring::npos) {
      const size_t end = rest.find_first_of(L"\\/", start);
      parts.push_back(rest.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
      start = end == std::wstring::npos ? end : rest.find_first_not_of(L"\\/", end);
    }
    break;
  }
  return parts;
}

std::wstring LastFolderName(const std::wstring& path) {
  const std::wstring bare = StripTrailingBackslashes(TrimmedName(path), TRootBackslash::Drop);
  if (bare.size() <= 3) return {};
  return ScanFileName(bare);
}

// A record's names; `vendors` (and its own publisher) taken off the front
// of its display name give another.
void AddRecordNames(const tAG_UnInstData& r, const std::vector<std::wstring>& vendors,
                    const std::vector<std::wstring>& roots, std::vector<std::wstring>& names) {
  const std::wstring display = TrimmedName(r.DisplayName);
  names.push_back(display);
  std::vector<std::wstring> prefixes = vendors;
  prefixes.push_back(TrimmedName(r.Publisher));
  for (const auto& v : prefixes)
    if (!v.empty() && display.size() > v.size() + 1 && SameScanText(display.substr(0, v.size()), v) &&
        display[v.size()] == L' ')
      names.push_back(TrimmedName(display.substr(v.size() + 1)));
  const std::wstring location = TrimmedName(r.InstallLocation);
  const std::vector<std::wstring> below = BelowProgramRoot(location, roots);
  if (below.size() >= 2) names.push_back(below[1]);
  names.push_back(LastFolderName(location));
}

// Names long enough to mean something, none a vendor's, each once.
std::vector<std::wstring> UsableNames(const std::vector<std::wstring>& names,
                                      const std::vector<std::wstring>& vendors) {
  std::vector<std::wstring> out;
  for (const auto& raw : names) {
    const std::wstring n = TrimmedName(raw);
    if (n.size() < kShortestName || Holds(vendors, n) || Holds(out, n)) continue;
    out.push_back(n);
  }
  return out;
}

// The related-name rule for a name, not a path: the name on a boundary,
// a blank or comma after it allowed ("Tasks 3" in "Tasks 3 Beta", never in
// "Tasks 30").
bool AnyOccursIn(const std::vector<std::wstring>& names, std::wstring_view text) {
  if (names.empty()) return false;
  const RelatedNameMatcher matcher(names, std::vector<bool>(names.size(), true));
  return matcher.FirstMatch(text) >= 0;
}

}  // namespace

TProgramIdentity MakeProgramIdentity(const std::vector<const tAG_UnInstData*>& own,
                                     const std::vector<const tAG_UnInstData*>& others, const std::wstring& programName,
                                     const std::vector<std::wstring>& targetFolders,
                                     const std::vector<std::wstring>& programRoots) {
  TProgramIdentity id;
  std::vector<std::wstring> vendors, names{programName};
  for (const tAG_UnInstData* r : own) vendors.push_back(TrimmedName(r->Publisher));
  std::vector<std::wstring> places = targetFolders;
  for (const tAG_UnInstData* r : own) places.push_back(TrimmedName(r->InstallLocation));
  for (const auto& place : places) {
    const std::vector<std::wstring> below = BelowProgramRoot(place, programRoots);
    // "Program Files\<vendor>\<program>"; a program right below the
    // program folder has no vendor folder.
    if (below.size() >= 2) vendors.push_back(below[0]);
    if (below.size() >= 2) names.push_back(below[1]);
    if (below.size() == 1) names.push_back(below[0]);
  }
  for (const auto& v : vendors)
    if (UsableVendor(v) && !Holds(id.Vendors, v)) id.Vendors.push_back(v);
  for (const tAG_UnInstData* r : own) AddRecordNames(*r, id.Vendors, programRoots, names);
  id.Names = UsableNames(names, id.Vendors);
  std::vector<std::wstring> otherNames;
  for (const tAG_UnInstData* r : others) AddRecordNames(*r, id.Vendors, programRoots, otherNames);
  id.OtherNames = UsableNames(otherNames, id.Vendors);
  return id;
}

TProgramIdentity CollectProgramIdentity(RegistryStore& registry, TProgramFs& programFs, const RelatedNameMatcher& names,
                                        const std::wstring& programName, const std::vector<std::wstring>& targetFolders,
                                        const std::vector<std::wstring>& programRoots, TJobContext* job) {
  TUnInstList list;
  BuildInstalledProgramList({registry, programFs, job}, list, true);
  std::vector<const tAG_UnInstData*> own, others;
  for (int i = 0; i < list.Count(); ++i) {
    const tAG_UnInstData& r = list.Record(i);
    // The same rule that finds the program's Uninstall entry.
    const bool mine = names.Count() != 0 && !r.UninstallString.empty() && names.FirstMatch(r.UninstallString) >= 0;
    (mine ? own : others).push_back(&r);
  }
  return MakeProgramIdentity(own, others, programName, targetFolders, programRoots);
}

bool IsProgramsOwnName(const TProgramIdentity& id, std::wstring_view name) {
  return AnyOccursIn(id.Names, name) && !AnyOccursIn(id.OtherNames, name);
}

void FindVendorKeys(TFinderContext& c, const TProgramIdentity& id) {
  const struct {
    uint32_t root;
    const wchar_t* base;
  } kPlaces[] = {{kRegRootCurrentUser, L"Software\\"},
                 {kRegRootLocalMachine, L"SOFTWARE\\"},
                 {kRegRootLocalMachine, L"SOFTWARE\\Wow6432Node\\"}};
  for (const auto& vendor : id.Vendors) {
    for (const auto& place : kPlaces) {
      if (c.Job && c.Job->Cancelled()) return;
      const std::wstring vendorKey = place.base + vendor;
      RegStoreKeyPtr key;
      // A vendor key that is a link, or lies behind one, is another key's.
      if (c.Registry.OpenKeyNoLinks(place.root, vendorKey, key, false) != kRegOk || !key) continue;
      for (const std::wstring& name : RegSubKeyNames(c.Registry, *key)) {
        if (RegNameHoldsNul(name) || !IsProgramsOwnName(id, name)) continue;
        RegStoreKeyPtr sub;
        if (c.Registry.OpenWalkedSubKey(*key, name, sub) != kRegOk || !sub || c.Registry.IsLink(*sub)) continue;
        const std::wstring path = vendorKey + L"\\" + name;
        if (IsProtectedKey(place.root, path)) continue;
        bool listed = false;
        for (const auto& item : c.Items)
          for (size_t i = 0; i < item->Paths.size() && !listed; ++i)
            listed = item->Roots[i] == place.root && item->KeyFlags[i] && SameScanText(item->Paths[i], path);
        if (!listed) c.Items.push_back(MakeRegItem(place.root, path, {}, true, scan_label::kSoftwareEntry, {}));
      }
    }
  }
}

std::vector<std::wstring> FindVendorFolders(TScanFs& fs, const TProgramIdentity& id,
                                            const std::vector<std::wstring>& dataFolders, TJobContext& job) {
  std::vector<std::wstring> found;
  for (const auto& data : dataFolders) {
    if (data.empty()) continue;
    for (const auto& vendor : id.Vendors) {
      if (job.Cancelled()) return found;
      const std::wstring vendorFolder = JoinPath(data, vendor);
      const uint32_t a = fs.Attributes(vendorFolder);
      if (!IsFolderAttributes(a) || IsLinkAttributes(a)) continue;
      std::vector<TScanListEntry> entries;
      fs.ListTree(vendorFolder, entries, job, TFileWalkMode::FoldersOnly, false);
      for (const auto& e : entries) {
        const uint32_t ea = fs.Attributes(e.Path);
        if (!IsFolderAttributes(ea) || IsLinkAttributes(ea)) continue;
        if (!IsProgramsOwnName(id, ScanFileName(e.Path)) || Holds(found, e.Path)) continue;
        found.push_back(e.Path);
      }
    }
  }
  return found;
}

}  // namespace uninstall
