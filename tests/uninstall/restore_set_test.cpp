// Putting a backup set back: the replace prompt's answers, a cancel, a
// failed move-in, and when the set may go.
#include <gtest/gtest.h>

#include <vector>

#include "tests/uninstall/removal_test_util.h"
#include "uninstall/restore/restore_set.h"

namespace {

const std::wstring kSet = L"C:\\Tarnwell\\BackUpDir\\Smart Scan\\FakeApp (s)";
const std::wstring kBackupRoot = L"C:\\Tarnwell\\BackUpDir";

struct RestoreSet : ::testing::Test {
  RestoreSet() {
    fs.AddFolder(kSet);
    for (const auto& e : index.Entries) fs.AddFile(JoinBackupPath(kSet, e.BackupName), "backup");
  }
  TRestoreResult Run(std::vector<TReplaceAnswer> answers, TImportOutcome import = TImportOutcome::Complete) {
    size_t next = 0;
    TRestoreSeams seams{fs,
                        protect,
                        kBackupRoot,
                        [&, answers](const std::wstring& path) {
                          asked.push_back(path);
                          return next < answers.size() ? answers[next++] : TReplaceAnswer::No;
                        },
                        [&, import] {
                          ++imports;
                          return import;
                        },
                        nullptr};
    return RestoreFolderSet(seams, kSet, index);
  }
  TableFs fs;
  const TProtectedTargets protect{{L"C:\\windows", L"C:\\windows\\system32", L"C:\\Program Files", L"C:\\users",
                                   L"C:\\users\\Default"},
                                  L"C:\\Tarnwell"};
  TInfoContent index{{{L"a.txt", L"C:\\App\\a.txt"}, {L"b.txt", L"C:\\App\\b.txt"}, {L"c.txt", L"C:\\App\\sub\\c.txt"}},
                     {}};
  std::vector<std::wstring> asked;
  int imports = 0;
};

TEST_F(RestoreSet, EverythingBackMakesTheSetRemovable) {
  const TRestoreResult r = Run({});
  EXPECT_EQ(r.Restored.size(), 3u);
  EXPECT_TRUE(r.Remaining.empty());
  EXPECT_TRUE(r.SetComplete);
  EXPECT_EQ(imports, 1);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(fs.Content(L"C:\\App\\sub\\c.txt"), "backup");  // its folder made again
  EXPECT_FALSE(fs.Has(kSet + L"\\a.txt"));
}

TEST_F(RestoreSet, PromptAnswersDecideEachTakenPath) {
  struct Case {
    const char* what;
    std::vector<TReplaceAnswer> answers;
    size_t restored, remaining, askedCount;
    bool cancelled;
    int imports;
    bool complete;
  } cases[] = {
      {"No keeps the line", {TReplaceAnswer::No, TReplaceAnswer::Yes, TReplaceAnswer::Yes}, 2, 1, 3, false, 1, false},
      {"All asks once", {TReplaceAnswer::All}, 3, 0, 1, false, 1, true},
      {"Cancel stops before the import", {TReplaceAnswer::Yes, TReplaceAnswer::Cancel}, 1, 2, 2, true, 0, false},
  };
  for (const Case& c : cases) {
    fs = TableFs();
    fs.AddFolder(kSet);
    for (const auto& e : index.Entries) {
      fs.AddFile(JoinBackupPath(kSet, e.BackupName), "backup");
      fs.AddFile(e.Path, "current");
    }
    asked.clear();
    imports = 0;
    const TRestoreResult r = Run(c.answers);
    EXPECT_EQ(r.Restored.size(), c.restored) << c.what;
    EXPECT_EQ(r.Remaining.size(), c.remaining) << c.what;
    EXPECT_EQ(asked.size(), c.askedCount) << c.what;
    EXPECT_EQ(r.Cancelled, c.cancelled) << c.what;
    EXPECT_EQ(imports, c.imports) << c.what;
    EXPECT_EQ(r.SetComplete, c.complete) << c.what;
    // What was not restored keeps both its current item and its backup.
    for (const auto& e : r.Remaining) {
      EXPECT_EQ(fs.Content(e.Path), "current") << c.what;
      EXPECT_EQ(fs.Content(JoinBackupPath(kSet, e.BackupName)), "backup") << c.what;
    }
    for (const auto& p : r.Restored) EXPECT_EQ(fs.Content(p), "backup") << c.what;
    // No aside copy is left behind.
    for (const auto& e : index.Entries) EXPECT_FALSE(fs.Has(e.Path + L".restore-aside")) << c.what;
  }
}

TEST_F(RestoreSet, FailedMoveInKeepsTheCurrentCopyAndTheBackup) {
  fs.AddFile(L"C:\\App\\a.txt", "current");
  fs.noMove.insert(TableFs::Key(kSet + L"\\a.txt"));
  fs.noFolder.insert(TableFs::Key(L"C:\\App\\sub"));
  const TRestoreResult r = Run({TReplaceAnswer::Yes});
  EXPECT_EQ(r.Restored, std::vector<std::wstring>{L"C:\\App\\b.txt"});
  ASSERT_EQ(r.Remaining.size(), 2u);
  EXPECT_EQ(fs.Content(L"C:\\App\\a.txt"), "current");
  EXPECT_FALSE(fs.Has(L"C:\\App\\a.txt.restore-aside"));
  EXPECT_TRUE(fs.Has(kSet + L"\\a.txt"));
  EXPECT_TRUE(fs.Has(kSet + L"\\c.txt"));
  EXPECT_FALSE(r.SetComplete);
}

TEST_F(RestoreSet, SetStaysUnlessIndexAndRegistryCameBackWhole) {
  EXPECT_FALSE(Run({}, TImportOutcome::Partial).SetComplete);
  fs = TableFs();
  fs.AddFolder(kSet);
  for (const auto& e : index.Entries) fs.AddFile(JoinBackupPath(kSet, e.BackupName), "backup");
  index.Problems.push_back({4, L"backup name is not a plain file name"});
  const TRestoreResult r = Run({});
  EXPECT_EQ(r.Restored.size(), 3u);
  EXPECT_FALSE(r.SetComplete);
  // A missing backup is reported and its line kept.
  index.Problems.clear();
  fs = TableFs();
  fs.AddFolder(kSet);
  fs.AddFile(kSet + L"\\a.txt", "backup");
  const TRestoreResult missing = Run({});
  EXPECT_EQ(missing.Remaining.size(), 2u);
  EXPECT_FALSE(missing.SetComplete);
}

}  // namespace

namespace {

// Index lines naming places no backup may go back to: each is named in the
// result with its path and stays in the index; nothing there is touched,
// the backup stays, and the good line beside it is restored.
TEST_F(RestoreSet, TargetsOutsideTheDrivesFoldersOrProtectedAreKeptAndNamed) {
  const struct {
    const wchar_t* path;
    const wchar_t* why;  // the start of the reason
  } cases[] = {
      {L"\\\\?\\unix\\tmp\\escape.txt", L"a device path"},
      {L"\\\\?\\C:\\App\\x.txt", L"a device path"},
      {L"\\\\.\\C:\\App\\x.txt", L"a device path"},
      {L"\\\\?\\UNC\\server\\share\\x.txt", L"a device path"},
      {L"\\??\\C:\\App\\x.txt", L"a device path"},
      {L"//?/C:/App/x.txt", L"a device path"},
      {L"relative\\x.txt", L"not a full path"},
      {L"C:\\App\\..\\windows\\x.txt", L"not a full path"},
      {L"C:\\App\\.\\x.txt", L"not a full path"},
      {L"C:/App/x.txt", L"not a full path"},
      {L"C:\\", L"not a full path below a drive or share"},
      {L"\\\\server\\share", L"not a full path below a drive or share"},
      {L"C:\\App\\x.txt:hidden", L"holds a character"},
      {L"C:\\App\\*", L"holds a character"},
      {L"C:\\windows", L"protected: "},
      {L"C:\\WINDOWS\\System32", L"protected: "},
      {L"C:\\users\\Default", L"protected: "},
      {L"C:\\Program Files", L"protected: "},
      {L"\\\\127.0.0.1\\c$\\windows", L"protected: "},
      {L"\\\\host\\ADMIN$\\notepad.exe", L"protected: "},
      {L"C:\\Tarnwell\\TarnwellUninstaller.exe", L"protected: "},
      {L"C:\\Tarnwell\\BackUpDir\\Smart Scan\\other.txt", L"protected: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    fs = TableFs();
    fs.AddFolder(kSet);
    fs.AddFile(kSet + L"\\ok.txt", "ok");
    fs.AddFile(kSet + L"\\x", "backup");
    fs.AddFolder(L"C:\\windows");
    fs.AddFile(L"C:\\windows\\notepad.exe", "system");
    index = TInfoContent{{{L"ok.txt", L"C:\\App\\ok.txt"}, {L"x", c.path}}, {}};
    const TRestoreResult r = Run({TReplaceAnswer::All});
    EXPECT_EQ(r.Restored, std::vector<std::wstring>{L"C:\\App\\ok.txt"});
    ASSERT_EQ(r.Kept.size(), 1u);
    EXPECT_EQ(r.Kept[0].Path, c.path);
    EXPECT_EQ(r.Kept[0].Reason.rfind(c.why, 0), 0u) << WideToUtf8(r.Kept[0].Reason);
    ASSERT_EQ(r.Remaining.size(), 1u);
    EXPECT_EQ(r.Remaining[0].Path, c.path);
    EXPECT_FALSE(r.SetComplete);
    EXPECT_TRUE(asked.empty()) << "asked to replace a refused target";
    EXPECT_EQ(fs.Content(kSet + L"\\x"), "backup");
    EXPECT_EQ(fs.Content(L"C:\\windows\\notepad.exe"), "system");
    EXPECT_TRUE(fs.Has(L"C:\\windows"));
  }
  // A share path and a backup tree elsewhere are places the removal could
  // have taken things from.
  fs = TableFs();
  fs.AddFolder(kSet);
  fs.AddFile(kSet + L"\\x", "backup");
  index = TInfoContent{{{L"x", L"\\\\server\\share\\App\\x.txt"}}, {}};
  EXPECT_EQ(Run({}).Restored, std::vector<std::wstring>{L"\\\\server\\share\\App\\x.txt"});
}

}  // namespace
