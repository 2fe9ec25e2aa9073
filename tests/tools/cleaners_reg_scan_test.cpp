// The registry scanner over one .reg fixture in an in-memory registry: what
// each category finds and leaves, the protected subkeys and keys, the
// 32-bit view's System32 rule, the estimates a scan starts from and saves,
// and a clean that removes exactly what it listed.
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "shell/registry/reg_text_importer.h"
#include "tests/tools/cleaners_test_util.h"
#include "tests/uninstall/programs_test_util.h"
#include "tools/cleaners/cleaner_pages.h"
#include "tools/cleaners/progress_estimate.h"
#include "tools/cleaners/reg_scan_task.h"
using namespace base;
using namespace shell;
using namespace tools;

namespace {

// Files that exist: C:\Program Files\App\app.exe, C:\windows\Fonts\arial.ttf,
// C:\windows\Help\present.hlp, C:\windows\system32\present.dll,
// C:\windows\syswow64\only32.dll (not in system32), and the Start-menu
// folder "Kept Folder". Everything under C:\Missing is missing.
const char kFixture[] = R"(REGEDIT4

[HKEY_CURRENT_USER\Software\Vendor\App]
"Path"="C:\\Missing\\gone.exe"
"Ok"="C:\\Program Files\\App\\app.exe"
"C:\\Missing\\named.dll"=dword:00000001
"Plain"="just text"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders]
"Docs"="C:\\Missing\\Docs"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\RunMRU]
"a"="C:\\Missing\\run.exe"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\RecentDocs]
"MRUList"=hex:61,00
"a"=hex:01,02

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\RecentDocs\.txt]
"c"=hex:03

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\MenuOrder\Start Menu2\Programs\Kept Folder]

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\MenuOrder\Start Menu2\Programs\Gone Folder]
"Order"=hex:08

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.aaa\OpenWithList]

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.bbb\OpenWithList]
"a"="b.exe"

[HKEY_CURRENT_USER\Software\EmptyUser]

[HKEY_USERS\.DEFAULT\Software\Old]
"X"="C:\\Missing\\old.exe"

[HKEY_USERS\.DEFAULT\Software\Microsoft\Windows\CurrentVersion\Explorer\RunMRU]
"a"="C:\\Missing\\run.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Vendor64]
"Dll"="C:\\windows\\system32\\only32.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Vendor32]
"Dll"="C:\\windows\\system32\\only32.dll"
"Gone"="C:\\windows\\system32\\nowhere.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Installer\UserData\S\Products\P]
"LocalPackage"="C:\\windows\\Installer\\gone.msi"

[HKEY_LOCAL_MACHINE\SOFTWARE\EmptyVendor]

[HKEY_LOCAL_MACHINE\SOFTWARE\Policies]

[HKEY_LOCAL_MACHINE\SOFTWARE\Registered Applications]

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Policies]

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\RegisteredApplications]

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\EmptyVendor32]

[HKEY_CURRENT_USER\Software\Policies]

[HKEY_CURRENT_USER\Software\AppDataLow]

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{A0000000-0000-0000-0000-000000000001}\InprocServer32]
@="  "

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{A0000000-0000-0000-0000-000000000002}\InprocServer32]
@="C:\\Missing\\x.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{A0000000-0000-0000-0000-000000000003}\TypeLib]
@="{B0000000-0000-0000-0000-000000000009}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{A0000000-0000-0000-0000-000000000004}\TypeLib]
@="{B0000000-0000-0000-0000-000000000001}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Wow6432Node\CLSID\{A0000000-0000-0000-0000-000000000005}\TypeLib]
@="{B0000000-0000-0000-0000-000000000003}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\TypeLib\{B0000000-0000-0000-0000-000000000001}\1.0\HELPDIR]

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\TypeLib\{B0000000-0000-0000-0000-000000000002}\1.0\HELPDIR]
@="C:\\help"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Wow6432Node\TypeLib\{B0000000-0000-0000-0000-000000000003}]

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Interface\{C0000000-0000-0000-0000-000000000001}\TypeLib]
@="{B0000000-0000-0000-0000-000000000009}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\Interface\{C0000000-0000-0000-0000-000000000002}\TypeLib]
@="{B0000000-0000-0000-0000-000000000001}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.gone]
@="NoSuchClass"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.gone\ShellNew]

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.okext]
@="OkClass"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.okext\ShellNew]

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\OkClass]
@="A class"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.bare]

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.listed]
"Content Type"="text/x"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.listed\OpenWithProgids]

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.typeonly]
"Content Type"="text/y"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\OrphanClass\CLSID]
@="{D0000000-0000-0000-0000-000000000009}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\ShellClass\Shell\open\Command]
@="  \"C:\\Missing\\open.exe\" \"%1\""

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\*\shellex\ContextMenuHandlers\Broken]
@="{E0000000-0000-0000-0000-000000000009}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\*\shellex\ContextMenuHandlers\Good]
@="{A0000000-0000-0000-0000-000000000001}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDlls]
"C:\\windows\\system32\\present.dll"=dword:00000000
"C:\\Missing\\gone.dll"=dword:00000003
"C:\\Missing\\drv.sys"=dword:00000000
"C:\\Program Files\\App\\app.exe"=dword:00000002

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\SharedDlls]
"C:\\windows\\system32\\only32.dll"=dword:00000001

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\Help]
"present.hlp"="C:\\windows\\Help"
"gone.hlp"="C:\\windows\\Help"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts]
"Arial"="arial.ttf"
"Gone Font"="gone.ttf"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\ok.exe]
@="C:\\Program Files\\App\\app.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\gone.exe]
@="C:\\Missing\\gone.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\App Paths\w.exe]
@="C:\\windows\\system32\\only32.dll"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Management\ARPCache\Stale]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Management\ARPCache\Kept]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Kept]
"UninstallString"="C:\\Program Files\\App\\app.exe /x"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Broken]
"UninstallString"="\"C:\\Missing\\uninst.exe\" /S"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{F0000000-0000-0000-0000-000000000001}]
"UninstallString"="MsiExec.exe /X{F0000000-0000-0000-0000-000000000001}"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Broken32]
"UninstallString"="C:\\Missing\\u32.exe"
)";

// Registry names match without regard to case, and the scanner and the fixture spell some keys
// differently ("SoftWare", "SOFTWARE"), so both sides are folded before snapshots are compared
// with expected finds.
std::string Up(const std::wstring& text) { return WideToUtf8(AsciiUpper(text)); }

// "ROOT\key|value" (value "-" for a key entry) of every entry, per category.
std::map<int, std::set<std::string>> Found(const TRegScanTask& task) {
  // A category without finds gets no element, so callers treat a missing one as an empty set. A
  // set also hides an entry listed twice; the comparison with FoundCount in the first test brings
  // that to light.
  std::map<int, std::set<std::string>> out;
  for (const auto& c : task.RegScanNodeArr)
    for (const auto& e : c->Found)
      out[c->Index].insert(WideToUtf8(RegKeyText(RegEntryRoot(*e), e->KeyPath) + L"|" +
                                      (c->KeyEntries ? std::wstring(L"-") : e->ValueName)));
  return out;
}

class CleanerRegScan : public ::testing::Test {
 protected:
  // Builds the world the fixture text describes. Both import counts must be 0, because a line of
  // the fixture that was dropped would otherwise look like something the scanner rightly left
  // alone.
  void SetUp() override {
    const RegImportCounts counts = fx_.registry.LoadRegText(kFixture);
    ASSERT_EQ(counts.rejected, 0);
    ASSERT_EQ(counts.failed, 0);
    for (const wchar_t* f :
         {L"C:\\Program Files\\App\\app.exe", L"C:\\windows\\Fonts\\arial.ttf", L"C:\\windows\\Help\\present.hlp",
          L"C:\\windows\\system32\\present.dll", L"C:\\windows\\syswow64\\only32.dll"})
      fx_.fs.AddFile(f);
    // Matches the MenuOrder key of the same name, so only "Gone Folder" is left to be reported as
    // a stale Start-menu entry.
    fx_.fs.AddFolder(L"C:\\Users\\u\\Start Menu\\Programs\\Kept Folder");
    // Lists of strings: one string is judged like a text, two are not; an
    // unterminated one is read to its end.
    const std::wstring app = L"Software\\Vendor\\App";
    // Encoded without a terminator, which the three values then add in different ways. In UTF-16 a
    // NUL takes two bytes: four zero bytes end the string and then the list, two only separate it
    // from the next string.
    const std::string missing = EncodeUtf16LE(L"C:\\Missing\\m.exe");
    SetRaw(fx_.registry, kRegRootCurrentUser, app, L"OneString", kRegTypeMultiSz, missing + std::string(4, '\0'));
    SetRaw(fx_.registry, kRegRootCurrentUser, app, L"TwoStrings", kRegTypeMultiSz,
           missing + std::string(2, '\0') + EncodeUtf16LE(L"a") + std::string(4, '\0'));
    SetRaw(fx_.registry, kRegRootCurrentUser, app, L"Unterminated", kRegTypeMultiSz, missing);
    // Needed by the tests that clean: a task without a place for its backup removes nothing.
    task_.Backup = &fx_.backup;
  }
  void Tick(std::initializer_list<int> categories) {
    // Clears the earlier ticks first, so that a test calling Tick a second time gets just the
    // categories it names.
    for (int i = 0; i < kRegCategoryCount; ++i) task_.SetCategoryTicked(i, false);
    for (int i : categories) task_.SetCategoryTicked(i, true);
  }
  void TickAll() {
    for (int i = 0; i < kRegCategoryCount; ++i) task_.SetCategoryTicked(i, true);
  }
  // Every key and value of the registry, upper-cased: "ROOT\KEY\" for a key,
  // "ROOT\KEY|VALUE" for a value.
  std::set<std::string> Snapshot() {
    std::set<std::string> out;
    for (uint32_t root : {kRegRootCurrentUser, kRegRootUsers, kRegRootLocalMachine}) {
      // Keys still to visit are kept in a list instead of by recursion. The order of the visit
      // does not matter, since the result is a sorted set.
      std::vector<std::wstring> pending{L""};
      while (!pending.empty()) {
        const std::wstring path = pending.back();
        pending.pop_back();
        RegStoreKeyPtr key;
        // A key that does not open is left out together with all below it, which lets the snapshot
        // run over a registry that has lost keys.
        if (fx_.registry.OpenKey(root, path, key) != kRegOk) continue;
        // The closing backslash marks a key, so that an empty key shows up as well and cannot be
        // mistaken for a value.
        out.insert(Up(RegKeyText(root, path) + L"\\"));
        std::wstring name;
        uint32_t type = 0;
        std::string data;
        for (uint32_t i = 0; fx_.registry.EnumValue(*key, i, name, type, data) == kRegOk; ++i)
          out.insert(Up(RegKeyText(root, path) + L"|" + name));
        for (uint32_t i = 0; fx_.registry.EnumKey(*key, i, name) == kRegOk; ++i)
          pending.push_back(path.empty() ? name : path + L"\\" + name);
      }
    }
    return out;
  }

  // Every key and value with its type and data.
  std::map<std::string, std::string> Contents() {
    std::map<std::string, std::string> out;
    for (const std::string& item : Snapshot()) {
      const size_t bar = item.find('|');
      if (bar == std::string::npos) {
        // Creates an element with empty data, so a key without values still counts when two
        // results are compared.
        out[item];
        continue;
      }
      uint32_t root = 0;
      std::wstring path;
      // The path comes back from the upper-cased snapshot text, so opening it depends on the
      // registry ignoring case.
      if (!SplitRegKeyText(Utf8ToWide(item.substr(0, bar)), root, path)) {
        ADD_FAILURE() << item;
        continue;
      }
      RegStoreKeyPtr key;
      std::wstring name;
      uint32_t type = 0;
      std::string data;
      if (fx_.registry.OpenKey(root, path, key) != kRegOk) continue;
      // The value's name was upper-cased too, so it is looked for by folding each real name. Type
      // and data are joined, as in "1:" followed by the bytes, so a value that came back with
      // another type counts as changed.
      for (uint32_t i = 0; fx_.registry.EnumValue(*key, i, name, type, data) == kRegOk; ++i)
        if (Up(name) == item.substr(bar + 1)) out[item] = std::to_string(type) + ":" + data;
    }
    return out;
  }

  // The declaration order matters: members are built from top to bottom, and the task takes its
  // host and the fixture's seams while it is constructed. It is also the first to be destroyed.
  CleanerFixture fx_;
  NoticeEveryReportHost host_;
  TRegScanTask task_{host_, 0, fx_.Seams()};
};

// The spelling follows the scanner's own key paths, such as "SoftWare" or "RunMru", and not the
// fixture's, because the first test compares these texts with case. A category missing from the
// map is expected to find nothing.
const std::map<int, std::set<std::string>>& ExpectedFinds() {
  const std::string hkcu = "HKEY_CURRENT_USER\\";
  const std::string hklm = "HKEY_LOCAL_MACHINE\\";
  // Shared DLLs show the rule by example: present.dll exists but has a count of 0 and is listed,
  // gone.dll is missing with a count of 3 and is listed, app.exe exists with a count of 2 and
  // stays. drv.sys is missing with a count of 0 and is still left alone. only32.dll stays as well,
  // because its 32-bit entry is looked up in syswow64.
  static const std::map<int, std::set<std::string>> expected = {
      {kRegUserSettings,
       {hkcu + "Software\\Vendor\\App|Path", hkcu + "Software\\Vendor\\App|C:\\Missing\\named.dll",
        hkcu + "Software\\Vendor\\App|OneString", hkcu + "Software\\Vendor\\App|Unterminated"}},
      // With the user's walk ticked, the users' walk protects no subkey.
      {kRegAllUsersSettings,
       {"HKEY_USERS\\.DEFAULT\\Software\\Old|X",
        "HKEY_USERS\\.DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU|a"}},
      // Installer data and the Uninstall key are not walked; a 32-bit
      // program's System32 is SysWOW64, a 64-bit one's is not.
      {kRegSystemSettings,
       {hklm + "SOFTWARE\\Vendor64|Dll", hklm + "SOFTWARE\\Wow6432Node\\Vendor32|Gone",
        hklm + "SOFTWARE\\Classes\\ShellClass\\Shell\\open\\Command|",
        hklm + "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe|"}},
      {kRegActiveX,
       {hklm + "SOFTWARE\\Classes\\CLSID\\{A0000000-0000-0000-0000-000000000001}\\InprocServer32|-",
        hklm + "SOFTWARE\\Classes\\CLSID\\{A0000000-0000-0000-0000-000000000003}\\TypeLib|-",
        hklm + "SOFTWARE\\Classes\\TypeLib\\{B0000000-0000-0000-0000-000000000001}\\1.0\\HELPDIR|-",
        hklm + "SOFTWARE\\Classes\\Interface\\{C0000000-0000-0000-0000-000000000001}\\TypeLib|-"}},
      {kRegSharedDlls,
       {hklm + "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls|C:\\windows\\system32\\present.dll",
        hklm + "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls|C:\\Missing\\gone.dll"}},
      {kRegFileAssociations,
       {hklm + "SOFTWARE\\Classes\\.gone|-", hklm + "SOFTWARE\\Classes\\.bare|-",
        hklm + "SOFTWARE\\Classes\\.typeonly|-", hklm + "SOFTWARE\\Classes\\OrphanClass|-",
        hklm + "SOFTWARE\\Classes\\ShellClass\\Shell\\open\\Command|-"}},
      {kRegContextMenu, {hklm + "SOFTWARE\\Classes\\*\\shellex\\ContextMenuHandlers\\Broken|-"}},
      {kRegStartupItems,
       {hkcu + "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu2\\Programs\\Gone "
               "Folder|-"}},
      {kRegHelpSections, {hklm + "Software\\Microsoft\\Windows\\Help|gone.hlp"}},
      {kRegFonts, {hklm + "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts|Gone Font"}},
      {kRegAppPaths, {hklm + "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe|-"}},
      {kRegInvalidSoftware,
       {hklm + "SoftWare\\EmptyVendor|-", hklm + "SoftWare\\Wow6432Node\\EmptyVendor32|-",
        hkcu + "SoftWare\\EmptyUser|-"}},
      {kRegUninstall,
       {hklm + "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\Stale|-",
        hklm + "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Broken|-",
        hklm + "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Broken32|-"}},
      {kRegHistoryLists,
       {hkcu + "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RecentDocs|MRUList",
        hkcu + "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RecentDocs|a",
        hkcu + "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RecentDocs\\.txt|c",
        hkcu + "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMru|a"}},
      {kRegFileExtensions,
       {hkcu + "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.aaa\\OpenWithList|-",
        hkcu + "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.aaa|-"}},
  };
  return expected;
}

TEST_F(CleanerRegScan, EachCategoryFindsWhatIsBrokenAndNothingElse) {
  // File types show how finely the finds are drawn: .gone names a class that does not exist, .bare
  // is empty and .typeonly has just a content type, so all three are listed. .okext names an
  // existing class and .listed also has an OpenWithProgids subkey, so both stay.
  TickAll();
  task_.StartScan(nullptr);
  const auto found = Found(task_);
  for (int i = 0; i < kRegCategoryCount; ++i) {
    SCOPED_TRACE(WideToUtf8(RegCategoryName(i)));
    const auto e = ExpectedFinds().find(i);
    // Absence from either map means no finds, so both sides are turned into an empty set before
    // they are compared. An unexpected find in a category without a row here fails too.
    const std::set<std::string> expected = e == ExpectedFinds().end() ? std::set<std::string>() : e->second;
    const auto f = found.find(i);
    EXPECT_EQ(f == found.end() ? std::set<std::string>() : f->second, expected);
  }
  int total = 0;
  for (const auto& [i, set] : found) total += static_cast<int>(set.size());
  // The sets drop duplicates and FoundCount does not, so an entry listed twice in one category
  // makes the two totals differ. CheckedCount being equal as well means that all finds start
  // ticked.
  EXPECT_EQ(task_.FoundCount, total);
  EXPECT_EQ(task_.CheckedCount(), total);
}

TEST_F(CleanerRegScan, AllUsersWalkLeavesTheListsAloneWhenTheUserWalkIsOff) {
  // The full scan finds two values under .DEFAULT. With the user's category unticked the protected
  // subkeys apply, so the one in RunMRU drops out and only Old's "X" is left.
  Tick({kRegAllUsersSettings});
  task_.StartScan(nullptr);
  EXPECT_EQ(Found(task_)[kRegAllUsersSettings], (std::set<std::string>{"HKEY_USERS\\.DEFAULT\\Software\\Old|X"}));
}

// What a clean installation keeps under Software is never offered, however
// empty; a vendor's empty key beside it is.
TEST_F(CleanerRegScan, KeysOfACleanInstallationAreNeverOfferedAsInvalidSoftware) {
  // The whole name has to match, without regard to case: "CLASSES" is a system key, while
  // "Policies2", "Registered" and "Microsoft Corporation" are not, though each shares its
  // beginning with one. An empty name is no system key.
  const struct {
    const wchar_t* name;
    bool system;
  } cases[] = {
      {L"Policies", true},
      {L"Registered Applications", true},
      {L"RegisteredApplications", true},
      {L"CLASSES", true},
      {L"Clients", true},
      {L"Microsoft", true},
      {L"Wow6432Node", true},
      {L"AppDataLow", true},
      {L"Wine", true},
      {L"EmptyVendor", false},
      {L"Policies2", false},
      {L"Registered", false},
      {L"", false},
      {L"Microsoft Corporation", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSystemSoftwareKey(c.name), c.system) << WideToUtf8(c.name);

  Tick({kRegInvalidSoftware});
  task_.StartScan(nullptr);
  std::set<std::string> offered;
  // The fixture holds empty system keys in the 64-bit view, in the 32-bit view and under the user,
  // next to one empty vendor key in each, so the filter is tried in all three places.
  for (const auto& e : task_.RegScanNodeArr[kRegInvalidSoftware]->Found)
    offered.insert(WideToUtf8(RegKeyText(RegEntryRoot(*e), e->KeyPath)));
  EXPECT_EQ(offered, (std::set<std::string>{"HKEY_CURRENT_USER\\SoftWare\\EmptyUser",
                                            "HKEY_LOCAL_MACHINE\\SoftWare\\EmptyVendor",
                                            "HKEY_LOCAL_MACHINE\\SoftWare\\Wow6432Node\\EmptyVendor32"}));
  task_.StartClean(nullptr, kRegInvalidSoftware);
  // These keys are as empty as the vendors' keys removed by the same clean, so only the name check
  // keeps them.
  for (const wchar_t* kept : {L"SOFTWARE\\Policies", L"SOFTWARE\\Registered Applications",
                              L"SOFTWARE\\Wow6432Node\\Policies", L"SOFTWARE\\Wow6432Node\\RegisteredApplications"})
    EXPECT_NE(fx_.registry.FindKey(kRegRootLocalMachine, kept), nullptr) << WideToUtf8(kept);
  EXPECT_NE(fx_.registry.FindKey(kRegRootCurrentUser, L"Software\\Policies"), nullptr);
  EXPECT_EQ(fx_.registry.FindKey(kRegRootLocalMachine, L"SOFTWARE\\EmptyVendor"), nullptr);
  EXPECT_EQ(fx_.registry.FindKey(kRegRootLocalMachine, L"SOFTWARE\\Wow6432Node\\EmptyVendor32"), nullptr);
}

TEST_F(CleanerRegScan, CleanRemovesExactlyWhatItListedAndRefusesProtectedKeys) {
  TickAll();
  task_.StartScan(nullptr);
  // One entry stays unticked, one value vanishes before the clean.
  tAG_KeyData& unticked = *task_.RegScanNodeArr[kRegFonts]->Found.front();
  // The entry is recognised by its address after the clean, so the clean has to leave entries it
  // keeps in place as the same objects.
  unticked.Ticked = false;
  // A protected key the list was made to hold (the scan never offers it).
  tAG_KeyData* planted = task_.AddInvalidKey(*task_.RegScanNodeArr[kRegInvalidSoftware], L"SoftWare\\Policies", L"", 16,
                                             kRegRootLocalMachine);
  // Nothing but the clean's own check stands between this ticked entry and the Policies key, so
  // the test shows that the clean does not rely on the scan having filtered.
  ASSERT_NE(planted, nullptr);
  planted->RootSelector = 2;
  {
    RegStoreKeyPtr key;
    // The key exists already; CreateKey is used here to open it. Deleting the value behind the
    // scanner's back leaves an entry in the list with nothing left to remove.
    ASSERT_EQ(fx_.registry.CreateKey(kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\Help", key), kRegOk);
    ASSERT_EQ(fx_.registry.DeleteValue(*key, L"gone.hlp"), kRegOk);
  }
  // Taken after gone.hlp was deleted, so its loss does not show up as something the clean removed.
  const std::set<std::string> before = Snapshot();
  const std::map<std::string, std::string> contents = Contents();
  // Read after the planting, so it includes the protected entry; the sums below subtract from this
  // number.
  const int found = task_.FoundCount;
  const int64_t foundSize = task_.FoundSize;
  int notices = 0;
  // The window's record of the clean: what it shows when the clean is over.
  TCleanProgress shown;
  // Set by hand, as the clean is started on the task directly and not through RunPageClean, which
  // would do it.
  shown.Total = task_.CheckedCount();
  // The -1 at the end cleans all categories. A category's index in its place limits the clean, and
  // its backup, to that one.
  task_.StartClean(
      [&](TBasicScanTask& t) {
        ++notices;
        shown.Notice(t, 100);
      },
      -1);
  // One report row for each ticked entry: only the unticked font is missing, hence found - 1.
  ASSERT_EQ(shown.Done.size(), static_cast<size_t>(found - 1));
  EXPECT_EQ(shown.Removed, task_.RemovedCount);
  int notRemoved = 0;
  for (const TResultRow& row : shown.Done) {
    EXPECT_EQ(row.Entry, nullptr) << "a report row ticks nothing";
    // Just one row may carry this outcome, the planted Policies entry. gone.hlp, which was no
    // longer there, is reported as "Removed", because the state the user asked for has been
    // reached.
    if (row.Column1 == L"Not removed") {
      ++notRemoved;
      EXPECT_NE(row.Column0.find(L"Policies"), std::wstring::npos) << WideToUtf8(row.Column0);
    } else {
      EXPECT_EQ(row.Column1, L"Removed");
    }
  }
  EXPECT_EQ(notRemoved, 1);
  const std::wstring backup = L"C:\\Tools\\Tarnwell\\BackUpDir\\Reg Scan\\2024-05-06 10-11-12.Reg";
  EXPECT_EQ(task_.BackupFile, backup);
  EXPECT_EQ(task_.BackupError, L"");
  // The report text takes the backup's name from the progress record, so it has to be copied over
  // before CleanReportText is called.
  shown.BackupFile = task_.BackupFile;
  EXPECT_EQ(CleanReportText(shown), L"Clean finished: " + std::to_wstring(found - 2) +
                                        L" item(s) removed, 1 could not be removed, listed below. Backed up to " +
                                        backup + L". Click on Scan Now to start a new scan.");

  // Kept: the unticked entry and the protected key, which says why.
  std::vector<std::string> kept;
  for (const auto& c : task_.RegScanNodeArr)
    for (const auto& e : c->Found) {
      kept.push_back(WideToUtf8(RegKeyText(RegEntryRoot(*e), e->KeyPath)));
      if (e.get() == &unticked) {
        // A reason is given only to an entry the clean tried and kept; this one was passed over
        // because it was not ticked.
        EXPECT_TRUE(e->Reason.empty());
      } else {
        EXPECT_NE(e->Reason.find(L"protected"), std::wstring::npos) << WideToUtf8(e->Reason);
      }
    }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept,
            (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                                      "HKEY_LOCAL_MACHINE\\SoftWare\\Policies"}));
  // Two of the found entries stay, the unticked font and the planted key. The value that vanished
  // beforehand counts as removed, and FoundCount falls to the 2 still listed.
  EXPECT_EQ(task_.RemovedCount, found - 2);
  EXPECT_EQ(task_.FoundCount, 2);
  // What leaves the list moves from FoundSize to RemovedSize, so the sum must equal the size
  // before the clean.
  EXPECT_EQ(task_.RemovedSize + task_.FoundSize, foundSize);
  EXPECT_EQ(notices, found - 1) << "every ticked entry is reported";

  // Exactly the listed values and keys (with what lies below the keys) are gone.
  const std::set<std::string> after = Snapshot();
  std::set<std::string> gone;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::inserter(gone, gone.end()));
  // Turns the expected finds into the snapshot's form. A value entry becomes one line, and a key
  // entry becomes all lines at or below that key.
  std::set<std::string> listed;
  for (const auto& [i, entries] : ExpectedFinds())
    for (const std::string& e : entries) {
      const std::string key = Up(Utf8ToWide(e.substr(0, e.find('|'))));
      const std::string value = Up(Utf8ToWide(e.substr(e.find('|') + 1)));
      // Left out because they must not appear in the difference: the font was unticked, and
      // gone.hlp was already missing from the first snapshot.
      if (e.find("Policies") != std::string::npos || e.find("Gone Font") != std::string::npos ||
          e.find("gone.hlp") != std::string::npos)
        continue;
      if (value != "-") {
        listed.insert(key + "|" + value);
        continue;
      }
      // The character after the prefix must be a separator. Without that check, a key would also
      // claim a neighbour whose name merely starts the same way, as ".GONE" would claim ".GONE2".
      for (const std::string& s : before)
        if (s.size() > key.size() && s.compare(0, key.size(), key) == 0 &&
            (s[key.size()] == '|' || s[key.size()] == '\\'))
          listed.insert(s);
    }
  // Equality works in both directions: anything removed beyond the list fails, and so does a
  // listed item that is still there.
  EXPECT_EQ(gone, listed);
  // Cleaned under the root each entry was found under.
  EXPECT_EQ(fx_.registry.FindKey(kRegRootCurrentUser, L"Software\\EmptyUser"), nullptr);
  EXPECT_NE(fx_.registry.FindKey(kRegRootLocalMachine, L"SOFTWARE\\Policies"), nullptr);
}

// Before anything goes, what goes is written to a .reg backup in the backup
// tree's "Reg Scan" folder, under a name not taken yet; imported again, it
// brings back every key and value the clean removed, data and all.
TEST_F(CleanerRegScan, CleanWritesABackupThatBringsBackWhatItRemoved) {
  // Takes the name the backup would otherwise get, which forces the new file to the same name with
  // " _2" added.
  fx_.backup.files[fx_.backup.folder + L"\\2024-05-06 10-11-12.Reg"] = "an earlier backup";
  TickAll();
  task_.StartScan(nullptr);
  // Contents and not Snapshot, because the restored registry must match in type and data and not
  // just in names.
  const std::map<std::string, std::string> before = Contents();
  // Guards the round trip below: with few or no finds, restoring them would prove little.
  ASSERT_GT(task_.FoundCount, 20);
  task_.StartClean(nullptr, -1);
  ASSERT_EQ(task_.BackupError, L"");
  const std::wstring file = fx_.backup.folder + L"\\2024-05-06 10-11-12 _2.Reg";
  EXPECT_EQ(task_.BackupFile, file);
  // The earlier file and one new one, so the clean leaves no temporary file beside its backup.
  ASSERT_EQ(fx_.backup.files.size(), 2u);
  EXPECT_EQ(fx_.backup.files[fx_.backup.folder + L"\\2024-05-06 10-11-12.Reg"], "an earlier backup")
      << "an earlier backup was overwritten";
  const std::string& text = fx_.backup.files[file];
  ASSERT_GE(text.size(), 2u);
  // These two bytes are the byte order mark of UTF-16 in little-endian order, which tells a reader
  // how to decode the rest.
  EXPECT_EQ(text.substr(0, 2), "\xFF\xFE") << "written as the system's registry editor writes";
  // Shows that the clean did change the registry. If it had removed nothing, the final comparison
  // would pass without the backup being of any use.
  EXPECT_NE(Contents(), before);
  // Imported over the cleaned registry, not into an empty one, because a user would restore it on
  // top of what is left.
  const RegImportCounts counts = fx_.registry.LoadRegText(text);
  EXPECT_EQ(counts.rejected, 0);
  EXPECT_EQ(counts.failed, 0);
  EXPECT_EQ(Contents(), before);

  // A clean of a category alone backs up that category alone.
  Tick({kRegAppPaths});
  task_.StartScan(nullptr);
  // The import has brought gone.exe back, so the scan finds it again. It is the only one of the
  // fixture's three application paths whose file is missing.
  ASSERT_EQ(task_.FoundCount, 1);
  task_.StartClean(nullptr, kRegAppPaths);
  // An empty registry, so whatever it holds after the import can only have come from the backup.
  MemRegistry alone;
  alone.LoadRegText(fx_.backup.files[task_.BackupFile]);
  EXPECT_NE(
      alone.FindValue(kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe", L""),
      nullptr);
  EXPECT_EQ(alone.FindKey(kRegRootCurrentUser, L"Software\\Vendor\\App"), nullptr);
}

// A clean whose backup cannot be written removes nothing and says why: no
// place for it, a folder or file that cannot be made, a disk that fills
// half way (whose half a file is removed again), a stop before the end.
TEST_F(CleanerRegScan, CleanWhoseBackupCannotBeWrittenRemovesNothing) {
  // One way to fail per row, with the other settings neutral: an empty failCreate lets the file be
  // made, and -1 in failAfter sets no limit on the writing. The 300 lets the file be started
  // before the disk fills.
  const struct {
    const char* what;
    bool noSink;
    const wchar_t* failCreate;
    int64_t failAfter;
    bool stop;
    const wchar_t* says;
  } cases[] = {
      {"no backup place", true, L"", -1, false, L"no folder for the backup was given"},
      {"file not made", false, L"access is denied", -1, false, L"access is denied"},
      {"disk full", false, L"", 300, false, L"the disk is full"},
      {"stopped", false, L"", -1, true, L"stopped before the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fixture of its own for each case, so that no case begins with a registry or backup folder
    // touched by the one before.
    CleanerFixture fx;
    ASSERT_EQ(fx.registry.LoadRegText(kFixture).rejected, 0);
    NoticeEveryReportHost host;
    TRegScanTask task(host, 0, fx.Seams());
    task.Backup = c.noSink ? nullptr : &fx.backup;
    fx.backup.failCreate = c.failCreate;
    fx.backup.failAfter = c.failAfter;
    for (int i = 0; i < kRegCategoryCount; ++i) task.SetCategoryTicked(i, true);
    task.StartScan(nullptr);
    const int found = task.FoundCount;
    ASSERT_GT(found, 5);
    int notices = 0;
    // The stop arrives while the backup is written: the job's pump runs.
    if (c.stop) host.onPump = [&task] { task.RequestStop(); };
    // Kept as a list in scan order, so the comparison at the end also notices entries that were
    // moved or listed twice.
    std::vector<std::string> keysBefore;
    for (const auto& cat : task.RegScanNodeArr)
      for (const auto& e : cat->Found) keysBefore.push_back(WideToUtf8(e->KeyPath + L"|" + e->ValueName));
    // The scan ran on the task directly, so the page is stepped to ScanDone by hand; RunPageClean
    // starts from there.
    TCleanerPageMachine page;
    page.BeginScan();
    page.EndScan();
    TCleanProgress progress;
    RunPageClean(page, task, progress, [&](TBasicScanTask&) { ++notices; });
    EXPECT_NE(task.BackupError.find(c.says), std::wstring::npos) << WideToUtf8(task.BackupError);
    // The window reports from the progress record, so the reason must reach it even though no
    // entry was ever processed.
    EXPECT_EQ(progress.BackupError, task.BackupError);
    EXPECT_EQ(task.BackupFile, L"");
    // No notice means that no entry was reached: the backup has to be complete before the first
    // removal.
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(task.RemovedCount, 0);
    EXPECT_EQ(task.FoundCount, found);
    EXPECT_TRUE(fx.backup.files.empty()) << "half a backup was left";
    EXPECT_EQ(CleanReportText(progress),
              L"Nothing was removed: " + task.BackupError + L". Click on Scan Now to start a new scan.");
    std::vector<std::string> keysAfter;
    for (const auto& cat : task.RegScanNodeArr)
      for (const auto& e : cat->Found) keysAfter.push_back(WideToUtf8(e->KeyPath + L"|" + e->ValueName));
    EXPECT_EQ(keysAfter, keysBefore);
    for (const char* key : {"Software\\Vendor\\App", "Software\\EmptyUser"})
      EXPECT_NE(fx.registry.FindKey(kRegRootCurrentUser, Utf8ToWide(key)), nullptr) << key;
    EXPECT_NE(fx.registry.FindValue(kRegRootCurrentUser, L"Software\\Vendor\\App", L"Path"), nullptr);
    EXPECT_NE(
        fx.registry.FindKey(kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe"),
        nullptr);
  }
}

// A value that holds a list of paths is judged path by path: "missing" only
// when every path names nothing. Through the settings walk and the
// application paths, as Windows writes them (App Paths\iexplore.exe's
// "Path" with its ";" at the end).
TEST_F(CleanerRegScan, PathListsAreMissingOnlyWhenEveryPathIsMissing) {
  // Makes the Internet Explorer folder exist, so the first two rows differ only in the closing
  // ";", which must not count as a missing path.
  fx_.fs.AddFile(L"C:\\Program Files\\Internet Explorer\\iexplore.exe");
  // Three rules meet here. Blank parts are skipped, so ";;C:\Missing\one" is judged by its one
  // path. A program is judged without its arguments, so the ";" in "/list=a;b" separates nothing
  // and the missing folders after "/dirs=" do not matter. Text that cannot be resolved to a path,
  // like "%NoSuchName%" or "just text", is not called missing, and one such part keeps the whole
  // list.
  const struct {
    const wchar_t* text;
    bool missing;
  } cases[] = {
      {L"C:\\Program Files\\Internet Explorer;", false},
      {L"C:\\Program Files\\Internet Explorer", false},
      {L"C:\\Program Files\\App;C:\\windows\\system32", false},
      {L"C:\\Program Files\\App;C:\\windows\\system32;", false},
      {L" C:\\Program Files\\App ; ;C:\\windows ", false},
      {L"C:\\Missing\\one;C:\\Program Files\\App;C:\\Missing\\two", false},
      {L"C:\\Missing\\one;C:\\Missing\\two;", true},
      {L"C:\\Missing\\one;", true},
      {L";;C:\\Missing\\one", true},
      {L"\"C:\\Program Files\\App\\app.exe\" /x", false},
      {L"\"C:\\Missing\\gone.exe\" /x", true},
      {L"\"C:\\Program Files\\App\\app.exe\" /list=a;b", false},
      {L"\"C:\\Missing\\gone.exe\" /list=a;b", true},
      {L"C:\\Program Files\\App\\app.exe /dirs=C:\\Missing\\a;C:\\Missing\\b", false},
      {L"%SystemRoot%\\system32", false},
      {L"%SystemRoot%\\system32\\gone.dll", true},
      {L"\"%SystemRoot%\\system32\\gone.dll\" -x", true},
      {L"%SystemRoot%\\system32;%SystemRoot%;", false},
      {L"%SystemRoot%\\gone;%ProgramFiles%\\gone too", true},
      {L"%SystemRoot%\\gone;%ProgramFiles%\\App", false},
      {L"%NoSuchName%\\x.dll;C:\\Missing\\one", false},
      {L"just text; more text", false},
  };
  const std::wstring key = L"SOFTWARE\\TwPathLists";
  const std::wstring appPaths = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  // The row number is part of both the value's and the application's name, so the finds can be
  // matched to their row afterwards.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SetRaw(fx_.registry, kRegRootLocalMachine, key, L"v" + std::to_wstring(i), kRegTypeExpandSz,
           SzBytes(cases[i].text));
    // An application path whose default is blank names its folders in "Path".
    const std::wstring app = appPaths + L"tw" + std::to_wstring(i) + L".exe";
    SetRaw(fx_.registry, kRegRootLocalMachine, app, L"", kRegTypeSz, SzBytes(L" "));
    // Stored as plain text here and as expandable text in the settings key above. The same results
    // are expected from both, so "%SystemRoot%" has to be expanded in either type.
    SetRaw(fx_.registry, kRegRootLocalMachine, app, L"Path", kRegTypeSz, SzBytes(cases[i].text));
  }
  SetRaw(fx_.registry, kRegRootLocalMachine, appPaths + L"iexplore.exe", L"", kRegTypeSz,
         SzBytes(L"C:\\Program Files\\Internet Explorer\\iexplore.exe"));
  SetRaw(fx_.registry, kRegRootLocalMachine, appPaths + L"iexplore.exe", L"Path", kRegTypeSz,
         SzBytes(L"C:\\Program Files\\Internet Explorer;"));
  Tick({kRegSystemSettings, kRegAppPaths});
  task_.StartScan(nullptr);
  // Not const, because the lookups below use operator[], which adds an empty set for a category
  // without finds.
  auto found = Found(task_);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(WideToUtf8(cases[i].text));
    const std::string n = std::to_string(i);
    // A row is checked in three places: as a value of its own, as an application's "Path" met by
    // the settings walk, and as that application's whole key in the App Paths category. All three
    // have to agree.
    EXPECT_EQ(found[kRegSystemSettings].count("HKEY_LOCAL_MACHINE\\SOFTWARE\\TwPathLists|v" + n),
              cases[i].missing ? 1u : 0u);
    const std::string app = "HKEY_LOCAL_MACHINE\\" + WideToUtf8(appPaths) + "tw" + n + ".exe";
    EXPECT_EQ(found[kRegSystemSettings].count(app + "|Path"), cases[i].missing ? 1u : 0u);
    EXPECT_EQ(found[kRegAppPaths].count(app + "|-"), cases[i].missing ? 1u : 0u);
  }
  // Searches all categories, so a valid entry reported in an unexpected place would be noticed as
  // well.
  for (const auto& [category, entries] : found)
    for (const std::string& e : entries) EXPECT_EQ(e.find("iexplore"), std::string::npos) << e;

  // Cleaned, the valid value stays.
  task_.StartClean(nullptr, -1);
  EXPECT_NE(fx_.registry.FindValue(kRegRootLocalMachine, appPaths + L"iexplore.exe", L"Path"), nullptr);
}

TEST_F(CleanerRegScan, EstimatesSizeTheScanAndAStopKeepsTheLaterOnes) {
  const std::wstring keyPath = L"Software\\TarnwellUninstaller\\EstimateProgress";
  // The task takes the key as one text with the root in front, while the registry calls further
  // down want root and path apart; hence the separate keyPath.
  task_.EstimateKey = L"HKEY_CURRENT_USER\\" + keyPath;
  // Nothing stored: the defaults times 1.2 (Shared Dll's 392 -> 470, Files
  // Associations 3336 -> 4003, Context Menu 0).
  Tick({kRegSharedDlls, kRegFileAssociations, kRegContextMenu});
  task_.StartScan(nullptr);
  EXPECT_FALSE(task_.EstimateLoaded);
  EXPECT_TRUE(task_.EstimateSaved);
  // 392 x 1.2 = 470.4 and 3336 x 1.2 = 4003.2; the fraction is dropped for each category before
  // they are added, giving 4473.
  EXPECT_EQ(task_.ProgressTotal, 470 + 4003);

  // The next scan starts from what this one examined (5 values; the keys of
  // SOFTWARE\Classes and what the file types hold).
  const int32_t sharedExamined = task_.RegScanNodeArr[kRegSharedDlls]->Examined;
  const int32_t classesExamined = task_.RegScanNodeArr[kRegFileAssociations]->Examined;
  // Four values in the 64-bit SharedDlls key and one in the 32-bit key. Values that turn out to be
  // fine are counted too, since the estimate measures work and not finds.
  EXPECT_EQ(sharedExamined, 5);
  EXPECT_EQ(classesExamined, 20);
  Tick({kRegSharedDlls, kRegFileAssociations});
  task_.StartScan(nullptr);
  EXPECT_TRUE(task_.EstimateLoaded);
  // Stored counts are used as they are, without the factor of 1.2 that the defaults get.
  EXPECT_EQ(task_.ProgressTotal, sharedExamined + classesExamined);

  // A stop during "Files Associations" (5): 0 to 4 keep what they counted,
  // 5 to 16 the estimates this scan started from.
  TRegScanTask fresh(host_, 0, fx_.Seams());
  // A new task pointed at the same stored estimates, so what it starts from can only have come out
  // of the registry.
  fresh.EstimateKey = task_.EstimateKey;
  for (int i = 0; i <= kRegFileAssociations; ++i)
    fresh.SetCategoryTicked(i, i == kRegSharedDlls || i == kRegActiveX || i == kRegFileAssociations);
  fresh.SetCategoryTicked(kRegFonts, true);
  // The stop comes from inside the progress callback, at the first notice of the file type
  // category. Shared DLLs and ActiveX are finished by then, and Fonts has not been reached.
  fresh.StartScan([](TBasicScanTask& t) {
    if (t.CategoryIndex == kRegFileAssociations) t.RequestStop();
  });
  std::vector<std::wstring> lines;
  ASSERT_TRUE(LoadProgressEstimate(fx_.registry, fresh.EstimateKey, kEstimateValueName, kEstimateSignature, lines));
  // One line for each of the 17 categories in index order, ticked or not, which is why a category
  // constant can serve as the index below.
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[kRegSharedDlls], L"Shared Dll's=5");
  EXPECT_NE(lines[kRegActiveX], L"ActiveX,OLE/COM=0");
  // The interrupted category keeps the earlier full count. Saving what it had reached would make
  // the next scan's total too small.
  EXPECT_EQ(lines[kRegFileAssociations], L"Files Associations=" + std::to_wstring(classesExamined));
  EXPECT_EQ(lines[kRegFonts], L"Invalid Fonts Sections=0") << "a stored count of 0 stands for an unscanned category";
  EXPECT_EQ(lines[kRegEmptyKeys], L"Empty Registry Keys=0");
  // Ticked and with a missing font in the fixture, so an empty list shows that the scan ended
  // before it got there.
  EXPECT_TRUE(fresh.RegScanNodeArr[kRegFonts]->Found.empty());

  // A damaged value: the defaults times 1.2 again.
  RegStoreKeyPtr key;
  ASSERT_EQ(fx_.registry.CreateKey(kRegRootCurrentUser, keyPath, key), kRegOk);
  uint32_t type = 0;
  std::string data;
  ASSERT_EQ(fx_.registry.QueryValue(*key, kEstimateValueName, type, data), kRegOk);
  // Flips a single bit in the last byte. The type and length remain valid, so the damage has to be
  // noticed from the content, and the whole value is then set aside.
  data.back() = static_cast<char>(data.back() ^ 0x40);
  ASSERT_EQ(fx_.registry.SetValue(*key, kEstimateValueName, type, data), kRegOk);
  Tick({kRegSharedDlls, kRegFileAssociations});
  task_.StartScan(nullptr);
  EXPECT_FALSE(task_.EstimateLoaded);
  EXPECT_EQ(task_.ProgressTotal, 470 + 4003);
}

TEST_F(CleanerRegScan, CategoriesThatExamineNothingCompleteEmpty) {
  Tick({kRegServices, kRegEmptyKeys});
  // Both categories have nothing to walk. The scan must still run to its end and clear Running.
  task_.StartScan(nullptr);
  EXPECT_EQ(task_.FoundCount, 0);
  EXPECT_FALSE(task_.Running);
}

TEST_F(CleanerRegScan, HostileRegistryContentIsExaminedWithoutHarm) {
  // Names of the longest size the registry allows, data of 40,000
  // characters, a lone "%", keys that vanish while the walk is in them.
  SetRaw(fx_.registry, kRegRootCurrentUser, L"Software\\Hostile", std::wstring(16383, L'n'), kRegTypeSz,
         SzBytes(L"C:\\Missing\\" + std::wstring(40000, L'x')));
  SetRaw(fx_.registry, kRegRootCurrentUser, L"Software\\Hostile", L"Percent", kRegTypeExpandSz, SzBytes(L"%"));
  SetRaw(fx_.registry, kRegRootCurrentUser, L"Software\\Hostile\\" + std::wstring(255, L'k'), L"v", kRegTypeSz,
         SzBytes(L"%UNKNOWN%\\x.exe"));
  // Enough keys that the tree can be deleted while some are visited and others are still waiting.
  for (int i = 0; i < 30; ++i)
    SetRaw(fx_.registry, kRegRootCurrentUser, L"Software\\Vanishing\\K" + std::to_wstring(i), L"v", kRegTypeSz,
           SzBytes(L"C:\\Missing\\v.exe"));
  Tick({kRegUserSettings});
  int reports = 0;
  task_.StartScan([&](TBasicScanTask& t) {
    // Deletes the tree at the 40th report or on reaching a key starting with K3, whichever comes
    // first, so it happens whatever the order of the walk. It can run more than once; later calls
    // find nothing to delete.
    if (++reports == 40 || t.ItemText.find(L"Vanishing\\K3") != std::wstring::npos)
      fx_.registry.DeleteKeyTree(kRegRootCurrentUser, L"Software\\Vanishing");
  });
  EXPECT_FALSE(task_.Running);
  const auto found = Found(task_)[kRegUserSettings];
  // The full 16383 characters are compared, so a name cut at some buffer size would not match.
  EXPECT_TRUE(found.count("HKEY_CURRENT_USER\\Software\\Hostile|" + std::string(16383, 'n')));
  // A lone "%" names no path at all, so it must not be reported as a missing one.
  EXPECT_FALSE(found.count("HKEY_CURRENT_USER\\Software\\Hostile|Percent"));
}

// A name holding a NUL is listed whole, never as the value the NUL would
// cut it to ("Victim"), nor as the key that holds a subkey named "<NUL>x".
// A .reg backup cannot hold such a name: the clean keeps it and says why,
// and removes the rest of what it found.
TEST_F(CleanerRegScan, NamesHoldingANulAreListedWholeAndKeptForWantOfABackup) {
  using namespace std::string_literals;
  MemRegistry& reg = fx_.registry;
  const std::wstring base = L"Software\\NulNames";
  // The s suffix makes the literal a string with its full length; as a plain literal it would end
  // at the NUL. The "\0x" is a NUL followed by the letter x.
  const std::wstring nulKey = base + L"\\"s + L"\0x"s;
  const std::wstring exts = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";
  // Points to a file that exists, while the value with the longer name points to a missing one. If
  // the name were cut at the NUL, this valid value would be listed and then deleted.
  SetRaw(reg, kRegRootCurrentUser, base, L"Victim", kRegTypeSz, SzBytes(L"C:\\Program Files\\App\\app.exe"));
  SetRaw(reg, kRegRootCurrentUser, base, L"Victim\0x"s, kRegTypeSz, SzBytes(L"C:\\Missing\\v.exe"));
  SetRaw(reg, kRegRootCurrentUser, nulKey, L"a", kRegTypeSz, SzBytes(L"C:\\Missing\\a.exe"));
  // Plain text in the same key, which must not be listed. It also shows whether the clean took
  // more of the key than the value it found.
  SetRaw(reg, kRegRootCurrentUser, nulKey, L"kept", kRegTypeSz, SzBytes(L"text"));
  RegStoreKeyPtr made;
  ASSERT_EQ(reg.CreateKey(kRegRootCurrentUser, exts + L"\\"s + L"\0"s + L"\\OpenWithList", made), kRegOk);

  Tick({kRegUserSettings, kRegFileExtensions});
  task_.StartScan(nullptr);
  // Keeps only the entries this test is about: the fixture's own finds, such as .aaa, also turn up
  // in these two categories.
  std::set<std::wstring> found;
  for (const auto& c : task_.RegScanNodeArr)
    for (const auto& e : c->Found)
      if (RegNameHoldsNul(e->KeyPath) || RegNameHoldsNul(e->ValueName) ||
          e->KeyPath.find(L"NulNames") != std::wstring::npos)
        found.insert(e->KeyPath + L"|" + (c->KeyEntries ? L"-" : e->ValueName));
  // The last two belong together: the OpenWithList key is empty, and the file extension above it
  // holds nothing else, so both are listed just as the fixture's .aaa pair is.
  EXPECT_EQ(found, (std::set<std::wstring>{base + L"|Victim\0x"s, nulKey + L"|a", exts + L"\\"s + L"\0"s + L"|-",
                                           exts + L"\\"s + L"\0"s + L"\\OpenWithList|-"}));

  task_.StartClean(nullptr, -1);
  // Names that cannot be backed up do not stop the clean. A backup is still written for the other
  // entries, unlike a failure of the file itself, which stops everything.
  EXPECT_NE(task_.BackupFile, L"");
  EXPECT_NE(reg.FindValue(kRegRootCurrentUser, base, L"Victim\0x"s), nullptr);
  EXPECT_NE(reg.FindValue(kRegRootCurrentUser, base, L"Victim"), nullptr);
  EXPECT_NE(reg.FindValue(kRegRootCurrentUser, nulKey, L"a"), nullptr);
  EXPECT_NE(reg.FindValue(kRegRootCurrentUser, nulKey, L"kept"), nullptr);
  EXPECT_NE(reg.FindKey(kRegRootCurrentUser, exts + L"\\"s + L"\0"s + L"\\OpenWithList"), nullptr);
  EXPECT_NE(reg.FindKey(kRegRootCurrentUser, exts + L"\\.bbb\\OpenWithList"), nullptr);
  EXPECT_NE(reg.FindValue(kRegRootCurrentUser, L"Software\\Vendor\\App", L"Plain"), nullptr);
  // An ordinary find in the same category did go, so the refusal is made entry by entry.
  EXPECT_EQ(reg.FindValue(kRegRootCurrentUser, L"Software\\Vendor\\App", L"Path"), nullptr);
  std::set<std::wstring> kept;
  for (const auto& c : task_.RegScanNodeArr)
    for (const auto& e : c->Found) {
      kept.insert(e->KeyPath + L"|" + (c->KeyEntries ? L"-" : e->ValueName));
      EXPECT_NE(e->Reason.find(L"holds a NUL"), std::wstring::npos) << WideToUtf8(e->Reason);
    }
  // What remains equals what was selected above, so the entries with a NUL all stayed and the
  // others found by this scan are gone.
  EXPECT_EQ(kept, found);
}

// An entry that is a registry link (an Uninstall entry naming another
// key), or holds one below it (an application path with a subkey that is
// one), leads the scan to what the link names. .reg text cannot say that a
// key is a link: such an entry stays, with its reason, its backup holds
// nothing of the key the link names, and that key and the link keep
// everything. The plain entries beside them still go.
TEST_F(CleanerRegScan, AnEntryMeetingARegistryLinkStaysAndItsBackupHoldsNothingThroughIt) {
  MemRegistry& reg = fx_.registry;
  const std::wstring canary = L"SOFTWARE\\TwCanary";
  const std::wstring linkedEntry = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TwLinked";
  const std::wstring appPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\twlinked.exe";
  // This missing program makes the linked Uninstall entry look broken. The entry has no such value
  // of its own, so it can be found only by reading through the link.
  SetRaw(reg, kRegRootLocalMachine, canary, L"UninstallString", kRegTypeSz, SzBytes(L"C:\\Missing\\canary.exe"));
  SetRaw(reg, kRegRootLocalMachine, canary, L"Secret", kRegTypeSz, SzBytes(L"canary secret"));
  // Broken in its own right, unlike the first case: here the link lies one level down, and
  // removing or backing up the whole key would run into it.
  SetRaw(reg, kRegRootLocalMachine, appPath, L"", kRegTypeSz, SzBytes(L"C:\\Missing\\twlinked.exe"));
  ASSERT_TRUE(reg.MakeLink(kRegRootLocalMachine, linkedEntry, kRegRootLocalMachine, canary));
  ASSERT_TRUE(reg.MakeLink(kRegRootLocalMachine, appPath + L"\\More", kRegRootLocalMachine, canary));

  Tick({kRegAppPaths, kRegUninstall});
  task_.StartScan(nullptr);
  const std::string hklm = "HKEY_LOCAL_MACHINE\\";
  const std::set<std::string> listed = Found(task_)[kRegUninstall];
  // Both entries must be in the list first. If the scan had missed them, their staying would say
  // nothing about the clean.
  ASSERT_TRUE(listed.count(hklm + WideToUtf8(linkedEntry) + "|-")) << "the scan reads through the entry's link";
  ASSERT_TRUE(Found(task_)[kRegAppPaths].count(hklm + WideToUtf8(appPath) + "|-"));

  task_.StartClean(nullptr, -1);
  ASSERT_EQ(task_.BackupError, L"");
  // Maps each remaining entry's path to its reason; exactly the two entries that involve a link
  // may be left.
  std::map<std::wstring, std::wstring> kept;
  for (const auto& c : task_.RegScanNodeArr)
    for (const auto& e : c->Found) kept[e->KeyPath] = e->Reason;
  EXPECT_EQ(kept.size(), 2u);
  for (const std::wstring& entry : {linkedEntry, appPath})
    EXPECT_NE(kept[entry].find(L"registry link"), std::wstring::npos)
        << WideToUtf8(entry) << ": " << WideToUtf8(kept[entry]);
  const MemRegistry::Node* link = reg.FindKey(kRegRootLocalMachine, linkedEntry);
  // Checks that the key is still a link and not an ordinary key put in its place, for instance by
  // a removal followed by a copy.
  EXPECT_TRUE(link && link->link);
  link = reg.FindKey(kRegRootLocalMachine, appPath + L"\\More");
  EXPECT_TRUE(link && link->link);
  EXPECT_NE(reg.FindValue(kRegRootLocalMachine, canary, L"Secret"), nullptr);
  EXPECT_NE(reg.FindValue(kRegRootLocalMachine, canary, L"UninstallString"), nullptr);
  // The plain ones went, after their backup.
  EXPECT_EQ(reg.FindKey(kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe"),
            nullptr);
  EXPECT_EQ(reg.FindKey(kRegRootLocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Broken"),
            nullptr);
  // Asserted before the lookup, since operator[] on a missing name would quietly add an empty file
  // to search in.
  ASSERT_EQ(fx_.backup.files.count(task_.BackupFile), 1u);
  const std::string& bytes = fx_.backup.files[task_.BackupFile];
  // Skips the two bytes of the byte order mark, which are not part of the text.
  const std::wstring text = DecodeUtf16LE(std::string_view(bytes).substr(2));
  // Proves that the decoded text really is the backup of this clean; only then do the two checks
  // for absence mean anything.
  EXPECT_NE(text.find(L"\\Uninstall\\Broken]"), std::wstring::npos);
  EXPECT_EQ(text.find(L"canary"), std::wstring::npos) << WideToUtf8(text);
  EXPECT_EQ(text.find(L"TwLinked"), std::wstring::npos);
}

// A store in which every key has one subkey that opens as the key itself
// again (as a subkey named "<NUL>" did when its name was cut at the NUL):
// the settings walk still ends, no deeper than the registry nests keys.
class SelfNestingStore : public RegistryStore {
 public:
  // Root, path and name are ignored: the three ways to open a key all end in Open, which succeeds
  // and counts. The depth limit is thus the only thing that can end the walk.
  long OpenKey(uint32_t, std::wstring_view, RegStoreKeyPtr& key) override { return Open(key); }
  long OpenSubKey(RegStoreKey&, std::wstring_view, RegStoreKeyPtr& key) override { return Open(key); }
  long CreateKey(uint32_t, std::wstring_view, RegStoreKeyPtr& key, bool*) override { return Open(key); }
  // Offers one subkey at index 0 and then ends the list, so the walk goes deeper but does not
  // branch. With two subkeys, the number of keys would double at each level.
  long EnumKey(RegStoreKey&, uint32_t index, std::wstring& name) override {
    if (index > 0) return kRegNoMoreItems;
    name = std::wstring(1, L'\0');
    return kRegOk;
  }
  // One harmless text per key, which adds to Examined without producing a find.
  long EnumValue(RegStoreKey&, uint32_t index, std::wstring& name, uint32_t& type, std::string& data) override {
    if (index > 0) return kRegNoMoreItems;
    name = L"v";
    type = kRegTypeSz;
    data = SzBytes(L"text");
    return kRegOk;
  }
  // Answers that nothing is stored, so no saved estimate can be read; writing one back is accepted
  // and dropped by SetValue.
  long QueryValue(RegStoreKey&, std::wstring_view, uint32_t&, std::string&) override { return kRegNotFound; }
  long SetValue(RegStoreKey&, std::wstring_view, uint32_t, std::string_view) override { return kRegOk; }
  long DeleteValue(RegStoreKey&, std::wstring_view) override { return kRegOk; }
  long DeleteKeyTree(uint32_t, std::wstring_view) override { return kRegOk; }
  int opened = 0;

 private:
  long Open(RegStoreKeyPtr& key) {
    ++opened;
    // Hands the caller a new key object on each call, so closing one level does not affect the
    // others although they stand for the same key.
    key = std::make_unique<RegStoreKey>();
    return kRegOk;
  }
};

TEST(CleanerRegScanWalk, AKeyThatOpensItselfAgainEndsTheWalkAtTheRegistrysDepth) {
  CleanerFixture fx;
  SelfNestingStore store;
  NoticeEveryReportHost host;
  // The seams are put together by hand, so that only the registry is replaced and files and
  // protection still come from the fixture.
  TRegScanTask task(host, 0, {fx.fs, store, fx.protect});
  for (int i = 0; i < kRegCategoryCount; ++i) task.SetCategoryTicked(i, i == kRegUserSettings);
  task.StartScan(nullptr);
  EXPECT_FALSE(task.Running);
  // The root, the keys entered, and the estimates read and saved.
  EXPECT_GE(store.opened, static_cast<int>(kRegMaxKeyDepth));
  // The lower bound shows that the walk goes all the way down; the upper one leaves 8 opens for
  // the root and the estimates, so a walk that went on well past the limit would fail.
  EXPECT_LE(store.opened, static_cast<int>(kRegMaxKeyDepth) + 8);
  // Each key entered is examined: its value and its one subkey.
  EXPECT_EQ(task.RegScanNodeArr[kRegUserSettings]->Examined, 2 * static_cast<int>(kRegMaxKeyDepth));
}

// Keys that come and go while the walk is in their parent: a key added
// before the one being visited shifts the indexes, and a walk by index met
// that key again. Each key is reported and listed once.
class GrowingRegistry : public MemRegistry {
 public:
  // Changes the tree at the worst moment, when the walk has chosen K5 but not yet opened it. The
  // call is then passed on, so K5 itself is visited normally.
  long OpenWalkedSubKey(RegStoreKey& parent, std::wstring_view name, RegStoreKeyPtr& key) override {
    if (name == L"K5" && !grown) {
      // Set before the tree is touched, so the change happens once. The test also reads it, to be
      // sure that the walk came through here.
      grown = true;
      // These names sort before the K keys and so push them three places on. A walk by index would
      // then come back to keys it has already visited.
      for (const wchar_t* early : {L"A1", L"A2", L"A3"}) {
        RegStoreKeyPtr made;
        CreateKey(kRegRootCurrentUser, std::wstring(L"Software\\Churn\\") + early, made);
      }
      // K6 is the next key in line, which tests the other half: a key noted earlier may be gone by
      // the time the walk gets to it.
      DeleteKeyTree(kRegRootCurrentUser, L"Software\\Churn\\K6");
    }
    return MemRegistry::OpenWalkedSubKey(parent, name, key);
  }
  bool grown = false;
};

TEST(CleanerRegScanWalk, KeysComingAndGoingDuringTheWalkAreListedOnce) {
  CleanerFixture fx;
  GrowingRegistry reg;
  for (int i = 0; i < 8; ++i)
    SetRaw(reg, kRegRootCurrentUser, L"Software\\Churn\\K" + std::to_wstring(i), L"v", kRegTypeSz,
           SzBytes(L"C:\\Missing\\v.exe"));
  NoticeEveryReportHost host;
  TRegScanTask task(host, 0, {fx.fs, reg, fx.protect});
  for (int i = 0; i < kRegCategoryCount; ++i) task.SetCategoryTicked(i, i == kRegUserSettings);
  // A notice without a new report repeats the last text.
  std::vector<std::wstring> texts;
  task.StartScan([&](TBasicScanTask& t) {
    // Only neighbouring repeats are dropped. A key met a second time later on would add its text
    // again and be counted twice below.
    if (texts.empty() || texts.back() != t.ItemText) texts.push_back(t.ItemText);
  });
  std::map<std::wstring, int> reported;
  for (const std::wstring& text : texts) ++reported[text];
  // If the walk did not go through OpenWalkedSubKey, the tree would stay still and the checks
  // below would pass without testing anything.
  ASSERT_TRUE(reg.grown);
  std::map<std::wstring, int> listed;
  // Counted by key path; as each K key has a single value, a count of 2 would mean the key was
  // visited twice.
  for (const auto& e : task.RegScanNodeArr[kRegUserSettings]->Found) ++listed[e->KeyPath];
  for (int i = 0; i < 8; ++i) {
    const std::wstring key = L"Software\\Churn\\K" + std::to_wstring(i);
    // K6 went before the walk reached it; the others are there once each.
    EXPECT_EQ(listed[key], i == 6 ? 0 : 1) << WideToUtf8(key);
  }
  // Covers all texts reported, the added A keys included: whether the walk meets those is left
  // open, but none may be reported twice.
  for (const auto& [text, times] : reported) EXPECT_EQ(times, 1) << WideToUtf8(text);
}

}  // namespace
