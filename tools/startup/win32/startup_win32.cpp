/*
 * Reads what starts at logon and what hooks into the browser and shell from the registry, startup
 * folders, drives and network shares, and carries out the removal of a chosen entry. Collectors
 * fill the lists of a TThreatScan page by page, reading machine keys in the 64-bit view and then
 * by their Wow6432Node path. ServerRuleFor compares an entry's server with the rest of that scan.
 * RunRemovalPlan hands a finished plan to TStartupSystemWin32, whose Present and Run do one step
 * at a time. The system folders are gathered once and shared by the planning rule and the
 * unregistration.
 */
#include "tools/startup/win32/startup_win32.h"

#include <windows.h>
#include <lm.h>
#include <memory>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "base/exception.h"
#include "base/path_text.h"
#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "framework/files.h"
#include "guard/protected_targets.h"
#include "guard/target_classifier.h"
#include "guard/win32/door_win32.h"
#include "guard/win32/final_path_judge_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "guard/win32/scan_fs_win32.h"
#include "shell/helpers/text_helpers.h"
#include "shell/registry/registry_store.h"
#include "shell/registry/utf16_units.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/win32/reg_counted.h"
#include "shell/win32/registry.h"
#include "shell/win32/shell_helpers.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace tools {

namespace {

constexpr int kFolderStartup = 7;
constexpr int kFolderCommonStartup = 24;
const wchar_t kClassesClsid[] = L"SOFTWARE\\Classes\\CLSID";

// A key of one root read-only in the 64-bit view, read through the registry
// seam: the 32-bit view is named explicitly by its Wow6432Node path.
class KeyReader {
 public:
  explicit KeyReader(uint32_t root) : root_(root) {}
  bool Open(const std::wstring& path) {
    // The old key is dropped first, so after a failed open the reader is empty and Keys, Values
    // and Value find nothing, instead of answering from the key opened before. An empty path fails
    // too, so the root itself is never read by mistake.
    key_.reset();
    return !path.empty() && store_.OpenKey(root_, path, key_) == kRegOk;
  }
  std::vector<std::wstring> Keys() { return key_ ? RegSubKeyNames(store_, *key_) : std::vector<std::wstring>{}; }
  std::vector<std::wstring> Values() {
    std::vector<std::wstring> names;
    if (key_)
      for (RegValueEntry& entry : RegValueEntries(store_, *key_)) names.push_back(std::move(entry.name));
    return names;
  }
  // The value's bytes as UTF-16 text up to its first NUL, whatever its type.
  std::wstring Text(const std::wstring& name) {
    RegValue value;
    if (!Value(name, value)) return {};
    std::wstring text = FromUtf16Units(Utf16UnitsFromBytes(value.data));
    // Without a NUL, find gives npos and substr keeps the whole text. The cut drops the stored
    // terminator, and leaves only the first string of a REG_MULTI_SZ value.
    return text.substr(0, text.find(L'\0'));
  }
  // Of a string type (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ): the registry's
  // own type decides, not the registry class's data kind, whose numbers
  // are others.
  bool IsText(const std::wstring& name) {
    RegValue value;
    return Value(name, value) && IsRegStringType(value.type);
  }
  bool Has(const std::wstring& name) {
    RegValue value;
    return Value(name, value);
  }
  bool Value(const std::wstring& name, RegValue& value) {
    // Without an open key this is false, and Text, IsText and Has inherit that answer. Each of
    // them queries the registry anew, so two calls in a row may see different data if the value
    // changes in between.
    return key_ && store_.QueryValue(*key_, name, value.type, value.data) == kRegOk;
  }

 private:
  uint32_t root_;
  guard::TRegistryDoorStore store_{TRegistry::View::Reg64, Win32RegistryStore::ReadAccess::LeastThatOpens};
  // Declared after the store so that it is destroyed before the store it was opened through.
  RegStoreKeyPtr key_;
};

// A machine key in the 64-bit view, then in the 32-bit one; a user's key
// once.
struct ViewPath {
  std::wstring Path;
  // True when Path already carries Wow6432Node. It is copied into the entries and later picks the
  // classes searched and the regsvr32 that runs.
  bool Wow64;
};
// True when both paths open one and the same key: a key the two views share
// is read once.
bool SameKey(uint32_t root, const std::wstring& a, const std::wstring& b) {
  TRegistry ra(TRegistry::View::Reg64), rb(TRegistry::View::Reg64);
  ra.SetRootKey(root);
  rb.SetRootKey(root);
  if (!ra.OpenKeyReadOnly(L"\\" + a) || !rb.OpenKeyReadOnly(L"\\" + b)) return false;
  // Two different paths may lead to one key, so the kernel's names of the opened handles are
  // compared and not the paths. A name that cannot be had counts as different: a key is then
  // listed twice rather than left out.
  const std::wstring na = RegKernelName(ra.CurrentKey());
  return !na.empty() && SameScanText(na, RegKernelName(rb.CurrentKey()));
}

// Gives the paths a collector must walk for one key. For the local machine root,
// "SOFTWARE\Microsoft\X" yields itself and then "SOFTWARE\Wow6432Node\Microsoft\X" marked Wow64; a
// path the rewriting leaves alone, or one both views share, yields a single item. Existence is not
// promised, so callers skip a path that does not open.
std::vector<ViewPath> Views(uint32_t root, const std::wstring& path) {
  std::vector<ViewPath> views{{path, false}};
  if (root == kRegRootLocalMachine) {
    std::wstring wow = Wow64KeyPath(path);
    if (!SameScanText(wow, path) && !SameKey(root, path, wow)) views.push_back({std::move(wow), true});
  }
  return views;
}

// Puts the GUID into the path unchecked, so callers test it with IsGuidString first: the text
// comes from registry data and could otherwise name some other key. With wow64 the result is
// "SOFTWARE\Classes\Wow6432Node\CLSID\{...}".
std::wstring ClsidKey(const std::wstring& guid, bool wow64) {
  return (wow64 ? Wow64KeyPath(kClassesClsid) : std::wstring(kClassesClsid)) + L"\\" + guid;
}

// The class's name (its key's default value) and server file (the default
// value of "InprocServer32") in one view; false when the class key or,
// with `needServer`, the server key does not open.
bool ReadClsidServerIn(const std::wstring& guid, bool wow64, std::wstring& name, std::wstring& file, bool needServer) {
  KeyReader r(kRegRootLocalMachine);
  if (!IsGuidString(guid) || !r.Open(ClsidKey(guid, wow64))) return false;
  name = r.Text(L"");
  // The same reader moves on to the server key, so the class name has to be read before this. When
  // the server key is missing and not needed, the call succeeds with `name` set and `file` left as
  // the caller passed it.
  if (!r.Open(ClsidKey(guid, wow64) + L"\\InprocServer32")) return !needServer;
  file = r.Text(L"");
  return true;
}

// The class of an entry of the 64-bit view or a user's key is looked up in
// the 64-bit classes and then the 32-bit ones; that of a 32-bit entry in
// the 32-bit classes. `wow64` tells where the class was found.
bool ReadClsidServer(const std::wstring& guid, bool& wow64, std::wstring& name, std::wstring& file,
                     bool needServer = false) {
  // Success here needs only the class key when `needServer` is false, so a 64-bit class without a
  // server still ends the search and the 32-bit classes are not asked.
  if (!wow64 && ReadClsidServerIn(guid, false, name, file, needServer)) return true;
  if (ReadClsidServerIn(guid, true, name, file, needServer)) {
    wow64 = true;
    return true;
  }
  return false;
}

struct ComInit {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComInit() {
    // S_FALSE, for a thread already initialised, is a success and must be balanced as well. A
    // failure, such as a thread already in the other apartment model, must not be, or it would
    // undo somebody else's initialisation.
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

template <typename T>
struct ComRelease {
  // COM objects are counted and must be released, so the default deleter of unique_ptr, which
  // calls delete, cannot be used for them.
  void operator()(T* p) const {
    if (p) p->Release();
  }
};

}  // namespace

// Reads the target and arguments stored in a shortcut, without searching for a target that has
// moved. Only a failure to create the link object throws; a file that cannot be loaded as a
// shortcut gives its own path back, so its entry still has a command to show.
std::wstring ResolveShortcutCommand(const std::wstring& path) {
  // Declared first so that it is destroyed last: both interfaces below must be released before COM
  // is closed on this thread.
  ComInit com;
  IShellLinkW* rawLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&rawLink))))
    throw Exception(L"the shell link object cannot be created");
  std::unique_ptr<IShellLinkW, ComRelease<IShellLinkW>> link(rawLink);
  IPersistFile* rawFile = nullptr;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&rawFile)))) return path;
  std::unique_ptr<IPersistFile, ComRelease<IPersistFile>> file(rawFile);
  if (FAILED(file->Load(path.c_str(), STGM_READ))) return path;
  // Arguments may be long: read them whole.
  std::vector<wchar_t> target(32768, L'\0'), args(32768, L'\0');
  // SLGP_RAWPATH keeps environment variables in the path unexpanded, as the shortcut stores them.
  // On failure the buffer is cut to an empty string, so its content never depends on what a failed
  // call left there.
  if (FAILED(link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, SLGP_RAWPATH))) target[0] = 0;
  if (FAILED(link->GetArguments(args.data(), static_cast<int>(args.size())))) args[0] = 0;
  return ShortcutCommand(target.data(), args.data());
}

void EnumStartupFolder(const std::wstring& folder, int code, std::vector<StartUpData>& list) {
  TScanFsWin32 fs;
  ListStartupFolder(fs, folder, code, ResolveShortcutCommand, list);
}

void EnumRunKey(uint32_t root, const std::wstring& keyPath, int code, std::vector<StartUpData>& list) {
  KeyReader r(root);
  if (!r.Open(keyPath)) return;
  for (const std::wstring& name : r.Values()) {
    StartUpData e;
    e.IsRegistry = true;
    e.RootKey = root;
    e.Location = RegKeyText(root, keyPath);
    e.Name = name;
    // Only text is a command: a number or bytes shows as what it is.
    RegValue value;
    // The type decides before any text is taken, because Text would turn the bytes of a number
    // into characters. A REG_DWORD of 5 therefore leaves CommandLine empty and gets a note, and
    // StartupCommandText shows the one or the other.
    if (r.IsText(name))
      e.CommandLine = r.Text(name);
    else if (r.Value(name, value))
      e.ValueNote = NonTextRunValueNote(value);
    e.Incidence = StartupLocationName(code);
    list.push_back(std::move(e));
  }
}

// Runs over the finished list, because it needs each entry's command and location. Entries whose
// command names no path, among them the values that are no text, keep their version fields empty,
// and so do programs whose version information cannot be read.
void FillStartupVersionInfo(std::vector<StartUpData>& list) {
  for (StartUpData& e : list) {
    // The location is the only trace of the view in an entry, so it is searched for the
    // Wow6432Node part. ScanFold evens out the letter case, which is why the text sought is in
    // capitals.
    const bool wow64 = e.IsRegistry && ScanFold(e.Location).find(L"\\WOW6432NODE\\") != std::wstring::npos;
    e.ExePath = StartupExePath(ExePathEnvironment(), e.CommandLine, wow64);
    if (e.ExePath.empty()) continue;
    TFileInfo info;
    if (!ReadVersionInfo(e.ExePath, info, L"Comments")) continue;
    info.SpareText = info.ExtraValue;
    e.Publisher = info.CompanyName;
    // The program's Comments text stands in when it has no file description, so the description
    // column is blank only when both are missing.
    e.Description = info.FileDescription.empty() ? info.SpareText : info.FileDescription;
    e.ProductName = info.ProductName;
    e.FileVersion = info.FileVersion;
    e.Comments = info.SpareText;
  }
}

// Rebuilds the list in the order it is shown: common startup folder, the user's own, then the Run
// keys. InitSpecialFolders has to come before GetSpecialFolder is asked.
void CollectStartupEntries(std::vector<StartUpData>& list) {
  list.clear();
  InitSpecialFolders();
  EnumStartupFolder(GetSpecialFolder(kFolderCommonStartup), 1, list);
  EnumStartupFolder(GetSpecialFolder(kFolderStartup), 2, list);
  const auto& keys = StartupRunKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    // The 32-bit key of a key the two views share is the 64-bit one again.
    if (keys[i].Wow64 && i > 0 && SameKey(keys[i].Root, keys[i - 1].KeyPath, keys[i].KeyPath)) continue;
    EnumRunKey(keys[i].Root, keys[i].KeyPath, keys[i].Code, list);
  }
  FillStartupVersionInfo(list);
}

std::vector<std::wstring> CollectTaskFiles() {
  InitSpecialFolders();
  TScanFsWin32 fs;
  return ListTaskFiles(fs, WindowsFolder());
}

void CollectExplorerBars(std::vector<tAG_IeExtBarData>& list) {
  list.clear();
  struct Source {
    uint32_t Root;
    const wchar_t* Path;
    bool Bars;
  };
  // Bars tells how a subkey is read. An explorer bar's subkey is the GUID of a class, so name and
  // file come from the class's registration; an extension carries its own texts and command in its
  // key.
  const Source sources[] = {
      {kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars", true},
      {kRegRootCurrentUser, L"Software\\Microsoft\\Internet Explorer\\Explorer Bars", true},
      {kRegRootCurrentUser, L"Software\\Microsoft\\Internet Explorer\\Extensions", false},
      {kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Internet Explorer\\Extensions", false},
  };
  for (const Source& s : sources)
    for (const ViewPath& v : Views(s.Root, s.Path)) {
      KeyReader r(s.Root);
      if (!r.Open(v.Path)) continue;
      for (const std::wstring& sub : r.Keys()) {
        if (!IsGuidString(sub)) continue;
        const std::wstring key = v.Path + L"\\" + sub;
        KeyReader entry(s.Root);
        if (!entry.Open(key)) continue;
        tAG_IeExtBarData d;
        d.RootKey = s.Root;
        d.KeyPath = key;
        d.ItemName = sub;
        d.Wow64 = v.Wow64;
        if (s.Bars) {
          // The flag is passed by reference and may change: a bar listed in the 64-bit view whose
          // class is found only among the 32-bit ones ends up with Wow64 true, while KeyPath still
          // names the 64-bit key.
          ReadClsidServer(sub, d.Wow64, d.DisplayName, d.FilePath);
        } else {
          d.FilePath = entry.Text(L"Exec");
          d.DisplayName = ExtensionDisplayName(entry.Text(L"ButtonText"), entry.Text(L"MenuStatusBar"),
                                               entry.Text(L"MenuText"), entry.Text(L""), d.FilePath, sub);
        }
        list.push_back(std::move(d));
      }
    }
}

void CollectToolbars(std::vector<tAG_IeExtBarData>& list) {
  list.clear();
  const std::pair<uint32_t, const wchar_t*> sources[] = {
      {kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar"},
      {kRegRootCurrentUser, L"Software\\Microsoft\\Internet Explorer\\Toolbar"},
  };
  for (const auto& [root, path] : sources)
    for (const ViewPath& v : Views(root, path)) {
      KeyReader r(root);
      if (!r.Open(v.Path)) continue;
      for (const std::wstring& name : r.Values()) {
        // The GUID-named value's own kind decides.
        if (!IsGuidString(name) || !r.IsText(name)) continue;
        tAG_IeExtBarData d;
        d.RootKey = root;
        d.KeyPath = v.Path;
        // A toolbar is a value and not a subkey: its name is the class GUID and KeyPath is the key
        // all toolbars share. ValueName is what narrows a removal down to this one toolbar.
        d.ItemName = d.ValueName = name;
        d.Wow64 = v.Wow64;
        ReadClsidServer(name, d.Wow64, d.DisplayName, d.FilePath);
        const std::wstring own = r.Text(name);
        // The value's own text wins over the class name read just before; an empty one leaves the
        // class name standing.
        if (!own.empty()) d.DisplayName = own;
        list.push_back(std::move(d));
      }
    }
}

// These subkeys are named by the menu text itself, so no GUID is asked for and the subkey name is
// the display name. The default value holds the script, and ItemName stays empty.
void CollectMenuExtensions(std::vector<tAG_IeExtBarData>& list) {
  list.clear();
  const std::wstring path = L"Software\\Microsoft\\Internet Explorer\\MenuExt";
  KeyReader r(kRegRootCurrentUser);
  if (!r.Open(path)) return;
  for (const std::wstring& sub : r.Keys()) {
    KeyReader entry(kRegRootCurrentUser);
    if (sub.empty() || !entry.Open(path + L"\\" + sub)) continue;
    tAG_IeExtBarData d;
    d.RootKey = kRegRootCurrentUser;
    d.KeyPath = path + L"\\" + sub;
    d.DisplayName = sub;
    d.FilePath = entry.Text(L"");
    list.push_back(std::move(d));
  }
}

void CollectBrowserHelperObjects(std::vector<tAG_IeExtBarData>& list) {
  list.clear();
  for (const ViewPath& v :
       Views(kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects")) {
    KeyReader r(kRegRootLocalMachine);
    if (!r.Open(v.Path)) continue;
    for (const std::wstring& sub : r.Keys()) {
      if (Trim(sub).empty()) continue;
      tAG_IeExtBarData d;
      d.RootKey = kRegRootLocalMachine;
      d.Wow64 = v.Wow64;
      std::wstring name, file;
      // Looked up in the entry's own view alone, unlike bars and toolbars, so Wow64 stays that of
      // the key. The file is kept only for a class that has a name; a helper object whose class is
      // missing is still listed, with blank name and file.
      if (ReadClsidServerIn(sub, v.Wow64, name, file, false) && !name.empty()) d.FilePath = file;
      KeyReader entry(kRegRootLocalMachine);
      if (!entry.Open(v.Path + L"\\" + sub)) continue;
      d.DisplayName = name;
      d.ItemName = sub;
      d.KeyPath = v.Path + L"\\" + sub;
      list.push_back(std::move(d));
    }
  }
}

void CollectShellExtensions(std::vector<tAG_ExpObjData>& list) {
  list.clear();
  const wchar_t* const handlers[] = {L"ContextMenuHandlers", L"DragDropHandlers"};
  const wchar_t* const classes[] = {L"*", L"Folder", L"Directory", L"Directory\\Background", L"AllFilesystemObjects"};
  KeyReader probe(kRegRootLocalMachine);
  if (!probe.Open(L"SOFTWARE\\Classes")) return;
  // Walks each handler kind over all the classes, in up to two views, so the ten combinations give
  // at most twenty keys. One extension registered for several classes appears once for each, since
  // each has a key of its own to remove.
  for (const wchar_t* handler : handlers)
    for (const wchar_t* cls : classes)
      for (const ViewPath& v :
           Views(kRegRootLocalMachine, std::wstring(L"SOFTWARE\\Classes\\") + cls + L"\\shellex\\" + handler)) {
        KeyReader r(kRegRootLocalMachine);
        if (!r.Open(v.Path)) continue;
        for (const std::wstring& sub : r.Keys()) {
          KeyReader entry(kRegRootLocalMachine);
          if (sub.empty() || !entry.Open(v.Path + L"\\" + sub)) continue;
          tAG_ExpObjData d;
          d.RootKey = kRegRootLocalMachine;
          d.KeyPath = v.Path + L"\\" + sub;
          d.Name = sub;
          d.ClsId = entry.Text(L"");
          d.Wow64 = v.Wow64;
          KeyReader server(kRegRootLocalMachine);
          // An extension whose class has no server key in the same view is left out, as is one
          // whose default value is no GUID. Delay-load objects differ here: they stay listed
          // without a file.
          if (!IsGuidString(d.ClsId) || !server.Open(ClsidKey(d.ClsId, v.Wow64) + L"\\InProcServer32")) continue;
          d.FilePath = server.Text(L"");
          list.push_back(std::move(d));
        }
      }
}

void CollectImageHijacks(std::vector<tAG_ExpObjData>& list) {
  list.clear();
  for (const ViewPath& v :
       Views(kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options")) {
    KeyReader r(kRegRootLocalMachine);
    if (!r.Open(v.Path)) continue;
    for (const std::wstring& sub : r.Keys()) {
      KeyReader entry(kRegRootLocalMachine);
      // The sample subkey with this name is a placeholder and stands for no program.
      if (sub.empty() || SameScanText(sub, L"Your Image File Name Here without a path") ||
          !entry.Open(v.Path + L"\\" + sub))
        continue;
      // Many subkeys here hold other settings for a program; only one with a Debugger text
      // redirects its start. FilePath therefore holds a whole command, not just a file.
      if (!entry.Has(L"Debugger") || !entry.IsText(L"Debugger")) continue;
      const std::wstring debugger = entry.Text(L"Debugger");
      if (Trim(debugger).empty()) continue;
      tAG_ExpObjData d;
      d.RootKey = kRegRootLocalMachine;
      d.Name = sub;
      d.KeyPath = v.Path + L"\\" + sub;
      d.FilePath = debugger;
      d.Wow64 = v.Wow64;
      list.push_back(std::move(d));
    }
  }
}

void CollectDelayLoadObjects(std::vector<tAG_ExpObjData>& list) {
  list.clear();
  for (const ViewPath& v :
       Views(kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad")) {
    KeyReader r(kRegRootLocalMachine);
    if (!r.Open(v.Path)) continue;
    for (const std::wstring& name : r.Values()) {
      // The reverse of a toolbar: here the value's name is the label and its data is the class
      // GUID.
      const std::wstring clsid = r.Text(name);
      if (!IsGuidString(clsid)) continue;
      tAG_ExpObjData d;
      d.RootKey = kRegRootLocalMachine;
      d.KeyPath = v.Path;
      d.Name = name;
      d.ClsId = clsid;
      d.Wow64 = v.Wow64;
      KeyReader server(kRegRootLocalMachine);
      if (server.Open(ClsidKey(clsid, v.Wow64) + L"\\InProcServer32")) d.FilePath = server.Text(L"");
      list.push_back(std::move(d));
    }
  }
}

void CollectAutorunFiles(std::vector<tAG_ExpObjData>& list) {
  list.clear();
  wchar_t buf[512] = {0};
  const DWORD n = GetLogicalDriveStringsW(511, buf);
  // Zero means failure, and a result above 511 is the size that would have been needed, with
  // nothing usable in the buffer. Drive roots such as "C:\" take four characters with their NUL,
  // so 26 letters need 104 and fit easily.
  if (n == 0 || n > 511) return;
  // The roots stand one after another, each ended by a NUL, with an empty string after the last.
  // Stepping by the length plus one lands on the next root, and the empty string ends the loop.
  for (const wchar_t* root = buf; *root; root += wcslen(root) + 1) {
    if (GetDriveTypeW(root) != DRIVE_FIXED) continue;
    const std::wstring path = std::wstring(root) + L"Autorun.inf";
    if (!fw::FileExists(path)) continue;
    tAG_ExpObjData d;
    d.Name = L"Autorun.inf";
    d.FilePath = path;
    list.push_back(std::move(d));
  }
}

void CollectNetShares(std::vector<tAG_ExpObjData>& list) {
  list.clear();
  DWORD_PTR resume = 0;
  for (;;) {
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0;
    const NET_API_STATUS st =
        NetShareEnum(nullptr, 2, &buffer, MAX_PREFERRED_LENGTH, &read, &total, reinterpret_cast<LPDWORD>(&resume));
    if ((st != NERR_Success && st != ERROR_MORE_DATA) || !buffer) {
      if (buffer) NetApiBufferFree(buffer);
      return;
    }
    const auto* shares = reinterpret_cast<const SHARE_INFO_2*>(buffer);
    for (DWORD i = 0; i < read; ++i) {
      // The administrative and hidden shares are the system's own.
      if ((shares[i].shi2_type & STYPE_SPECIAL) || !shares[i].shi2_netname) continue;
      const std::wstring name = shares[i].shi2_netname;
      // Besides the flagged ones, names ending in "$" are skipped, such as "C$". The strings are
      // copied into the entry, since they point into the buffer freed below.
      if (name.empty() || name.back() == L'$') continue;
      tAG_ExpObjData d;
      d.Name = L"\\\\127.0.0.1\\" + name;
      d.FilePath = shares[i].shi2_path ? shares[i].shi2_path : L"";
      list.push_back(std::move(d));
    }
    NetApiBufferFree(buffer);
    if (st != ERROR_MORE_DATA) return;
  }
}

// Refreshes one page and leaves the other pages' lists untouched. ServerRuleFor can count only
// what the scan holds, so pages 1 and 2 should both have been collected before a server is judged
// by it.
void CollectThreatPage(int page, TThreatScan& scan) {
  switch (page) {
    case 0:
      CollectStartupEntries(scan.Startup);
      scan.Tasks = CollectTaskFiles();
      break;
    case 1:
      CollectExplorerBars(scan.AddOns[0]);
      CollectToolbars(scan.AddOns[1]);
      CollectMenuExtensions(scan.AddOns[2]);
      CollectBrowserHelperObjects(scan.AddOns[3]);
      break;
    case 2: {
      // SystemFolder is asked for in the filter below, so the folders must be known by then.
      InitSpecialFolders();
      std::vector<tAG_ExpObjData> found;
      CollectShellExtensions(found);
      scan.Components[0].clear();
      for (auto& d : found)
        if (!HiddenShellExtension(d.FilePath, SystemFolder())) scan.Components[0].push_back(std::move(d));
      CollectImageHijacks(scan.Components[1]);
      CollectDelayLoadObjects(scan.Components[2]);
      CollectAutorunFiles(scan.Components[3]);
      CollectNetShares(scan.Components[4]);
      break;
    }
    default: break;
  }
}

namespace {

const TScanFolders& SystemScanFolders() {
  // Built on first use and kept until the program ends, which lets TServerRule hold a bare pointer
  // to it.
  static const TScanFolders folders = [] {
    TScanFsWin32 fs;
    return CollectSystemFolders(fs);
  }();
  return folders;
}

}  // namespace

// `index` counts within the group's list as it stands in `scan`, so the rule must be made before
// that list is changed or reordered; otherwise the wrong entry would be left out of the
// comparison.
TServerRule ServerRuleFor(const TThreatScan& scan, int page, int group, size_t index) {
  return TServerRule{&SystemScanFolders(), ServersOfOtherEntries(scan, page, group, index)};
}

namespace {

bool KeyPresent(uint32_t root, const std::wstring& path) {
  KeyReader r(root);
  return r.Open(path);
}

bool ValuePresent(uint32_t root, const std::wstring& path, const std::wstring& name) {
  KeyReader r(root);
  return r.Open(path) && r.Has(name);
}

bool SharePresent(const std::wstring& name) {
  LPBYTE buffer = nullptr;
  const NET_API_STATUS st = NetShareGetInfo(nullptr, const_cast<LPWSTR>(name.c_str()), 0, &buffer);
  if (buffer) NetApiBufferFree(buffer);
  // Any failure, not just a share that does not exist, counts as not present.
  return st == NERR_Success;
}

// Whether the thing the step removes is there.
bool Present(const TStartupRemovalStep& s) {
  switch (s.Action) {
    case TStartupRemovalAction::RemoveValue: return ValuePresent(s.Root, s.KeyPath, s.ValueName);
    case TStartupRemovalAction::RemoveKey: return KeyPresent(s.Root, s.KeyPath);
    case TStartupRemovalAction::RemoveFile: {
      TScanFsWin32 fs;
      // Attributes are enough: they answer for hidden files too and need no opening of the file.
      return fs.Attributes(s.Path) != kNoFileAttributes;
    }
    case TStartupRemovalAction::RemoveShare: return SharePresent(s.ShareName);
    case TStartupRemovalAction::Unregister: return fw::FileExists(s.Path);
  }
  return false;
}

// regsvr32 of the entry's view by its full path, the server one quoted
// argument; waits up to 30 s. The plan judged the server's text: where it
// really lies is judged here, so a link or drive alias on its way never
// hands a library of the system's folders to regsvr32, which is given
// that final path.
void Unregister(const TStartupRemovalStep& s) {
  // Every way out of this function is silent, and Run reports success for the step whatever
  // happened. The removal that follows it in the plan decides whether the entry went.
  if (!fw::FileExists(s.Path)) return;
  const TScanFolders& system = SystemScanFolders();
  std::vector<std::wstring> guarded;
  for (const std::wstring& folder : system.SystemFolders)
    if (!folder.empty()) guarded.push_back(folder);
  TFinalPathSourceWin32 places;
  TFinalPathJudge judge(places, std::move(guarded));
  std::wstring server;
  // Both an empty refusal and a known final path are required: a place that cannot be determined
  // is treated like a guarded one, and regsvr32 is not started.
  if (!judge.Refusal(s.Path, &server).empty() || server.empty()) return;
  // A second test on the final path, by the same folder rules the plan gets through ServerRuleFor,
  // now applied to where the file lies and not to how the entry spelled it.
  if (!SystemPlaceRefusal(system, AdminShareToDrive(server)).empty()) return;
  InitSpecialFolders();
  // The tool must match the library's bitness, since a process cannot load a DLL of the other one.
  // With Wow64 and Windows in C:\Windows this is "C:\Windows\SysWOW64\regsvr32.exe".
  const std::wstring exe = (s.Wow64 ? WindowsFolder() + L"\\SysWOW64" : SystemFolder()) + L"\\regsvr32.exe";
  if (!fw::FileExists(exe)) return;
  std::wstring command = L"\"" + exe + L"\" /u /s \"" + server + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  // The full path is given as the application, so no search along the path takes place. The
  // command line is passed through data() because CreateProcessW may write into that buffer.
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return;
  // After a timeout the process is not ended, only its handles are closed, so regsvr32 may still
  // be running when the next step begins.
  WaitForSingleObject(pi.hProcess, 30000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

std::wstring ErrorText(DWORD code) { return L"system error " + std::to_wstring(code); }

// The system a removal runs on.
class TStartupSystemWin32 : public TStartupSystem {
 public:
  bool Present(const TStartupRemovalStep& s) override { return tools::Present(s); }
  // An empty result means the step went or there was nothing left to remove; any other text is the
  // reason shown to the user. For values and keys the door's answer is sorted in order: gone,
  // refused, and then a failure, which counts only if the thing is still present.
  std::wstring Run(const TStartupRemovalStep& s) override {
    switch (s.Action) {
      case TStartupRemovalAction::Unregister: Unregister(s); break;
      case TStartupRemovalAction::RemoveValue: {
        // Through the registry door: opened one key at a time, never
        // through a registry link (a link would take the value of the key
        // it names), deleted on the key handle it judged.
        const TDoorResult r = TRegistryDoor(TRegistry::View::Reg64).DeleteValue(s.Root, s.KeyPath, s.ValueName);
        if (r.Gone()) break;
        // The door's reason for a link names it.
        if (r.Refused()) return RegDoorCode(r) == kRegThroughLink ? r.Why : L"the value is protected: " + r.Why;
        // A key that cannot be opened for writing may hold no such value.
        if (tools::Present(s)) return L"the value cannot be deleted: " + r.Why;
        break;
      }
      case TStartupRemovalAction::RemoveKey: {
        // A link on the way is refused; a key that is itself a link goes
        // as the link, never the key it names.
        const TDoorResult r = TRegistryDoor(TRegistry::View::Reg64).DeleteKey(s.Root, s.KeyPath);
        if (r.Gone()) break;
        if (r.Refused()) return RegDoorCode(r) == kRegThroughLink ? r.Why : L"the key is protected: " + r.Why;
        if (tools::Present(s)) return L"the key cannot be deleted: " + r.Why;
        break;
      }
      case TStartupRemovalAction::RemoveFile: {
        // Through the door: the plan judged the file's text, the door judges
        // the final path of the handle it deletes by, so a link or drive
        // alias on the way into a protected folder is refused.
        TFileDoor door(TDoorRules{.DenyList = &SystemDenyList()});
        const TDoorResult r = door.Delete(s.Path);
        if (r.Refused()) return L"the file is protected: " + r.Why;
        // The door's own words come first; without any, the code is shown, as in "the file cannot
        // be deleted: system error 5".
        if (!r.Gone()) return L"the file cannot be deleted: " + (r.Why.empty() ? ErrorText(r.Error) : r.Why);
        break;
      }
      case TStartupRemovalAction::RemoveShare: {
        const NET_API_STATUS st = NetShareDel(nullptr, const_cast<LPWSTR>(s.ShareName.c_str()), 0);
        if (st != NERR_Success) return L"the share cannot be removed: " + ErrorText(st);
        break;
      }
    }
    return {};
  }
};

}  // namespace

// Ties the portable runner to the real system; the checks before and after the steps, and the
// wording of `reason`, follow RunStartupRemovalPlan.
bool RunRemovalPlan(const TStartupRemovalPlan& plan, std::wstring& reason) {
  TStartupSystemWin32 system;
  return RunStartupRemovalPlan(system, plan, reason);
}

}  // namespace tools
