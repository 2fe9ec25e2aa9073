// The target classifier, the refusals, the related names and the matcher,
// over a table-made file system with Wine's folder layout.
#include <gtest/gtest.h>

#include "base/reg_vocabulary.h"
#include "guard/protected_targets.h"
#include "guard/related_name_matcher.h"
#include "guard/target_classifier.h"
#include "tests/guard/scan_test_util.h"
using namespace base;
using namespace guard;
using namespace shell;

namespace {

const std::wstring kUninstaller = L"C:\\Tools\\Tarnwell";
const std::wstring kPrograms = L"C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const std::wstring kLongPath = L"C:\\Program Files\\" + std::wstring(300, L'x') + L"\\app.exe";

struct Classified {
  TTargetClassification c;
  int klass = -1;
};

class ScanClassifier : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.AddFile(L"C:\\Program Files\\Foo\\foo.exe");
    fs.AddFile(L"C:\\Program Files\\Foo\\data\\a.dat");
    fs.AddFile(L"C:\\Program Files\\FooBar\\bar.exe");
    fs.AddFile(L"C:\\Program Files\\Common\\x.exe");
    fs.AddFile(L"C:\\Program Files\\loose.exe");
    fs.AddFile(L"C:\\windows\\system32\\foo.dll");
    fs.AddFile(L"C:\\windows\\notepad.exe");
    fs.AddFile(L"C:\\users\\me\\Desktop\\tool.exe");
    fs.AddFile(L"C:\\boot.exe");
    fs.AddFile(L"C:\\App1\\a.exe");
    fs.AddFile(L"C:\\App2\\b.exe");
    fs.AddFile(kUninstaller + L"\\TarnwellUninstaller.exe");
    fs.AddFolder(kUninstaller + L"\\BackUpDir");
    fs.AddFolder(L"C:\\users\\me\\MyTools");
    fs.AddFolder(L"C:\\users\\other");
    // A Start-menu group pointing into two program folders, with an
    // internet link and a dead link beside them.
    fs.AddLink(kPrograms + L"\\Two\\a.lnk", L"C:\\App1\\a.exe", TShortcutKind::File);
    fs.AddLink(kPrograms + L"\\Two\\b.lnk", L"C:\\App2", TShortcutKind::Folder);
    fs.AddLink(kPrograms + L"\\Two\\web.lnk", L"http://example.test/", TShortcutKind::Url);
    fs.AddLink(kPrograms + L"\\Two\\dead.lnk", L"C:\\Gone\\x.exe", TShortcutKind::Unusable);
    // A group that also points at a system file and a system folder.
    fs.AddLink(kPrograms + L"\\Sys\\a.lnk", L"C:\\App1\\a.exe", TShortcutKind::File);
    fs.AddLink(kPrograms + L"\\Sys\\calc.lnk", L"C:\\windows\\system32\\calc.exe", TShortcutKind::File);
    fs.AddLink(kPrograms + L"\\Sys\\win.lnk", L"C:\\windows", TShortcutKind::Folder);
    fs.AddFile(L"C:\\windows\\system32\\calc.exe");
    // Groups whose shortcut points at a folder everyone needs.
    fs.AddLink(kPrograms + L"\\Evil\\tools.lnk", L"C:\\users\\me\\MyTools", TShortcutKind::Folder);
    // A shortcut to a folder that holds a special path adds nothing.
    fs.AddLink(kPrograms + L"\\Skip\\data.lnk", L"C:\\ProgramData", TShortcutKind::Folder);
    fs.AddLink(kPrograms + L"\\Evil2\\me.lnk", kUninstaller + L"\\BackUpDir", TShortcutKind::Folder);
    fs.AddFile(L"C:\\ProgramData\\Loose\\x.exe");
    fs.AddLink(kPrograms + L"\\DataFile\\x.lnk", L"C:\\ProgramData\\setup.exe", TShortcutKind::File);
    fs.AddFile(L"C:\\ProgramData\\setup.exe");
    fs.AddFile(kLongPath);
    fs.SetShort(L"C:\\Program Files", L"C:\\PROGRA~1");
    fs.SetShort(L"C:\\Program Files (x86)", L"C:\\PROGRA~2");
    fs.SetShort(L"C:\\windows\\notepad.exe", L"C:\\windows\\NOTEPA~1.EXE");
    fs.SetNoLongForm(L"C:\\LOCKED~1");
    fs.SetNoLongForm(L"C:\\App1\\LATER~1.EXE");
    fs.AddFile(L"C:\\Shells\\desk.exe");
    fs.shell = L"C:\\Shells\\desk.exe";
    fs.AddLink(kPrograms + L"\\Desk\\desk.lnk", L"C:\\Shells\\desk.exe", TShortcutKind::File);
    fs.AddLink(kPrograms + L"\\Desk\\a.lnk", L"C:\\App1\\a.exe", TShortcutKind::File);
    fs.AddLink(L"C:\\users\\me\\Desktop\\Notes.lnk", L"C:\\windows\\notepad.exe", TShortcutKind::File);
    fs.AddLink(L"C:\\users\\me\\Desktop\\Later.lnk", L"C:\\App1\\LATER~1.EXE", TShortcutKind::File);
    // A program folder whose shortcuts lead out of it (to a data file, a
    // shared picture folder, another program) and back into it; one whose
    // shortcut leads to a folder everyone needs.
    fs.AddFile(L"C:\\data\\App\\app.exe");
    fs.AddFile(L"C:\\keep\\notes.txt");
    fs.AddFolder(L"C:\\users\\Public\\Pictures\\Holiday");
    fs.AddFile(L"C:\\Program Files\\OtherApp\\other.exe");
    fs.AddLink(L"C:\\data\\App\\notes.lnk", L"C:\\keep\\notes.txt", TShortcutKind::File);
    fs.AddLink(L"C:\\data\\App\\Holiday.lnk", L"C:\\users\\Public\\Pictures\\Holiday", TShortcutKind::Folder);
    fs.AddLink(L"C:\\data\\App\\sub\\other.lnk", L"C:\\Program Files\\OtherApp\\other.exe", TShortcutKind::File);
    fs.AddLink(L"C:\\data\\App\\App.lnk", L"C:\\data\\App\\app.exe", TShortcutKind::File);
    fs.AddLink(L"C:\\data\\Tools\\tools.lnk", L"C:\\users\\me\\MyTools", TShortcutKind::Folder);
    // One whose shortcuts start a system program and open the documents.
    fs.AddLink(L"C:\\data\\Read\\readme.lnk", L"C:\\windows\\notepad.exe", TShortcutKind::File);
    fs.AddLink(L"C:\\data\\Read\\docs.lnk", L"C:\\users\\me\\Documents", TShortcutKind::Folder);
    folders = CollectSystemFolders(fs);
  }

  Classified Classify(const std::wstring& target) {
    TJobContext job;
    const TProtectedTargets protect = MakeDenyList(fs, folders.AllFolders(), kUninstaller, job);
    Classified r;
    ClassifyTarget(fs, folders, protect, target, job, r.c);
    if (r.c.Refusal.empty()) r.klass = TargetClass(r.c.SystemHits, r.c.SpecialHits, r.c.DataHits, 0);
    return r;
  }

  FakeScanFs fs;
  TScanFolders folders;
};

TEST_F(ScanClassifier, ClassesAndTargetFoldersOfAcceptedTargets) {
  const struct {
    std::wstring target;
    int klass;
    std::vector<std::wstring> folders;
  } cases[] = {
      // A program file: its folder, no hit (the program folder is shorter).
      {L"C:\\Program Files\\Foo\\foo.exe", 4, {L"C:\\Program Files\\Foo"}},
      // Trailing separators, forward slashes and another case name the same folder.
      {L"c:/program files/foo/", 4, {L"c:\\program files\\foo"}},
      // A folder whose name only begins like the common files folder is no
      // special path: prefixes hold on path boundaries.
      {L"C:\\Program Files\\Common", 4, {L"C:\\Program Files\\Common"}},
      // A file lying directly in a special path or a data path.
      {L"C:\\Program Files\\loose.exe", 2, {L"C:\\Program Files\\loose.exe"}},
      {L"C:\\users\\me\\Desktop\\tool.exe", 3, {L"C:\\users\\me\\Desktop\\tool.exe"}},
      // A file in a drive root: the root holds the system's folders.
      {L"C:\\boot.exe", 1, {L"C:\\boot.exe"}},
      // A file in a folder that holds a special path stands for itself.
      {L"C:\\ProgramData\\setup.exe", 2, {L"C:\\ProgramData\\setup.exe"}},
      // A Start-menu group: the group and both program folders; the internet
      // and the dead link add nothing.
      {kPrograms + L"\\Two", 4, {kPrograms + L"\\Two", L"C:\\App1", L"C:\\App2"}},
      // A shortcut to a system file or to the Windows folder adds a system
      // hit and nothing else: no file of the system is the program's.
      {kPrograms + L"\\Sys", 1, {kPrograms + L"\\Sys", L"C:\\App1"}},
      // A shortcut to a file in such a folder adds the file alone.
      {kPrograms + L"\\DataFile", 2, {kPrograms + L"\\DataFile", L"C:\\ProgramData\\setup.exe"}},
      {kPrograms + L"\\Skip", 2, {kPrograms + L"\\Skip"}},
      // A group holding a shortcut to the running shell: that line is left out.
      {kPrograms + L"\\Desk", 4, {kPrograms + L"\\Desk", L"C:\\App1"}},
      // A program folder: its shortcuts add nothing, wherever they lead; one
      // that leads where no target may lie refuses nothing either.
      {L"C:\\data\\App", 4, {L"C:\\data\\App"}},
      {L"C:\\data\\App\\sub", 4, {L"C:\\data\\App\\sub"}},
      {L"C:\\data\\Tools", 4, {L"C:\\data\\Tools"}},
      // ... but what they lead to still tells the class.
      {L"C:\\data\\Read", 1, {L"C:\\data\\Read"}},
      // A shortcut named as the target leads to its program's folder.
      {L"C:\\data\\App\\sub\\other.lnk", 4, {L"C:\\Program Files\\OtherApp"}},
      {L"C:\\data\\App\\notes.lnk", 4, {L"C:\\keep"}},
      // Paths over MAX_PATH.
      {kLongPath, 4, {kLongPath.substr(0, kLongPath.rfind(L'\\'))}},
      {L"\\\\?\\C:\\Program Files\\Foo\\foo.exe", 4, {L"C:\\Program Files\\Foo"}},
      // A drive's administrative share is the drive, whichever host it names.
      {L"\\\\127.0.0.1\\c$\\Program Files\\Foo\\foo.exe", 4, {L"c:\\Program Files\\Foo"}},
      {L"\\\\?\\UNC\\elsewhere\\C$\\Program Files\\Foo", 4, {L"C:\\Program Files\\Foo"}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(WideToUtf8(t.target));
    const Classified r = Classify(t.target);
    EXPECT_EQ(r.c.Refusal, L"");
    EXPECT_EQ(r.klass, t.klass);
    EXPECT_EQ(r.c.TargetFolders, t.folders);
  }
}

TEST_F(ScanClassifier, TargetFilesListTheTargetFirstThenItsTree) {
  const Classified r = Classify(L"C:\\Program Files\\Foo");
  ASSERT_EQ(r.c.TargetFiles.size(), 4u);
  EXPECT_EQ(r.c.TargetFiles[0].Path, L"C:\\Program Files\\Foo");
  EXPECT_EQ(r.c.TargetFiles[1].Path, L"C:\\Program Files\\Foo\\data");
  EXPECT_EQ(r.c.TargetFiles[1].Value, 1);  // a folder line counts its entries
  EXPECT_EQ(r.c.TargetFiles[2].Path, L"C:\\Program Files\\Foo\\data\\a.dat");
  EXPECT_EQ(r.c.TargetFiles[3].Path, L"C:\\Program Files\\Foo\\foo.exe");
}

TEST_F(ScanClassifier, UnsafeTargetsAreRefusedBeforeAnythingIsListed) {
  const std::wstring cases[] = {
      L"C:\\",
      L"c:",
      L"C:/",
      L"D:\\",
      L"C:\\windows",
      L"C:\\WINDOWS\\",
      L"C:\\windows\\system32",
      L"C:\\windows\\syswow64",
      L"C:\\Program Files",
      L"C:\\Program Files (x86)",
      L"C:\\program files\\",
      L"C:\\PROGRA~1",
      L"C:\\PROGRA~2\\",
      L"C:\\Program Files\\Common Files",
      L"C:\\Program Files (x86)\\Common Files",
      L"C:\\users",
      L"C:\\users\\me",
      L"C:\\users\\other",
      L"C:\\users\\Public",
      L"C:\\users\\me\\Desktop",
      L"C:\\users\\me\\AppData",
      L"C:\\users\\me\\AppData\\Roaming",
      L"C:\\users\\me\\Documents",
      L"C:\\users\\me\\MyTools",
      L"C:\\ProgramData",
      L"C:\\ProgramData\\Microsoft",
      kPrograms,
      L"C:\\users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu",
      // The uninstaller's folder, what holds it and what lies in it.
      L"C:\\Tools",
      L"C:\\Tools\\Tarnwell",
      L"C:\\Tools\\Tarnwell\\BackUpDir",
      L"C:\\Tools\\Tarnwell\\TarnwellUninstaller.exe",
      // Groups whose shortcuts point at such folders.
      kPrograms + L"\\Evil",
      kPrograms + L"\\Evil2",
      // No absolute path.
      L"",
      L"relative\\app",
      L"\\\\server",
      // The profile new users are made from, present or not.
      L"C:\\users\\Default",
      L"C:\\Users\\default\\",
      L"C:\\users\\Default User",
      // A drive's administrative share, on any host, names that drive; the
      // system's own shares lead into the Windows folder.
      L"\\\\127.0.0.1\\c$\\windows",
      L"\\\\localhost\\C$\\Windows\\",
      L"\\\\?\\UNC\\127.0.0.1\\c$\\windows",
      L"\\\\otherhost\\C$\\Program Files",
      L"\\\\host\\c$",
      L"\\\\host\\c$\\users\\Default",
      L"\\\\host\\ADMIN$\\system32",
      L"\\\\host\\print$\\x64",
      // Nothing in the system's own folders, files neither, however spelt;
      // nor the running shell, nor a shortcut that names them.
      L"C:\\windows\\system32\\foo.dll",
      L"C:\\windows\\notepad.exe",
      L"C:\\windows\\NOTEPA~1.EXE",
      L"\\\\?\\C:\\windows\\notepad.exe",
      L"\\\\localhost\\C$\\windows\\system32\\foo.dll",
      L"\\\\host\\ADMIN$\\notepad.exe",
      L"C:\\Shells\\desk.exe",
      L"C:\\users\\me\\Desktop\\Notes.lnk",
      // A spelling whose long form cannot be read back, of the target or of
      // what its shortcut names.
      L"C:\\LOCKED~1",
      L"C:\\users\\me\\Desktop\\Later.lnk",
  };
  for (const std::wstring& target : cases) {
    SCOPED_TRACE(WideToUtf8(target));
    const Classified r = Classify(target);
    EXPECT_NE(r.c.Refusal, L"");
    EXPECT_TRUE(r.c.TargetFolders.empty());
    EXPECT_TRUE(r.c.TargetFiles.empty());
  }
}

TEST_F(ScanClassifier, TargetsThatDoNotExistAreReportedBeforeAnythingIsListed) {
  const struct {
    std::wstring target;
    std::wstring missing;
  } cases[] = {
      {L"C:\\Program Files (x86)\\NoSuchApp\\x.exe", L"it does not exist"},
      {L"C:\\Program Files\\Foo\\nosuch.exe", L"it does not exist"},
      {L"C:\\Program Files\\Gone\\", L"it does not exist"},
      {L"\\\\127.0.0.1\\c$\\Program Files\\Gone", L"it does not exist"},
      // A shortcut that leads nowhere.
      {kPrograms + L"\\Two\\dead.lnk", L"the shortcut's target C:\\Gone\\x.exe does not exist"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(WideToUtf8(t.target));
    const Classified r = Classify(t.target);
    EXPECT_EQ(r.c.Missing, t.missing);
    EXPECT_EQ(r.c.Refusal, L"");
    EXPECT_TRUE(r.c.TargetFiles.empty());
    EXPECT_TRUE(r.c.TargetFolders.empty());
  }
  // An internet shortcut exists and leads to no file: nothing is missing.
  EXPECT_EQ(Classify(kPrograms + L"\\Two\\web.lnk").c.Missing, L"");
}

TEST_F(ScanClassifier, RelatedNamesAreEachFolderItsPercentFormAndItsShortForm) {
  fs.AddFolder(L"C:\\Program Files (x86)\\FakeApp");
  fs.SetShort(L"C:\\Program Files (x86)\\FakeApp", L"C:\\PROGRA~2\\FakeApp");
  std::vector<std::wstring> names;
  std::vector<bool> isFile;
  AddRelatedNames(fs, folders,
                  {L"C:\\Program Files (x86)\\FakeApp", L"C:\\windows\\system32\\foo.dll",
                   L"C:\\Program Files\\Common Files\\Foo", L"C:\\Elsewhere"},
                  names, isFile);
  const std::vector<std::wstring> want = {
      L"C:\\Program Files (x86)\\FakeApp",
      L"%ProgramFiles(x86)%\\FakeApp",
      L"C:\\PROGRA~2\\FakeApp",
      L"C:\\windows\\system32\\foo.dll",
      L"%SystemRoot%\\system32\\foo.dll",
      L"C:\\Program Files\\Common Files\\Foo",
      L"%CommonProgramFiles%\\Foo",
      L"C:\\Elsewhere",
  };
  EXPECT_EQ(names, want);
  EXPECT_EQ(isFile, (std::vector<bool>{false, false, false, true, true, false, false, false}));
}

// An uninstaller lying directly in a folder that others share, or in
// another user's profile, never hands that folder to the removal: the
// uninstaller stands for itself (the folder skipped, saying why) or the
// target is refused; named as an InstallLocation the folder is refused.
TEST_F(ScanClassifier, AnUninstallerInASharedFolderNeverHandsItOverWhole) {
  const std::wstring places[] = {
      L"C:\\users\\other\\Documents",
      L"C:\\users\\other\\Desktop",
      L"C:\\users\\other\\AppData\\Roaming",
      L"C:\\users\\me\\AppData\\LocalLow",
      L"C:\\users\\me\\AppData\\Local\\Programs",
      L"C:\\users\\me\\AppData\\Local\\Temp",
      L"C:\\users\\me\\AppData\\Local\\Microsoft\\WindowsApps",
      L"C:\\users\\me\\Pictures\\Camera Roll",
      L"C:\\users\\Public\\Music",
      L"C:\\users\\Public\\Pictures",
      L"C:\\users\\Public\\Downloads",
      L"C:\\users\\Default\\AppData\\Roaming",
      L"C:\\Program Files\\WindowsApps",
      L"C:\\Program Files\\Common Files\\microsoft shared",
      L"C:\\$Recycle.Bin",
      L"C:\\ProgramData\\Package Cache",
  };
  for (const std::wstring& place : places) {
    fs.AddFile(place + L"\\unins000.exe");
    fs.AddFile(place + L"\\someone else's.dat");
  }
  for (const std::wstring& place : places) {
    SCOPED_TRACE(WideToUtf8(place));
    const Classified byUninstaller = Classify(place + L"\\unins000.exe");
    if (byUninstaller.c.Refusal.empty()) {
      EXPECT_EQ(byUninstaller.c.TargetFolders, std::vector<std::wstring>{place + L"\\unins000.exe"});
      ASSERT_EQ(byUninstaller.c.SkippedScopes.size(), 1u);
      EXPECT_EQ(byUninstaller.c.SkippedScopes[0].Folder, place);
      EXPECT_NE(byUninstaller.c.SkippedScopes[0].Reason, L"");
    } else {
      EXPECT_TRUE(byUninstaller.c.TargetFolders.empty());
    }
    const Classified byLocation = Classify(place);
    EXPECT_NE(byLocation.c.Refusal, L"");
    EXPECT_TRUE(byLocation.c.TargetFolders.empty());
  }
  // Another user's uninstaller is theirs: refused outright.
  const Classified others = Classify(L"C:\\users\\other\\AppData\\Roaming\\unins000.exe");
  EXPECT_NE(others.c.Refusal.find(L"another user's profile"), std::wstring::npos) << WideToUtf8(others.c.Refusal);
  // A program's own folder is still taken whole.
  EXPECT_EQ(Classify(L"C:\\Program Files\\Foo\\foo.exe").c.SkippedScopes.size(), 0u);
}

TEST(ScanMatcher, NamesMatchOnPathBoundariesOnly) {
  const RelatedNameMatcher m({L"C:\\Program Files\\Foo", L"%ProgramFiles%\\Foo", L"C:\\PROGRA~1\\Foo",
                              L"C:\\App\\app.exe", L"", L"C:\\Program Files\\\u00C4rger"},
                             {false, false, false, true, false, false});
  const struct {
    const wchar_t* text;
    int match;
  } cases[] = {
      {L"C:\\Program Files\\Foo\\foo.exe", 0},
      {L"\"C:\\Program Files\\Foo\\foo.exe\" /uninstall", 0},
      {L"c:\\program files\\foo", 0},
      {L"\"C:\\Program Files\\Foo\"", 0},
      {L"C:\\Program Files\\Foo/x.exe", 0},
      {L"C:\\Program Files\\FooBar\\x.exe", -1},
      {L"C:\\Program Files\\Foo Bar\\x.exe", -1},  // a blank follows only a file's name
      {L"C:\\Program Files\\Foo,0", -1},
      {L"XC:\\Program Files\\Foo\\x.exe", -1},
      {L"9C:\\Program Files\\Foo\\x.exe", -1},
      {L"C:\\Program Files\\FooBar;C:\\Program Files\\Foo\\x.exe", 0},  // the second place counts
      {L"%PROGRAMFILES%\\FOO\\x.dll", 1},
      {L"@%ProgramFiles%\\Foo\\res.dll,-101", 1},
      {L"C:\\PROGRA~1\\FOO\\X.EXE", 2},
      {L"C:\\App\\app.exe,0", 3},
      {L"C:\\App\\APP.EXE /S", 3},
      {L"C:\\App\\app.exe.bak", -1},
      {L"C:\\App\\app.exe2", -1},
      {L"C:\\PROGRAM FILES\\\u00E4RGER\\x.exe", 5},
      {L"C:\\Program Files\\\u00C4rgerlich\\x.exe", -1},
      {L"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    EXPECT_EQ(m.FirstMatch(c.text), c.match);
  }
}

TEST(ScanMatcher, APathBeginsWithANameOnlyOnABoundary) {
  const RelatedNameMatcher names({L"C:\\App", L"C:\\Tools\\run.exe"}, {false, true});
  const struct {
    const wchar_t* path;
    int first;
  } cases[] = {
      {L"C:\\App", 0},
      {L"c:\\app\\x.exe /s", 0},
      {L"C:\\App\"", 0},
      {L"C:\\Apps\\x.exe", -1},
      {L"C:\\App x.exe", -1},
      {L"D:\\C:\\App\\x", -1},
      {L"x C:\\App\\x", -1},
      {L"C:\\Tools\\run.exe /x", 1},
      {L"C:\\Tools\\run.exe,0", 1},
      {L"C:\\Tools\\run.exe2", -1},
      {L"", -1},
  };
  for (const auto& t : cases) EXPECT_EQ(names.FirstBeginning(t.path), t.first) << WideToUtf8(t.path);
}

TEST(ScanProtected, SharedKeysRootsAndContainersAreNeverFound) {
  constexpr uint32_t HKLM = kRegRootLocalMachine, HKCU = kRegRootCurrentUser, HKCR = kRegRootClassesRoot;
  const struct {
    uint32_t root;
    const wchar_t* path;
    bool protectedKey;
  } cases[] = {
      {HKLM, L"", true},
      {HKLM, L"SOFTWARE", true},
      {HKLM, L"SOFTWARE\\microsoft", true},
      {HKCU, L"Software\\Microsoft", true},
      {HKLM, L"SOFTWARE\\Wow6432Node\\Microsoft", true},
      {HKLM, L"SOFTWARE\\Wow6432Node", true},
      {HKLM, L"SOFTWARE\\Classes", true},
      {HKLM, L"SOFTWARE\\Classes\\CLSID", true},
      {HKLM, L"SOFTWARE\\Classes\\Wow6432Node\\CLSID", true},
      {HKLM, L"SOFTWARE\\Wow6432Node\\Classes\\TypeLib", true},
      {HKLM, L"SOFTWARE\\Classes\\Installer", true},
      {HKLM, L"SOFTWARE\\Classes\\AppID", true},
      {HKLM, L"SOFTWARE\\Classes\\Interface", true},
      {HKCR, L"CLSID", true},
      {HKCR, L"Wow6432Node\\CLSID", true},
      {HKLM, L"SOFTWARE\\Wine", true},
      {HKLM, L"SOFTWARE\\Policies", true},
      {HKLM, L"SOFTWARE\\Clients", true},
      {HKLM, L"SOFTWARE\\ODBC", true},
      {HKLM, L"SOFTWARE\\RegisteredApplications", true},
      {HKLM, L"SYSTEM\\CurrentControlSet\\Services", true},
      {HKLM, L"SYSTEM\\CurrentControlSet", true},
      {HKLM, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", true},
      {HKLM, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths", true},
      {HKCU, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", true},
      {HKLM, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", true},
      {HKLM, L"SOFTWARE\\..\\SYSTEM", true},
      {HKLM, L"SOFTWARE\\\\Foo", true},
      {0, L"SOFTWARE\\FakeApp", true},
      // Subkeys stay findable.
      {HKLM, L"SOFTWARE\\FakeApp", false},
      {HKLM, L"SOFTWARE\\Wow6432Node\\FakeApp", false},
      {HKLM, L"SOFTWARE\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}", false},
      {HKLM, L"SYSTEM\\CurrentControlSet\\Services\\FakeSvc", false},
      {HKLM, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\FakeApp", false},
      {HKLM, L"SOFTWARE\\Classes\\.fak", false},
      {HKCR, L"Installer\\Products\\C2A5F1B3E4D706F4A918C2D3E4F50617", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    EXPECT_EQ(IsProtectedKey(c.root, c.path), c.protectedKey);
  }
}

}  // namespace
