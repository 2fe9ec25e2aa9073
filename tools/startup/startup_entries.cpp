/*
 * Lists startup folder entries and task files, names and sorts entries for display, and plans and
 * runs their removal. The Plan functions change nothing: each returns either a Refusal or Steps
 * whose last step removes the item itself, sometimes with an unregistration before it.
 * RunStartupRemovalPlan carries the steps out on the given TStartupSystem and judges success by
 * whether the last step's item is present before and after. Location codes tie StartupRunKeys to
 * StartupLocationName, and page and group numbers tie the group names to the scan's lists and the
 * planners, so these must be changed together.
 */
#include "tools/startup/startup_entries.h"

#include <algorithm>

#include "base/file_attributes.h"
#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "guard/protected_targets.h"
#include "guard/scan_fs.h"
#include "guard/target_classifier.h"
#include "shell/helpers/exe_path.h"
#include "shell/helpers/path_canon.h"
#include "shell/helpers/text_helpers.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

// The length test comes first: without it the subtraction would wrap round and substr would throw.
bool EndsWithText(std::wstring_view text, std::wstring_view tail) {
  return text.size() >= tail.size() && SameScanText(text.substr(text.size() - tail.size()), tail);
}

bool StartsWithText(std::wstring_view text, std::wstring_view head) {
  return text.size() >= head.size() && SameScanText(text.substr(0, head.size()), head);
}

// A refused plan carries its reason and no steps; the other functions tell it by the non-empty
// Refusal.
TStartupRemovalPlan Refused(std::wstring why) {
  TStartupRemovalPlan plan;
  plan.Refusal = std::move(why);
  return plan;
}

// A key deletion, or why the deny list keeps the key.
TStartupRemovalPlan KeyRemoval(uint32_t root, const std::wstring& keyPath) {
  if (IsProtectedKey(root, keyPath)) return Refused(L"the key " + RegKeyText(root, keyPath) + L" is protected");
  TStartupRemovalPlan plan;
  TStartupRemovalStep step;
  step.Action = TStartupRemovalAction::RemoveKey;
  step.Root = root;
  step.KeyPath = keyPath;
  plan.Steps.push_back(step);
  return plan;
}

// Deleting one value leaves its key: only a key that is no key at all (a
// root, an empty or ".." component) is refused.
TStartupRemovalPlan ValueRemoval(uint32_t root, const std::wstring& keyPath, const std::wstring& valueName) {
  // Root 0 stands for no root, and a blank path would mean the root key itself.
  if (root == 0 || Trim(keyPath).empty()) return Refused(L"the entry names no registry key");
  // Checks the path one component at a time. "Software\Run" passes as "Software" and "Run"; a
  // leading, doubled or trailing backslash gives an empty part and is refused.
  for (size_t start = 0;;) {
    const size_t end = keyPath.find(L'\\', start);
    const std::wstring_view part = std::wstring_view(keyPath).substr(start, end - start);
    if (part.empty() || part == L"." || part == L"..")
      return Refused(L"the key " + RegKeyText(root, keyPath) + L" is not a plain key path");
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  TStartupRemovalPlan plan;
  TStartupRemovalStep step;
  step.Action = TStartupRemovalAction::RemoveValue;
  step.Root = root;
  step.KeyPath = keyPath;
  step.ValueName = valueName;
  plan.Steps.push_back(step);
  return plan;
}

TStartupRemovalPlan FileRemoval(const std::wstring& path, const TProtectedTargets& targets) {
  // The canonical path is both the one judged and the one put in the step, so the deletion acts on
  // the same text that was checked.
  const std::wstring canonical = CanonicalPath(path);
  if (canonical.empty()) return Refused(L"\"" + path + L"\" is no absolute path");
  const std::wstring why = targets.FileRefusal(canonical);
  if (!why.empty()) return Refused(L"the file " + canonical + L" is protected: " + why);
  TStartupRemovalPlan plan;
  TStartupRemovalStep step;
  step.Action = TStartupRemovalAction::RemoveFile;
  step.Path = canonical;
  plan.Steps.push_back(step);
  return plan;
}

// Unregistration goes before the removal, for a GUID entry with a server
// the rule lets go.
void AddUnregistration(TStartupRemovalPlan& plan, const std::wstring& guid, const std::wstring& server, bool wow64,
                       const TServerRule& rule) {
  // Leaving without a step is no refusal: the entry is still removed, only its server stays
  // registered.
  if (!plan.Refusal.empty() || !IsGuidString(guid) || Trim(server).empty()) return;
  if (!UnregistrationRefusal(server, rule).empty()) return;
  TStartupRemovalStep step;
  step.Action = TStartupRemovalAction::Unregister;
  step.Path = Trim(server);
  step.Wow64 = wow64;
  // Put in front, so the removal stays the last step, which RunStartupRemovalPlan takes for the
  // item itself.
  plan.Steps.insert(plan.Steps.begin(), step);
}

const wchar_t* RegTypeName(uint32_t type) {
  // The index is the Windows type number, so the order is fixed: REG_DWORD stands at 4 and
  // REG_QWORD at 11.
  static const wchar_t* const names[] = {L"REG_NONE",
                                         L"REG_SZ",
                                         L"REG_EXPAND_SZ",
                                         L"REG_BINARY",
                                         L"REG_DWORD",
                                         L"REG_DWORD_BIG_ENDIAN",
                                         L"REG_LINK",
                                         L"REG_MULTI_SZ",
                                         L"REG_RESOURCE_LIST",
                                         L"REG_FULL_RESOURCE_DESCRIPTOR",
                                         L"REG_RESOURCE_REQUIREMENTS_LIST",
                                         L"REG_QWORD"};
  // From 12 on there is no name; the caller then prints the number.
  return type < sizeof names / sizeof names[0] ? names[type] : nullptr;
}

std::wstring Hex(uint64_t v, int digits) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring out(static_cast<size_t>(digits), L'0');
  // Fills from the right, four bits a digit, and leaves zeros in front: 0x1f in 4 digits gives
  // "001f". Bits beyond `digits` are dropped.
  for (int i = digits - 1; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = kDigits[v & 0xF];
  return out;
}

}  // namespace

// Finds the program's path in a startup command, without its arguments. Empty when the parser
// finds no path; a path whose file is missing is still returned.
std::wstring StartupExePath(const TExePathEnv& env, const std::wstring& commandLine, bool wow64) {
  std::wstring text = commandLine;
  // A special folder's name is known only at the start: a quote before it
  // goes (a drive path is found behind its quote all the same).
  if (!text.empty() && text[0] == L'"') text.erase(0, 1);
  int first = 0, last = 0;
  // The verdict (missing or not) does not matter here: the positions do.
  ExtractExePathWith(env, text, first, last, false, wow64);
  // Positions count from 1 and `last` is included, so 0 means nothing was found. In
  // "C:\App\run.exe /q" the path lies at 1 to 14, which becomes substr(0, 14).
  if (first <= 0 || last < first || static_cast<size_t>(last) > text.size()) return {};
  std::wstring path = text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
  // The path of a missing file runs on to the next separator the parser
  // met: the blank before the arguments is no part of it.
  while (!path.empty() && path.back() == L' ') path.pop_back();
  auto isFile = [&env](const std::wstring& p) {
    // Without an Attributes function nothing counts as a file, and the path comes back as parsed.
    const uint32_t a = env.Attributes ? env.Attributes(p) : kNoFileAttributes;
    return a != kNoFileAttributes && (a & kAttrDirectory) == 0;
  };
  // The exact name wins if it is a file. Otherwise "C:\App\run" becomes "C:\App\run.exe", but only
  // when that file is there.
  if (!isFile(path) && isFile(path + L".exe")) return path + L".exe";
  return path;
}

std::wstring StartupLocationName(int code) {
  switch (code) {
    case 1: return L"All Users";
    case 2: return L"Current User";
    // From here on codes share a name in pairs. StartupRunKeys gives the odd code to the plain key
    // and, for the machine's keys, the next one to its Wow6432Node twin.
    case 3:
    case 4: return L"All Users\\Run";
    case 5:
    case 6: return L"All Users\\Run Once";
    case 7:
    case 8: return L"All Users\\Run Services";
    case 9:
    case 10: return L"All Users\\Run Services Once";
    case 11:
    case 12: return L"Current User\\Run";
    case 13:
    case 14: return L"Current User\\Run Once";
    default: return {};
  }
}

std::wstring Wow64KeyPath(std::wstring_view path) {
  // Tested before the shorter prefix, which would match as well. "Software\Classes\CLSID" becomes
  // "Software\Classes\Wow6432Node\CLSID", while "Software\Microsoft" becomes
  // "Software\Wow6432Node\Microsoft". The cuts at 17 and 9 are the prefix lengths with their
  // backslash, and the caller's spelling is kept.
  if (StartsWithText(path, L"SOFTWARE\\Classes\\"))
    return std::wstring(path.substr(0, 17)) + L"Wow6432Node\\" + std::wstring(path.substr(17));
  if (StartsWithText(path, L"SOFTWARE\\"))
    return std::wstring(path.substr(0, 9)) + L"Wow6432Node\\" + std::wstring(path.substr(9));
  return std::wstring(path);
}

const std::vector<TRunKeySource>& StartupRunKeys() {
  // Built at the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<TRunKeySource> keys = [] {
    std::vector<TRunKeySource> list;
    const wchar_t* const machine[] = {L"Run", L"RunOnce", L"RunServices", L"RunServicesOnce"};
    // The order of `machine` sets the codes: Run gets 3 and 4, RunOnce 5 and 6, RunServices 7 and
    // 8, RunServicesOnce 9 and 10, as StartupLocationName expects.
    int code = 3;
    for (const wchar_t* name : machine) {
      const std::wstring path = std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\") + name;
      list.push_back({kRegRootLocalMachine, path, code, false});
      list.push_back({kRegRootLocalMachine, Wow64KeyPath(path), code + 1, true});
      code += 2;
    }
    list.push_back({kRegRootCurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 11, false});
    list.push_back({kRegRootCurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 13, false});
    return list;
  }();
  return keys;
}

bool KeepStartupFolderEntry(std::wstring_view name, uint32_t attributes) {
  if (name.empty() || name == L"." || name == L"..") return false;
  if (attributes == kAttrDirectory) return false;
  return !SameScanText(name, L"desktop.ini");
}

namespace {

// The entries of one folder by name, folders included, as the seam lists them.
std::vector<std::wstring> EntryNames(TScanFs& fs, const std::wstring& folder, TFileWalkMode mode) {
  std::vector<TScanListEntry> lines;
  // A job of its own, so the listing does not depend on a caller's job and runs without being
  // cancelled.
  TJobContext listing;
  fs.ListTree(folder, lines, listing, mode, false);
  std::vector<std::wstring> names;
  for (const TScanListEntry& line : lines) names.push_back(ExtractFileName(line.Path));
  return names;
}

}  // namespace

// Appends to `list` and leaves what is there. An empty folder name means that the system has no
// such folder to offer, and nothing is added.
void ListStartupFolder(TScanFs& fs, const std::wstring& folder, int code, const TShortcutCommandReader& shortcutCommand,
                       std::vector<StartUpData>& list) {
  if (folder.empty()) return;
  for (const std::wstring& name : EntryNames(fs, folder, TFileWalkMode::FilesAndFolders)) {
    const std::wstring full = folder + L"\\" + name;
    // An entry gone since the listing is no entry.
    const uint32_t attributes = fs.Attributes(full);
    if (attributes == kNoFileAttributes || !KeepStartupFolderEntry(name, attributes)) continue;
    StartUpData e;
    e.Incidence = StartupLocationName(code);
    e.Location = folder;
    e.Name = name;
    // Only a real shortcut file is read for its command. A folder named like one, other files, and
    // shortcuts when no reader was given show their own full path.
    e.CommandLine =
        IsShortcutName(name) && !(attributes & kAttrDirectory) && shortcutCommand ? shortcutCommand(full) : full;
    list.push_back(std::move(e));
  }
}

std::vector<std::wstring> ListTaskFiles(TScanFs& fs, const std::wstring& windowsFolder) {
  std::vector<std::wstring> tasks;
  // Without this the path would become "\Tasks", a folder at the root of the current drive.
  if (windowsFolder.empty()) return tasks;
  const std::wstring folder = windowsFolder + L"\\Tasks";
  for (const std::wstring& name : EntryNames(fs, folder, TFileWalkMode::FilesOnly))
    if (IsTaskFileName(name)) tasks.push_back(folder + L"\\" + name);
  return tasks;
}

bool IsShortcutName(std::wstring_view name) { return EndsWithText(name, L".lnk"); }

std::wstring ShortcutCommand(std::wstring_view target, std::wstring_view arguments) {
  if (!arguments.empty()) return std::wstring(target) + L" " + std::wstring(arguments);
  return L"\"" + std::wstring(target) + L"\"";
}

bool IsTaskFileName(std::wstring_view name) { return EndsWithText(name, L".job"); }

std::wstring ExtensionDisplayName(std::wstring_view buttonText, std::wstring_view menuStatusBar,
                                  std::wstring_view menuText, std::wstring_view defaultValue, std::wstring_view exec,
                                  std::wstring_view subkey) {
  // Kept in a variable because the list below holds views, and this one must outlive the loop.
  const std::wstring execName = ExtractFileName(exec);
  for (std::wstring_view candidate :
       {buttonText, menuStatusBar, menuText, defaultValue, std::wstring_view(execName), subkey})
    if (!Trim(candidate).empty()) return std::wstring(candidate);
  return {};
}

bool HiddenShellExtension(std::wstring_view filePath, std::wstring_view systemFolder) {
  // An empty system folder is ruled out first, since every path starts with an empty text.
  if (!systemFolder.empty() && StartsWithText(filePath, systemFolder)) return true;
  if (ScanFold(filePath).find(ScanFold(L"%SystemRoot%\\System32")) != std::wstring::npos) return true;
  // A name without a folder is hidden too, and so is an empty path.
  return filePath.find(L'\\') == std::wstring_view::npos;
}

TSortState ToggleSortColumn(TSortState state, int clicked) {
  // A newly clicked column starts ascending, and a second click turns it round: from column 2
  // ascending, a click on 2 gives descending, a click on 3 gives column 3 ascending.
  if (state.Column < 0 || state.Column != clicked) return {clicked, false};
  state.Descending = !state.Descending;
  return state;
}

int CompareColumnText(std::wstring_view a, std::wstring_view b) {
  const std::wstring fa = ScanFold(a), fb = ScanFold(b);
  // Folded text decides first. The raw comparison below only breaks ties, so texts that differ in
  // case alone keep a fixed order, and 0 means identical texts.
  if (int c = fa.compare(fb)) return c < 0 ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

const std::vector<std::wstring>& ThreatGroupNames(int page) {
  // The order is part of the contract: page 1 follows the groups of PlanAddOnRemoval and page 2
  // the categories of PlanComponentRemoval, so "BHO" is group 3 and "Image Hijacks" category 1.
  static const std::vector<std::wstring> pages[3] = {
      {L"Startup Programs List", L"scheduling Tasks"},
      {L"Explorer Bars", L"ToolBar", L"Menu Extensions", L"BHO"},
      {L"Explorer Plug-ins", L"Image Hijacks", L"Embedded Explorer Com/ActiveX", L"Disk Auto Run Object",
       L"Net Share Resources"},
  };
  static const std::vector<std::wstring> none;
  // Any other page gets a shared empty list, so the returned reference is valid for every
  // argument.
  return page >= 0 && page < 3 ? pages[page] : none;
}

std::wstring ThreatPageHeadline(int page) {
  switch (page) {
    case 0: return L"Promotes system-boot speed by reducing auto-running programs, services.";
    case 1:
      return L"Removes unwanted, trustless browser plugins to speed up internet surfing and safen up network "
             L"system.";
    case 2: return L"Dectects risky activeX objects that may cause potential threats.";
    default: return {};
  }
}

TStartupRemovalPlan PlanStartupRemoval(const StartUpData& entry, const TProtectedTargets& targets) {
  if (!entry.IsRegistry) {
    // With a blank name the joined path would mean the startup folder itself.
    if (Trim(entry.Name).empty()) return Refused(L"the entry names no file");
    return FileRemoval(entry.Location + L"\\" + entry.Name, targets);
  }
  uint32_t root = 0;
  std::wstring path;
  // A bare root parses but leaves `path` empty, and is refused like text that is no key.
  if (!SplitRegKeyText(Trim(entry.Location), root, path, RegRootNames::Long) || path.empty())
    return Refused(L"\"" + entry.Location + L"\" is no registry key");
  return ValueRemoval(root, path, entry.Name);
}

TStartupRemovalPlan PlanTaskRemoval(const std::wstring& taskPath, const TProtectedTargets& targets) {
  return FileRemoval(taskPath, targets);
}

// Gathers the server files of the scan's add-ons and components, leaving out the one entry named
// by page, group and index. The same file may appear more than once; one mention is enough for
// UnregistrationRefusal to keep a server registered.
std::vector<std::wstring> ServersOfOtherEntries(const TThreatScan& scan, int page, int group, size_t index) {
  std::vector<std::wstring> servers;
  auto add = [&](int p, int g, size_t i, const std::wstring& file) {
    if ((p != page || g != group || i != index) && !Trim(file).empty()) servers.push_back(file);
  };
  for (int g = 0; g < 4; ++g)
    for (size_t i = 0; i < scan.AddOns[g].size(); ++i) add(1, g, i, scan.AddOns[g][i].FilePath);
  for (int g = 0; g < 5; ++g)
    for (size_t i = 0; i < scan.Components[g].size(); ++i) add(2, g, i, scan.Components[g][i].FilePath);
  return servers;
}

// An empty answer means that the server may be unregistered. The checks run from the path's form
// to the system's places to the other entries, and the first that objects gives the reason.
std::wstring UnregistrationRefusal(const std::wstring& server, const TServerRule& rule) {
  const std::wstring text = Trim(server);
  // A bare name or a %-form is looked for by the system: in its own
  // folders first.
  const std::wstring path = AdminShareToDrive(CanonicalPath(text));
  if (path.empty()) return L"its server " + text + L" is no full path";
  // Without the system's folders a system server could not be recognised, so nothing is
  // unregistered.
  if (!rule.System) return L"the system's folders are not known";
  const std::wstring system = SystemPlaceRefusal(*rule.System, path);
  if (!system.empty()) return L"its server " + path + L" is the system's: " + system;
  // The other servers go through the same conversions as `path`, so different spellings of one
  // file can still match.
  for (const std::wstring& other : rule.OtherServers)
    if (SameScanText(AdminShareToDrive(CanonicalPath(Trim(other))), path))
      return L"its server " + path + L" is named by another entry";
  return {};
}

TStartupRemovalPlan PlanAddOnRemoval(int group, const tAG_IeExtBarData& entry, const TProtectedTargets&,
                                     const TServerRule& servers) {
  // Groups run from 0 to 3. An entry with a ValueName is one value in a key shared with others, so
  // only that value goes; without one the whole key is the entry.
  if (group < 0 || group > 3) return Refused(L"no such group");
  TStartupRemovalPlan plan = entry.ValueName.empty() ? KeyRemoval(entry.RootKey, entry.KeyPath)
                                                     : ValueRemoval(entry.RootKey, entry.KeyPath, entry.ValueName);
  // Only this group's entries are treated as having a server. AddUnregistration still checks that
  // ItemName is a GUID and leaves a refused plan alone.
  if (group == 3) AddUnregistration(plan, entry.ItemName, entry.FilePath, entry.Wow64, servers);
  return plan;
}

// Each category is stored differently, so each has its own kind of removal: a key, one value, a
// file or a network share. Only categories 0 and 2 may unregister a server first.
TStartupRemovalPlan PlanComponentRemoval(int category, const tAG_ExpObjData& entry, const TProtectedTargets& targets,
                                         const TServerRule& servers) {
  TStartupRemovalPlan plan;
  switch (category) {
    case 0:
      plan = KeyRemoval(entry.RootKey, entry.KeyPath);
      AddUnregistration(plan, entry.ClsId, entry.FilePath, entry.Wow64, servers);
      return plan;
    case 1:
      // Only the debugger goes: the program's key keeps its other settings.
      return ValueRemoval(entry.RootKey, entry.KeyPath, L"Debugger");
    case 2:
      plan = ValueRemoval(entry.RootKey, entry.KeyPath, entry.Name);
      AddUnregistration(plan, entry.ClsId, entry.FilePath, entry.Wow64, servers);
      return plan;
    case 3: return FileRemoval(entry.FilePath, targets);
    case 4: {
      // Only the last part is the share's name: "\\PC\Docs" gives "Docs". The file path stands in
      // when the name is empty.
      std::wstring share = ExtractFileName(entry.Name.empty() ? entry.FilePath : entry.Name);
      if (Trim(share).empty()) return Refused(L"the entry names no share");
      TStartupRemovalStep step;
      step.Action = TStartupRemovalAction::RemoveShare;
      step.ShareName = share;
      plan.Steps.push_back(step);
      return plan;
    }
    default: return Refused(L"no such category");
  }
}

// Describes a Run value that holds no command. A REG_DWORD with the bytes 10 27 00 00 reads "Not a
// command: REG_DWORD value 0x00002710 (10000)"; other data is shown as a byte count and its first
// bytes.
std::wstring NonTextRunValueNote(const RegValue& value) {
  const wchar_t* name = RegTypeName(value.type);
  std::wstring note = L"Not a command: ";
  note += name ? std::wstring(name) : L"type " + std::to_wstring(value.type);
  const std::string& d = value.data;
  // Little-endian numbers of their own size read as numbers.
  const size_t width = value.type == kRegTypeDword ? 4 : value.type == kRegTypeQword ? 8 : 0;
  // A number whose data has the wrong length is shown as bytes below, since it cannot be read as
  // that type.
  if (width != 0 && d.size() == width) {
    uint64_t v = 0;
    // Runs from the last byte, the highest, down to the first. The cast keeps bytes of 0x80 and
    // above from being sign-extended over the bits already gathered.
    for (size_t i = width; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(d[i]);
    return note + L" value 0x" + Hex(v, static_cast<int>(width * 2)) + L" (" + std::to_wstring(v) + L")";
  }
  note += L" value, " + std::to_wstring(d.size()) + (d.size() == 1 ? L" byte" : L" bytes");
  if (d.empty()) return note;
  note += L":";
  // At most 16 bytes are shown, so a large value stays readable; the dots below mark the cut.
  const size_t shown = std::min<size_t>(d.size(), 16);
  for (size_t i = 0; i < shown; ++i) note += L" " + Hex(static_cast<unsigned char>(d[i]), 2);
  if (shown < d.size()) note += L" ...";
  return note;
}

std::wstring StartupCommandText(const StartUpData& entry) {
  // The note stands in only when there is no command, so it cannot hide one.
  return entry.CommandLine.empty() && !entry.ValueNote.empty() ? entry.ValueNote : entry.CommandLine;
}

// Returns true only when the item was there before and is gone afterwards; otherwise `reason` says
// why not.
bool RunStartupRemovalPlan(TStartupSystem& system, const TStartupRemovalPlan& plan, std::wstring& reason) {
  if (!plan.Refusal.empty()) {
    reason = plan.Refusal;
    return false;
  }
  if (plan.Steps.empty()) {
    reason = L"nothing to remove";
    return false;
  }
  const TStartupRemovalStep& last = plan.Steps.back();
  // Asked before any step runs, so that no server is unregistered for an entry that has already
  // gone.
  if (!system.Present(last)) {
    reason = L"it is no longer there";
    return false;
  }
  for (const TStartupRemovalStep& s : plan.Steps) {
    std::wstring why = system.Run(s);
    // A failed step does not stop the rest: the entry can still be removed when its unregistration
    // fails. The latest reason replaces earlier ones.
    if (!why.empty()) reason = std::move(why);
  }
  // Only the system's answer counts: a removal can report success while the
  // item stays.
  if (system.Present(last)) {
    if (reason.empty()) reason = L"it is still there";
    return false;
  }
  // The item is gone, so a complaint left by an earlier step is dropped.
  reason.clear();
  return true;
}

}  // namespace tools
