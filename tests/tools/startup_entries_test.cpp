// The startup and threat cleaner's portable rules: location labels and the
// source order, shortcut commands, folder and task names, the extension
// name fallback, the shell-extension filter, the sort toggle, and the
// removal plan of every (page, group) with its deny list.
#include "tools/startup/startup_entries.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/reg_vocabulary.h"
#include "base/text.h"
#include "guard/protected_targets.h"
#include "guard/target_classifier.h"
#include "shell/helpers/exe_path.h"
#include "tests/guard/scan_test_util.h"
using namespace base;
using namespace guard;
using namespace shell;

using namespace tools;

namespace {

TEST(StartupRules, LocationLabelsCoverEveryCodeOfBothViews) {
  // Codes come in pairs that share a label, one for each registry view, such as 3 and 4. Codes 5,
  // 8 and 9 are absent here, and the next test compares each with its partner. Zero, a negative
  // code and one past the end give an empty label, not an error.
  const std::pair<int, std::wstring> cases[] = {
      {0, L""},
      {1, L"All Users"},
      {2, L"Current User"},
      {3, L"All Users\\Run"},
      {4, L"All Users\\Run"},
      {6, L"All Users\\Run Once"},
      {7, L"All Users\\Run Services"},
      {10, L"All Users\\Run Services Once"},
      {12, L"Current User\\Run"},
      {13, L"Current User\\Run Once"},
      {14, L"Current User\\Run Once"},
      {15, L""},
      {-1, L""},
  };
  for (const auto& [code, label] : cases) EXPECT_EQ(StartupLocationName(code), label) << code;
}

TEST(StartupRules, RunKeysComeMachineFirstEachViewInTurnThenTheUser) {
  const auto& keys = StartupRunKeys();
  // Four machine keys in two views make eight, and the user's Run and RunOnce make ten.
  ASSERT_EQ(keys.size(), 10u);
  const wchar_t* const names[] = {L"Run", L"RunOnce", L"RunServices", L"RunServicesOnce"};
  // Even places hold the native key and odd ones its Wow6432Node twin. The codes follow the index:
  // RunServices, at i = 2, gets 3 + 4 = 7 and 4 + 4 = 8.
  for (size_t i = 0; i < 4; ++i) {
    const std::wstring tail = std::wstring(L"Microsoft\\Windows\\CurrentVersion\\") + names[i];
    EXPECT_EQ(keys[2 * i].Root, kRegRootLocalMachine);
    EXPECT_EQ(keys[2 * i].KeyPath, L"Software\\" + tail);
    EXPECT_EQ(keys[2 * i].Code, 3 + 2 * static_cast<int>(i));
    EXPECT_FALSE(keys[2 * i].Wow64);
    EXPECT_EQ(keys[2 * i + 1].KeyPath, L"Software\\Wow6432Node\\" + tail);
    EXPECT_EQ(keys[2 * i + 1].Code, 4 + 2 * static_cast<int>(i));
    EXPECT_TRUE(keys[2 * i + 1].Wow64);
    // Both views show the user the same label, so only the code and the Wow64 mark tell the rows
    // apart.
    EXPECT_EQ(StartupLocationName(keys[2 * i].Code), StartupLocationName(keys[2 * i + 1].Code));
  }
  EXPECT_EQ(keys[8].Root, kRegRootCurrentUser);
  // The user's keys come once each, with codes 11 and 13. Codes 12 and 14 have labels too, but no
  // key in this list uses them.
  EXPECT_EQ(keys[8].Code, 11);
  EXPECT_EQ(keys[9].KeyPath, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
  EXPECT_EQ(keys[9].Code, 13);
}

TEST(StartupRules, Wow64PathsOfSoftwareAndClasses) {
  // Under Classes the node goes after "Classes"; for other software keys it goes straight after
  // SOFTWARE, as the next check shows.
  EXPECT_EQ(Wow64KeyPath(L"SOFTWARE\\Classes\\CLSID"), L"SOFTWARE\\Classes\\Wow6432Node\\CLSID");
  EXPECT_EQ(Wow64KeyPath(L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar"),
            L"SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\Toolbar");
  // A key outside SOFTWARE has no second place to look and comes back unchanged.
  EXPECT_EQ(Wow64KeyPath(L"SYSTEM\\Setup"), L"SYSTEM\\Setup");
}

TEST(StartupRules, ShortcutCommandsAndFolderAndTaskNames) {
  // A path without blanks stays bare, and the arguments follow after one space.
  EXPECT_EQ(ShortcutCommand(L"C:\\Tools\\app.exe", L"-min"), L"C:\\Tools\\app.exe -min");
  // The blank in "Program Files" calls for quotes, as the command would otherwise seem to end
  // there. Empty arguments leave no trailing space.
  EXPECT_EQ(ShortcutCommand(L"C:\\Program Files\\app.exe", L""), L"\"C:\\Program Files\\app.exe\"");
  EXPECT_TRUE(IsShortcutName(L"App.LNK"));
  EXPECT_TRUE(IsShortcutName(L"app.lnk"));
  EXPECT_FALSE(IsShortcutName(L"app.lnk.txt"));
  // The dot is part of the match: a file merely called "lnk" has no extension.
  EXPECT_FALSE(IsShortcutName(L"lnk"));

  EXPECT_TRUE(IsTaskFileName(L"Backup.JOB"));
  // Unlike a bare "job", a name that is nothing but the extension does count.
  EXPECT_TRUE(IsTaskFileName(L".job"));
  EXPECT_FALSE(IsTaskFileName(L"notes.txt"));
  EXPECT_FALSE(IsTaskFileName(L"job"));

  constexpr uint32_t dir = kAttrDirectory, hidden = kAttrHidden, archive = kAttrArchive;
  EXPECT_FALSE(KeepStartupFolderEntry(L".", dir));
  EXPECT_FALSE(KeepStartupFolderEntry(L"..", dir));
  // desktop.ini is dropped by name in any case of letters; its attributes have no say.
  EXPECT_FALSE(KeepStartupFolderEntry(L"DESKTOP.INI", archive | hidden));
  // An ordinary folder is skipped, while the hidden one below is kept: a folder needs a special
  // mark to be listed.
  EXPECT_FALSE(KeepStartupFolderEntry(L"Plain folder", dir));
  EXPECT_TRUE(KeepStartupFolderEntry(L"Hidden folder", dir | hidden));
  EXPECT_TRUE(KeepStartupFolderEntry(L"app.lnk", archive));
  // Files need no attribute at all; zero is enough.
  EXPECT_TRUE(KeepStartupFolderEntry(L"tool.exe", 0));
}

// A startup folder read through the file-system seam: which entries become
// rows and what each row's command is.
TEST(StartupFolderListing, KeepsFilesLinksAndMarkedFoldersWithTheirCommands) {
  FakeScanFs fs;
  const std::wstring folder = fs.Folder(kCsidlStartup);
  fs.AddLink(folder + L"\\App.LNK", L"C:\\Tools\\app.exe", TShortcutKind::File);
  fs.AddFile(folder + L"\\tool.exe");
  fs.AddFile(folder + L"\\Desktop.INI");
  fs.AddFolder(folder + L"\\Plain");
  fs.AddFolder(folder + L"\\Hidden");
  fs.SetAttributes(folder + L"\\Hidden", kAttrHidden);
  // A folder named like a shortcut is no shortcut: nothing reads it as one.
  fs.AddFolder(folder + L"\\Odd.lnk");
  // The read-only mark makes this folder one that is listed, which lets the test see that its
  // command is its own path and not a resolved link.
  fs.SetAttributes(folder + L"\\Odd.lnk", kAttrReadOnly);
  // Below the folder: never listed.
  fs.AddFile(folder + L"\\Hidden\\inner.exe");

  std::vector<std::wstring> resolved;
  // Stands in for the reading of shortcuts and notes each link it is asked about, so the test can
  // tell which entries were treated as shortcuts.
  const TShortcutCommandReader reader = [&](const std::wstring& link) {
    resolved.push_back(link);
    return std::wstring(L"\"C:\\Tools\\app.exe\" -tray");
  };
  // The list starts with one blank row, to show that the listing appends and doesn't clear what
  // earlier sources put there.
  std::vector<StartUpData> list(1);  // rows already there stay
  // Code 2 is the location code whose label is "Current User", checked below as each row's
  // Incidence.
  ListStartupFolder(fs, folder, 2, reader, list);

  ASSERT_EQ(list.size(), 5u);
  // Rows are looked up by name, so the test doesn't depend on the order in which the folder is
  // read.
  std::map<std::wstring, const StartUpData*> byName;
  for (size_t i = 1; i < list.size(); ++i) byName[list[i].Name] = &list[i];
  // Four distinct names for four new rows means that no entry was listed twice.
  ASSERT_EQ(byName.size(), 4u);
  // This has to stop the test when a name is missing: the lookups below would insert a null
  // pointer for it and then follow it.
  ASSERT_TRUE(byName.count(L"App.LNK") && byName.count(L"tool.exe") && byName.count(L"Hidden") &&
              byName.count(L"Odd.lnk"));
  EXPECT_EQ(byName[L"App.LNK"]->CommandLine, L"\"C:\\Tools\\app.exe\" -tray");
  EXPECT_EQ(byName[L"tool.exe"]->CommandLine, folder + L"\\tool.exe");
  EXPECT_EQ(byName[L"Hidden"]->CommandLine, folder + L"\\Hidden");
  EXPECT_EQ(byName[L"Odd.lnk"]->CommandLine, folder + L"\\Odd.lnk");
  for (size_t i = 1; i < list.size(); ++i) {
    EXPECT_EQ(list[i].Incidence, L"Current User");
    EXPECT_EQ(list[i].Location, folder);
    EXPECT_FALSE(list[i].IsRegistry);
  }
  EXPECT_EQ(resolved, std::vector<std::wstring>{folder + L"\\App.LNK"}) << "only the shortcut file is resolved";
  // The row that was there before is still blank, so it was not overwritten.
  EXPECT_TRUE(list[0].Name.empty());

  // No folder, or one that is not there: no rows, nothing resolved.
  for (const std::wstring& none : {std::wstring(), std::wstring(L"C:\\nowhere\\Startup")}) {
    std::vector<StartUpData> empty;
    ListStartupFolder(fs, none, 1, reader, empty);
    EXPECT_TRUE(empty.empty()) << std::string(none.begin(), none.end());
  }
  // Still the one link from the first listing: the two empty calls never reached the reader.
  EXPECT_EQ(resolved.size(), 1u);
}

TEST(StartupFolderListing, TaskFilesAreTheJobFilesOfTheTasksFolder) {
  FakeScanFs fs;
  const std::wstring windows = fs.Folder(kCsidlWindows);
  // The only entry that should be found; the upper-case extension checks that case is ignored.
  fs.AddFile(windows + L"\\Tasks\\Backup.JOB");
  fs.AddFile(windows + L"\\Tasks\\notes.txt");
  // A job file one level down, which would appear if the listing went into subfolders.
  fs.AddFile(windows + L"\\Tasks\\sub\\deep.job");
  // Has the right extension but is a folder, so the name alone can't decide.
  fs.AddFolder(windows + L"\\Tasks\\folder.job");
  fs.AddFile(windows + L"\\other.job");

  EXPECT_EQ(ListTaskFiles(fs, windows), std::vector<std::wstring>{windows + L"\\Tasks\\Backup.JOB"});
  // An empty Windows folder must give nothing, rather than a search of "\Tasks" on whatever drive
  // is current.
  EXPECT_TRUE(ListTaskFiles(fs, L"").empty());
  EXPECT_TRUE(ListTaskFiles(fs, L"C:\\nowhere").empty());
}

TEST(StartupRules, ExtensionNameTakesTheFirstNonBlankText) {
  // The fields stand in the order in which they are tried, from the button text down to the
  // subkey.
  struct Case {
    std::wstring button, status, menu, def, exec, subkey, expected;
  };
  // Blank means whitespace too: two spaces as the button fall through to the status text, and a
  // tab as the default falls through to the program. The program gives only its file name,
  // "run.exe". When even the subkey is a blank, the name is empty, not a space.
  const Case cases[] = {
      {L"Button", L"Status", L"Menu", L"Default", L"C:\\x\\run.exe", L"{G}", L"Button"},
      {L"  ", L"Status", L"Menu", L"Default", L"C:\\x\\run.exe", L"{G}", L"Status"},
      {L"", L"", L"Menu", L"Default", L"C:\\x\\run.exe", L"{G}", L"Menu"},
      {L"", L"", L"", L"Default", L"C:\\x\\run.exe", L"{G}", L"Default"},
      {L"", L"", L"", L"\t", L"C:\\x\\run.exe", L"{G}", L"run.exe"},
      {L"", L"", L"", L"", L"", L"{G}", L"{G}"},
      {L"", L"", L"", L"", L"", L" ", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExtensionDisplayName(c.button, c.status, c.menu, c.def, c.exec, c.subkey), c.expected) << c.expected;
}

TEST(StartupRules, ShellExtensionFilterHidesTheSystemsOwn) {
  const std::wstring system = L"C:\\windows\\system32";
  // True means hidden. Letter case is ignored, %SystemRoot% is recognised, and a bare file name or
  // an empty path counts as the system's. A System32 folder elsewhere, as on D:, does not, because
  // the match is made at the start of the path.
  const std::pair<std::wstring, bool> cases[] = {
      {L"C:\\WINDOWS\\System32\\shell32.dll", true},
      {L"%SystemRoot%\\system32\\zipfldr.dll", true},
      {L"shell32.dll", true},
      {L"", true},
      {L"C:\\Program Files\\Tool\\ext.dll", false},
      {L"C:\\windows\\system32x\\ext.dll", true},  // the leading characters decide, as listed
      {L"D:\\ext\\System32\\ext.dll", false},
  };
  for (const auto& [path, hidden] : cases) EXPECT_EQ(HiddenShellExtension(path, system), hidden) << path;
}

// A Run value that is no text shows what it holds instead of a command;
// numbers of the wrong size are bytes, and long data is cut.
TEST(StartupRules, RunValueThatIsNoTextShowsItsKindAndData) {
  // The data is passed as a string with its length, because many values contain zero bytes; built
  // from a plain literal, the DWORD 5 would end after its first byte.
  auto value = [](uint32_t type, std::string bytes) { return RegValue{type, std::move(bytes)}; };
  // Numbers are read low byte first and shown unsigned, in hex and decimal: the QWORD bytes 01,
  // six zeros, 01 give 2^56 + 1 = 72057594037927937. A DWORD of 2 bytes is not decoded but dumped.
  // A dump stops after 16 bytes, so the 40-byte value ends in dots while its stated size stays 40.
  // An unknown type is shown by number.
  const struct {
    RegValue value;
    const wchar_t* note;
  } cases[] = {
      {value(kRegTypeDword, std::string("\x05\x00\x00\x00", 4)), L"Not a command: REG_DWORD value 0x00000005 (5)"},
      {value(kRegTypeDword, std::string("\xff\xff\xff\xff", 4)),
       L"Not a command: REG_DWORD value 0xffffffff (4294967295)"},
      {value(kRegTypeQword, std::string("\x01\x00\x00\x00\x00\x00\x00\x01", 8)),
       L"Not a command: REG_QWORD value 0x0100000000000001 (72057594037927937)"},
      {value(kRegTypeDword, std::string("\x05\x00", 2)), L"Not a command: REG_DWORD value, 2 bytes: 05 00"},
      {value(kRegTypeBinary, "\xde\xad"), L"Not a command: REG_BINARY value, 2 bytes: de ad"},
      {value(kRegTypeBinary, ""), L"Not a command: REG_BINARY value, 0 bytes"},
      {value(kRegTypeNone, "x"), L"Not a command: REG_NONE value, 1 byte: 78"},
      {value(77, "ab"), L"Not a command: type 77 value, 2 bytes: 61 62"},
      {value(kRegTypeBinary, std::string(40, 'A')),
       L"Not a command: REG_BINARY value, 40 bytes: 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 ..."},
  };
  for (const auto& c : cases) EXPECT_EQ(NonTextRunValueNote(c.value), c.note) << c.value.type;

  StartUpData entry;
  entry.ValueNote = L"note";
  // The note is shown only while there is no command; once the command is set below, it wins
  // although the note is still there.
  EXPECT_EQ(StartupCommandText(entry), L"note");
  entry.CommandLine = L"c:\\x.exe";
  EXPECT_EQ(StartupCommandText(entry), L"c:\\x.exe");
}

TEST(StartupRules, SortToggleFlipsTheSameColumnAndStartsAnotherAscending) {
  TSortState s;
  // A column not sorted by before starts ascending, whatever the fresh state held.
  s = ToggleSortColumn(s, 1);
  EXPECT_EQ(s.Column, 1);
  EXPECT_FALSE(s.Descending);
  s = ToggleSortColumn(s, 1);
  EXPECT_TRUE(s.Descending);
  s = ToggleSortColumn(s, 1);
  EXPECT_FALSE(s.Descending);
  // The inner call turns column 1 to descending, so this shows that the direction is not carried
  // over to the new column.
  s = ToggleSortColumn(ToggleSortColumn(s, 1), 0);
  EXPECT_EQ(s.Column, 0);
  EXPECT_FALSE(s.Descending);

  // By raw character codes "alpha" would come after "Beta", as lower-case letters follow the
  // capitals. The order asked for here ignores case first.
  EXPECT_LT(CompareColumnText(L"alpha", L"Beta"), 0);
  EXPECT_GT(CompareColumnText(L"beta", L"Alpha"), 0);
  // Case serves as the tie-break, so texts differing only in case keep a fixed order and don't
  // count as equal.
  EXPECT_NE(CompareColumnText(L"App", L"app"), 0);  // a total order: equal only when identical
  EXPECT_EQ(CompareColumnText(L"App", L"App"), 0);
}

// The program of a startup command is shown, with its version details,
// whenever the command names a file: existing or not, quoted or not.
TEST(StartupRules, ExePathIsTheFileTheCommandNames) {
  // Kept in capitals because the lookup below raises each path to capitals first, which gives the
  // fake disk Windows' indifference to case.
  const std::set<std::wstring> files = {L"C:\\TOOLS\\APP.EXE", L"C:\\PROGRAM FILES\\VENDOR\\TRAY.EXE",
                                        L"C:\\TOOLS\\RUNNER.EXE"};
  // Drives, folder variables and file attributes all come from this environment, so the result
  // doesn't depend on the machine the test runs on.
  TExePathEnv env;
  env.DriveLetters = L"Cc";
  env.SpecialFolders = {{L"%ProgramFiles%", L"C:\\Program Files"}};
  env.SpecialFolders32 = env.SpecialFolders;
  // Plays the disk: a listed program is a file, the folders leading to it are directories, and
  // anything else doesn't exist.
  env.Attributes = [&files](const std::wstring& p) -> uint32_t {
    std::wstring up;
    for (wchar_t c : p) up.push_back(c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c);
    if (files.count(up)) return kAttrArchive;
    // The parent folders have to answer as directories, so that a search through a path with
    // blanks can tell a folder from a program.
    for (const wchar_t* folder : {L"C:", L"C:\\TOOLS", L"C:\\PROGRAM FILES", L"C:\\PROGRAM FILES\\VENDOR"})
      if (up == folder) return kAttrDirectory;
    return kNoFileAttributes;
  };
  // Quoted paths end at the closing quote, and variables are expanded. For an unquoted command the
  // arguments have to be split off: "runner --now" names no existing file until ".exe" is added. A
  // command whose program has no folder, such as rundll32, gives an empty path here.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\Tools\\app.exe", L"C:\\Tools\\app.exe"},
      {L"C:\\Tools\\app.exe -min", L"C:\\Tools\\app.exe"},
      {L"\"C:\\Program Files\\Vendor\\tray.exe\" /background", L"C:\\Program Files\\Vendor\\tray.exe"},
      {L"\"%ProgramFiles%\\Vendor\\tray.exe\"", L"C:\\Program Files\\Vendor\\tray.exe"},
      // The ".exe" the system would add.
      {L"C:\\Tools\\runner --now", L"C:\\Tools\\runner.exe"},
      // A file that is gone is still the file the command names.
      {L"C:\\Tools\\gone.exe /x", L"C:\\Tools\\gone.exe"},
      {L"\"C:\\Program Files\\Vendor\\old.exe\"", L"C:\\Program Files\\Vendor\\old.exe"},
      {L"rundll32 shell32.dll,Control_RunDLL", L""},
      {L"", L""},
  };
  for (const auto& [command, exe] : cases) EXPECT_EQ(StartupExePath(env, command, false), exe) << WideToUtf8(command);
}

class StartupRemovalPlan : public ::testing::Test {
 protected:
  // The protected folders, followed by the uninstaller's own folder, which a removal plan must not
  // touch either.
  TProtectedTargets targets{{L"C:\\windows", L"C:\\Program Files"}, L"C:\\Tools\\Tarnwell"};
  FakeScanFs fs;
  // Members are built in the order they are declared: this reads the fake file system above it,
  // and the server rule below keeps this member's address. Reordering them would use one before it
  // exists.
  TScanFolders system = CollectSystemFolders(fs);
  // The second part lists the servers other entries use. It is empty here, so only the system's
  // own folders keep a server registered.
  TServerRule servers{&system, {}};
};

TEST_F(StartupRemovalPlan, StartupEntriesDeleteTheValueOrTheFile) {
  StartUpData reg;
  reg.IsRegistry = true;
  reg.RootKey = kRegRootLocalMachine;
  // The location is written as the list shows it, with the root's full name and stray blanks. The
  // planner has to strip both to arrive at the key path expected below.
  reg.Location = L" HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run ";
  reg.Name = L"Updater";
  TStartupRemovalPlan p = PlanStartupRemoval(reg, targets);
  // Checked before the steps: a refused plan has none, and the refusal's text says more than a
  // wrong count.
  ASSERT_TRUE(p.Refusal.empty()) << p.Refusal;
  ASSERT_EQ(p.Steps.size(), 1u);
  EXPECT_EQ(p.Steps[0].Action, TStartupRemovalAction::RemoveValue);
  EXPECT_EQ(p.Steps[0].Root, kRegRootLocalMachine);
  EXPECT_EQ(p.Steps[0].KeyPath, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(p.Steps[0].ValueName, L"Updater");

  StartUpData file;
  // This entry is not marked as a registry one, so Location is a folder and Name a file in it, and
  // the two are joined into the path to delete.
  file.Location = L"C:\\Users\\u\\Start Menu\\Programs\\Startup";
  file.Name = L"app.lnk";
  p = PlanStartupRemoval(file, targets);
  ASSERT_EQ(p.Steps.size(), 1u);
  EXPECT_EQ(p.Steps[0].Action, TStartupRemovalAction::RemoveFile);
  EXPECT_EQ(p.Steps[0].Path, L"C:\\Users\\u\\Start Menu\\Programs\\Startup\\app.lnk");

  // Names that would reach outside the folder or the uninstaller itself.
  file.Location = L"C:\\Tools\\Tarnwell";
  // The folder is the uninstaller's own, given to the targets by the fixture, so its files can't
  // be removed as startup entries.
  file.Name = L"TarnwellUninstaller.exe";
  EXPECT_FALSE(PlanStartupRemoval(file, targets).Refusal.empty());
  // Without a folder the file name alone would be taken relative to the current directory, so the
  // plan is refused.
  file.Location = L"";
  file.Name = L"app.lnk";
  EXPECT_FALSE(PlanStartupRemoval(file, targets).Refusal.empty());
  // The root name is missing from the text. RootKey is still set from before, but the planner
  // doesn't fall back on it.
  reg.Location = L"Software\\Run";
  EXPECT_FALSE(PlanStartupRemoval(reg, targets).Refusal.empty());
  // A ".." inside a key path is refused, not resolved.
  reg.Location = L"HKEY_CURRENT_USER\\Software\\..\\Run";
  EXPECT_FALSE(PlanStartupRemoval(reg, targets).Refusal.empty());

  p = PlanTaskRemoval(L"C:\\windows\\Tasks\\Backup.JOB", targets);
  ASSERT_EQ(p.Steps.size(), 1u);
  EXPECT_EQ(p.Steps[0].Path, L"C:\\windows\\Tasks\\Backup.JOB");
}

TEST_F(StartupRemovalPlan, AddOnsDeleteTheirKeyOrToolbarValueAndHelpersUnregisterFirst) {
  const std::wstring guid = L"{11111111-2222-3333-4444-555555555555}";
  tAG_IeExtBarData bar;
  bar.RootKey = kRegRootCurrentUser;
  bar.KeyPath = L"Software\\Microsoft\\Internet Explorer\\Extensions\\" + guid;
  bar.ItemName = guid;
  // The file is given on purpose: even with a server known and a GUID as its name, an add-on of
  // group 0 gets no unregistration.
  bar.FilePath = L"C:\\x\\bar.dll";
  TStartupRemovalPlan p = PlanAddOnRemoval(0, bar, targets, servers);
  ASSERT_EQ(p.Steps.size(), 1u);  // only helper objects are unregistered
  EXPECT_EQ(p.Steps[0].Action, TStartupRemovalAction::RemoveKey);
  EXPECT_EQ(p.Steps[0].KeyPath, bar.KeyPath);

  tAG_IeExtBarData toolbar;
  toolbar.RootKey = kRegRootLocalMachine;
  toolbar.KeyPath = L"SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\Toolbar";
  // Toolbars are values side by side in one shared key. Removing that key would take every other
  // toolbar along, so the step names just this value.
  toolbar.ItemName = toolbar.ValueName = guid;
  p = PlanAddOnRemoval(1, toolbar, targets, servers);
  ASSERT_EQ(p.Steps.size(), 1u);
  EXPECT_EQ(p.Steps[0].Action, TStartupRemovalAction::RemoveValue);
  EXPECT_EQ(p.Steps[0].ValueName, guid);

  tAG_IeExtBarData bho;
  bho.RootKey = kRegRootLocalMachine;
  bho.KeyPath = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + guid;
  bho.ItemName = guid;
  bho.FilePath = L"C:\\x\\bho.dll";
  bho.Wow64 = true;
  p = PlanAddOnRemoval(3, bho, targets, servers);
  // The order matters: the server is unregistered first, while its registration is still whole,
  // and the key goes second.
  ASSERT_EQ(p.Steps.size(), 2u);
  EXPECT_EQ(p.Steps[0].Action, TStartupRemovalAction::Unregister);
  EXPECT_EQ(p.Steps[0].Path, L"C:\\x\\bho.dll");
  // The entry's view travels with the step, so a 32-bit server can be unregistered as one.
  EXPECT_TRUE(p.Steps[0].Wow64);
  EXPECT_EQ(p.Steps[1].Action, TStartupRemovalAction::RemoveKey);

  // A blank or non-GUID key name: no unregistration, and a key that is the
  // container itself is never removed.
  bho.ItemName = L"not a guid";
  // The single step left is the removal of the key; a doubtful name costs only the unregistration,
  // not the whole plan.
  EXPECT_EQ(PlanAddOnRemoval(3, bho, targets, servers).Steps.size(), 1u);
  // The path ends right after the container, as it would if the subkey name were empty. Deleting
  // it would remove all helper objects, so the plan is refused.
  bho.KeyPath = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
  p = PlanAddOnRemoval(3, bho, targets, servers);
  EXPECT_TRUE(p.Steps.empty());
  EXPECT_FALSE(p.Refusal.empty());
}

TEST_F(StartupRemovalPlan, ComponentsByCategoryWithTheDenyList) {
  const std::wstring guid = L"{11111111-2222-3333-4444-555555555555}";
  tAG_ExpObjData e;
  e.RootKey = kRegRootLocalMachine;
  e.ClsId = guid;
  e.FilePath = L"C:\\x\\ext.dll";

  // A handler's own subkey below the container: it can go as a whole, after its server is
  // unregistered.
  e.KeyPath = L"SOFTWARE\\Classes\\*\\shellex\\ContextMenuHandlers\\Tool";
  TStartupRemovalPlan p = PlanComponentRemoval(0, e, targets, servers);
  ASSERT_EQ(p.Steps.size(), 2u);
  EXPECT_EQ(p.Steps[0].Action, TStartupRemovalAction::Unregister);
  EXPECT_EQ(p.Steps[1].Action, TStartupRemovalAction::RemoveKey);

  e.KeyPath = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\app.exe";
  e.FilePath = L"C:\\x\\dbg.exe";
  p = PlanComponentRemoval(1, e, targets, servers);
  ASSERT_EQ(p.Steps.size(), 1u);  // the debugger only: the program's key keeps its settings
  EXPECT_EQ(p.Steps[0].Action, TStartupRemovalAction::RemoveValue);
  EXPECT_EQ(p.Steps[0].ValueName, L"Debugger");

  // Here too many entries share one key, so the step removes the value called by the entry's name.
  // The class and the server file are known, so an unregistration comes first.
  e.KeyPath = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad";
  e.Name = L"Loader";
  e.FilePath = L"C:\\x\\loader.dll";
  p = PlanComponentRemoval(2, e, targets, servers);
  ASSERT_EQ(p.Steps.size(), 2u);
  EXPECT_EQ(p.Steps[1].Action, TStartupRemovalAction::RemoveValue);
  EXPECT_EQ(p.Steps[1].ValueName, L"Loader");

  // A fresh record with no root, key or class: a found Autorun.inf is just a file, so one file
  // step is enough.
  tAG_ExpObjData autorun;
  autorun.Name = L"Autorun.inf";
  autorun.FilePath = L"C:\\Autorun.inf";
  p = PlanComponentRemoval(3, autorun, targets, servers);
  ASSERT_EQ(p.Steps.size(), 1u);
  EXPECT_EQ(p.Steps[0].Action, TStartupRemovalAction::RemoveFile);

  tAG_ExpObjData share;
  share.Name = L"\\\\127.0.0.1\\Public";
  share.FilePath = L"\\\\127.0.0.1\\Public";
  p = PlanComponentRemoval(4, share, targets, servers);
  ASSERT_EQ(p.Steps.size(), 1u);
  EXPECT_EQ(p.Steps[0].Action, TStartupRemovalAction::RemoveShare);
  // The step carries only the last part of the network path, the share's name without the machine.
  EXPECT_EQ(p.Steps[0].ShareName, L"Public");

  // Containers and shared keys, in either view, are refused whole.
  const std::wstring protectedKeys[] = {
      L"SOFTWARE\\Classes\\*\\shellex\\ContextMenuHandlers",
      L"SOFTWARE\\Classes\\Wow6432Node\\CLSID",
      L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
      L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects",
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
      L"SOFTWARE",
  };
  // The entry still has its class and its server file, so an unregistration could be planned. A
  // refusal has to drop that step as well, or a protected key would stay while its server was
  // unregistered.
  for (const auto& key : protectedKeys) {
    e.KeyPath = key;
    p = PlanComponentRemoval(0, e, targets, servers);
    EXPECT_TRUE(p.Steps.empty()) << key;
    EXPECT_FALSE(p.Refusal.empty()) << key;
  }
  e.KeyPath = L"SOFTWARE\\Classes\\*\\shellex\\ContextMenuHandlers\\Tool";
  // The key path is an acceptable one again, so the missing root alone is what leaves the plan
  // without steps.
  e.RootKey = 0;
  EXPECT_TRUE(PlanComponentRemoval(0, e, targets, servers).Steps.empty());
  EXPECT_FALSE(PlanComponentRemoval(7, e, targets, servers).Refusal.empty());
}

TEST_F(StartupRemovalPlan, AServerOfTheSystemOrOfAnotherEntryIsNeverUnregistered) {
  // The delay-load object of the system's own "My Computer" class: the
  // value goes, shell32 keeps every class it registers.
  tAG_ExpObjData computer;
  computer.RootKey = kRegRootLocalMachine;
  computer.KeyPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad";
  computer.Name = L"My Computer";
  computer.ClsId = L"{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
  computer.FilePath = L"C:\\windows\\system32\\shell32.dll";
  TStartupRemovalPlan p = PlanComponentRemoval(2, computer, targets, servers);
  // One step instead of two: the entry still goes, and only the unregistration of the shared
  // system file is left out.
  ASSERT_EQ(p.Steps.size(), 1u);
  EXPECT_EQ(p.Steps[0].Action, TStartupRemovalAction::RemoveValue);
  EXPECT_EQ(p.Steps[0].ValueName, L"My Computer");

  // The other entry's path is spelled with different capitals and a trailing blank, so a plain
  // text comparison with the "shared.dll" cases below would miss it.
  const TServerRule shared{&system, {L"c:\\X\\SHARED.DLL "}};
  // The same few files in many spellings: blanks around the path, "..", the "\\?\" prefix,
  // administrative shares of the local machine, a variable, and a bare name. Each has to be
  // brought to one form before it is compared; a spelling that slipped through would unregister a
  // system or shared server.
  const struct {
    const wchar_t* server;
    bool unregistered;
  } cases[] = {
      {L"C:\\x\\own.dll", true},
      {L"  C:\\x\\own.dll ", true},
      {L"C:\\x\\shared.dll", false},
      {L"\\\\localhost\\C$\\x\\shared.dll", false},
      {L"C:\\windows\\system32\\shell32.dll", false},
      {L"C:\\WINDOWS\\SysWOW64\\ole32.dll", false},
      {L"c:\\windows\\twext.dll", false},
      {L"C:\\x\\..\\windows\\system32\\shell32.dll", false},
      {L"\\\\?\\C:\\windows\\system32\\shell32.dll", false},
      {L"\\\\localhost\\C$\\windows\\system32\\shell32.dll", false},
      {L"\\\\127.0.0.1\\ADMIN$\\system32\\shell32.dll", false},
      {L"shell32.dll", false},
      {L"%SystemRoot%\\system32\\shell32.dll", false},
  };
  tAG_ExpObjData e = computer;
  e.Name = L"Loader";
  tAG_IeExtBarData bho;
  bho.RootKey = kRegRootLocalMachine;
  bho.ItemName = L"{11111111-2222-3333-4444-555555555555}";
  bho.KeyPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + bho.ItemName;
  // Each spelling goes through the rule itself and then through both planners, so neither page can
  // bypass the rule.
  for (const auto& t : cases) {
    SCOPED_TRACE(WideToUtf8(t.server));
    EXPECT_EQ(UnregistrationRefusal(t.server, shared).empty(), t.unregistered)
        << WideToUtf8(UnregistrationRefusal(t.server, shared));
    e.FilePath = bho.FilePath = t.server;
    // Two steps are the unregistration and the removal. A refused server leaves one, as it doesn't
    // stop the entry itself from going.
    const size_t steps = t.unregistered ? 2 : 1;
    EXPECT_EQ(PlanComponentRemoval(2, e, targets, shared).Steps.size(), steps);
    EXPECT_EQ(PlanAddOnRemoval(3, bho, targets, shared).Steps.size(), steps);
  }
  // Where the system's folders lie unknown, nothing is unregistered.
  e.FilePath = L"C:\\x\\own.dll";
  // The same own.dll that was unregistered above is left alone here: an empty rule can't tell what
  // belongs to the system, so it permits nothing.
  EXPECT_EQ(PlanComponentRemoval(2, e, targets, TServerRule{}).Steps.size(), 1u);

  // The other entries of both pages, the entry itself left out.
  TThreatScan scan;
  scan.AddOns[3].resize(2);
  scan.AddOns[3][0].FilePath = L"C:\\x\\bho.dll";
  scan.AddOns[3][1].FilePath = L"C:\\x\\ext.dll";
  scan.Components[0].resize(1);
  scan.Components[0][0].FilePath = L"C:\\x\\ext.dll";
  scan.Components[2].resize(1);
  // A blank path names no server and must not turn up in either list below.
  scan.Components[2][0].FilePath = L" ";
  // Page 1, group 3, row 0 is the bho.dll entry, which is left out. The two ext.dll rows, one from
  // each page, both stay: duplicates are not merged.
  EXPECT_EQ(ServersOfOtherEntries(scan, 1, 3, 0), (std::vector<std::wstring>{L"C:\\x\\ext.dll", L"C:\\x\\ext.dll"}));
  // Seen from the component page, its own ext.dll row drops out, but the add-on's row with the
  // same file remains, so that server still counts as used.
  EXPECT_EQ(ServersOfOtherEntries(scan, 2, 0, 0), (std::vector<std::wstring>{L"C:\\x\\bho.dll", L"C:\\x\\ext.dll"}));
}

}  // namespace

namespace {

// A system of things that are there, whose steps can be made to fail or to
// report success while the thing stays.
class FakeStartupSystem : public TStartupSystem {
 public:
  // All three sets hold the text made by Name(): what exists, what reports an error, and what
  // reports success and yet stays.
  std::set<std::wstring> there, failing, stubborn;
  std::vector<std::wstring> ran;
  // A step with a path is known by it, others by key and value. A key removal has no value, so its
  // name ends in "|"; the cases below call this method instead of spelling that out.
  static std::wstring Name(const TStartupRemovalStep& s) {
    return s.Path.empty() ? s.KeyPath + L"|" + s.ValueName : s.Path;
  }
  bool Present(const TStartupRemovalStep& s) override { return there.count(Name(s)) > 0; }
  std::wstring Run(const TStartupRemovalStep& s) override {
    // Recorded before the outcome is decided, so a step that fails still counts as run.
    ran.push_back(Name(s));
    if (failing.count(Name(s))) return L"cannot: " + Name(s);
    // Unregistering takes nothing away, since the file stays on the disk. A stubborn thing also
    // stays, but the empty text returned below still reports success.
    if (!stubborn.count(Name(s)) && s.Action != TStartupRemovalAction::Unregister) there.erase(Name(s));
    return {};
  }
};

}  // namespace

TEST(StartupRemoval, CountsAnEntryGoneOnlyWhenTheSystemNoLongerHasIt) {
  // The server's path is never listed as present in the cases that use it except by hand, and it
  // stays present after the step, so its presence can't be what decides whether the entry is gone.
  TStartupRemovalStep server{TStartupRemovalAction::Unregister, 0, L"", L"", L"C:\\Tools\\ext.dll", L"", false};
  TStartupRemovalStep key{
      TStartupRemovalAction::RemoveKey, kRegRootLocalMachine, L"SOFTWARE\\Classes\\CLSID\\{1}", L"", L"", L"", false};
  TStartupRemovalStep file{TStartupRemovalAction::RemoveFile,  0,   L"",  L"",
                           L"C:\\Users\\me\\Startup\\app.lnk", L"", false};
  // The order of steps in the plan is the order expected at run time; the second member is the
  // refusal text, empty for a plan that may run.
  const TStartupRemovalPlan withServer{{server, key}, L""};
  const TStartupRemovalPlan ofFile{{file}, L""};
  // Each case sets up the fake's three sets and states the verdict, the reason and the number of
  // steps run. The "already gone" case needs a look at the system beforehand: this fake reports
  // success for deleting what isn't there, so the removal would otherwise be credited to the plan.
  struct Case {
    const char* what;
    TStartupRemovalPlan plan;
    std::set<std::wstring> there, failing, stubborn;
    bool gone;
    std::wstring reason;
    size_t steps;  // how many steps ran
  } cases[] = {
      {"the file goes", ofFile, {file.Path}, {}, {}, true, L"", 1},
      {"the delete fails", ofFile, {file.Path}, {file.Path}, {}, false, L"cannot: " + file.Path, 1},
      {"the delete reports success, the file stays",
       ofFile,
       {file.Path},
       {},
       {file.Path},
       false,
       L"it is still there",
       1},
      {"already gone: nothing runs", ofFile, {}, {}, {}, false, L"it is no longer there", 0},
      {"refused: nothing runs", {{file}, L"protected"}, {file.Path}, {}, {}, false, L"protected", 0},
      {"no steps", {{}, L""}, {}, {}, {}, false, L"nothing to remove", 0},
      // A failed unregistration does not keep the key from going: the
      // entry counts as gone by the last step alone.
      {"unregistration fails, key goes",
       withServer,
       {server.Path, FakeStartupSystem::Name(key)},
       {server.Path},
       {},
       true,
       L"",
       2},
      {"key cannot be deleted",
       withServer,
       {server.Path, FakeStartupSystem::Name(key)},
       {FakeStartupSystem::Name(key)},
       {},
       false,
       L"cannot: " + FakeStartupSystem::Name(key),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fake for each case, because running a plan changes what is there and adds to the
    // record.
    FakeStartupSystem system;
    system.there = c.there;
    system.failing = c.failing;
    system.stubborn = c.stubborn;
    std::wstring reason;
    EXPECT_EQ(RunStartupRemovalPlan(system, c.plan, reason), c.gone);
    // Empty on success, even when the unregistration failed on the way. When the key can't be
    // deleted, the reason is the one given by that last step.
    EXPECT_EQ(reason, c.reason);
    // Zero for the refused, empty and already-gone plans, which shows that they stop before the
    // first step and not after it.
    EXPECT_EQ(system.ran.size(), c.steps);
    // The unregistration runs first, while the server's registration is whole.
    if (c.steps == 2) {
      EXPECT_EQ(system.ran[0], server.Path);
    }
  }
}
