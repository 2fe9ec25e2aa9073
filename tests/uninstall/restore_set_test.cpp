// Putting a backup set back: the replace prompt's answers, a cancel, a
// failed move-in, and when the set may go.
#include <gtest/gtest.h>

#include <vector>

#include "tests/uninstall/removal_test_util.h"
#include "uninstall/restore/restore_set.h"

namespace {

const std::wstring kSet = L"C:\\Tarnwell\\BackUpDir\\Smart Scan\\FakeApp (s)";

struct RestoreSet : ::testing::Test {
  RestoreSet() {
    fs.AddFolder(kSet);
    for (const auto& e : index.Entries) fs.AddFile(JoinBackupPath(kSet, e.BackupName), "backup");
  }
  TRestoreResult Run(std::vector<TReplaceAnswer> answers, TImportOutcome import = TImportOutcome::Complete) {
    size_t next = 0;
    TRestoreSeams seams{fs,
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
