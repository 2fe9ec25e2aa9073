// The leftover scan end to end over table-made seams: preparation, the five
// steps in order, the shortcut searches, stopping, and refused targets.
#include <gtest/gtest.h>

#include "tests/guard/scan_test_util.h"
#include "tests/shell/fake_scan_host.h"
#include "tests/uninstall/programs_test_util.h"
#include "uninstall/programs/program_texts.h"
#include "uninstall/scan/ai_scan_task.h"
#include "uninstall/scan/shortcut_finder.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace uninstall;

namespace {

// Runs uninstall scans over an in-memory file system and registry, then compares what they list
// with exact text lines. The fixture fills the fakes with a program and a sibling whose folder
// name begins with the program's, so a match on a bare text prefix would show up as a wrong item.
// A test takes a task from the fixture, sets its target and name, usually lets ConfirmTarget
// accept the target, runs StartScan, and reads FileItems and RegistryItems. The last test calls
// the shortcut searches directly, without a task.
const std::wstring kApp = L"C:\\Program Files (x86)\\FakeApp";
const std::wstring kPro = L"C:\\Program Files (x86)\\FakeAppPro";
const std::wstring kPrograms = L"C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const std::wstring kCommonPrograms = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";

// The text is a raw string, so the doubled backslashes in the values are .reg escaping and each
// pair stands for one; key names in brackets take single ones. The closing FakeApp key holds no
// values, so it can only be found by its name, not through a path stored in it.
const wchar_t* const kRegistry =
    LR"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\FakeApp]
"DisplayName"="Fake App"
"UninstallString"="C:\\Program Files (x86)\\FakeApp\\uninst.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\FakeAppPro]
"UninstallString"="C:\\Program Files (x86)\\FakeAppPro\\uninst.exe"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"FakeApp"="C:\\Program Files (x86)\\FakeApp\\fake.exe /tray"
"Pro"="C:\\Program Files (x86)\\FakeAppPro\\pro.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\FakeApp]
)";

// Keeps each report the scan makes and can stop the scan at a chosen one, which makes the moment
// of a stop repeatable without threads or timing.
class StoppingTask : public TAIScanTask {
 public:
  using TAIScanTask::TAIScanTask;
  bool ScanInterActRouter(const std::wstring& text, bool force) override {
    reports.push_back(text);
    // The base router runs first, even on the report that stops the scan, so its own work and
    // answer are not skipped; its answer is passed on unless the limit is reached.
    const bool stop = TAIScanTask::ScanInterActRouter(text, force);
    // Zero turns the limit off. The test is "at least", not "equal", so any report made after the
    // stop would be answered with a stop too, and would still be counted in reports.
    if (stopAfter > 0 && static_cast<int>(reports.size()) >= stopAfter) {
      RequestStop();
      return true;
    }
    return stop;
  }
  int stopAfter = 0;
  std::vector<std::wstring> reports;
};

// Turns items into text that can be compared whole. An entry with a root is a registry path and
// gets the root's name in front; one without is a file path. A registry value, unlike a key, adds
// its name, as in "...\Run : FakeApp". The size is added only if the item's first entry is a file
// path, as in "...\a.dat (7)".
std::vector<std::string> Lines(const TRegDataList& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    std::string line = WideToUtf8(item->Description) + " | ";
    for (size_t i = 0; i < item->Paths.size(); ++i) {
      if (i) line += " | ";
      line += item->Roots[i] ? WideToUtf8(RegRootName(item->Roots[i]) + L"\\" + item->Paths[i])
                             : WideToUtf8(item->Paths[i]);
      if (!item->KeyFlags[i] && item->Roots[i]) line += " : " + WideToUtf8(item->ValueNames[i]);
    }
    if (!item->Roots[0]) line += " (" + std::to_string(item->Size) + ")";
    out.push_back(line);
  }
  return out;
}

class ScanTask : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sizes differ from file to file, so a wrong or doubled item changes the total that the
    // first test checks.
    fs.AddFile(kApp + L"\\fake.exe", 300);
    fs.AddFile(kApp + L"\\uninst.exe", 200);
    fs.AddFile(kApp + L"\\data\\a.dat", 7);
    fs.AddFile(kPro + L"\\pro.exe", 5);
    fs.AddLink(kPrograms + L"\\FakeApp\\FakeApp.lnk", kApp + L"\\fake.exe", TShortcutKind::File);
    // The sibling gets a shortcut in the common Programs folder and one on the same public desktop
    // as the program's, so both kinds of search meet a link they must pass over.
    fs.AddLink(kCommonPrograms + L"\\FakeAppPro\\Pro.lnk", kPro + L"\\pro.exe", TShortcutKind::File);
    fs.AddLink(L"C:\\users\\Public\\Desktop\\FakeApp.lnk", kApp + L"\\fake.exe", TShortcutKind::File);
    fs.AddLink(L"C:\\users\\Public\\Desktop\\Pro.lnk", kPro + L"\\pro.exe", TShortcutKind::File);
    // Two entries that lead to no file: a link to a web address, and a .lnk added as a plain empty
    // file with no link target behind it.
    fs.AddLink(L"C:\\users\\me\\Desktop\\web.lnk", L"http://fakeapp.test/", TShortcutKind::Url);
    fs.AddFile(L"C:\\users\\me\\Desktop\\broken.lnk", 0);
    // The two leading bytes are the UTF-16 little-endian byte order mark, put before the encoded
    // text as in an exported .reg file.
    reg.LoadRegText("\xFF\xFE" + Utf16UnitsToBytes(ToUtf16Units(kRegistry)));
  }

  // Makes a new task over the same fakes and destroys the one before, so a reference from an
  // earlier call dangles after the next. Reports and item lists therefore start empty in each loop
  // pass that calls it.
  StoppingTask& Task() {
    task = std::make_unique<StoppingTask>(host, 42, TScanSeams{fs, reg, programFs, L"C:\\Tools\\Tarnwell"});
    return *task;
  }

  FakeHost host;
  FakeScanFs fs;
  MemRegistry reg;
  FakeProgramFs programFs;
  // Declared last so that it is destroyed first, while the fakes it was built with still exist.
  std::unique_ptr<StoppingTask> task;
};

TEST_F(ScanTask, ScansEveryStepInOrderAndNothingOfTheSibling) {
  StoppingTask& t = Task();
  t.TargetPath = kApp + L"\\fake.exe";
  t.ProgramName = L"FakeApp";
  int asked = 0;
  // The callback stands in for the user's answer: returning true accepts the target, and the
  // counter shows that it was asked exactly once.
  ASSERT_TRUE(t.ConfirmTarget([&](TAIScanTask& s) {
    ++asked;
    EXPECT_EQ(s.ItemResult, 0);  // an Uninstall entry was found
    EXPECT_EQ(s.ItemText, kApp + L"\\uninst.exe");
    return true;
  }));
  EXPECT_EQ(asked, 1);
  std::vector<uint8_t> stages;
  t.StartScan([&](TBasicScanTask& s) { stages.push_back(s.ItemResult); });
  EXPECT_EQ(stages.back(), kScanStageDone);
  EXPECT_FALSE(t.Prepared);
  // The target was the file fake.exe, yet its whole folder is listed, parent before children. The
  // order is part of the expectation: folder contents first, then the Start Menu, then the
  // desktop.
  EXPECT_EQ(Lines(t.FileItems),
            (std::vector<std::string>{
                "Folder (Target location) | C:\\Program Files (x86)\\FakeApp (0)",
                "Accessorial Document | C:\\Program Files (x86)\\FakeApp\\data (1)",
                "Accessorial Document | C:\\Program Files (x86)\\FakeApp\\data\\a.dat (7)",
                "Accessorial Document | C:\\Program Files (x86)\\FakeApp\\fake.exe (300)",
                "Accessorial Document | C:\\Program Files (x86)\\FakeApp\\uninst.exe (200)",
                "Shortcut (Start Menu) | " + WideToUtf8(kPrograms) + "\\FakeApp\\FakeApp.lnk (1000)",
                "Shortcut (All User's DeskTop) | C:\\users\\Public\\Desktop\\FakeApp.lnk (1000)",
            }));
  EXPECT_EQ(
      Lines(t.RegistryItems),
      (std::vector<std::string>{
          "Uninstall Entry | HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\FakeApp",
          "Run Location | HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run : FakeApp",
          "Software Entry | HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\FakeApp",
      }));
  // The terms follow the list above: 0 for the target folder, 1 for the data folder, the three
  // file sizes, and 1000 for each of the two shortcuts, 2508 in all.
  EXPECT_EQ(t.FoundSize, 0 + 1 + 7 + 300 + 200 + 1000 + 1000);
  // The steps were announced in order.
  std::vector<std::wstring> steps;
  // Step announcements are told from the other reports by their three dots, so a new report
  // containing "..." would break this comparison.
  for (const auto& r : t.reports)
    if (r.find(L"...") != std::wstring::npos) steps.push_back(r);
  EXPECT_EQ(steps, (std::vector<std::wstring>{L"Start scan for FakeApp...", L"Start scanning uninstalling paths...",
                                              L"Start scanning related files and paths...",
                                              L"Checking program's shortcut in Start Menu...",
                                              L"Start scanning shortcuts of program in Shortcut Locations...",
                                              L"Start scanning related registry information..."}));
}

TEST_F(ScanTask, AGroupsShortcutToASystemFileNeverListsThatFile) {
  // The group goes with its shortcut; the system's program it starts is no
  // part of the program and is never listed for removal.
  fs.AddFile(L"C:\\windows\\system32\\tool.exe", 4096);
  fs.AddLink(kPrograms + L"\\Tool\\Tool.lnk", L"C:\\windows\\system32\\tool.exe", TShortcutKind::File);
  StoppingTask& t = Task();
  t.TargetPath = kPrograms + L"\\Tool";
  t.ProgramName = L"Tool";
  // With no callback there is nobody to ask, and an acceptable target counts as confirmed.
  ASSERT_TRUE(t.ConfirmTarget(nullptr));
  t.StartScan(nullptr);
  const std::vector<std::string> lines = Lines(t.FileItems);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Shortcut (Start Menu) | C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start "
                      "Menu\\Programs\\Tool\\Tool.lnk (1000)"),
            lines.end())
      << ::testing::PrintToString(lines);
  // Looks for the folder name anywhere in a line, so the file would be caught under whatever label
  // it was listed.
  for (const std::string& line : lines) EXPECT_EQ(line.find("system32"), std::string::npos) << line;
}

TEST_F(ScanTask, AProgramFolderTargetIsListedOnceUnderStartMenuLabels) {
  StoppingTask& t = Task();
  // The trailing backslash is deliberate: the folder must still come out as "...\FakeApp", without
  // it.
  t.TargetPath = kApp + L"\\";
  t.ProgramName = L"FakeApp";
  ASSERT_TRUE(t.ConfirmTarget(nullptr));
  t.StartScan(nullptr);
  // Five is the folder itself, data, a.dat, fake.exe and uninst.exe. The assertion also guards the
  // access to the first line below.
  ASSERT_GE(t.FileItems.size(), 5u);
  EXPECT_EQ(Lines(t.FileItems)[0], "Folder (Start Menu) | C:\\Program Files (x86)\\FakeApp (0)");
  for (const auto& item : t.FileItems) EXPECT_NE(item->Description, scan_label::kTargetFolder);
}

// A program whose uninstaller is gone: the programs page hands its
// InstallLocation to the complete uninstall. Its shortcuts lead to a data
// file, a shared picture folder and another program, which has a service,
// a Run value and an App Paths entry of its own; one of the program's own
// Run values only opens a file of it with the system's editor.
const wchar_t* const kLeadRegistry =
    LR"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\DataApp]
"DisplayName"="Data App"
"UninstallString"="\"C:\\data\\App\\gone.exe\" /S"
"InstallLocation"="C:\\data\\App"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\AppSvc]
"ImagePath"="\"C:\\data\\App\\app.exe\" /service"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\OtherSvc]
"ImagePath"="\"C:\\Program Files\\OtherApp\\other.exe\" /service"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"App"="C:\\data\\App\\app.exe /tray"
"Other"="\"C:\\Program Files\\OtherApp\\other.exe\""
"AppNotes"="C:\\windows\\notepad.exe C:\\data\\App\\notes.txt"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\other.exe]
@="C:\\Program Files\\OtherApp\\other.exe"
)";

TEST_F(ScanTask, ShortcutsAndMentionsInAProgramsFolderTakeNothingOutsideIt) {
  fs.AddFile(L"C:\\data\\App\\app.exe", 50);
  fs.AddFile(L"C:\\keep\\notes.txt", 5);
  fs.AddFolder(L"C:\\users\\Public\\Pictures\\Holiday");
  fs.AddFile(L"C:\\users\\Public\\Pictures\\Holiday\\beach.jpg", 9);
  fs.AddFile(L"C:\\Program Files\\OtherApp\\other.exe", 70);
  fs.AddLink(L"C:\\data\\App\\notes.lnk", L"C:\\keep\\notes.txt", TShortcutKind::File);
  fs.AddLink(L"C:\\data\\App\\Holiday.lnk", L"C:\\users\\Public\\Pictures\\Holiday", TShortcutKind::Folder);
  fs.AddLink(L"C:\\data\\App\\other.lnk", L"C:\\Program Files\\OtherApp\\other.exe", TShortcutKind::File);
  reg.LoadRegText("\xFF\xFE" + Utf16UnitsToBytes(ToUtf16Units(kLeadRegistry)));
  // CompleteUninstallPath asks this second fake, not the one the scan reads, so the folder has to
  // exist in both. The uninstaller gone.exe is added to neither, which is why the install location
  // is chosen.
  programFs.AddFolder(L"C:\\data\\App");
  tAG_UnInstData record;
  record.UninstallString = L"\"C:\\data\\App\\gone.exe\" /S";
  record.InstallLocation = L"C:\\data\\App";
  const std::wstring target = CompleteUninstallPath(record, programFs);
  ASSERT_EQ(target, L"C:\\data\\App");

  StoppingTask& t = Task();
  t.TargetPath = target;
  t.ProgramName = L"App";
  ASSERT_TRUE(t.ConfirmTarget(nullptr));
  EXPECT_EQ(t.TargetFolders, std::vector<std::wstring>{L"C:\\data\\App"});
  t.StartScan(nullptr);
  // Searching backwards from position 0 can only match at the very start, so this is a "begins
  // with" test.
  for (const auto& item : t.FileItems)
    EXPECT_EQ(item->Paths[0].rfind(L"C:\\data\\App", 0), 0u) << WideToUtf8(item->Paths[0]);
  // The folder, app.exe and the three .lnk files. The shortcuts go as files of the folder, while
  // what they point to stays off the list.
  EXPECT_EQ(t.FileItems.size(), 5u);
  EXPECT_EQ(
      Lines(t.RegistryItems),
      (std::vector<std::string>{
          "Uninstall Entry | HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DataApp",
          "Service / Driver | HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\AppSvc",
          "Run Location | HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run : App",
      }));
}

TEST_F(ScanTask, AStopAtAnyReportLeavesBothListsEmpty) {
  // The stops range from the first report to the ninth, so they fall at different depths of the
  // scan, and items already gathered must be dropped again.
  for (int n : {1, 2, 4, 7, 9}) {
    SCOPED_TRACE(n);
    StoppingTask& t = Task();
    t.TargetPath = kApp + L"\\fake.exe";
    t.ProgramName = L"FakeApp";
    t.stopAfter = n;
    int done = 0;
    // ConfirmTarget is not called first, so StartScan has to cope with an unprepared task. The
    // comparison binds tighter than +=, so each callback adds 0 or 1, and a stopped scan must
    // still announce its end exactly once.
    t.StartScan([&](TBasicScanTask& s) { done += s.ItemResult == kScanStageDone; });
    EXPECT_EQ(static_cast<int>(t.reports.size()), n);
    EXPECT_TRUE(t.FileItems.empty());
    EXPECT_TRUE(t.RegistryItems.empty());
    EXPECT_EQ(done, 1);
  }
}

TEST_F(ScanTask, ARefusedOrMissingTargetIsNeitherOfferedNorScanned) {
  const struct {
    const wchar_t* target;
    bool refused;  // else missing
  } cases[] = {
      {L"C:\\", true},
      {L"C:\\Program Files (x86)", true},
      {L"C:\\users\\me", true},
      {L"C:\\Tools\\Tarnwell\\x", true},
      {L"C:\\Program Files (x86)\\NoSuchApp\\x.exe", false},
      {L"C:\\Program Files (x86)\\FakeApp\\gone.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.target));
    StoppingTask& t = Task();
    t.TargetPath = c.target;
    bool asked = false;
    // The single = is an assignment: the callback notes that it ran and would accept, so a false
    // result cannot come from the callback's answer.
    EXPECT_FALSE(t.ConfirmTarget([&](TAIScanTask&) { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_EQ(t.ItemResult, kScanStageDeclined);
    // Exactly one of the two texts is filled, Refusal or Missing, and ItemText carries the same
    // one.
    EXPECT_EQ(t.Refusal.empty(), !c.refused);
    EXPECT_EQ(t.Missing.empty(), c.refused);
    EXPECT_EQ(t.ItemText, c.refused ? t.Refusal : t.Missing);
    // Starting anyway after a declined target must do nothing, not even make a report.
    t.StartScan(nullptr);
    EXPECT_TRUE(t.FileItems.empty());
    EXPECT_TRUE(t.RegistryItems.empty());
    EXPECT_TRUE(t.reports.empty());
  }
}

TEST_F(ScanTask, ShortcutSearchesHoldOnPathBoundariesAndSkipLocationsInsideTargets) {
  TJobContext job;
  std::vector<TFoundShortcut> found;
  // The sibling's folder name extends the target's: none of its shortcuts.
  FindStartMenuShortcuts(fs, kApp + L"\\fake.exe", false, job, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Path, kPrograms + L"\\FakeApp\\FakeApp.lnk");
  // A target in a drive root, a skipped search, a Start-menu item itself.
  for (const std::wstring& t :
       {std::wstring(L"C:\\fake.exe"), kApp + L"\\fake.exe", kPrograms + L"\\FakeApp\\FakeApp.lnk"}) {
    // Only the fake.exe target passes true, the skip flag; the same target found one shortcut
    // above with false. The result vector is reused and still holds that shortcut, so the empty
    // result also shows that a search clears it first.
    FindStartMenuShortcuts(fs, t, t == kApp + L"\\fake.exe", job, found);
    EXPECT_TRUE(found.empty()) << WideToUtf8(t);
  }
  // A shortcut outside the Programs folders stands for its target.
  FindStartMenuShortcuts(fs, L"C:\\users\\Public\\Desktop\\Pro.lnk", false, job, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Path, kCommonPrograms + L"\\FakeAppPro\\Pro.lnk");

  const TScanFolders folders = CollectSystemFolders(fs);
  // Pro.lnk on the same desktop leads into "...\FakeAppPro", which begins with the text of the
  // target folder but has no backslash after it, so it does not count as inside.
  FindShortcutsInLocations(fs, folders.ShortcutLocations, {kApp}, job, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Path, L"C:\\users\\Public\\Desktop\\FakeApp.lnk");
  EXPECT_EQ(found[0].Location, L"All User's DeskTop");
  // A location inside a target folder is not searched.
  FindShortcutsInLocations(fs, folders.ShortcutLocations, {L"C:\\users\\Public"}, job, found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
