// The complete-uninstall page's rules without its windows: the core-process
// refusals however the path is spelt, the wizard's target description, the
// pickers' path-tree children and process icons, the dialogs' states and
// the script answers that drive them; the result rows' texts and the
// summaries after a removal and a restore.
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "uninstall/complete/describe_target.h"
#include "uninstall/complete/picker_rules.h"
#include "uninstall/complete/result_texts.h"
#include "uninstall/complete/target_rules.h"
#include "uninstall/complete/wizard_state.h"
using namespace base;
using namespace uninstall;

namespace {

const TCoreTargetFolders kFolders{L"C:\\Program Files\\Tarnwell\\TarnwellUninstaller.exe",
                                  L"C:\\Windows",
                                  {L"C:\\Windows\\system32", L"C:\\Windows\\SysWOW64"},
                                  L"C:\\Shells\\desk.exe"};

// What the long form of the spellings below is read back as; "" where it
// cannot be established.
std::wstring FakeLongPath(const std::wstring& path) {
  static const std::map<std::wstring, std::wstring> kAliases = {
      {L"C:\\PROGRA~1\\..\\Windows\\.\\EXPLORER.EXE", L"C:\\Windows\\explorer.exe"},
      {L"C:\\WINDOWS\\SYSTEM32\\..\\explorer.exe", L"C:\\Windows\\explorer.exe"},
      {L"C:\\WINDOWS\\SYSWOW64\\SVCHOST.EXE", L"C:\\Windows\\SysWOW64\\svchost.exe"},
      {L"C:\\PROGRA~1\\TARNWE~1\\TARNWE~1.EXE", L"C:\\Program Files\\Tarnwell\\TarnwellUninstaller.exe"},
      {L"C:\\WIN~1\\notepad.exe", L"C:\\Windows\\notepad.exe"},
      {L"C:\\SHELLS~1\\DESK.EXE", L"C:\\Shells\\desk.exe"},
      {L"C:\\LOCKED~1\\app.exe", L""},
  };
  const auto it = kAliases.find(path);
  return it == kAliases.end() ? path : it->second;
}

}  // namespace

TEST(CompleteUninstallTargets, SystemFilesTheShellAndThisProgramRefusedHoweverSpelt) {
  struct Case {
    const wchar_t* path;
    bool refused;
  };
  const Case cases[] = {
      {L"C:\\Windows\\explorer.exe", true},
      {L"c:\\WINDOWS\\Explorer.EXE", true},
      {L"C:\\PROGRA~1\\..\\Windows\\.\\EXPLORER.EXE", true},
      {L"C:\\WINDOWS\\SYSTEM32\\..\\explorer.exe", true},
      {L"C:\\Windows\\system32\\smss.exe", true},
      {L"C:\\Windows\\System32\\CSRSS.exe", true},
      {L"C:\\Windows\\system32\\lsass.exe", true},
      {L"C:\\Windows\\system32\\svchost.exe", true},
      {L"C:\\Windows\\system32\\services.exe", true},
      {L"C:\\Windows\\system32\\winlogon.exe", true},
      {L"C:\\Windows\\SysWOW64\\winlogon.exe", true},
      {L"C:\\WINDOWS\\SYSWOW64\\SVCHOST.EXE", true},
      {L"C:\\Program Files\\Tarnwell\\TarnwellUninstaller.exe", true},
      {L"C:\\PROGRA~1\\TARNWE~1\\TARNWE~1.EXE", true},
      // Everything in the system's own folders, whatever its name.
      {L"C:\\Windows\\notepad.exe", true},
      {L"C:\\Windows\\system32\\winedevice.exe", true},
      {L"C:\\Windows\\system32\\explorer.exe", true},
      {L"C:\\Windows\\svchost.exe", true},
      {L"C:\\Windows\\Vendor\\tool.exe", true},
      {L"C:\\WIN~1\\notepad.exe", true},
      {L"\\\\localhost\\C$\\Windows\\notepad.exe", true},
      {L"\\\\server\\ADMIN$\\notepad.exe", true},
      // The running shell, wherever it lies.
      {L"C:\\Shells\\desk.exe", true},
      {L"C:\\SHELLS~1\\DESK.EXE", true},
      // A spelling whose long form cannot be read back.
      {L"C:\\LOCKED~1\\app.exe", true},
      // Same names elsewhere are ordinary programs.
      {L"C:\\Tools\\explorer.exe", false},
      {L"C:\\Windows2\\notepad.exe", false},
      {L"C:\\Shells\\other.exe", false},
      {L"\\\\localhost\\D$\\Windows\\notepad.exe", false},
      {L"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsCoreProcessTarget(c.path, kFolders, FakeLongPath), c.refused) << WideToUtf8(c.path);
  // The own executable is named by its short form when the program was
  // started that way: its long form is refused too.
  const TCoreTargetFolders shortOwn{L"C:\\PROGRA~1\\TARNWE~1\\TARNWE~1.EXE", L"C:\\Windows", {}, L""};
  EXPECT_TRUE(IsCoreProcessTarget(L"C:\\Program Files\\Tarnwell\\TarnwellUninstaller.exe", shortOwn, FakeLongPath));
  EXPECT_EQ(CoreTargetRefusalText(L"C:\\Windows\\explorer.exe"),
            L"It's not recommended that you uninstall this program, select another\r\nprogram you want to uninstall "
            L"and try again.\r\n\r\nC:\\Windows\\explorer.exe");
}

TEST(CompleteUninstallTargets, NamesNoticesAndPercentages) {
  EXPECT_EQ(TargetNameOf(L"C:\\Apps\\Fake App\\fake.app.exe", true), L"fake.app");
  EXPECT_EQ(TargetNameOf(L"C:\\Apps\\Fake App.v2", false), L"Fake App.v2");
  EXPECT_EQ(TargetNameOf(L"C:\\Apps\\README", true), L"README");
  EXPECT_EQ(WizardChoiceCaption(L"fake"), L"Uninstall \"fake\" by");
  EXPECT_EQ(DropNoticeText(0), L"");
  EXPECT_NE(DropNoticeText(1).find(L"multi-file"), std::wstring::npos);
  EXPECT_NE(DropNoticeText(2).find(L"directory scan"), std::wstring::npos);
  // Progress counts may overshoot (an item retried) or be unknown.
  EXPECT_EQ(RemovalPercent(0, 0), 0);
  EXPECT_EQ(RemovalPercent(5, 0), 0);
  EXPECT_EQ(RemovalPercent(-3, 10), 0);
  EXPECT_EQ(RemovalPercent(1, 3), 33);
  EXPECT_EQ(RemovalPercent(2, 3), 67);
  EXPECT_EQ(RemovalPercent(12, 10), 100);
}

TEST(CompleteUninstallDescribe, VersionResourceThenFileTypeThenFolder) {
  std::map<std::wstring, TTargetVersionInfo> versions = {
      {L"C:\\a\\made.exe", {L"Fakesoft Ltd", L"Fake", L"1.0.0.1", L"1.0"}},
      {L"C:\\a\\product.dll", {L"", L"Fake Product", L"", L"2.5"}},
      {L"C:\\a\\bare.exe", {L"", L"", L"3.0.0.0", L"3.0"}},
  };
  std::map<std::wstring, std::wstring> classes = {
      {L".TXT", L"txtfile"}, {L"txtfile", L"Text Document"}, {L".FOO", L"foo_auto_file"}};
  std::set<std::wstring> folders = {L"C:\\a\\Folder", L"C:\\a\\App 2.0"};
  TDescribeSeams seams;
  seams.ReadVersion = [&](const std::wstring& p, TTargetVersionInfo& info) {
    const auto it = versions.find(p);
    if (it == versions.end()) return false;
    info = it->second;
    return true;
  };
  seams.ClassesDefault = [&](const std::wstring& key) {
    const auto it = classes.find(key);
    return it == classes.end() ? std::wstring() : it->second;
  };
  seams.IsFolder = [&](const std::wstring& p) { return folders.count(p) > 0; };
  struct Case {
    const wchar_t* path;
    const wchar_t* text;
  };
  const Case cases[] = {
      {L"C:\\a\\made.exe", L"Publisher: Fakesoft Ltd\r\nVersion: 1.0"},
      {L"C:\\a\\product.dll", L"Product Name: Fake Product"},
      // A version resource with neither name still gives its version.
      {L"C:\\a\\bare.exe", L"EXE File\r\nVersion: 3.0"},
      {L"C:\\a\\notes.txt", L"Text Document"},
      {L"C:\\a\\notes.Txt", L"Text Document"},
      {L"C:\\a\\thing.foo", L"foo_auto_file"},
      {L"C:\\a\\thing.xyz", L"XYZ File"},
      {L"C:\\a\\Makefile", L""},
      {L"C:\\a\\Folder", L"Target Location"},
      {L"C:\\a\\App 2.0", L"Target Location"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeTarget(c.path, seams), c.text) << WideToUtf8(c.path);
  // No seams at all: only the extension speaks.
  EXPECT_EQ(DescribeTarget(L"C:\\a\\x.ini", TDescribeSeams{}), L"INI File");
}

namespace {

class FakePickerFs : public TPickerFs {
 public:
  std::set<std::wstring> files, folders, withSubFolders;
  uint32_t Attributes(const std::wstring& p) override {
    return files.count(p) ? kAttrArchive : folders.count(p) ? kAttrDirectory : kNoFileAttributes;
  }
  bool HasSubFolders(const std::wstring& p) override { return withSubFolders.count(p) > 0; }
};

}  // namespace

TEST(CompleteUninstallPicker, FillPathChildrenSkipsDesktopIniAndMarksExpandableFolders) {
  FakePickerFs fs;
  const std::wstring root = L"C:\\Users\\u\\Start Menu\\Programs\\";
  fs.files = {root + L"desktop.ini", root + L"Fake.lnk", root + L"DESKTOP.INI"};
  fs.folders = {root + L"Fake App", root + L"Tools"};
  fs.withSubFolders = {root + L"Tools"};
  const std::vector<TPathListingLine> listing = {
      {root + L"desktop.ini", 174}, {root + L"Fake App\\", 2}, {root + L"Fake.lnk", 1024},
      {root + L"DESKTOP.INI", 10},  {root + L"Tools", 3},      {L"", 0},
  };
  const std::vector<TPathChild> startMenu = FillPathChildren(listing, L"desktop.ini", false, fs);
  ASSERT_EQ(startMenu.size(), 3u);
  EXPECT_EQ(startMenu[0].Data.Path, root + L"Fake App\\");
  EXPECT_EQ(startMenu[0].Data.EntrySize, 2);
  EXPECT_EQ(startMenu[0].Data.IconIndex, -1);
  EXPECT_FALSE(startMenu[0].Data.IsFile);
  EXPECT_TRUE(startMenu[0].Visible);
  // A group holding only shortcuts has no expand button.
  EXPECT_FALSE(startMenu[0].HasChildren);
  EXPECT_TRUE(startMenu[1].Data.IsFile);
  EXPECT_FALSE(startMenu[1].Visible);
  EXPECT_FALSE(startMenu[1].HasChildren);
  EXPECT_EQ(startMenu[2].Data.Path, root + L"Tools");
  EXPECT_TRUE(startMenu[2].HasChildren);

  // The forcible remover keeps everything and shows files.
  const std::vector<TPathChild> remover = FillPathChildren(listing, L"", true, fs);
  ASSERT_EQ(remover.size(), listing.size());
  for (const TPathChild& c : remover) EXPECT_TRUE(c.Visible);
  EXPECT_TRUE(remover[0].Data.IsFile);
  EXPECT_EQ(remover[3].Data.EntrySize, 10);
}

TEST(CompleteUninstallPicker, AGroupBothStartMenusHaveIsListedOnceWithBothFolders) {
  FakePickerFs fs;
  const std::wstring user = L"C:\\Users\\u\\Start Menu\\Programs\\";
  const std::wstring all = L"C:\\ProgramData\\Start Menu\\Programs\\";
  fs.folders = {user + L"StartUp", user + L"Fake App", all + L"Startup\\", all + L"Administrative Tools",
                all + L"Other"};
  fs.files = {user + L"Fake.lnk", all + L"Fake.lnk", all + L"Fake App"};
  fs.withSubFolders = {all + L"Startup\\"};
  const std::vector<TPathListingLine> merged =
      MergeFolderListings({{user + L"StartUp", 2}, {user + L"Fake App", 1}, {user + L"Fake.lnk", 10}},
                          {{all + L"Startup\\", 3},
                           {all + L"Administrative Tools", 4},
                           {all + L"Fake.lnk", 20},
                           {all + L"Fake App", 30},
                           {all + L"Other", 5}},
                          fs);
  std::vector<std::wstring> paths;
  for (const TPathListingLine& l : merged) paths.push_back(l.Path);
  // The group of the same name in any case and with or without its
  // backslash joins; a shortcut of the same name, or a file named as a
  // folder, stays a line of its own.
  EXPECT_EQ(paths, (std::vector<std::wstring>{user + L"StartUp", user + L"Fake App", user + L"Fake.lnk",
                                              all + L"Administrative Tools", all + L"Fake.lnk", all + L"Fake App",
                                              all + L"Other"}));
  EXPECT_EQ(merged[0].AlsoPath, all + L"Startup\\");
  EXPECT_EQ(merged[0].Value, 5);
  EXPECT_EQ(merged[1].AlsoPath, L"");

  // The joined group opens when only the other folder has sub-folders.
  const std::vector<TPathChild> children = FillPathChildren(merged, L"desktop.ini", false, fs);
  EXPECT_EQ(children[0].Data.AlsoPath, all + L"Startup\\");
  EXPECT_TRUE(children[0].HasChildren);
}

TEST(CompleteUninstallPicker, ProcessIconFallsBackBesideThenToSystemFolder) {
  FakePickerFs fs;
  fs.files = {L"C:\\Apps\\fake.exe", L"C:\\Apps\\Dir\\tool.exe"};
  struct Case {
    uint32_t pid;
    const wchar_t* imagePath;
    const wchar_t* imageName;
    const wchar_t* icon;
  };
  const Case cases[] = {
      {1200, L"C:\\Apps\\fake.exe", L"fake.exe", L"C:\\Apps\\fake.exe"},
      {1200, L"?:\\Apps\\fake.exe", L"fake.exe", L"C:\\Apps\\fake.exe"},
      {1200, L"C:\\Apps\\Dir\\", L"tool.exe", L"C:\\Apps\\Dir\\tool.exe"},
      {1200, L"C:\\Gone\\x.exe", L"x.exe", L"C:\\Windows\\system32\\x.exe"},
      {1200, L"", L"csrss.exe", L"C:\\Windows\\system32\\csrss.exe"},
      {4, L"C:\\Apps\\fake.exe", L"System", L"C:\\Windows\\system32\\rundll32.exe"},
      {9, L"", L"", L"C:\\Windows\\system32\\rundll32.exe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProcessIconPath(c.pid, c.imagePath, c.imageName, L"C:\\Windows", L"C:\\Windows\\system32", fs), c.icon)
        << WideToUtf8(c.imagePath);
}

TEST(CompleteUninstallWizard, ChoicesByTargetClass) {
  EXPECT_EQ(WizardEnabledTags(0), (std::vector<int>{0, 1, 2}));
  for (int cls = 1; cls <= 4; ++cls) EXPECT_EQ(WizardEnabledTags(cls), std::vector<int>{1});
  EXPECT_FALSE(WizardChoiceScans(kWizardOwnUninstaller));
  EXPECT_TRUE(WizardChoiceScans(kWizardScan));
  EXPECT_TRUE(WizardChoiceScans(kWizardOwnThenScan));
  EXPECT_FALSE(WizardChoiceScans(kWizardClosed));
}

TEST(CompleteUninstallWizard, DeleteSettingsCompressOnlyWithFileBackup) {
  TSmartDeleteSettings s;
  EXPECT_TRUE(s.BackupRegistry());
  EXPECT_TRUE(s.BackupFiles());
  EXPECT_FALSE(s.CompressBackup());
  EXPECT_TRUE(s.CompressEnabled());
  s.SetCompress(true);
  EXPECT_TRUE(s.CompressBackup());
  // Unticking the file backup disables the box: its tick no longer counts,
  // and a click on it does nothing.
  s.SetBackupFiles(false);
  EXPECT_FALSE(s.CompressEnabled());
  EXPECT_FALSE(s.CompressBackup());
  s.SetCompress(false);
  EXPECT_TRUE(s.CompressTicked());
  s.SetBackupFiles(true);
  EXPECT_TRUE(s.CompressBackup());
}

// A value row names its value beside its key; a key row is the key alone.
TEST(CompleteResultTexts, RegistryRowsNameTheValueThatGoes) {
  const auto item = MakeRegItem(kRegRootCurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                L"Velmora Notes", false, L"Run Location", L"");
  EXPECT_EQ(RegistryRowText(*item), L"Software\\Microsoft\\Windows\\CurrentVersion\\Run  [value \"Velmora Notes\"]");
  EXPECT_EQ(RegistryRootText(*item), L"HKEY_CURRENT_USER");
  const auto defaultValue = MakeRegItem(kRegRootClassesRoot, L".vn", L"", false, L"File Type", L"");
  EXPECT_EQ(RegistryRowText(*defaultValue), L".vn  [default value]");
  // Several locations: the last one is shown.
  auto key = MakeRegItem(kRegRootLocalMachine, L"SOFTWARE\\Old", L"", true, L"Software Entry", L"");
  key->Paths.push_back(L"SOFTWARE\\Velmora Notes");
  key->ValueNames.push_back(L"");
  key->Roots.push_back(kRegRootCurrentUser);
  key->KeyFlags.push_back(true);
  EXPECT_EQ(RegistryRowText(*key), L"SOFTWARE\\Velmora Notes");
  EXPECT_EQ(RegistryRootText(*key), L"HKEY_CURRENT_USER");
}

TEST(CompleteResultTexts, RemovalSummarySaysWhatWentWhatStayedAndWhereTheBackupIs) {
  TRemovalSummaryInput in;
  in.Removed = {L"C:\\P\\a.exe", L"C:\\P\\b.dll"};
  in.Kept = {{L"C:\\P\\held.dat", L"in use"}};
  in.RegistryRemoved = 3;
  in.RegistryKept = {{L"HKEY_CURRENT_USER\\Software\\V", L"access denied"}};
  in.BackupBase = L"C:\\TU\\BackUpDir\\Smart Scan\\V (1)\\V (1)";
  in.BackupRegistry = in.BackupFiles = true;

  struct Case {
    bool files, compress, registry;
    const wchar_t* location;
  } cases[] = {
      {true, false, true, L"C:\\TU\\BackUpDir\\Smart Scan\\V (1)\\"},
      {true, true, true,
       L"C:\\TU\\BackUpDir\\Smart Scan\\V (1)\\V (1).zip and C:\\TU\\BackUpDir\\Smart Scan\\V (1)\\V (1).Reg"},
      {false, false, true, L"C:\\TU\\BackUpDir\\Smart Scan\\V (1)\\V (1).Reg"},
      {false, false, false, L""},
  };
  for (const Case& c : cases) {
    in.BackupFiles = c.files;
    in.CompressBackup = c.compress;
    in.BackupRegistry = c.registry;
    EXPECT_EQ(BackupLocationText(in), c.location);
  }
  in.BackupFiles = true;
  in.CompressBackup = false;
  EXPECT_EQ(RemovalSummaryHeadline(in),
            L"Removed 2 files and folders and 3 registry items; 2 items were kept. Backup: "
            L"C:\\TU\\BackUpDir\\Smart Scan\\V (1)\\");
  const std::vector<TSummaryRow> rows = RemovalSummaryRows(in);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Item, L"C:\\P\\held.dat");
  EXPECT_EQ(rows[0].Outcome, L"kept: in use");
  EXPECT_EQ(rows[1].Outcome, L"kept: access denied");
  EXPECT_EQ(rows[3].Outcome, L"removed");

  TRemovalSummaryInput failed;
  failed.Error = L"cannot create the backup folder X";
  failed.Removed = {L"C:\\never"};
  EXPECT_EQ(RemovalSummaryHeadline(failed), L"Nothing was removed: cannot create the backup folder X");
  // A refused backup says what the user can do about it.
  failed.BackUpDir = L"T:\\bin\\BackUpDir";
  failed.Refusal = TBackupRefusal::Folder;
  EXPECT_EQ(
      RemovalSummaryHeadline(failed),
      L"Nothing was removed: cannot create the backup folder X.\r\n\r\nTo remove the program without a backup, "
      L"untick \"Back up registry settings\" and \"Back up all related files\".\r\nTo keep the backups, T:\\bin\\BackUpDir "
      L"must be writable: start the uninstaller from a folder you can write to.");
  failed.Error = L"cannot back up the registry items to Y.Reg";
  failed.Refusal = TBackupRefusal::Registry;
  EXPECT_EQ(RemovalSummaryHeadline(failed),
            L"Nothing was removed: cannot back up the registry items to Y.Reg.\r\n\r\nTo remove the program without a "
            L"registry backup, untick \"Back up registry settings\".");
}

// The summary counts and shows what went as the file list listed it: a
// folder that went whole (the removal names it once) takes every row
// below it; what went that no row names (an entry of a folder taken apart,
// an emptied group) is added; a row beside a folder of a longer name, or a
// row that stayed, is not counted.
TEST(CompleteResultTexts, TheSummaryCountsWhatWentAsTheListListedIt) {
  const std::vector<std::wstring> listed = {L"C:\\Program Files\\Orlandine\\Tasks 3",
                                            L"C:\\Program Files\\Orlandine\\Tasks 3\\OrlTasks.exe",
                                            L"C:\\Program Files\\Orlandine\\Tasks 3\\a.dll",
                                            L"C:\\Program Files\\Orlandine\\Tasks 3\\Sub",
                                            L"c:\\program files\\orlandine\\tasks 3\\sub\\b.dat",
                                            L"C:\\Program Files\\Orlandine\\Tasks 30\\c.dat",
                                            L"C:\\Users\\u\\AppData\\Roaming\\Orlandine\\Tasks 3\\settings.ini",
                                            L"C:\\Users\\u\\Desktop\\Tasks 3.lnk",
                                            L"C:\\Held\\held.dat"};
  struct Case {
    const char* what;
    std::vector<std::wstring> removed;
    std::vector<std::wstring> rows;
  } cases[] = {
      {"the program's folder whole and a shortcut",
       {L"C:\\Program Files\\Orlandine\\Tasks 3", L"C:\\Users\\u\\Desktop\\Tasks 3.lnk"},
       {listed[0], listed[1], listed[2], listed[3], listed[4], listed[7]}},
      {"a folder taken apart: an entry no row names, the rest as listed",
       {L"C:\\Program Files\\Orlandine\\Tasks 3\\a.dll", L"C:\\Program Files\\Orlandine\\Tasks 3\\unlisted.txt",
        L"C:\\Program Files\\Orlandine\\Tasks 3\\Sub"},
       {listed[2], listed[3], listed[4], L"C:\\Program Files\\Orlandine\\Tasks 3\\unlisted.txt"}},
      {"an emptied group no row names", {L"C:\\Start\\Orlandine"}, {L"C:\\Start\\Orlandine"}},
      {"nothing went", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(RemovedRows(listed, c.removed), c.rows) << c.what;
  // Without listed rows, what the removal names.
  EXPECT_EQ(RemovedRows({}, {L"C:\\A", L"C:\\B"}), (std::vector<std::wstring>{L"C:\\A", L"C:\\B"}));

  TRemovalSummaryInput in;
  in.Listed = listed;
  in.Removed = cases[0].removed;
  in.Kept = {{L"C:\\Held\\held.dat", L"in use"}};
  in.RegistryRemoved = 2;
  EXPECT_EQ(RemovalSummaryHeadline(in),
            L"Removed 6 files and folders and 2 registry items; 1 item was kept. No backup was made.");
  const std::vector<TSummaryRow> rows = RemovalSummaryRows(in);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].Outcome, L"kept: in use");
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Item, cases[0].rows[i - 1]);
    EXPECT_EQ(rows[i].Outcome, L"removed");
  }
}

// The file list's header counts each byte once: a folder row holds the
// files and folders listed below it (the scan lists both).
TEST(CompleteResultTexts, FoundFilesTotalCountsWhatAFolderHoldsOnce) {
  EXPECT_EQ(FoundFilesTotal({{L"C:\\P\\Q", 1000, true},
                             {L"C:\\P\\Q\\a.exe", 600, false},
                             {L"C:\\p\\q\\Sub", 400, true},
                             {L"C:\\P\\Q\\Sub\\b.dat", 400, false},
                             {L"C:\\P\\Qx\\c.dat", 50, false},  // beside the folder, not in it
                             {L"C:\\Start\\Q.lnk", 7, false},
                             {L"C:\\gone", -1, false}}),
            1057);
  // A name in another case beyond ASCII is the same folder.
  EXPECT_EQ(FoundFilesTotal({{L"C:\\Élodie\\Q", 1000, true}, {L"C:\\élodie\\q\\a.exe", 600, false}}), 1000);
  EXPECT_EQ(FoundFilesTotal({}), 0);
}

TEST(CompleteResultTexts, RestoreSummaryNamesWhatDidNotComeBack) {
  TRestoreSummaryInput all;
  all.Restored = {L"C:\\P\\a.exe"};
  all.Import = 1;
  all.SetRemoved = true;
  EXPECT_EQ(RestoreSummaryText(L"V (1)", all, 3),
            L"V (1): 1 file or folder restored, the registry backup imported.\r\n"
            L"Everything came back; the backup was removed.");

  // A copy a running program holds goes at the next start: what it
  // replaced came back, and nothing is said to be kept in the backup.
  TRestoreSummaryInput running = all;
  running.Restored = {L"C:\\P\\a.exe", L"C:\\P\\b.dll"};
  running.LeftForNextStart = {L"C:\\P\\a.exe.restore-aside"};
  EXPECT_EQ(RestoreSummaryText(L"V (1)", running, 3),
            L"V (1): 2 files and folders restored, the registry backup imported.\r\n"
            L"Everything came back; the backup was removed.\r\n"
            L"1 copy it replaced is still in use and goes when Windows starts next.");
  running.LeftForNextStart.push_back(L"C:\\P\\b.dll.restore-aside");
  running.Kept = {{L"C:\\P\\c.dat", L"declined"}};
  running.SetRemoved = false;
  EXPECT_EQ(RestoreSummaryText(L"V (1)", running, 3),
            L"V (1): 2 files and folders restored, the registry backup imported.\r\n"
            L"2 copies it replaced are still in use and go when Windows starts next.\r\n"
            L"Not restored (kept in the backup):\r\nC:\\P\\c.dat: declined");

  TRestoreSummaryInput part;
  part.Restored = {L"C:\\P\\a.exe", L"C:\\P\\b.exe"};
  part.Import = 2;
  for (int i = 0; i < 4; ++i) part.Kept.push_back({L"C:\\P\\k" + std::to_wstring(i), L"declined"});
  EXPECT_EQ(RestoreSummaryText(L"V (1)", part, 3),
            L"V (1): 2 files and folders restored.\r\nNot restored (kept in the backup):\r\nC:\\P\\k0: declined\r\n"
            L"C:\\P\\k1: declined\r\nC:\\P\\k2: declined\r\n(and 2 more)");
}
