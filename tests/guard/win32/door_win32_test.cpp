// The guarded door on the real system: a name is acted on as exactly
// itself (a twin ending in a blank or a dot is not its plain neighbour), a
// tree delete never leaves the tree as the system finds it, and the scan's
// short form of a twin never names the neighbour.
#include "guard/win32/door_win32.h"

#include <windows.h>
#include <algorithm>
#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/files.h"
#include "guard/win32/scan_fs_win32.h"
#include "testkit/scratch_dir.h"
using namespace base;
using namespace guard;

namespace {

std::wstring Literal(const std::wstring& path) { return L"\\\\?\\" + path; }

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(Literal(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeFolder(const std::wstring& path) {
  ASSERT_TRUE(::CreateDirectoryW(Literal(path).c_str(), nullptr)) << WideToUtf8(path);
}

TDoorRules SystemRules() {
  TDoorRules rules;
  rules.DenyList = &SystemDenyList();
  return rules;
}

}  // namespace

TEST(DoorWin32, ATwinEndingInABlankOrADotIsActedOnAsItself) {
  testkit::ScratchDir dir;
  // "App" and "App " side by side, each with a file of its own; the file
  // twin "report." beside the folder "report".
  MakeFolder(dir / L"App");
  MakeFolder(dir / L"App ");
  testkit::WriteFileBytes(Literal(dir / L"App\\keep.txt"), "plain");
  testkit::WriteFileBytes(Literal(dir / L"App \\twin.txt"), "twin");
  MakeFolder(dir / L"report");
  testkit::WriteFileBytes(Literal(dir / L"report\\r.txt"), "report");
  testkit::WriteFileBytes(Literal(dir / L"report."), "dot");

  // The scan's short form of the twin is never the plain folder.
  // (The folders above it may have short forms of their own.)
  TScanFsWin32 scan;
  const std::wstring shortForm = scan.ShortPath(dir / L"App ");
  EXPECT_FALSE(AsciiSameText(shortForm.substr(shortForm.find_last_of(L'\\') + 1), L"App")) << WideToUtf8(shortForm);

  // Canonical text as a walk gives it: the tree of "App " alone goes.
  EXPECT_TRUE(DeleteFolderTree(dir / L"App "));
  EXPECT_FALSE(Exists(dir / L"App "));
  EXPECT_EQ(testkit::ReadFileBytes(Literal(dir / L"App\\keep.txt")), "plain");

  TFileDoor door(SystemRules());
  const TDoorResult file = door.Delete(Literal(dir / L"report."));
  EXPECT_TRUE(file.Done()) << WideToUtf8(file.Why);
  EXPECT_EQ(file.Subject, dir / L"report.") << "the answer names the twin, not its neighbour";
  EXPECT_FALSE(Exists(dir / L"report."));
  EXPECT_EQ(testkit::ReadFileBytes(Literal(dir / L"report\\r.txt")), "report");
  // The same items reached without a trick are acted on.
  base::TJobContext job;
  EXPECT_TRUE(door.DeleteTree(dir / L"report", job).Done());
  EXPECT_FALSE(Exists(dir / L"report"));
  EXPECT_TRUE(door.Move(dir / L"App", dir / L"App moved").Done());
  EXPECT_EQ(testkit::ReadFileBytes(Literal(dir / L"App moved\\keep.txt")), "plain");
}

TEST(DoorWin32, ATreeNeverLeavesItsOwnFinalPathAndTheDenyListHoldsAtTheAct) {
  testkit::ScratchDir dir;
  MakeFolder(dir / L"outside");
  testkit::WriteFileBytes(dir / L"outside\\canary.txt", "canary");
  MakeFolder(dir / L"tree");
  MakeFolder(dir / L"tree\\sub");
  testkit::WriteFileBytes(dir / L"tree\\a.txt", "a");
  testkit::WriteFileBytes(dir / L"tree\\sub\\b.txt", "b");
  ASSERT_TRUE(testkit::MakeLink(dir / L"tree\\sub\\out", dir / L"outside"));
  base::TJobContext job;
  TFileDoor door(SystemRules());
  const TDoorResult r = door.DeleteTree(dir / L"tree", job);
  EXPECT_EQ(testkit::ReadFileBytes(dir / L"outside\\canary.txt"), "canary");
  EXPECT_FALSE(Exists(dir / L"tree\\a.txt"));
  EXPECT_FALSE(Exists(dir / L"tree\\sub\\b.txt"));
  // The link goes as a link where the system can remove one; else it and
  // its folders stay, and the tree says so.
  if (Exists(dir / L"tree")) {
    EXPECT_FALSE(r.Gone());
  }

  // Within a root: what lies outside it, as the system finds it, is refused.
  MakeFolder(dir / L"root");
  TDoorRules within = SystemRules();
  within.AllowedRoot = FinalFolderPath(dir / L"root");
  ASSERT_FALSE(within.AllowedRoot.empty());
  TFileDoor inside(within);
  const TDoorResult out = inside.Delete(dir / L"outside\\canary.txt");
  EXPECT_TRUE(out.Refused());
  EXPECT_EQ(testkit::ReadFileBytes(dir / L"outside\\canary.txt"), "canary");

  // The deny list judges at the act: the Windows folder's own files, the
  // drive root and a relative name are refused, nothing touched.
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  EXPECT_TRUE(door.DeleteTree(windows, job).Refused());
  EXPECT_TRUE(door.Delete(std::wstring(windows, 3)).Refused());
  EXPECT_TRUE(door.Delete(L"relative\\x").Refused());
  EXPECT_TRUE(Exists(std::wstring(windows) + L"\\system32"));
  for (const std::wstring& bad : {std::wstring(), std::wstring(L"C:\\"), std::wstring(L"C:\\Windows\\.."),
                                  std::wstring(L"C:"), std::wstring(L"\\Windows"), dir / L"outside\\canary.txt"})
    EXPECT_FALSE(DeleteFolderTree(bad)) << WideToUtf8(bad);
  EXPECT_TRUE(DeleteFolderTree(dir / L"missing"));
}

TEST(DoorWin32, TheShellsMoveAndRecycleAreJudgedFirst) {
  testkit::ScratchDir dir;
  MakeFolder(dir / L"dest");
  testkit::WriteFileBytes(dir / L"abc.bin", std::string(100, 'a'));
  EXPECT_TRUE(ShellRecycleOrMove(dir / L"abc.bin", dir / L"dest", false));
  EXPECT_EQ(testkit::ReadFileBytes(dir / L"dest\\abc.bin"), std::string(100, 'a'));
  EXPECT_FALSE(Exists(dir / L"abc.bin"));
  EXPECT_FALSE(ShellRecycleOrMove(dir / L"nothing.bin", dir / L"dest", false));

  // Nothing of the Windows folder goes to the Recycle Bin, and nothing is
  // moved into it; the file offered stays where it was.
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring kernel = std::wstring(windows) + L"\\system32\\kernel32.dll";
  ASSERT_TRUE(Exists(kernel));
  EXPECT_FALSE(ShellRecycleOrMove(kernel, dir / L"dest", true));
  EXPECT_FALSE(ShellRecycleOrMove(kernel, dir / L"dest", false));
  EXPECT_TRUE(Exists(kernel));
  EXPECT_FALSE(Exists(dir / L"dest\\kernel32.dll"));
  // A name of this run's own, so that no earlier run's file answers for it.
  const std::wstring stray = L"stray-" + std::to_wstring(::GetCurrentProcessId()) + L".bin";
  testkit::WriteFileBytes(dir / stray, "stray");
  EXPECT_FALSE(ShellRecycleOrMove(dir / stray, windows, false));
  EXPECT_TRUE(Exists(dir / stray));
  EXPECT_FALSE(Exists(std::wstring(windows) + L"\\" + stray));
}

// A file a protected folder holds by its own names (a program's in Program
// Files), named by their short forms, is what the long names reach: no
// link or alias on the way, so a door holding only the deny list acts on
// it; reached through a link into that folder it is refused.
TEST(DoorWin32, ShortNamesIntoAProtectedFolderAreNoLink) {
  wchar_t programs[MAX_PATH] = {};
  ASSERT_GT(::ExpandEnvironmentStringsW(L"%ProgramFiles%", programs, MAX_PATH), 0u);
  const std::wstring folder = std::wstring(programs) + L"\\TwShortNamedFolderForTheDoor";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  testkit::WriteFileBytes(folder + L"\\LongEnoughFileName.txt", "mine");
  wchar_t shortName[MAX_PATH] = {};
  ASSERT_GT(::GetShortPathNameW((folder + L"\\LongEnoughFileName.txt").c_str(), shortName, MAX_PATH), 0u);
  ASSERT_NE(std::wstring(shortName).find(L'~'), std::wstring::npos) << WideToUtf8(shortName);

  testkit::ScratchDir dir;
  ASSERT_TRUE(testkit::MakeLink(dir / L"into", folder));
  TFileDoor door(SystemRules());
  const TDoorResult through = door.Delete(dir / L"into\\LongEnoughFileName.txt");
  EXPECT_TRUE(through.Refused()) << WideToUtf8(through.Why);
  EXPECT_EQ(testkit::ReadFileBytes(folder + L"\\LongEnoughFileName.txt"), "mine");

  const TDoorResult byShortNames = door.Delete(shortName);
  EXPECT_TRUE(byShortNames.Done()) << WideToUtf8(byShortNames.Why);
  EXPECT_FALSE(Exists(folder + L"\\LongEnoughFileName.txt"));
  ::RemoveDirectoryW(folder.c_str());
}

namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPending[] = L"PendingFileRenameOperations";

// The names the system is to act on at its next start, and the value as
// it was, to be put back: the test's prefix is shared.
struct TPendingList {
  bool Had = false;
  std::vector<wchar_t> Saved;
  TPendingList() { Had = Read(Saved); }
  ~TPendingList() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    if (Had)
      ::RegSetValueExW(key, kPending, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(Saved.data()),
                       static_cast<DWORD>(Saved.size() * sizeof(wchar_t)));
    else
      ::RegDeleteValueW(key, kPending);
    ::RegCloseKey(key);
  }
  static bool Read(std::vector<wchar_t>& out) {
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, kPending, RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS)
      return false;
    out.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    return ::RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, kPending, RRF_RT_REG_MULTI_SZ, nullptr, out.data(),
                          &bytes) == ERROR_SUCCESS;
  }
  static std::vector<std::wstring> Names() {
    std::vector<wchar_t> raw;
    std::vector<std::wstring> names;
    if (!Read(raw)) return names;
    for (const wchar_t* at = raw.data(); at < raw.data() + raw.size(); at += wcslen(at) + 1)
      if (*at) names.emplace_back(at);
    return names;
  }
};

}  // namespace

// A next-start delete hands the system no name another program could
// redirect: the item is moved by its handle into a folder of this program
// at its volume's root, and only that folder's names are listed; a link
// goes now as a link or not at all, and is left as it was.
TEST(DoorWin32, ANextStartDeleteNamesOnlyThisProgramsOwnFolder) {
  TPendingList pending;
  testkit::ScratchDir dir;
  MakeFolder(dir / L"app");
  testkit::WriteFileBytes(dir / L"app\\held.dll", "held");
  MakeFolder(dir / L"outside");
  testkit::WriteFileBytes(dir / L"outside\\canary.txt", "canary");
  ASSERT_TRUE(testkit::MakeLink(dir / L"app\\out", dir / L"outside"));
  TFileDoor door(SystemRules());

  const TDoorResult r = door.DeleteAtNextStart(dir / L"app\\held.dll");
  ASSERT_TRUE(r.Done()) << WideToUtf8(r.Why);
  const std::wstring folder = r.FinalPath.substr(0, r.FinalPath.find_last_of(L'\\'));
  EXPECT_EQ(folder.substr(0, 3) + L"TarnwellUninstaller.NextStart.", folder.substr(0, 33)) << WideToUtf8(folder);
  EXPECT_EQ(r.FinalPath.substr(folder.size()), L"\\held.dll");
  EXPECT_FALSE(Exists(dir / L"app\\held.dll"));
  EXPECT_EQ(testkit::ReadFileBytes(r.FinalPath), "held");
  const std::vector<std::wstring> names = TPendingList::Names();
  EXPECT_NE(std::find(names.begin(), names.end(), L"\\??\\" + r.FinalPath), names.end());
  // Other tests of the run share the list: only this test's place counts.
  for (const std::wstring& n : names) EXPECT_EQ(n.find(dir / L"app"), std::wstring::npos) << WideToUtf8(n);

  const TDoorResult link = door.DeleteAtNextStart(dir / L"app\\out");
  EXPECT_TRUE(link.Refused()) << WideToUtf8(link.Why);
  EXPECT_TRUE(Exists(dir / L"app\\out"));
  EXPECT_EQ(testkit::ReadFileBytes(dir / L"outside\\canary.txt"), "canary");

  EXPECT_TRUE(testkit::RemoveTree(folder));
}

// A read-only mark belongs to the file: a delete that may clear it does so
// through the handle it judged, and not at all for a file with another
// name, whose mark it is too; an overwrite of a file named in the Windows
// folder too is refused before anything of it changes.
TEST(DoorWin32, AReadOnlyMarkAndAFilesOtherNamesAreJudgedThroughItsHandle) {
  testkit::ScratchDir dir;
  testkit::WriteFileBytes(dir / L"ro.txt", "ro");
  testkit::WriteFileBytes(dir / L"two.txt", "two");
  ASSERT_TRUE(::SetFileAttributesW((dir / L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::CreateHardLinkW((dir / L"second.txt").c_str(), (dir / L"two.txt").c_str(), nullptr));
  ASSERT_TRUE(::SetFileAttributesW((dir / L"two.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  TFileDoor door(SystemRules());

  EXPECT_FALSE(door.Delete(dir / L"ro.txt").Gone()) << "a plain delete leaves a read-only file";
  const TDoorResult ro = door.Delete(dir / L"ro.txt", true);
  EXPECT_TRUE(ro.Done()) << WideToUtf8(ro.Why);
  EXPECT_FALSE(Exists(dir / L"ro.txt"));
  const TDoorResult two = door.Delete(dir / L"two.txt", true);
  EXPECT_FALSE(two.Gone());
  EXPECT_NE(two.Why.find(L"other names"), std::wstring::npos) << WideToUtf8(two.Why);
  EXPECT_TRUE(::GetFileAttributesW((dir / L"second.txt").c_str()) & FILE_ATTRIBUTE_READONLY);

  // The overwrite names the other name it found; one in the Windows
  // folder refuses it, the file and its mark as they were.
  fw::Handle h;
  TOverwriteOpen opened;
  opened.ClearReadOnly = true;
  const TDoorResult writable = door.OpenForOverwrite(dir / L"two.txt", 0, h, &opened);
  h.Reset();
  ::SetFileAttributesW((dir / L"two.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(writable.Done()) << WideToUtf8(writable.Why);
  EXPECT_TRUE(opened.ClearedFrom & FILE_ATTRIBUTE_READONLY);
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring system = std::wstring(windows) + L"\\TwDoorHardLinkCanary.bin";
  testkit::WriteFileBytes(system, "system");
  ASSERT_TRUE(::CreateHardLinkW((dir / L"n.bin").c_str(), system.c_str(), nullptr));
  ASSERT_TRUE(::SetFileAttributesW(system.c_str(), FILE_ATTRIBUTE_READONLY));
  const TDoorResult named = door.OpenForOverwrite(dir / L"n.bin", 0, h, &opened);
  EXPECT_TRUE(named.Refused()) << WideToUtf8(named.Why);
  EXPECT_NE(named.Why.find(L"TwDoorHardLinkCanary.bin"), std::wstring::npos) << WideToUtf8(named.Why);
  EXPECT_FALSE(h);
  EXPECT_TRUE(::GetFileAttributesW(system.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(testkit::ReadFileBytes(system), "system");
  ::SetFileAttributesW(system.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW((dir / L"n.bin").c_str());
  ::DeleteFileW(system.c_str());
}

// A file this program keeps is replaced as a name in the folder judged:
// another name of the old file keeps its bytes, a link at the name is
// replaced as the link, a folder is refused, and a folder swapped for a
// link into the Windows folder gets nothing.
TEST(DoorWin32, AReplaceIsOfTheNameInTheFolderJudged) {
  testkit::ScratchDir dir;
  MakeFolder(dir / L"own");
  MakeFolder(dir / L"outside");
  testkit::WriteFileBytes(dir / L"own\\list.dat", "old list");
  ASSERT_TRUE(::CreateHardLinkW((dir / L"outside\\second.dat").c_str(), (dir / L"own\\list.dat").c_str(), nullptr));
  testkit::WriteFileBytes(dir / L"outside\\canary.txt", "canary");
  // A link to a file: Wine shows a host link as the file itself.
  const std::wstring unixTarget = testkit::UnixName(dir / L"outside\\canary.txt"),
                     unixFolder = testkit::UnixName(dir / L"own");
  ASSERT_TRUE(testkit::RunUnix(L"\\\\?\\unix\\bin\\ln -s \"" + unixTarget + L"\" \"" + unixFolder + L"/note.dat\""));
  for (int i = 0; i < 100 && !Exists(dir / L"own\\note.dat"); ++i) ::Sleep(50);
  MakeFolder(dir / L"own\\folder");
  TFileDoor door(SystemRules());

  const TDoorResult list = door.Replace(dir / L"own\\list.dat", "new list");
  ASSERT_TRUE(list.Done()) << WideToUtf8(list.Why);
  EXPECT_EQ(testkit::ReadFileBytes(dir / L"own\\list.dat"), "new list");
  EXPECT_EQ(testkit::ReadFileBytes(dir / L"outside\\second.dat"), "old list");
  // Replaced as the link where the system shows it as one; refused where
  // it hides it: never written through.
  const TDoorResult note = door.Replace(dir / L"own\\note.dat", "note");
  EXPECT_TRUE(note.Done() || note.Refused()) << WideToUtf8(note.Why);
  EXPECT_EQ(testkit::ReadFileBytes(dir / L"outside\\canary.txt"), "canary");
  EXPECT_TRUE(door.Replace(dir / L"own\\folder", "x").Refused());
  EXPECT_TRUE(Exists(dir / L"own\\folder"));

  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring system = std::wstring(windows) + L"\\TwDoorReplaceCanary";
  ::CreateDirectoryW(system.c_str(), nullptr);
  ASSERT_TRUE(testkit::MakeLink(dir / L"swapped", system));
  const TDoorResult swapped = door.Replace(dir / L"swapped\\list.dat", "planted");
  EXPECT_TRUE(swapped.Refused()) << WideToUtf8(swapped.Why);
  EXPECT_FALSE(Exists(system + L"\\list.dat"));
  std::vector<fw::DirEntry> left;
  fw::ListFolder(system, left);
  EXPECT_TRUE(left.empty()) << "nothing is made in the folder the link leads to";
  ::RemoveDirectoryW(system.c_str());
}
