#include "uninstall/scan/registry_finders.h"

#include <vector>

#include "base/path_text.h"
#include "base/text.h"

#include "shell/programs/installed_programs.h"
#include "guard/protected_targets.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace uninstall {

namespace {

constexpr uint32_t HKLM = kRegRootLocalMachine;
constexpr uint32_t HKCU = kRegRootCurrentUser;
// Registry key names are at most 255 characters.
constexpr size_t kMaxKeyName = 255;

bool Stopped(const TFinderContext& c) { return c.Job && c.Job->Cancelled(); }

void AddKey(TFinderContext& c, uint32_t root, const std::wstring& path, const wchar_t* description,
            const std::wstring& related = {}) {
  if (IsProtectedKey(root, path)) return;
  c.Items.push_back(MakeRegItem(root, path, {}, true, description, related));
}

void AddValue(TFinderContext& c, uint32_t root, const std::wstring& path, const std::wstring& name,
              const wchar_t* description, const std::wstring& related) {
  c.Items.push_back(MakeRegItem(root, path, name, false, description, related));
}

// The text of a string value; empty for a missing value or another type.
std::wstring ReadText(RegistryStore& reg, RegStoreKey& key, const std::wstring& name) {
  uint32_t type = 0;
  std::string data;
  std::wstring text;
  if (reg.QueryValue(key, name, type, data) != kRegOk || !RegDataText(type, data, text)) return {};
  return text;
}

// A subkey path below an open key, opened one name at a time: a store
// need not take paths as names.
RegStoreKeyPtr OpenPath(RegistryStore& reg, RegStoreKey& parent, const std::wstring& sub) {
  RegStoreKeyPtr key;
  RegStoreKey* at = &parent;
  size_t start = 0;
  while (true) {
    const size_t end = sub.find(L'\\', start);
    RegStoreKeyPtr next;
    if (reg.OpenSubKey(*at, sub.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start), next) !=
            kRegOk ||
        !next)
      return nullptr;
    key = std::move(next);
    at = key.get();
    if (end == std::wstring::npos) return key;
    start = end + 1;
  }
}

std::wstring ReadText(RegistryStore& reg, RegStoreKey& parent, const std::wstring& sub, const std::wstring& name) {
  RegStoreKeyPtr key = OpenPath(reg, parent, sub);
  if (!key) return {};
  return ReadText(reg, *key, name);
}

bool KeyExists(RegistryStore& reg, uint32_t root, const std::wstring& path) {
  RegStoreKeyPtr key;
  return reg.OpenKey(root, path, key) == kRegOk && key;
}

// A class name that can be a key of its own below SOFTWARE\Classes.
bool UsableKeyName(const std::wstring& name) {
  return !name.empty() && name.size() <= kMaxKeyName && name.find(L'\\') == std::wstring::npos && name != L"." &&
         name != L"..";
}

bool IsBracedGuid(const std::wstring& t) {
  if (t.size() != 38 || t.front() != L'{' || t.back() != L'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const wchar_t ch = t[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (ch != L'-') return false;
    } else if (!((ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f') || (ch >= L'A' && ch <= L'F'))) {
      return false;
    }
  }
  return true;
}

// "%SystemRoot%\..." and the like at the start of a text, expanded.
std::wstring ExpandLeadingPercentName(const std::wstring& text, const std::vector<std::pair<std::wstring, std::wstring>>& table) {
  for (const auto& [name, folder] : table)
    if (!folder.empty() && text.size() >= name.size() && SameScanText(std::wstring_view(text).substr(0, name.size()), name))
      return folder + text.substr(name.size());
  return text;
}

}  // namespace

void FindServices(TFinderContext& c) {
  const std::wstring base = L"SYSTEM\\CurrentControlSet\\Services";
  RegStoreKeyPtr services;
  if (c.Registry.OpenKey(HKLM, base, services) != kRegOk || !services) return;
  static const std::vector<std::pair<std::wstring, std::wstring>> kNone;
  const auto& table = c.PercentNames ? *c.PercentNames : kNone;
  for (const auto& name : RegSubKeyNames(c.Registry, *services)) {
    if (Stopped(c)) return;
    RegStoreKeyPtr key;
    if (c.Registry.OpenSubKey(*services, name, key) != kRegOk || !key) continue;
    const std::wstring image = ExpandLeadingPercentName(ReadText(c.Registry, *key, L"ImagePath"), table);
    if (image.empty()) continue;
    const std::wstring folded = ScanFold(image);
    // Every matching name adds an item (the deleter drops repeats).
    for (size_t i = 0; i < c.Names.Count(); ++i)
      if (c.Names.MatchesFolded(i, folded)) AddKey(c, HKLM, base + L"\\" + name, scan_label::kService);
  }
}

void FindFileTypes(TFinderContext& c) {
  const std::wstring classes = L"SOFTWARE\\Classes";
  RegStoreKeyPtr root;
  if (c.Registry.OpenKey(HKLM, classes, root) != kRegOk || !root) return;
  for (const auto& ext : RegSubKeyNames(c.Registry, *root)) {
    if (Stopped(c)) return;
    if (ext.empty() || ext[0] != L'.') continue;
    const std::wstring cls = ReadText(c.Registry, *root, ext, L"");
    if (!UsableKeyName(cls)) continue;
    RegStoreKeyPtr clsKey;
    if (c.Registry.OpenSubKey(*root, cls, clsKey) != kRegOk || !clsKey) continue;
    // The icon, then the open verb where Windows keeps it, then the short
    // form some installers write.
    for (const wchar_t* sub : {L"DefaultIcon", L"shell\\open\\command", L"Open\\Command"}) {
      const std::wstring text = ReadText(c.Registry, *clsKey, sub, L"");
      if (text.empty() || c.Names.FirstMatch(text) < 0) continue;
      AddKey(c, HKLM, classes + L"\\" + ext, scan_label::kFileType);
      AddKey(c, HKLM, classes + L"\\" + cls, scan_label::kFileType);
      break;
    }
  }
}

void FindComClasses(TFinderContext& c) {
  const wchar_t* const kViews[] = {L"SOFTWARE\\Classes", L"SOFTWARE\\Classes\\Wow6432Node"};
  for (const wchar_t* view : kViews) {
    const std::wstring base = std::wstring(view) + L"\\CLSID";
    RegStoreKeyPtr clsids;
    if (c.Registry.OpenKey(HKLM, base, clsids) != kRegOk || !clsids) continue;
    for (const auto& id : RegSubKeyNames(c.Registry, *clsids)) {
      if (Stopped(c)) return;
      RegStoreKeyPtr key;
      if (c.Registry.OpenSubKey(*clsids, id, key) != kRegOk || !key) continue;
      const std::wstring server = ReadText(c.Registry, *key, L"InprocServer32", L"");
      if (server.empty()) continue;
      const std::wstring folded = ScanFold(server);
      for (size_t i = 0; i < c.Names.Count(); ++i) {
        if (!c.Names.MatchesFolded(i, folded)) continue;
        AddKey(c, HKLM, base + L"\\" + id, scan_label::kComClass);
        RegStoreKeyPtr typeLib;
        if (c.Registry.OpenSubKey(*key, L"TypeLib", typeLib) != kRegOk || !typeLib) continue;
        const std::wstring lib = ReadText(c.Registry, *typeLib, L"");
        if (IsBracedGuid(lib))
          for (const wchar_t* libs : {L"SOFTWARE\\Classes\\TypeLib", L"SOFTWARE\\Classes\\Wow6432Node\\TypeLib"}) {
            const std::wstring path = std::wstring(libs) + L"\\" + lib;
            if (KeyExists(c.Registry, HKLM, path)) AddKey(c, HKLM, path, scan_label::kTypeLib);
          }
        break;
      }
    }
  }
}

void FindHelpAndDllEntries(TFinderContext& c) {
  const struct {
    const wchar_t* path;
    bool byName;
    const wchar_t* description;
  } kKeys[] = {
      {L"SOFTWARE\\Microsoft\\Windows\\Help", false, scan_label::kHelp},
      {L"SOFTWARE\\Microsoft\\Windows\\Html Help", false, scan_label::kHelp},
      {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", true, scan_label::kDllEntry},
  };
  for (const auto& k : kKeys) {
    for (const std::wstring& path :
         {std::wstring(k.path), L"SOFTWARE\\Wow6432Node\\" + std::wstring(k.path + 9)}) {
      RegStoreKeyPtr key;
      if (c.Registry.OpenKey(HKLM, path, key) != kRegOk || !key) continue;
      for (const RegValueEntry& v : RegValueEntries(c.Registry, *key)) {
        if (Stopped(c)) return;
        std::wstring text;
        if (k.byName) {
          text = v.name;
        } else if (!RegDataText(v.type, v.data, text)) {
          continue;
        }
        if (!text.empty() && c.Names.FirstMatch(text) >= 0) AddValue(c, HKLM, path, v.name, k.description, text);
      }
    }
  }
}

void FindAppPaths(TFinderContext& c) {
  for (const wchar_t* path : {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                              L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths"}) {
    RegStoreKeyPtr base;
    if (c.Registry.OpenKey(HKLM, path, base) != kRegOk || !base) continue;
    for (const auto& name : RegSubKeyNames(c.Registry, *base)) {
      if (Stopped(c)) return;
      RegStoreKeyPtr key;
      if (c.Registry.OpenSubKey(*base, name, key) != kRegOk || !key) continue;
      std::wstring text = ReadText(c.Registry, *key, L"");
      if (Trim(text).empty()) text = ReadText(c.Registry, *key, L"Path");
      if (!text.empty() && c.Names.FirstMatch(text) >= 0)
        AddKey(c, HKLM, std::wstring(path) + L"\\" + name, scan_label::kAppPath);
    }
  }
  const std::wstring apps = L"SOFTWARE\\Classes\\Applications";
  RegStoreKeyPtr base;
  if (c.Registry.OpenKey(HKLM, apps, base) != kRegOk || !base) return;
  for (const auto& name : RegSubKeyNames(c.Registry, *base)) {
    if (Stopped(c)) return;
    const std::wstring text = ReadText(c.Registry, *base, name + L"\\shell\\open\\command", L"");
    if (!text.empty() && c.Names.FirstMatch(text) >= 0) AddKey(c, HKLM, apps + L"\\" + name, scan_label::kAppPath);
  }
}

void FindRunEntries(TFinderContext& c) {
  const struct {
    uint32_t root;
    const wchar_t* base;
  } kPlaces[] = {
      {HKCU, L"Software\\Microsoft\\Windows\\CurrentVersion\\"},
      {HKLM, L"Software\\Microsoft\\Windows\\CurrentVersion\\"},
      {HKLM, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\"},
  };
  for (const auto& place : kPlaces) {
    for (const wchar_t* leaf : {L"Run", L"RunOnce", L"RunOnceEx"}) {
      const std::wstring path = std::wstring(place.base) + leaf;
      RegStoreKeyPtr key;
      if (c.Registry.OpenKey(place.root, path, key) != kRegOk || !key) continue;
      for (const RegValueEntry& v : RegValueEntries(c.Registry, *key)) {
        if (Stopped(c)) return;
        std::wstring text;
        if (RegDataText(v.type, v.data, text) && !text.empty() && c.Names.FirstMatch(text) >= 0)
          AddValue(c, place.root, path, v.name, scan_label::kRunLocation, text);
      }
    }
  }
}

void FindSoftwareEntry(TFinderContext& c, const std::wstring& programName) {
  if (!UsableKeyName(programName)) return;
  const struct {
    uint32_t root;
    const wchar_t* base;
  } kPlaces[] = {{HKCU, L"SOFTWARE\\"}, {HKLM, L"SOFTWARE\\"}, {HKLM, L"SOFTWARE\\Wow6432Node\\"}};
  for (const auto& place : kPlaces) {
    const std::wstring path = place.base + programName;
    if (KeyExists(c.Registry, place.root, path)) AddKey(c, place.root, path, scan_label::kSoftwareEntry);
  }
}

void RunRegistryFinders(TFinderContext& c, const std::wstring& programName) {
  FindServices(c);
  FindFileTypes(c);
  FindComClasses(c);
  FindHelpAndDllEntries(c);
  FindAppPaths(c);
  FindRunEntries(c);
  if (!Stopped(c)) FindSoftwareEntry(c, programName);
}

int FindUninstallEntry(RegistryStore& registry, TProgramFs& fs, const RelatedNameMatcher& names,
                       TRegDataList& items, tAG_UnInstData* first, std::wstring* firstKey, TJobContext* job) {
  if (names.Count() == 0) return 0;
  TUnInstList list;
  BuildInstalledProgramList({registry, fs, job}, list, true);
  std::unique_ptr<tAG_RegData> item;
  for (int i = 0; i < list.Count(); ++i) {
    const tAG_UnInstData& r = list.Record(i);
    if (r.UninstallString.empty() || names.FirstMatch(r.UninstallString) < 0) continue;
    if (!item) {
      item = std::make_unique<tAG_RegData>();
      item->Description = scan_label::kUninstallEntry;
      item->RelatedText = r.UninstallString;
      if (first) *first = r;
      if (firstKey) *firstKey = list.Strings(i);
    }
    for (size_t k = 0; k < r.RegPaths.size() && k < r.RegRoots.size(); ++k) {
      if (IsProtectedKey(r.RegRoots[k], r.RegPaths[k])) continue;
      item->Paths.push_back(r.RegPaths[k]);
      item->ValueNames.emplace_back();
      item->Roots.push_back(r.RegRoots[k]);
      item->KeyFlags.push_back(true);
    }
  }
  if (!item || item->Paths.empty()) return 0;
  items.push_back(std::move(item));
  return 1;
}

}  // namespace uninstall
