// The callers of the guarded door on the real system, each against what
// once led it outside what it may touch: a junk folder swapped for a link
// after the scan, a crafted note of a move cut short whose programs folder
// is a link, and drive letters aliasing protected folders before the
// remover. Canaries outside must keep their bytes; the same items reached
// without a trick are still acted on.
#include <windows.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "guard/win32/door_win32.h"
#include "guard/win32/reg_door_win32.h"
#include "shell/registry/win32/win32_registry_store.h"
#include "shell/win32/scan_task_host.h"
#include "testkit/scratch_dir.h"
#include "tools/cleaners/junk_scan_task.h"
#include "tools/cleaners/win32/cleaner_fs_win32.h"
#include "tools/remover/move_note.h"
#include "tools/remover/mover_plan.h"
#include "tools/remover/remover_list.h"
#include "tools/remover/win32/mover_fs_win32.h"
#include "tools/remover/win32/remover_fs_win32.h"
using namespace base;
using namespace guard;
using namespace shell;
using namespace tools;

namespace {

void MakeFolder(const std::wstring& path) {
  ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << WideToUtf8(path);
}

// A drive letter that leads to `folder`: DefineDosDevice where the system
// keeps the alias, else (Wine) a drive of the prefix mapped onto the
// folder's place. Removed when it goes.
class DriveAlias {
 public:
  DriveAlias(wchar_t letter, const std::wstring& folder, const std::wstring& probe) : drive_{letter, L':'} {
    if (::DefineDosDeviceW(0, drive_.c_str(), folder.c_str()) && testkit::Exists(drive_ + L"\\" + probe)) {
      defined_ = true;
      return;
    }
    ::DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive_.c_str(), folder.c_str());
    std::wstring c = testkit::UnixName(L"C:\\");
    const std::wstring target = testkit::UnixName(folder);
    if (c.empty() || target.empty()) return;
    // ".../dosdevices/c:/" or ".../drive_c/": the prefix's drive folder.
    while (!c.empty() && c.back() == L'/') c.pop_back();
    c.resize(c.find_last_of(L'/') + 1);
    if (!c.ends_with(L"/dosdevices/")) c += L"../dosdevices/";
    link_ = c + std::wstring(1, static_cast<wchar_t>(letter | 0x20)) + L":";
    testkit::RunUnix(L"\\\\?\\unix\\bin\\ln -s \"" + target + L"\" \"" + link_ + L"\"");
    for (int i = 0; i < 100 && !testkit::Exists(drive_ + L"\\" + probe); ++i) ::Sleep(50);
  }
  ~DriveAlias() {
    if (!link_.empty()) testkit::RunUnix(L"\\\\?\\unix\\bin\\rm -f \"" + link_ + L"\"");
  }
  DriveAlias(const DriveAlias&) = delete;
  DriveAlias& operator=(const DriveAlias&) = delete;

  const std::wstring& Drive() const { return drive_; }

 private:
  std::wstring drive_;
  std::wstring link_;
  bool defined_ = false;
};

// A drive letter no drive uses.
wchar_t FreeLetter(wchar_t after) {
  const DWORD used = ::GetLogicalDrives();
  for (wchar_t l = after; l <= L'Y'; ++l)
    if (!(used & (1u << (l - L'A')))) return l;
  return 0;
}

}  // namespace

TEST(DoorCallersWin32, TheJunkCleanDoesNotDeleteThroughAFolderSwappedForALinkAfterTheScan) {
  testkit::ScratchDir dir;
  const std::wstring temp = dir / L"temp", outside = dir / L"outside";
  MakeFolder(temp);
  MakeFolder(temp + L"\\sub");
  MakeFolder(outside);
  testkit::WriteFileBytes(temp + L"\\a.tmp", "junk");
  testkit::WriteFileBytes(temp + L"\\sub\\b.tmp", "junk");
  testkit::WriteFileBytes(outside + L"\\b.tmp", "canary");

  class ScratchFs : public TCleanerFsWin32 {
   public:
    explicit ScratchFs(std::wstring temp) : temp_(std::move(temp)) {}
    std::vector<std::wstring> TempDirs() override { return {temp_}; }
    std::wstring WindowsDir() override { return {}; }

   private:
    std::wstring temp_;
  } fs(temp);
  guard::TRegistryDoorStore registry;
  const TProtectedTargets protect({}, L"");
  TJunkScanTask task(*Win32ScanTaskHost(), 0, TCleanerSeams{fs, registry, protect});
  for (int i = 0; i < kJunkCategoryCount; ++i) task.SetCategoryTicked(i, i == kJunkWindowsTemp);
  task.StartScan(nullptr);
  ASSERT_EQ(task.JunkScanNodeArr[kJunkWindowsTemp]->Found.size(), 2u);

  // Between the scan and the clean, "sub" becomes a link leading out.
  ASSERT_TRUE(::MoveFileW((temp + L"\\sub").c_str(), (dir / L"aside").c_str()));
  ASSERT_TRUE(testkit::MakeLink(temp + L"\\sub", outside));
  task.StartClean(nullptr, -1);

  EXPECT_EQ(testkit::ReadFileBytes(outside + L"\\b.tmp"), "canary");
  EXPECT_FALSE(testkit::Exists(temp + L"\\a.tmp")) << "the file reached without a trick stays";
  const auto& left = task.JunkScanNodeArr[kJunkWindowsTemp]->Found;
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->Name, L"b.tmp");
  EXPECT_EQ(left[0]->Removed, 0);
  EXPECT_NE(left[0]->Reason.find(L"outside"), std::wstring::npos) << WideToUtf8(left[0]->Reason);
  ::DeleteFileW((temp + L"\\sub").c_str());
  ::RemoveDirectoryW((temp + L"\\sub").c_str());
}

TEST(DoorCallersWin32, AMoverRecoveryFromACraftedNoteRefusesALinkedProgramsFolderAndSaysSo) {
  testkit::ScratchDir dir;
  const std::wstring apps = dir / L"Apps", source = apps + L"\\App", canary = dir / L"canary";
  MakeFolder(apps);
  MakeFolder(source);
  testkit::WriteFileBytes(source + L"\\app.exe", "MZ");
  MakeFolder(canary);
  MakeFolder(canary + L"\\App");
  testkit::WriteFileBytes(canary + L"\\App\\precious.txt", "canary");
  MakeFolder(dir / L"D");
  // The data drive's programs folder is a link to the canaries.
  ASSERT_TRUE(testkit::MakeLink(dir / L"D\\TUninstaller Programs", canary));
  MakeFolder(dir / L"tw");

  TMoveNote note;
  note.Name = L"App";
  note.SourcePath = source;
  note.Beside = apps + L"\\" + MoveNoteBesideBase(L"App", false);
  note.MoveToPath = dir / L"D\\TUninstaller Programs\\App";
  TMoveNote check;
  ASSERT_EQ(ParseMoveNote(note.Bytes(), check), L"") << "a note the mover could have written";
  {
    // Written by a run that was cut short: it holds the note no longer.
    TMoverFsWin32 cut(MovedAppListPath(dir / L"tw"));
    ASSERT_TRUE(cut.SaveMoveNote(note.Bytes()));
  }
  TMoverFsWin32 fs(MovedAppListPath(dir / L"tw"));
  TMovedAppList list;
  const TMoveRecovery r = RecoverInterruptedMove(fs, list);

  EXPECT_EQ(testkit::ReadFileBytes(canary + L"\\App\\precious.txt"), "canary");
  EXPECT_EQ(testkit::ReadFileBytes(source + L"\\app.exe"), "MZ");
  EXPECT_EQ(r.Kind, TMoveRecovery::TKind::Unusable) << WideToUtf8(r.Text);
  EXPECT_EQ(r.Text.find(L"rolled back"), std::wstring::npos) << WideToUtf8(r.Text);
  EXPECT_NE(r.Text.find(L"refuses"), std::wstring::npos) << WideToUtf8(r.Text);
  std::string bytes;
  std::wstring why;
  EXPECT_TRUE(fs.ReadMoveNote(bytes, why)) << "the note stays for a look";
  fs.RemoveMoveNote();
}

TEST(DoorCallersWin32, ADriveAliasOfAProtectedFolderDoesNotPassTheRemoversDenyList) {
  testkit::ScratchDir dir;
  // "sys" stands in for the Windows folder, "docs" for the documents
  // folder (a protected folder of the profile).
  const std::wstring sys = dir / L"sys", docs = dir / L"docs";
  MakeFolder(sys);
  MakeFolder(docs);
  MakeFolder(docs + L"\\sub");
  testkit::WriteFileBytes(sys + L"\\canary.txt", "canary");
  testkit::WriteFileBytes(docs + L"\\sub\\d.txt", "document");
  testkit::WriteFileBytes(dir / L"plain.txt", "plain");
  const wchar_t first = FreeLetter(L'K');
  ASSERT_NE(first, 0);
  DriveAlias toSys(first, sys, L"canary.txt");
  ASSERT_TRUE(testkit::Exists(toSys.Drive() + L"\\canary.txt")) << "no drive could be mapped onto a folder";
  const wchar_t second = FreeLetter(static_cast<wchar_t>(first + 1));
  ASSERT_NE(second, 0);
  DriveAlias toDir(second, dir.Path(), L"plain.txt");
  ASSERT_TRUE(testkit::Exists(toDir.Drive() + L"\\docs\\sub\\d.txt"));

  TRemoverProtection protect(TProtectedTargets({sys, docs}, L""), {sys}, {});
  TRemoverFsWin32 fs;
  TJobContext job;
  fs.UseProtection(protect, L"delete");
  const TDoorResult file = fs.RemoveFile(toSys.Drive() + L"\\canary.txt");
  EXPECT_TRUE(file.Refused()) << WideToUtf8(file.Why);
  const TDoorResult tree = fs.DeleteTree(toDir.Drive() + L"\\docs", job);
  EXPECT_TRUE(tree.Refused()) << WideToUtf8(tree.Why);
  std::vector<TRemoverForceItem> items(1);
  items[0].Path = toSys.Drive() + L"\\canary.txt";
  fs.ForceDelete(items, false, job);
  EXPECT_TRUE(items[0].Refused) << WideToUtf8(items[0].Why);
  fs.UseProtection(protect, L"shred");
  std::wstring why;
  bool refused = false;
  EXPECT_EQ(fs.OpenForOverwrite(toSys.Drive() + L"\\canary.txt", why, refused), nullptr);
  EXPECT_TRUE(refused) << WideToUtf8(why);

  // The deny list itself, without the remover's link rule, sees the
  // folders the drives lead to.
  TDoorRules rules;
  rules.DenyList = &protect.Targets();
  rules.Stricter = [&](const std::wstring& final, bool isFolder) {
    return protect.Refusal(final, !isFolder, L"delete");
  };
  TFileDoor door(rules);
  const TDoorResult judged = door.Judge(toSys.Drive() + L"\\canary.txt");
  EXPECT_TRUE(judged.Refused());
  EXPECT_TRUE(AsciiSameText(judged.FinalPath, sys + L"\\canary.txt")) << WideToUtf8(judged.FinalPath);
  EXPECT_TRUE(door.DeleteTree(toDir.Drive() + L"\\docs", job).Refused());

  EXPECT_EQ(testkit::ReadFileBytes(sys + L"\\canary.txt"), "canary");
  EXPECT_EQ(testkit::ReadFileBytes(docs + L"\\sub\\d.txt"), "document");
  // Reached without a trick, a file is deleted.
  fs.UseProtection(protect, L"delete");
  EXPECT_TRUE(fs.RemoveFile(dir / L"plain.txt").Done());
  EXPECT_FALSE(testkit::Exists(dir / L"plain.txt"));
}
