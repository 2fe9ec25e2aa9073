#pragma once
// The startup and threat cleaner's records and rules that need no system:
// the startup entry record and its location codes, the order in which the
// sources are read, shortcut command composition, the name fallback of a
// browser extension, which shell extensions the list hides, the header sort
// toggle and the text compare, and what a removal of an entry does (with
// the deny list). Portable; the collectors and removals are win32/.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace guard {
class TProtectedTargets;
class TScanFs;
struct TScanFolders;
}  // namespace guard
namespace base {
struct RegValue;
}
namespace shell {
struct TExePathEnv;
}

namespace tools {

// One program that starts at logon: a file of a startup folder or a value of
// a Run-type key.
struct StartUpData {
  bool IsRegistry = false;
  uint32_t RootKey = 0;    // 0 for folder entries
  std::wstring Incidence;  // StartupLocationName of the location code
  std::wstring Location;   // "HKEY_...\key path" or the folder
  std::wstring Name;       // value name or file name
  std::wstring FileVersion;
  std::wstring Description;
  std::wstring Publisher;
  std::wstring ProductName;
  std::wstring CommandLine;
  std::wstring Comments;
  std::wstring ExePath;
  // A Run value that is no text (a number, bytes): its kind and what it
  // holds, shown in place of the command; empty for text and files.
  std::wstring ValueNote;
};

// One browser add-on: explorer bar or extension, toolbar value, menu
// extension or helper object.
struct tAG_IeExtBarData {
  int32_t IconIndex = -1;
  uint32_t RootKey = 0;
  std::wstring KeyPath;   // key the entry lives in, without the root
  std::wstring ItemName;  // GUID subkey or value name; empty for menu extensions
  std::wstring DisplayName;
  std::wstring ValueName;  // toolbar entries: the value to delete
  std::wstring FilePath;   // server file, or a menu extension's script
  bool Wow64 = false;      // the server was found in the 32-bit view
};

// One entry of the components page: shell extension, image hijack,
// delay-loaded object, autorun file or share.
struct tAG_ExpObjData {
  uint32_t RootKey = 0;  // 0 for files and shares
  std::wstring Name;
  std::wstring ClsId;
  std::wstring KeyPath;
  std::wstring FilePath;  // server, debugger command, autorun file or share path
  bool Wow64 = false;
};

// What a Run value that is no text holds, for the place of its command:
// "Not a command: REG_DWORD value 0x00000005 (5)", "Not a command:
// REG_BINARY value, 4 bytes: de ad be ef", the first 16 bytes at most.
std::wstring NonTextRunValueNote(const base::RegValue& value);
// The command line the list shows: the command, or the note of a value
// that is no text.
std::wstring StartupCommandText(const StartUpData& entry);

// The program a startup command names: the path located in it (a quoted
// one without its quotes, a special folder's name replaced), as an existing
// file when the path alone or with ".exe" appended is one; the located
// text itself when neither exists; empty when the command names no path.
std::wstring StartupExePath(const shell::TExePathEnv& env, const std::wstring& commandLine, bool wow64);

// "All Users", "Current User\Run Once", ...; empty for an unknown code.
std::wstring StartupLocationName(int code);

// A Run-type key in the order the list reads it: each machine key in the
// 64-bit view, then in the 32-bit view (as its explicit Wow6432Node path,
// with the even code), then the user's keys once.
struct TRunKeySource {
  uint32_t Root = 0;
  std::wstring KeyPath;
  int Code = 0;
  bool Wow64 = false;
};
const std::vector<TRunKeySource>& StartupRunKeys();

// "SOFTWARE\Microsoft\..." -> "SOFTWARE\Wow6432Node\Microsoft\..." (a path
// not under SOFTWARE stays as it is; "SOFTWARE\Classes\CLSID" becomes
// "SOFTWARE\Classes\Wow6432Node\CLSID").
std::wstring Wow64KeyPath(std::wstring_view path);

// A startup folder's entry is listed unless it is "." or "..", a plain
// folder (attributes exactly the directory bit) or desktop.ini.
bool KeepStartupFolderEntry(std::wstring_view name, uint32_t attributes);
// ".lnk" in any letter case.
bool IsShortcutName(std::wstring_view name);
// "target args", or "\"target\"" when there are no arguments.
std::wstring ShortcutCommand(std::wstring_view target, std::wstring_view arguments);
// A scheduled task file: the last four characters are ".job" in any case.
bool IsTaskFileName(std::wstring_view name);

// The command of a shortcut file, as the system's shell link reads it.
using TShortcutCommandReader = std::function<std::wstring(const std::wstring& shortcut)>;
// Appends the entries of one startup folder (listed through `fs`, not
// descending) that KeepStartupFolderEntry keeps: the location of `code`,
// the folder as given, the entry's name, and as its command the shortcut's
// command for a shortcut file, else the entry's own path. An empty folder
// name or one that cannot be listed adds nothing.
void ListStartupFolder(guard::TScanFs& fs, const std::wstring& folder, int code,
                       const TShortcutCommandReader& shortcutCommand, std::vector<StartUpData>& list);
// The scheduled task files of `windowsFolder`'s Tasks folder: the files
// (not folders) IsTaskFileName takes, each as "<windowsFolder>\Tasks\name".
std::vector<std::wstring> ListTaskFiles(guard::TScanFs& fs, const std::wstring& windowsFolder);

// The name of a browser extension: the first of these whose trimmed text is
// not empty, the file name part of `exec` taking the place of that value.
std::wstring ExtensionDisplayName(std::wstring_view buttonText, std::wstring_view menuStatusBar,
                                  std::wstring_view menuText, std::wstring_view defaultValue, std::wstring_view exec,
                                  std::wstring_view subkey);

// The shell extensions the list leaves out: a server in the System folder,
// one under "%SystemRoot%\System32", and a server text without "\".
bool HiddenShellExtension(std::wstring_view filePath, std::wstring_view systemFolder);

// The header's sort column (-1: none) and direction.
struct TSortState {
  int Column = -1;
  bool Descending = false;
};
// A click on `clicked`: the same column flips the direction, another column
// becomes the sort column, ascending.
TSortState ToggleSortColumn(TSortState state, int clicked);
// The column texts ignoring case, then exactly (so the order is total).
int CompareColumnText(std::wstring_view a, std::wstring_view b);

// The group names of the three pages, as the window shows them.
const std::vector<std::wstring>& ThreatGroupNames(int page);
// The page headlines.
std::wstring ThreatPageHeadline(int page);

// One step of a removal.
enum class TStartupRemovalAction {
  RemoveValue,  // the value ValueName of Root\KeyPath
  RemoveKey,    // the key Root\KeyPath with its subkeys
  RemoveFile,   // the file Path
  Unregister,   // regsvr32 /u /s "Path" (Wow64: the 32-bit regsvr32)
  RemoveShare,  // the share ShareName
};
struct TStartupRemovalStep {
  TStartupRemovalAction Action = TStartupRemovalAction::RemoveKey;
  uint32_t Root = 0;
  std::wstring KeyPath;
  std::wstring ValueName;
  std::wstring Path;
  std::wstring ShareName;
  bool Wow64 = false;
};
// Everything the three pages show, each group in the window's order (the
// shell extensions of the system's own folders left out).
struct TThreatScan {
  std::vector<StartUpData> Startup;
  std::vector<std::wstring> Tasks;
  std::vector<tAG_IeExtBarData> AddOns[4];
  std::vector<tAG_ExpObjData> Components[5];
};

// What the unregistration of a helper object's or a component's server
// must know beyond its entry. regsvr32 /u takes every class a library
// registers, not just the entry's: a server of the system's, or one that
// another listed entry still names, is never unregistered (the entry alone
// goes).
struct TServerRule {
  // The system's folders; none known: no server is unregistered.
  const guard::TScanFolders* System = nullptr;
  // The files the other listed add-ons and components name.
  std::vector<std::wstring> OtherServers;
};
// The files every add-on (page 1) and component (page 2) of `scan` names,
// but the entry at `group`, `index` of `page`.
std::vector<std::wstring> ServersOfOtherEntries(const TThreatScan& scan, int page, int group, size_t index);
// Why `server` is not unregistered with its entry; empty when it may be:
// a full path outside the system's folders that no other entry names.
std::wstring UnregistrationRefusal(const std::wstring& server, const TServerRule& rule);

// The steps that remove one entry, or the reason it may not be removed
// (Refusal not empty, no steps): a key the deny list protects, a file in a
// protected place, an entry without a key or file to remove. The last
// step is the removal that decides whether the entry went; an
// unregistration comes before it, while the server's registration is whole.
struct TStartupRemovalPlan {
  std::vector<TStartupRemovalStep> Steps;
  std::wstring Refusal;
};
TStartupRemovalPlan PlanStartupRemoval(const StartUpData& entry, const guard::TProtectedTargets& targets);
TStartupRemovalPlan PlanTaskRemoval(const std::wstring& taskPath, const guard::TProtectedTargets& targets);
// group: 0 explorer bars, 1 toolbars, 2 menu extensions, 3 helper objects.
TStartupRemovalPlan PlanAddOnRemoval(int group, const tAG_IeExtBarData& entry, const guard::TProtectedTargets& targets,
                                     const TServerRule& servers);
// category: 0 shell extensions, 1 image hijacks, 2 delay-load objects,
// 3 autorun files, 4 shares.
TStartupRemovalPlan PlanComponentRemoval(int category, const tAG_ExpObjData& entry,
                                         const guard::TProtectedTargets& targets, const TServerRule& servers);

// What running a removal plan asks of the system, a step at a time. The
// Win32 side is in win32/startup_win32.cpp; tests give a fake.
class TStartupSystem {
 public:
  virtual ~TStartupSystem() = default;
  // The thing the step removes (value, key, file, share; for an
  // unregistration the server file) is there.
  virtual bool Present(const TStartupRemovalStep& step) = 0;
  // Carries the step out; empty when it went, otherwise why not ("the file
  // cannot be deleted: system error 5").
  virtual std::wstring Run(const TStartupRemovalStep& step) = 0;
};
// Runs a plan: true only when the entry is verifiably gone afterwards;
// otherwise `reason` says why it stayed: the plan's refusal, nothing to
// remove, no longer there, the last step's failure, or still there.
bool RunStartupRemovalPlan(TStartupSystem& system, const TStartupRemovalPlan& plan, std::wstring& reason);

}  // namespace tools
