#include "uninstall/scan/registry_finders.h"

#include <vector>

#include "base/path_text.h"
#include "base/text.h"
#include "guard/protected_targets.h"
#include "shell/programs/installed_programs.h"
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
std::wstring ExpandLeadingPercentName(const std::wstring& text,
                                      const std::vector<std::pair<std::wstring, std::wstring>>& table) {
  for (const auto& [name, folder] : table)
    if (!folder.empty() && text.size() >= name.size() &&
        SameScanText(std::wstring_view(text).substr(0, name.size()), name))
      return folder + text.substr(name.size());
  return text;
}

// The path a value names as the system reads it: leading blanks and an
// opening quote off, and the "\??\" of a driver's image or the "\\?\" of
// a long path.
std::wstring_view PathText(std::wstring_view text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
  if (!text.empty() && text.front() == L'"') text.remove_prefix(1);
  for (std::wstring_view prefix : {std::wstring_view(L"\\??\\"), std::wstring_view(L"\\\\?\\")})
    if (text.substr(0, prefix.size()) == prefix && !SameScanText(text.substr(prefix.size(), 4), L"UNC\\")) {
      text.remove_prefix(prefix.size());
      break;
    }
  return text;
}

// The program a command line runs, as a path text: what its arguments
// name is only mentioned, never run. rundll32 runs the library its first
// argument names, so that library is the program.
std::wstring_view CommandProgram(std::wstring_view command) {
  std::wstring_view text = command;
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
  std::wstring_view program, rest;
  if (!text.empty() && text.front() == L'"') {
    const size_t end = text.find(L'"', 1);
    program = text.substr(1, end == std::wstring_view::npos ? std::wstring_view::npos : end - 1);
    if (end != std::wstring_view::npos) rest = text.substr(end + 1);
  } else {
    const size_t end = text.find(L' ');
    program = text.substr(0, end);
    if (end != std::wstring_view::npos) rest = text.substr(end);
  }
  const std::wstring name = ScanFileName(program);
  if (SameScanText(name, L"rundll32.exe") || SameScanText(name, L"rundll32")) return PathText(rest);
  return PathText(text);
}

// A path text lies in one of the target's folders.
bool LiesInside(const TFinderContext& c, std::wstring_view path) { return c.Names.FirstBeginning(path) >= 0; }

// A type library belongs to the program alone when no file it registers (a
// version's help folder, each language's library) lies outside the
// program's folders: a class of the program may name the system's own.
bool TypeLibIsTheProgramsAlone(TFinderContext& c, RegStoreKey& lib) {
  for (const auto& version : RegSubKeyNames(c.Registry, lib)) {
    RegStoreKeyPtr v;
    if (c.Registry.OpenSubKey(lib, version, v) != kRegOk || !v) continue;
    const std::wstring help = ReadText(c.Registry, *v, L"HELPDIR", L"");
    if (!Trim(help).empty() && !LiesInside(c, PathText(help))) return false;
    for (const auto& language : RegSubKeyNames(c.Registry, *v)) {
      RegStoreKeyPtr l;
      if (c.Registry.OpenSubKey(*v, language, l) != kRegOk || !l) continue;
      for (const wchar_t* platform : {L"win16", L"win32", L"win64", L"arm64"}) {
        const std::wstring file = ReadText(c.Registry, *l, platform, L"");
        if (!Trim(file).empty() && !LiesInside(c, PathText(file))) return false;
      }
    }
  }
  return true;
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
    const std::wstring line = ReadText(c.Registry, *key, L"ImagePath");
    const std::wstring image = ExpandLeadingPercentName(std::wstring(CommandProgram(line)), table);
    if (image.empty()) continue;
    const std::wstring folded = ScanFold(image);
    // The service is the program's when it runs a program of the target's
    // folders; every such name adds an item (the deleter drops repeats).
    for (size_t i = 0; i < c.Names.Count(); ++i)
      if (c.Names.BeginsFolded(i, folded)) AddKey(c, HKLM, base + L"\\" + name, scan_label::kService);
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
    // The type is the program's when its open verb (where Windows keeps it,
    // else the short form some installers write) runs a program of the
    // target's folders; only a type without a verb goes by its icon.
    std::wstring command;
    for (const wchar_t* sub : {L"shell\\open\\command", L"Open\\Command"})
      if (command.empty()) command = ReadText(c.Registry, *clsKey, sub, L"");
    const std::wstring icon = command.empty() ? ReadText(c.Registry, *clsKey, L"DefaultIcon", L"") : std::wstring();
    if (!LiesInside(c, command.empty() ? PathText(icon) : CommandProgram(command))) continue;
    AddKey(c, HKLM, classes + L"\\" + ext, scan_label::kFileType);
    AddKey(c, HKLM, classes + L"\\" + cls, scan_label::kFileType);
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
      const std::wstring folded = ScanFold(PathText(server));
      for (size_t i = 0; i < c.Names.Count(); ++i) {
        if (!c.Names.BeginsFolded(i, folded)) continue;
        AddKey(c, HKLM, base + L"\\" + id, scan_label::kComClass);
        RegStoreKeyPtr typeLib;
        if (c.Registry.OpenSubKey(*key, L"TypeLib", typeLib) != kRegOk || !typeLib) continue;
        const std::wstring lib = ReadText(c.Registry, *typeLib, L"");
        if (IsBracedGuid(lib))
          for (const wchar_t* libs : {L"SOFTWARE\\Classes\\TypeLib", L"SOFTWARE\\Classes\\Wow6432Node\\TypeLib"}) {
            const std::wstring path = std::wstring(libs) + L"\\" + lib;
            RegStoreKeyPtr libKey;
            if (c.Registry.OpenKey(HKLM, path, libKey) == kRegOk && libKey && TypeLibIsTheProgramsAlone(c, *libKey))
              AddKey(c, HKLM, path, scan_label::kTypeLib);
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
    for (const std::wstring& path : {std::wstring(k.path), L"SOFTWARE\\Wow6432Node\\" + std::wstring(k.path + 9)}) {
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
        if (!text.empty() && LiesInside(c, PathText(text))) AddValue(c, HKLM, path, v.name, k.description, text);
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
      // The program the name starts, or where a blank entry looks for it.
      std::wstring text = ReadText(c.Registry, *key, L"");
      if (Trim(text).empty()) text = ReadText(c.Registry, *key, L"Path");
      if (!text.empty() && LiesInside(c, PathText(text)))
        AddKey(c, HKLM, std::wstring(path) + L"\\" + name, scan_label::kAppPath);
    }
  }
  const std::wstring apps = L"SOFTWARE\\Classes\\Applications";
  RegStoreKeyPtr base;
  if (c.Registry.OpenKey(HKLM, apps, base) != kRegOk || !base) return;
  for (const auto& name : RegSubKeyNames(c.Registry, *base)) {
    if (Stopped(c)) return;
    const std::wstring text = ReadText(c.Registry, *base, name + L"\\shell\\open\\command", L"");
    if (!text.empty() && LiesInside(c, CommandProgram(text)))
      AddKey(c, HKLM, apps + L"\\" + name, scan_label::kAppPath);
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
        if (RegDataText(v.type, v.data, text) && !text.empty() && LiesInside(c, CommandProgram(text)))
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

int FindUninstallEntry(RegistryStore& registry, TProgramFs& fs, const RelatedNameMatcher& names, TRegDataList& items,
                       tAG_UnInstData* first, std::wstring* firstKey, TJobContext* job) {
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
