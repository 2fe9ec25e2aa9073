// The removal's plan and its backup-before-delete rule over a file system
// made of a table, with faults that can be switched on per path.
#include "uninstall/remove/removal_plan.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "tests/guard/final_path_fake.h"
#include "tests/uninstall/removal_test_util.h"
using namespace base;
using namespace guard;
using namespace uninstall;

namespace {

const std::wstring kUninstaller = L"C:\\Program Files\\Tarnwell";
const std::wstring kBackupDir = kUninstaller + L"\\BackUpDir";
const std::wstring kSet = kBackupDir + L"\\Smart Scan\\FakeApp (1-2-2026 10-00-00)";
const std::wstring kApp = L"C:\\Program Files (x86)\\FakeApp";

TRegDataList FileItems(std::initializer_list<std::wstring> paths) {
  TRegDataList list;
  for (const auto& p : paths) list.push_back(MakeFileItem(p, scan_label::kTargetFile, 1));
  return list;
}

struct RemovalPlan : ::testing::Test {
  RemovalPlan()
      : protect({L"C:\\windows", L"C:\\Program Files", L"C:\\Program Files (x86)", L"C:\\users\\me\\Desktop"},
                kUninstaller) {
    fs.AddFolder(kApp);
    fs.AddFile(kApp + L"\\setup.exe");
    fs.AddFolder(kApp + L"\\sub");
    fs.AddFile(kApp + L"\\sub\\setup.exe");
    fs.AddFile(kApp + L"\\sub\\a.dll");
    fs.AddFolder(L"C:\\Other");
    fs.AddFile(L"C:\\Other\\setup.exe");
    fs.AddFolder(kSet);
  }
  TRemovalPlan Plan(const TRegDataList& files, const TRegDataList& registry = {}) {
    return PlanRemoval(fs, {registry, files, protect, kBackupDir, kSet});
  }
  static std::wstring ReasonFor(const TRemovalPlan& plan, const std::wstring& path) {
    for (const auto& k : plan.Refused)
      if (AsciiSameText(k.Path, path)) return k.Reason.empty() ? L"(empty)" : k.Reason;
    return L"";
  }
  TableFs fs;
  TProtectedTargets protect;
};

TEST_F(RemovalPlan, GivesEachFileItsOwnUniqueBackupName) {
  fs.AddFile(kSet + L"\\a.dll");  // already in the set from an earlier run
  const TRegDataList files =
      FileItems({kApp + L"\\setup.exe", L"C:\\Other\\setup.exe", kApp + L"\\sub\\a.dll", kApp + L"\\sub\\setup.exe"});
  const TRemovalPlan plan = Plan(files);
  ASSERT_EQ(plan.Files.size(), 4u);
  EXPECT_EQ(plan.Files[0].BackupName, L"setup.exe");
  EXPECT_EQ(plan.Files[1].BackupName, L"setup.exe_1");
  EXPECT_EQ(plan.Files[1].Path, L"C:\\Other\\setup.exe");
  EXPECT_EQ(plan.Files[2].BackupName, L"a.dll_1");
  EXPECT_EQ(plan.Files[3].BackupName, L"setup.exe_2");
  EXPECT_TRUE(plan.Refused.empty());
}

// Start-menu groups: one the removal empties goes with its shortcuts, as one
// folder (and a group above it holding nothing else), one that holds
// anything more stays.
TEST_F(RemovalPlan, GroupsTheRemovalEmptiesTakeThePlaceOfTheirEntries) {
  const std::wstring menu = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
  const std::wstring startup = menu + L"\\StartUp";
  const TProtectedTargets guard({L"C:\\windows", L"C:\\Program Files", menu, startup}, kUninstaller);
  auto plan = [&](std::initializer_list<std::wstring> paths) {
    TRemovalPlan p = PlanRemoval(fs, {{}, FileItems(paths), guard, kBackupDir, kSet});
    TakeEmptiedGroups(fs, p, {L"C:\\users\\me\\Start Menu\\Programs", menu + L"\\"}, guard, kSet);
    std::vector<std::wstring> out;
    for (const auto& f : p.Files) out.push_back(f.Path + (f.IsFolder ? L" [folder " : L" [") + f.BackupName + L"]");
    return out;
  };
  auto links = [&](const std::wstring& group, std::initializer_list<const wchar_t*> names) {
    fs.AddFolder(group);
    for (const wchar_t* n : names) fs.AddFile(group + L"\\" + n);
  };
  const std::wstring app = menu + L"\\FakeApp", vendor = menu + L"\\Vendor", nested = vendor + L"\\FakeApp";
  fs.AddFolder(menu);
  fs.AddFolder(vendor);
  links(app, {L"FakeApp.lnk", L"Uninstall.lnk"});
  links(nested, {L"FakeApp.lnk"});
  links(startup, {L"FakeApp.lnk"});

  // Every entry removed: the group in their place, where the first was;
  // its name unique beside the program's folder of the same name.
  EXPECT_EQ(plan({kApp, app + L"\\FakeApp.lnk", L"C:\\Other\\setup.exe", app + L"\\Uninstall.lnk"}),
            (std::vector<std::wstring>{kApp + L" [folder FakeApp]", app + L" [folder FakeApp_1]",
                                       L"C:\\Other\\setup.exe [setup.exe]"}));
  // One entry stays: so does the group.
  EXPECT_EQ(plan({app + L"\\FakeApp.lnk"}), (std::vector<std::wstring>{app + L"\\FakeApp.lnk [FakeApp.lnk]"}));
  // A group inside a group: both go when the outer one holds nothing else.
  EXPECT_EQ(plan({nested + L"\\FakeApp.lnk"}), (std::vector<std::wstring>{vendor + L" [folder Vendor]"}));
  fs.AddFile(vendor + L"\\Readme.txt");
  EXPECT_EQ(plan({nested + L"\\FakeApp.lnk"}), (std::vector<std::wstring>{nested + L" [folder FakeApp]"}));
  // The startup folder is the system's, however empty it would be; a
  // folder outside the Start menus is no group; the Programs folder itself
  // is none either.
  EXPECT_EQ(plan({startup + L"\\FakeApp.lnk"}), (std::vector<std::wstring>{startup + L"\\FakeApp.lnk [FakeApp.lnk]"}));
  EXPECT_EQ(plan({L"C:\\Other\\setup.exe"}), (std::vector<std::wstring>{L"C:\\Other\\setup.exe [setup.exe]"}));
  fs = TableFs();
  fs.AddFolder(kSet);
  links(menu, {L"Only.lnk"});
  EXPECT_EQ(plan({menu + L"\\Only.lnk"}), (std::vector<std::wstring>{menu + L"\\Only.lnk [Only.lnk]"}));
}

TEST_F(RemovalPlan, RefusesWhatTheDenyListsProtect) {
  fs.AddFolder(L"C:\\");
  fs.AddFolder(L"C:\\windows");
  fs.AddFolder(L"C:\\users\\me");
  fs.AddFolder(kUninstaller);
  fs.AddFolder(kBackupDir);
  fs.AddFile(kUninstaller + L"\\readme.txt");
  fs.AddFile(L"C:\\windows\\fake.dll");
  struct Case {
    std::wstring path;
    bool refused;
  } cases[] = {
      {L"C:\\", true},
      {L"C:\\windows", true},    // protected folder
      {L"C:\\users\\me", true},  // holds a protected folder
      {kUninstaller, true},
      {kUninstaller + L"\\readme.txt", true},  // lies in the uninstaller's folder
      {kBackupDir + L"\\Smart Scan", true},    // in the backup tree
      {L"C:\\windows\\fake.dll", false},       // a single file in a protected folder may go
      {L"relative\\x.dll", true},
      {kApp + L"\\..\\..\\windows", true},
      {L"C:\\nowhere\\gone.txt", true},  // missing, and no planned folder holds it
  };
  for (const Case& c : cases) {
    const TRemovalPlan plan = Plan(FileItems({c.path}));
    EXPECT_EQ(plan.Files.empty(), c.refused) << WideToUtf8(c.path);
    EXPECT_EQ(ReasonFor(plan, c.path).empty(), !c.refused) << WideToUtf8(c.path);
  }
}

// Items a link or a drive alias leads into a protected folder are refused
// where they really lie; the same items reached plainly still go.
TEST_F(RemovalPlan, RefusesWhatALinkOrADriveAliasLeadsIntoAProtectedFolder) {
  guard_test::FakeFinalPaths places;
  places.links[L"C:\\data\\j"] = L"C:\\windows\\twcanary";
  places.aliases[L"W:"] = L"C:\\windows";
  places.unreadable.insert(L"C:\\DATA\\LOCKED");
  fs.finalPaths = &places;
  for (const wchar_t* f : {L"C:\\data\\j", L"W:\\twcanary", L"C:\\data\\locked", L"C:\\data\\plain"}) fs.AddFolder(f);
  fs.AddFile(L"C:\\data\\j\\TwApp.exe");
  fs.AddFile(L"W:\\twcanary\\TwApp.exe");
  const TRemovalPlan plan =
      Plan(FileItems({L"C:\\data\\j", L"C:\\data\\j\\TwApp.exe", L"W:\\twcanary", L"W:\\twcanary\\TwApp.exe",
                      L"C:\\data\\locked", L"C:\\data\\plain", kApp}));
  for (const wchar_t* refused :
       {L"C:\\data\\j", L"C:\\data\\j\\TwApp.exe", L"W:\\twcanary", L"W:\\twcanary\\TwApp.exe", L"C:\\data\\locked"})
    EXPECT_NE(ReasonFor(plan, refused), L"") << WideToUtf8(refused);
  std::set<std::wstring> planned;
  for (const auto& f : plan.Files) planned.insert(f.Path);
  EXPECT_EQ(planned, (std::set<std::wstring>{L"C:\\data\\plain", kApp}));
}

TEST_F(RemovalPlan, SkipsPathsThatGoWithAPlannedFolder) {
  const TRemovalPlan plan =
      Plan(FileItems({kApp + L"\\sub\\", kApp + L"\\sub\\a.dll", kApp + L"\\sub\\gone.txt", kApp + L"\\subway.txt"}));
  ASSERT_EQ(plan.Files.size(), 1u);
  EXPECT_TRUE(plan.Files[0].IsFolder);
  EXPECT_EQ(plan.Files[0].Path, kApp + L"\\sub");
  EXPECT_EQ(plan.Covered.size(), 2u);
  // A sibling whose name merely starts like the folder is not inside it.
  EXPECT_EQ(ReasonFor(plan, kApp + L"\\subway.txt"), L"not found");
}

// Names compare as the file system compares them, beyond ASCII too: a path
// typed in another case lies in the planned folder and in the backup folder
// all the same, and two backups whose names differ only so cannot share
// the set.
TEST_F(RemovalPlan, NamesDifferingOnlyInCaseBeyondASCIIAreOnePlace) {
  const std::wstring profile = L"C:\\Users\\Élodie";
  const std::wstring backupDir = profile + L"\\Tarnwell\\BackUpDir";
  using Paths = std::initializer_list<std::wstring>;
  for (const std::wstring& f : Paths{profile + L"\\App", L"C:\\users\\élodie\\app", L"C:\\users\\élodie\\tarnwell",
                                     L"C:\\users\\élodie\\tarnwell\\backupdir"})
    fs.AddFolder(f);
  for (const std::wstring& f :
       Paths{L"C:\\users\\élodie\\app\\x.dll", L"C:\\users\\élodie\\tarnwell\\backupdir\\set.ini",
             L"C:\\Other\\Ärger.txt", kApp + L"\\ärger.txt"})
    fs.AddFile(f);
  const TRemovalPlan plan = PlanRemoval(fs, {{},
                                             FileItems({profile + L"\\App", L"C:\\users\\élodie\\app\\x.dll",
                                                        L"C:\\users\\élodie\\tarnwell\\backupdir\\set.ini",
                                                        L"C:\\Other\\Ärger.txt", kApp + L"\\ärger.txt"}),
                                             protect,
                                             backupDir,
                                             kSet});
  std::vector<std::wstring> planned;
  for (const auto& f : plan.Files) planned.push_back(f.Path + L" [" + f.BackupName + L"]");
  EXPECT_EQ(planned, (std::vector<std::wstring>{profile + L"\\App [App]", L"C:\\Other\\Ärger.txt [Ärger.txt]",
                                                kApp + L"\\ärger.txt [ärger.txt_1]"}));
  EXPECT_EQ(plan.Covered, std::vector<std::wstring>{L"C:\\users\\élodie\\app\\x.dll"});
  EXPECT_EQ(ReasonFor(plan, L"C:\\users\\élodie\\tarnwell\\backupdir\\set.ini"), L"holds or lies in the backup folder");
}

// A service the removal keeps keeps its program: a folder of the plan that
// holds it is taken apart around it (the rest of it still goes, one item
// each), the program and each folder on its way are reported kept with the
// service's reason; a link planned as itself still goes as the link.
TEST_F(RemovalPlan, AKeptServiceKeepsItsProgramAndTheFoldersOnItsWay) {
  fs.AddFolder(kApp + L"\\drivers");
  fs.AddFolder(kApp + L"\\drivers\\x64");
  fs.AddFile(kApp + L"\\drivers\\x64\\fakedrv.sys");
  fs.AddFile(kApp + L"\\drivers\\x64\\fakedrv.inf");
  fs.AddFile(kApp + L"\\drivers\\readme.txt");
  fs.AddFolder(L"C:\\Linked");
  fs.links.insert(TableFs::Key(L"C:\\Linked"));
  const std::wstring sys = kApp + L"\\drivers\\x64\\fakedrv.sys";
  auto files = [](const TRemovalPlan& p) {
    std::vector<std::wstring> out;
    for (const auto& f : p.Files) out.push_back(f.Path + (f.IsFolder ? L" [folder " : L" [") + f.BackupName + L"]");
    return out;
  };
  auto kept = [](const TRemovalPlan& p) {
    std::vector<std::wstring> out;
    for (const auto& k : p.Refused) out.push_back(k.Path + L": " + k.Reason);
    return out;
  };
  const std::wstring why = L"the program of service FakeDrv, which stays: a driver the system starts with itself";
  struct Case {
    const char* what;
    std::vector<std::wstring> planned;
    std::vector<std::wstring> images;
    std::vector<std::wstring> files, kept;
  } cases[] = {
      {"inside a planned folder",
       {kApp},
       {sys},
       {kApp + L"\\setup.exe [setup.exe]", kApp + L"\\sub [folder sub]", kApp + L"\\drivers\\readme.txt [readme.txt]",
        kApp + L"\\drivers\\x64\\fakedrv.inf [fakedrv.inf]"},
       {kApp + L": it holds " + why, kApp + L"\\drivers: it holds " + why, kApp + L"\\drivers\\x64: it holds " + why,
        sys + L": " + why}},
      {"planned itself, in another letter case",
       {kApp + L"\\setup.exe", AsciiUpper(sys)},
       {sys},
       {kApp + L"\\setup.exe [setup.exe]"},
       {sys + L": " + why}},
      {"a program outside the plan, one that is not there, a relative path",
       {kApp + L"\\sub"},
       {L"C:\\Other\\setup.exe", kApp + L"\\sub\\gone.sys", L"sub\\a.dll"},
       {kApp + L"\\sub [folder sub]"},
       {}},
      {"reached through a link the plan takes as the link",
       {L"C:\\Linked"},
       {L"C:\\Linked\\fakedrv.sys"},
       {L"C:\\Linked [folder Linked]"},
       {}},
  };
  fs.AddFile(L"C:\\Linked\\fakedrv.sys");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRegDataList items;
    for (const auto& p : c.planned) items.push_back(MakeFileItem(p, scan_label::kTargetFile, 1));
    const TProtectedTargets windows({L"C:\\windows"}, kUninstaller);
    TRemovalPlan plan = PlanRemoval(fs, {{}, items, windows, kBackupDir, kSet});
    plan.Covered.push_back(sys);
    KeepServiceFiles(fs, plan, {{L"FakeDrv", c.images, L"a driver the system starts with itself"}}, kSet);
    EXPECT_EQ(files(plan), c.files);
    EXPECT_EQ(kept(plan), c.kept);
    // What stays is nothing the in-use warning may end a holder of.
    if (!c.kept.empty()) {
      EXPECT_TRUE(plan.Covered.empty());
    }
  }
}

TEST_F(RemovalPlan, DedupesRegistryLinesAndRefusesProtectedOrOverlongKeys) {
  TRegDataList reg;
  const uint32_t hklm = kRegRootLocalMachine, hkcu = kRegRootCurrentUser;
  reg.push_back(
      MakeRegItem(hklm, L"SYSTEM\\CurrentControlSet\\Services\\FakeSvc", L"", true, scan_label::kService, L""));
  reg.push_back(
      MakeRegItem(hklm, L"system\\currentcontrolset\\services\\fakesvc", L"", true, scan_label::kService, L""));
  reg.push_back(MakeRegItem(hkcu, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"FakeApp", false,
                            scan_label::kRunLocation, L""));
  reg.push_back(MakeRegItem(hkcu, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"fakeapp", false,
                            scan_label::kRunLocation, L""));
  reg.push_back(MakeRegItem(hkcu, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Other", false,
                            scan_label::kRunLocation, L""));
  reg.push_back(MakeRegItem(hkcu, L"Software\\fakeapp", L"", true, scan_label::kSoftwareEntry, L""));
  reg.push_back(MakeRegItem(hkcu, L"Software", L"", true, scan_label::kSoftwareEntry, L""));
  reg.push_back(MakeRegItem(hkcu, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"", true,
                            scan_label::kRunLocation, L""));
  reg.push_back(MakeRegItem(hkcu, L"Software\\" + std::wstring(kMaxRemovalRegPath, L'k'), L"", true,
                            scan_label::kSoftwareEntry, L""));
  reg.push_back(MakeRegItem(hkcu, L"", L"x", false, scan_label::kSoftwareEntry, L""));

  const TRemovalPlan plan = Plan({}, reg);
  ASSERT_EQ(plan.RegistryLines.size(), 4u);
  EXPECT_TRUE(plan.RegistryLines[0].IsKey);
  EXPECT_EQ(plan.RegistryLines[1].ValueName, L"FakeApp");
  EXPECT_EQ(plan.RegistryLines[2].ValueName, L"Other");
  EXPECT_EQ(plan.RegistryLines[3].Key, L"Software\\fakeapp");
  EXPECT_EQ(plan.Services, std::vector<std::wstring>{L"FakeSvc"});
  ASSERT_EQ(plan.Refused.size(), 4u);
  EXPECT_EQ(plan.Refused[2].Reason, L"path too long");
  // The over-long key is reported whole, never cut to another key's name.
  EXPECT_EQ(plan.Refused[2].Path.size(), std::wstring(L"HKEY_CURRENT_USER\\Software\\").size() + kMaxRemovalRegPath);
}

TEST(RemovalSetName, MapsForbiddenCharactersAndCountsUpPastExistingSets) {
  std::set<std::wstring> existing;
  auto exists = [&](const std::wstring& n) { return existing.count(n) > 0; };
  EXPECT_EQ(BackupSetName(L"FakeApp", L"1/2/2026 10:00:00", exists), L"FakeApp (1-2-2026 10-00-00)");
  EXPECT_EQ(BackupSetName(L"A\\B", L"x*y?\"<>|", exists), L"A-B (x-y-----)");
  existing = {L"FakeApp (s)", L"FakeApp (s) _2"};
  EXPECT_EQ(BackupSetName(L"FakeApp", L"s", exists), L"FakeApp (s) _3");
}

struct RemovalBackup : RemovalPlan {
  TRemovalFile Item(const std::wstring& path, const std::wstring& name, bool folder = false) {
    return {path, name, folder};
  }
};

TEST_F(RemovalBackup, RemovalMovesIntoTheSetOrCopiesWhenTheMoveFails) {
  const std::wstring file = kApp + L"\\setup.exe";
  TFileRemoval r = RemoveWithBackup(fs, Item(file, L"setup.exe"), TBackupMode::Move, kSet);
  EXPECT_EQ(r.Outcome, TFileOutcome::Removed);
  EXPECT_TRUE(r.Indexed);
  EXPECT_FALSE(fs.Has(file));
  EXPECT_EQ(fs.Content(kSet + L"\\setup.exe"), "data");

  fs.noMove.insert(TableFs::Key(L"C:\\Other\\setup.exe"));
  r = RemoveWithBackup(fs, Item(L"C:\\Other\\setup.exe", L"setup.exe_1"), TBackupMode::Move, kSet);
  EXPECT_EQ(r.Outcome, TFileOutcome::Removed);
  EXPECT_TRUE(r.Indexed);
  EXPECT_TRUE(fs.Has(kSet + L"\\setup.exe_1"));
  EXPECT_FALSE(fs.Has(L"C:\\Other\\setup.exe"));
}

TEST_F(RemovalBackup, RemovalNeverDeletesWhatItCouldNotBackUp) {
  const std::wstring file = kApp + L"\\sub\\a.dll";
  const std::wstring folder = kApp + L"\\sub";
  struct Case {
    const char* what;
    std::function<void()> fault;
    TRemovalFile item;
    TFileOutcome outcome;
    bool originalKept;
    bool backupLeft;
  } cases[] = {
      {"move and copy fail",
       [&] {
         fs.noMove.insert(TableFs::Key(file));
         fs.badCopy.insert(TableFs::Key(file));
       },
       Item(file, L"a.dll"), TFileOutcome::BackupFailed, true, false},
      {"copied but held open",
       [&] {
         fs.noMove.insert(TableFs::Key(file));
         fs.noDelete.insert(TableFs::Key(file));
       },
       Item(file, L"a.dll"), TFileOutcome::DeleteFailed, true, false},
      {"a folder that cannot move whole", [&] { fs.noMove.insert(TableFs::Key(folder)); }, Item(folder, L"sub", true),
       TFileOutcome::BackupFailed, true, false},
      {"the backup name is taken", [&] { fs.AddFile(kSet + L"\\a.dll", "older backup"); }, Item(file, L"a.dll"),
       TFileOutcome::BackupFailed, true, true},
      {"the move left the original", [&] { fs.ghostMove.insert(TableFs::Key(file)); }, Item(file, L"a.dll"),
       TFileOutcome::MovedNotGone, true, true},
  };
  for (Case& c : cases) {
    fs = TableFs();
    fs.AddFolder(folder);
    fs.AddFile(file);
    fs.AddFolder(kSet);
    c.fault();
    const TFileRemoval r = RemoveWithBackup(fs, c.item, TBackupMode::Move, kSet);
    EXPECT_EQ(r.Outcome, c.outcome) << c.what;
    EXPECT_EQ(fs.Has(c.item.Path), c.originalKept) << c.what;
    EXPECT_EQ(fs.Has(kSet + L"\\" + c.item.BackupName), c.backupLeft) << c.what;
    // The index names a backup only when one exists for this item.
    EXPECT_EQ(r.Indexed, c.outcome == TFileOutcome::MovedNotGone) << c.what;
    if (c.backupLeft && !r.Indexed) {
      EXPECT_EQ(fs.Content(kSet + L"\\a.dll"), "older backup") << c.what;
    }
  }
}

TEST_F(RemovalBackup, RemovalWithoutBackupOnlyReportsWhatIsVerifiablyGone) {
  fs.noDelete.insert(TableFs::Key(L"C:\\Other\\setup.exe"));
  EXPECT_EQ(RemoveWithBackup(fs, Item(L"C:\\Other\\setup.exe", L"setup.exe"), TBackupMode::None, kSet).Outcome,
            TFileOutcome::DeleteFailed);
  const TFileRemoval r = RemoveWithBackup(fs, Item(kApp + L"\\setup.exe", L"setup.exe"), TBackupMode::None, kSet);
  EXPECT_EQ(r.Outcome, TFileOutcome::Removed);
  EXPECT_FALSE(r.Indexed);
  EXPECT_FALSE(fs.Has(kSet + L"\\setup.exe"));
}

}  // namespace

namespace {

TEST(RemovalArchive, EntryNamesTheRestoreMayExtract) {
  EXPECT_EQ(ArchiveEntryName({L"C:\\Program Files\\A\\x.dll", false}), L"C:/Program Files/A/x.dll");
  EXPECT_EQ(ArchiveEntryName({L"C:\\Program Files\\A\\logs", true}), L"C:/Program Files/A/logs/");
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"C:/Program Files/A/x.dll", true},
      {L"d:/logs/", true},
      {L"../../x", false},
      {L"C:/../x", false},
      {L"C:/a/./x", false},
      {L"x", false},
      {L"/x", false},
      {L"C:x", false},
      {L"C:/a\\..\\x", false},
      {L"C:/a//x", false},
      {L"C:/a/b:stream", false},
      {L"1:/x", false},
  };
  for (const auto& [entry, ok] : cases) EXPECT_EQ(IsRestorableArchiveEntry(entry), ok) << WideToUtf8(entry);
}

TEST(RemovalArchive, DeletesOnlyWhatTheArchiveHoldsAndFoldersDeepestFirst) {
  TableFs fs;
  const std::wstring app = L"C:\\App";
  auto fill = [&] {
    fs = TableFs();
    fs.AddFolder(app);
    fs.AddFolder(app + L"\\logs");
    fs.AddFolder(app + L"\\sub");
    fs.AddFile(app + L"\\a.exe");
    fs.AddFile(app + L"\\sub\\b.dll");
    fs.AddFile(app + L"\\sub\\c.dll");
  };
  fill();
  // Parents listed before their contents, as a walk lists them.
  const std::vector<TArchiveItem> items = {{app, true},
                                           {app + L"\\logs", true},
                                           {app + L"\\sub", true},
                                           {app + L"\\a.exe", false},
                                           {app + L"\\sub\\b.dll", false},
                                           {app + L"\\sub\\c.dll", false}};

  // No archive: nothing at all is deleted.
  TArchiveDeletion none = DeleteArchivedItems(fs, items, [](const std::wstring&) { return false; });
  EXPECT_TRUE(none.Removed.empty());
  EXPECT_EQ(none.Kept.size(), items.size());
  EXPECT_TRUE(fs.Has(app + L"\\sub\\c.dll"));

  // One entry failed its check: that file stays, and so do the folders holding it.
  const std::wstring bad = L"C:/App/sub/c.dll";
  TArchiveDeletion part = DeleteArchivedItems(fs, items, [&](const std::wstring& e) { return e != bad; });
  EXPECT_TRUE(fs.Has(app + L"\\sub\\c.dll"));
  EXPECT_TRUE(fs.Has(app + L"\\sub"));
  EXPECT_TRUE(fs.Has(app));
  EXPECT_FALSE(fs.Has(app + L"\\sub\\b.dll"));
  EXPECT_FALSE(fs.Has(app + L"\\logs"));  // empty, verified: gone
  EXPECT_EQ(part.Removed.size(), 3u);
  EXPECT_EQ(part.Kept.size(), 3u);

  // Everything verified: the whole tree goes, the deepest folders first.
  fill();
  TArchiveDeletion all = DeleteArchivedItems(fs, items, [](const std::wstring&) { return true; });
  EXPECT_FALSE(fs.Has(app));
  EXPECT_TRUE(all.Kept.empty()) << all.Kept.size();
  EXPECT_EQ(all.Removed.back(), app);

  // A file checker that answers for some files itself: what it says stands
  // (it deleted the file, or it found other bytes, or the delete failed);
  // the files it leaves unchecked go through the check and the delete.
  fill();
  const std::map<std::wstring, TArchivedFile> answers = {
      {app + L"\\a.exe", TArchivedFile::Removed},
      {app + L"\\sub\\b.dll", TArchivedFile::NotArchived},
      {app + L"\\sub\\c.dll", TArchivedFile::Unchecked},
  };
  std::vector<std::wstring> checked;
  TArchiveDeletion mixed = DeleteArchivedItems(
      fs, items,
      [&](const std::wstring& e) {
        checked.push_back(e);
        return true;
      },
      [&](const std::wstring& path, const std::wstring& entry) {
        EXPECT_EQ(entry, ArchiveEntryName({path, false}));
        if (answers.at(path) == TArchivedFile::Removed) fs.Remove(path);
        return answers.at(path);
      });
  EXPECT_EQ(mixed.Removed, (std::vector<std::wstring>{app + L"\\a.exe", app + L"\\sub\\c.dll", app + L"\\logs"}));
  ASSERT_EQ(mixed.Kept.size(), 3u);
  EXPECT_EQ(mixed.Kept[0].Path, app + L"\\sub\\b.dll");
  EXPECT_EQ(mixed.Kept[0].Reason, L"not in the archive");
  EXPECT_TRUE(fs.Has(app + L"\\sub\\b.dll"));
  EXPECT_FALSE(fs.Has(app + L"\\sub\\c.dll"));
  // Only the unchecked file and the folders met `verified`.
  EXPECT_EQ(std::count(checked.begin(), checked.end(), L"C:/App/sub/c.dll"), 1);
  EXPECT_EQ(std::count(checked.begin(), checked.end(), L"C:/App/a.exe"), 0);
}

// The check and delete of one archived file through one held open file:
// only a file verifiably gone counts, and one whose bytes differ from its
// entry is never touched.
TEST(ArchivedFileCheck, OnlyAFileWithTheArchivedBytesThatIsGoneAfterwardsCounts) {
  const std::wstring file = L"C:\\App\\a.exe";
  const std::string bytes = "archived bytes";
  const uint32_t crc = shell::UpdateCRC32(0, bytes.data(), bytes.size());
  struct Case {
    const char* what;
    std::set<std::wstring> TableFs::*fault;  // null: none
    std::string content;
    TArchivedFile outcome;
    bool stays;
  } cases[] = {
      {"the archived bytes", nullptr, bytes, TArchivedFile::Removed, false},
      {"other bytes of the same size", nullptr, "archived bytez", TArchivedFile::NotArchived, true},
      {"more bytes", nullptr, bytes + "!", TArchivedFile::NotArchived, true},
      {"a file that cannot be held", &TableFs::noHold, bytes, TArchivedFile::Unchecked, true},
      {"a read that fails", &TableFs::noRead, bytes, TArchivedFile::Unchecked, true},
      {"a delete mark refused", &TableFs::noDispose, bytes, TArchivedFile::Unchecked, true},
      {"a delete accepted while the file stays", &TableFs::ghostDelete, bytes, TArchivedFile::NotDeleted, true},
      {"a file whose absence cannot be told", &TableFs::noStat, bytes, TArchivedFile::NotDeleted, false},
  };
  for (const Case& c : cases) {
    TableFs fs;
    fs.AddFolder(L"C:\\App");
    fs.AddFile(file, c.content);
    if (c.fault) (fs.*c.fault).insert(TableFs::Key(file));
    EXPECT_EQ(CheckAndDeleteArchived(fs, file, bytes.size(), crc), c.outcome) << c.what;
    EXPECT_EQ(fs.Has(file), c.stays) << c.what;
  }
}

TEST(ArchivedFileCheck, AFileThatStaysIsKeptAndAnUnheldOneTakesTheSlowWay) {
  TableFs fs;
  const std::wstring app = L"C:\\App";
  fs.AddFolder(app);
  const std::map<std::wstring, std::string> files = {
      {app + L"\\gone.exe", "one"}, {app + L"\\ghost.dll", "two"}, {app + L"\\locked.dat", "three"}};
  std::vector<TArchiveItem> items = {{app, true}};
  for (const auto& [path, bytes] : files) {
    fs.AddFile(path, bytes);
    items.push_back({path, false});
  }
  fs.ghostDelete.insert(TableFs::Key(app + L"\\ghost.dll"));
  fs.noHold.insert(TableFs::Key(app + L"\\locked.dat"));
  std::vector<std::wstring> slow;
  TArchiveDeletion d = DeleteArchivedItems(
      fs, items,
      [&](const std::wstring& entry) {
        slow.push_back(entry);
        return true;
      },
      [&](const std::wstring& path, const std::wstring&) {
        const std::string& bytes = files.at(path);
        return CheckAndDeleteArchived(fs, path, bytes.size(), shell::UpdateCRC32(0, bytes.data(), bytes.size()));
      });
  EXPECT_EQ(d.Removed, (std::vector<std::wstring>{app + L"\\gone.exe", app + L"\\locked.dat"}));
  ASSERT_EQ(d.Kept.size(), 2u);
  EXPECT_EQ(d.Kept[0].Path, app + L"\\ghost.dll");
  EXPECT_EQ(d.Kept[0].Reason, L"could not be deleted");
  EXPECT_EQ(d.Kept[1].Path, app) << "a folder still holding a file stays";
  EXPECT_TRUE(fs.Has(app + L"\\ghost.dll"));
  // Only the file that could not be held, and the folder, met the slow check.
  EXPECT_EQ(slow, (std::vector<std::wstring>{L"C:/App/locked.dat", L"C:/App/"}));
}

// The slow check of an archived item: a folder by what the archive holds
// in it, a file by its bytes as they are now.
TEST(ArchivedFileCheck, AnEntryIsVerifiedOnlyByWhatTheArchiveHoldsAndTheBytesNow) {
  TableFs fs;
  fs.AddFolder(L"C:\\App");
  fs.AddFile(L"C:\\App\\same.exe", "same");
  fs.AddFile(L"C:\\App\\changed.dll", "changed after");
  fs.AddFile(L"C:\\App\\locked.dat", "locked");
  fs.noRead.insert(TableFs::Key(L"C:\\App\\locked.dat"));
  fs.AddFile(L"C:\\App\\extra.txt", "extra");
  TArchivedEntries entries;
  for (const auto& [entry, bytes] : std::vector<std::pair<std::wstring, std::string>>{
           {L"C:/App/same.exe", "same"}, {L"C:/App/changed.dll", "changed befor"}, {L"C:/App/locked.dat", "locked"}})
    entries.Add(entry, bytes.size(), shell::UpdateCRC32(0, bytes.data(), bytes.size()));

  const std::pair<std::wstring, bool> cases[] = {
      {L"C:/App/same.exe", true},
      {L"c:/app/SAME.EXE", true},  // names compare without case
      {L"C:/App/changed.dll", false},
      {L"C:/App/locked.dat", false},
      {L"C:/App/extra.txt", false},  // not in the archive
      {L"C:/App/", true},
      {L"C:/Ap/", false},  // a name that begins the same is another folder
      {L"C:/Other/", false},
  };
  for (const auto& [entry, verified] : cases)
    EXPECT_EQ(entries.Verified(fs, entry), verified) << std::string(entry.begin(), entry.end());

  uint64_t size = 0;
  uint32_t crc = 0;
  EXPECT_TRUE(entries.Find(L"C:\\APP\\same.exe", size, crc));
  EXPECT_EQ(size, 4u);
  EXPECT_FALSE(entries.Find(L"C:/App/extra.txt", size, crc));
}

}  // namespace
