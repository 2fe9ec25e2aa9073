// Putting a backup set back: the replace prompt's answers, a cancel, a
// failed move-in, and when the set may go.
#include "uninstall/restore/restore_set.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

#include "base/text.h"
#include "tests/guard/final_path_fake.h"
#include "tests/uninstall/removal_test_util.h"
using namespace base;
using namespace guard;
using namespace uninstall;

namespace {

const std::wstring kSet = L"C:\\Tarnwell\\BackUpDir\\Smart Scan\\FakeApp (s)";
const std::wstring kBackupRoot = L"C:\\Tarnwell\\BackUpDir";

// The user at the replace prompt, giving the answers in turn (then No)
// and keeping each question, and the set's registry import, counted.
struct Prompt {
  TRestoreSeams Seams(TRemovalFs& fs, const TProtectedTargets& protect, TJobContext& job,
                      std::vector<TReplaceAnswer> given, TImportOutcome import = TImportOutcome::Complete) {
    answers = std::move(given);
    next = 0;
    return TRestoreSeams{fs,
                         protect,
                         kBackupRoot,
                         job,
                         [this](const TReplaceQuestion& q) {
                           questions.push_back(q);
                           return next < answers.size() ? answers[next++] : TReplaceAnswer::No;
                         },
                         [this, import] {
                           ++imports;
                           return import;
                         }};
  }
  std::vector<TReplaceAnswer> answers;
  size_t next = 0;
  std::vector<TReplaceQuestion> questions;
  int imports = 0;
};

struct RestoreSet : ::testing::Test, Prompt {
  RestoreSet() {
    fs.AddFolder(kSet);
    for (const auto& e : index.Entries) fs.AddFile(JoinBackupPath(kSet, e.BackupName), "backup");
  }
  TRestoreResult Run(std::vector<TReplaceAnswer> given, TImportOutcome import = TImportOutcome::Complete) {
    return RestoreFolderSet(Seams(fs, protect, job, std::move(given), import), kSet, index);
  }
  TableFs fs;
  const TProtectedTargets protect{
      {L"C:\\windows", L"C:\\windows\\system32", L"C:\\Program Files", L"C:\\users", L"C:\\users\\Default"},
      L"C:\\Tarnwell"};
  TInfoContent index{{{L"a.txt", L"C:\\App\\a.txt"}, {L"b.txt", L"C:\\App\\b.txt"}, {L"c.txt", L"C:\\App\\sub\\c.txt"}},
                     {}};
  TJobContext job;
};

TEST_F(RestoreSet, EverythingBackMakesTheSetRemovable) {
  const TRestoreResult r = Run({});
  EXPECT_EQ(r.Restored.size(), 3u);
  EXPECT_TRUE(r.Remaining.empty());
  EXPECT_TRUE(r.SetComplete);
  EXPECT_EQ(imports, 1);
  EXPECT_TRUE(questions.empty());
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
    questions.clear();
    imports = 0;
    const TRestoreResult r = Run(c.answers);
    EXPECT_EQ(r.Restored.size(), c.restored) << c.what;
    EXPECT_EQ(r.Remaining.size(), c.remaining) << c.what;
    EXPECT_EQ(questions.size(), c.askedCount) << c.what;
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

// Restored over a running program: its file steps aside (a running
// program's file may be renamed) and the backup takes its place, but the
// aside copy cannot be deleted while the program runs. It is named to the
// system for its next start and reported so, apart from what was kept:
// the item itself came back. Where even that cannot be, it is kept with
// its reason, and the item still counts as restored.
TEST_F(RestoreSet, ACopyARunningProgramHoldsGoesAtTheNextStartAndItsItemCountsAsRestored) {
  fs.AddFile(L"C:\\App\\a.txt", "running");
  fs.noDelete.insert(TableFs::Key(L"C:\\App\\a.txt.restore-aside"));
  TRestoreResult r = Run({TReplaceAnswer::Yes});
  EXPECT_EQ(r.Restored.size(), 3u);
  EXPECT_EQ(fs.Content(L"C:\\App\\a.txt"), "backup");
  EXPECT_TRUE(r.Kept.empty());
  EXPECT_EQ(r.LeftForNextStart, std::vector<std::wstring>{L"C:\\App\\a.txt.restore-aside"});
  EXPECT_EQ(fs.atNextStart, r.LeftForNextStart);
  EXPECT_TRUE(r.SetComplete);

  // Nothing can be left for the next start: the copy is kept, named.
  TableFs bare;
  bare.AddFolder(kSet);
  for (const auto& e : index.Entries) bare.AddFile(JoinBackupPath(kSet, e.BackupName), "backup");
  bare.AddFile(L"C:\\App\\a.txt", "running");
  bare.noDelete.insert(TableFs::Key(L"C:\\App\\a.txt.restore-aside"));
  bare.noNextStart = true;
  r = RestoreFolderSet(Seams(bare, protect, job, {TReplaceAnswer::Yes}), kSet, index);
  EXPECT_EQ(r.Restored.size(), 3u);
  EXPECT_TRUE(r.LeftForNextStart.empty());
  ASSERT_EQ(r.Kept.size(), 1u);
  EXPECT_EQ(r.Kept[0].Path, L"C:\\App\\a.txt.restore-aside");
  EXPECT_EQ(r.Kept[0].Reason, L"replaced copy could not be deleted");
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
      {L"C:\\x.txt", L"it goes back directly into a drive's root"},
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
    EXPECT_TRUE(questions.empty()) << "asked to replace a refused target";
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

// A folder of the place a backup goes back to, replaced since the removal
// by a link (shown as one, or only by where it leads, as a drive alias
// is): what stands where the link leads is never replaced, and the line
// stays; the plain place is restored with every act kept inside it.
TEST_F(RestoreSet, APlaceReachedThroughALinkIsNeverWrittenAndTheActsStayInTheirPlace) {
  const std::wstring notes = L"C:\\data\\Vendor\\sub\\notes.txt";
  for (const bool shownAsLink : {true, false}) {
    SCOPED_TRACE(shownAsLink ? "a link" : "an alias");
    fs = TableFs();
    guard_test::FakeFinalPaths places;
    places.links[L"C:\\data\\Vendor"] = L"C:\\keep";
    fs.finalPaths = &places;
    fs.AddFolder(kSet);
    fs.AddFile(kSet + L"\\n", "backup");
    fs.AddFolder(L"C:\\data");
    fs.AddFolder(L"C:\\data\\Vendor");
    fs.AddFolder(L"C:\\data\\Vendor\\sub");
    if (shownAsLink) fs.links.insert(TableFs::Key(L"C:\\data\\Vendor"));
    fs.AddFile(notes, "the user's notes where the link leads");
    index = TInfoContent{{{L"n", notes}}, {}};
    const TRestoreResult r = Run({TReplaceAnswer::All});
    EXPECT_TRUE(r.Restored.empty());
    ASSERT_EQ(r.Kept.size(), 1u);
    EXPECT_EQ(r.Kept[0].Path, notes);
    EXPECT_NE(r.Kept[0].Reason.find(L"link"), std::wstring::npos) << WideToUtf8(r.Kept[0].Reason);
    EXPECT_EQ(r.Remaining.size(), 1u);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(fs.Content(notes), "the user's notes where the link leads");
    EXPECT_EQ(fs.Content(kSet + L"\\n"), "backup");
  }
  // The place as it was: restored, the replaced copy deleted, each act
  // given the place's own folder as its root.
  fs = TableFs();
  guard_test::FakeFinalPaths places;
  fs.finalPaths = &places;
  fs.AddFolder(kSet);
  fs.AddFile(kSet + L"\\n", "backup");
  fs.AddFolder(L"C:\\data\\Vendor\\sub");
  fs.AddFile(notes, "current");
  index = TInfoContent{{{L"n", notes}}, {}};
  const TRestoreResult r = Run({TReplaceAnswer::All});
  EXPECT_EQ(r.Restored, std::vector<std::wstring>{notes});
  EXPECT_EQ(fs.Content(notes), "backup");
  EXPECT_FALSE(fs.Has(notes + L".restore-aside"));
  ASSERT_FALSE(fs.roots.empty());
  for (const std::wstring& root : fs.roots) EXPECT_EQ(root, L"C:\\data\\Vendor\\sub");
  EXPECT_EQ(fs.refusedWithin, 0);
}

}  // namespace

namespace {

// An archive set over the table file system: the archive is a table of
// entries; extraction writes the named ones below the root it is given,
// replacing nothing, and can be told to leave some out.
struct ArchiveSetRig : Prompt {
  struct Item {
    std::wstring name;
    std::string data;
    bool folder = false;
  };
  TRestoreResult Restore(std::vector<TReplaceAnswer> given) {
    return RestoreArchiveSet(Seams(fs, protect, job, std::move(given)), Archive(fs), kZip);
  }
  // The archive of `items`, extracting into `into`.
  TArchiveSeam Archive(TableFs& into) {
    TArchiveSeam archive;
    archive.List = [this](std::vector<TSetEntry>& entries) {
      for (const Item& i : items) entries.push_back({i.name, i.folder, static_cast<int64_t>(i.data.size())});
      return readable;
    };
    archive.Extract = [this, &into](const std::wstring& root, const std::vector<std::wstring>& names) {
      for (const std::wstring& name : names) {
        extracted.push_back(name);
        for (const Item& i : items) {
          if (i.name != name || notExtracted.count(name)) continue;
          std::wstring path = root + name.substr(3);
          for (wchar_t& c : path)
            if (c == L'/') c = L'\\';
          if (!into.Has(path)) into.AddFile(path, i.data);
        }
      }
    };
    return archive;
  }
  const std::wstring kZip = L"C:\\Tarnwell\\BackUpDir\\Smart Scan\\FakeApp (s).zip";
  TableFs fs;
  const TProtectedTargets protect{{L"C:\\windows", L"C:\\Program Files", L"C:\\users"}, L"C:\\Tarnwell"};
  std::vector<Item> items{{L"C:/App/", "", true}, {L"C:/App/a.txt", "backup a"}, {L"D:/Data/b.txt", "backup b"}};
  std::set<std::wstring> notExtracted;
  std::vector<std::wstring> extracted;
  bool readable = true;
  TJobContext job;
};

struct ArchiveSet : ::testing::Test, ArchiveSetRig {};

TEST_F(ArchiveSet, EntriesComeBackAndAReplacedFileIsAskedAboutWithBothSizes) {
  fs.AddFile(L"D:\\Data\\b.txt", "current, longer");
  const TRestoreResult r = Restore({TReplaceAnswer::Yes});
  EXPECT_EQ(r.Restored, (std::vector<std::wstring>{L"C:\\App", L"C:\\App\\a.txt", L"D:\\Data\\b.txt"}));
  EXPECT_TRUE(r.Kept.empty());
  EXPECT_TRUE(r.SetComplete);
  EXPECT_EQ(imports, 1);
  EXPECT_EQ(fs.Content(L"D:\\Data\\b.txt"), "backup b");
  EXPECT_FALSE(fs.Has(L"D:\\Data\\b.txt.restore-aside"));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].RestorePath, L"D:\\Data\\b.txt");
  EXPECT_EQ(questions[0].BackupPath, kZip + L"|D:/Data/b.txt");
  EXPECT_EQ(questions[0].RestoreSize, 15);
  EXPECT_EQ(questions[0].BackupSize, 8);
}

TEST_F(ArchiveSet, DeclinedRefusedMissingAndUnreadableEntriesKeepTheSet) {
  struct Case {
    const char* what;
    std::function<void(ArchiveSetRig&)> setUp;
    std::vector<TReplaceAnswer> answers;
    std::wstring keptPath, keptWhy;
    std::string bContent;  // what D:\Data\b.txt holds afterwards ("" gone)
  } cases[] = {
      {"declined",
       [](ArchiveSetRig& t) { t.fs.AddFile(L"D:\\Data\\b.txt", "current"); },
       {TReplaceAnswer::No},
       L"D:\\Data\\b.txt",
       L"not replaced",
       "current"},
      {"not extracted: the current copy goes back",
       [](ArchiveSetRig& t) {
         t.fs.AddFile(L"D:\\Data\\b.txt", "current");
         t.notExtracted.insert(L"D:/Data/b.txt");
       },
       {TReplaceAnswer::Yes},
       L"D:\\Data\\b.txt",
       L"could not be extracted",
       "current"},
      {"protected target",
       [](ArchiveSetRig& t) {
         t.items.push_back({L"C:/Tarnwell/x.dll", "x"});
       },
       {},
       L"C:\\Tarnwell\\x.dll",
       L"protected: ",
       "backup b"},
      {"unreadable archive",
       [](ArchiveSetRig& t) {
         t.readable = false;
         t.items.clear();
       },
       {},
       L"C:\\Tarnwell\\BackUpDir\\Smart Scan\\FakeApp (s).zip",
       L"the archive is damaged or unreadable",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveSetRig t;
    c.setUp(t);
    const TRestoreResult r = t.Restore(c.answers);
    EXPECT_FALSE(r.SetComplete);
    ASSERT_FALSE(r.Kept.empty());
    EXPECT_EQ(r.Kept.back().Path, c.keptPath);
    EXPECT_EQ(r.Kept.back().Reason.rfind(c.keptWhy, 0), 0u) << WideToUtf8(r.Kept.back().Reason);
    EXPECT_EQ(t.fs.Has(L"D:\\Data\\b.txt") ? t.fs.Content(L"D:\\Data\\b.txt") : "", c.bContent);
    EXPECT_FALSE(t.fs.Has(L"D:\\Data\\b.txt.restore-aside"));
    for (const auto& e : t.extracted) EXPECT_NE(e, L"C:/Tarnwell/x.dll");
  }
}

TEST_F(ArchiveSet, ACancelExtractsOnlyWhatWasClearedAndSkipsTheImport) {
  fs.AddFile(L"C:\\App\\a.txt", "current a");
  fs.AddFile(L"D:\\Data\\b.txt", "current b");
  const TRestoreResult r = Restore({TReplaceAnswer::Yes, TReplaceAnswer::Cancel});
  EXPECT_TRUE(r.Cancelled);
  EXPECT_FALSE(r.SetComplete);
  EXPECT_EQ(imports, 0);
  EXPECT_EQ(fs.Content(L"C:\\App\\a.txt"), "backup a");
  EXPECT_EQ(fs.Content(L"D:\\Data\\b.txt"), "current b");
  EXPECT_EQ(extracted, std::vector<std::wstring>{L"C:/App/a.txt"});
}

// A loose set: its `.zip` and `.Reg` beside each other in "Smart Scan".
struct LooseSetRig : ArchiveSetRig {
  TLooseRestore RestoreLoose(std::vector<TReplaceAnswer> given = {}) {
    return RestoreLooseSet(Seams(fs, protect, job, std::move(given)), Archive(fs), kBase);
  }
  const std::wstring kBase = L"C:\\Tarnwell\\BackUpDir\\Smart Scan\\FakeApp (s)";
};

struct LooseSet : ::testing::Test, LooseSetRig {};

TEST_F(LooseSet, GoesOnlyWhenEverythingCameBackAndBothFilesAreGone) {
  struct Case {
    const char* what;
    bool zip, reg;
    std::function<void(LooseSetRig&)> setUp;
    bool complete, setRemoved, zipLeft, regLeft;
    int imports;
    size_t restored;
  } cases[] = {
      {"archive and registry back", true, true, [](LooseSetRig&) {}, true, true, false, false, 1, 3},
      {"the archive cannot be deleted", true, true,
       [](LooseSetRig& t) { t.fs.noDelete.insert(TableFs::Key(t.kBase + L".zip")); }, true, false, true, false, 1, 3},
      {"the registry file cannot be deleted", true, true,
       [](LooseSetRig& t) { t.fs.noDelete.insert(TableFs::Key(t.kBase + L".Reg")); }, true, false, false, true, 1, 3},
      {"a declined entry keeps both", true, true, [](LooseSetRig& t) { t.fs.AddFile(L"D:\\Data\\b.txt", "current"); },
       false, false, true, true, 1, 2},
      {"registry only: nothing extracted", false, true, [](LooseSetRig&) {}, true, true, false, false, 1, 0},
      {"archive only: no import", true, false, [](LooseSetRig&) {}, true, true, false, false, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LooseSetRig t;
    if (c.zip) t.fs.AddFile(t.kBase + L".zip", "zip");
    if (c.reg) t.fs.AddFile(t.kBase + L".Reg", "reg");
    c.setUp(t);
    const TLooseRestore r = t.RestoreLoose();
    EXPECT_EQ(r.Result.SetComplete, c.complete);
    EXPECT_EQ(r.SetRemoved, c.setRemoved);
    EXPECT_EQ(t.fs.Has(t.kBase + L".zip"), c.zipLeft);
    EXPECT_EQ(t.fs.Has(t.kBase + L".Reg"), c.regLeft);
    EXPECT_EQ(t.imports, c.imports);
    EXPECT_EQ(r.Result.Restored.size(), c.restored);
    if (!c.zip) {
      EXPECT_TRUE(t.extracted.empty());
    }
  }
}

TEST_F(LooseSet, WithNeitherFileTheBackupIsMissing) {
  const TLooseRestore r = RestoreLoose();
  ASSERT_EQ(r.Result.Kept.size(), 1u);
  EXPECT_EQ(r.Result.Kept[0].Path, kBase);
  EXPECT_EQ(r.Result.Kept[0].Reason, L"backup missing");
  EXPECT_FALSE(r.Result.SetComplete);
  EXPECT_EQ(imports, 0);
  EXPECT_TRUE(extracted.empty());
}

// A file system whose n-th change (move, folder, delete, write) fails.
class FailingFs : public TableFs {
 public:
  int failAt = -1, calls = 0;
  bool Fail() { return calls++ == failAt; }
  bool Move(const std::wstring& from, const std::wstring& to) override { return !Fail() && TableFs::Move(from, to); }
  bool EnsureFolder(const std::wstring& path) override { return !Fail() && TableFs::EnsureFolder(path); }
  bool Remove(const std::wstring& path) override { return !Fail() && TableFs::Remove(path); }
  bool RemoveEmptyFolder(const std::wstring& path) override { return !Fail() && TableFs::RemoveEmptyFolder(path); }
  bool WriteWhole(const std::wstring& path, const std::string& bytes) override {
    return !Fail() && TableFs::WriteWhole(path, bytes);
  }
};

// Every change of a folder set's restore fails in turn: whatever failed,
// each target holds its backup or its current copy (never neither), a
// backup not restored stays in the set and in its rewritten index, an
// aside copy left behind is named (kept, or left for the next start), and
// the set is whole only when all went.
TEST(RestoreSetFaults, AFailureAtEveryStepOfAFolderSetLosesNothing) {
  const std::wstring info = kSet + L"\\FakeApp (s).Info";
  const TInfoContent index{{{L"a.txt", L"C:\\App\\a.txt"}, {L"b.txt", L"C:\\App\\sub\\b.txt"}}, {}};
  const TProtectedTargets protect{{L"C:\\windows"}, L"C:\\Tarnwell"};
  for (int failAt = 0;; ++failAt) {
    SCOPED_TRACE(failAt);
    FailingFs fs;
    fs.AddFolder(kSet);
    fs.AddFile(kSet + L"\\a.txt", "backup a");
    fs.AddFile(kSet + L"\\b.txt", "backup b");
    fs.AddFile(info, EncodeInfo(index.Entries));
    fs.AddFile(L"C:\\App\\a.txt", "current a");
    fs.failAt = failAt;
    TJobContext job;
    TRestoreSeams seams{fs,     protect, kBackupRoot, job, [](const TReplaceQuestion&) { return TReplaceAnswer::Yes; },
                        nullptr};
    const TIndexedRestore r = RestoreIndexedSet(seams, kSet, info, std::wstring(), false);
    const bool failed = fs.calls > failAt;
    for (const auto& e : index.Entries) {
      const bool back =
          std::find(r.Result.Restored.begin(), r.Result.Restored.end(), e.Path) != r.Result.Restored.end();
      const std::string backup = "backup " + WideToUtf8(e.BackupName.substr(0, 1));
      if (back) {
        EXPECT_EQ(fs.Content(e.Path), backup);
        EXPECT_FALSE(fs.Has(JoinBackupPath(kSet, e.BackupName)));
      } else {
        EXPECT_EQ(fs.Content(JoinBackupPath(kSet, e.BackupName)), backup);
        if (e.BackupName == L"a.txt") {
          // The current copy is in place, or aside under a name the result gives.
          const bool named = std::any_of(r.Result.Kept.begin(), r.Result.Kept.end(), [](const TRemovalKept& k) {
            return k.Path.rfind(L"C:\\App\\a.txt.restore-aside", 0) == 0;
          });
          EXPECT_TRUE(fs.Has(L"C:\\App\\a.txt") ? fs.Content(L"C:\\App\\a.txt") == "current a" : named);
        }
        // Still in the index on disk, unless the rewrite was what failed.
        const bool listed = std::any_of(r.Result.Remaining.begin(), r.Result.Remaining.end(),
                                        [&](const TInfoEntry& x) { return x.Path == e.Path; });
        EXPECT_TRUE(listed);
      }
    }
    if (fs.Has(L"C:\\App\\a.txt.restore-aside")) {
      EXPECT_TRUE(std::any_of(r.Result.Kept.begin(), r.Result.Kept.end(),
                              [](const TRemovalKept& k) { return k.Path == L"C:\\App\\a.txt.restore-aside"; }) ||
                  r.Result.LeftForNextStart == std::vector<std::wstring>{L"C:\\App\\a.txt.restore-aside"});
    }
    if (!r.Result.SetComplete) {
      EXPECT_TRUE(failed);
      std::string left;
      if (fs.Has(info)) {
        EXPECT_TRUE(fs.ReadWhole(info, left));
      }
      const TInfoContent now = DecodeInfo(left);
      // The index holds at least every line not restored (a failed rewrite leaves the old whole index).
      EXPECT_GE(now.Entries.size(), r.Result.Remaining.size());
    } else {
      EXPECT_EQ(r.Result.Restored.size(), 2u);
    }
    if (!failed) {
      EXPECT_TRUE(r.Result.SetComplete);
      EXPECT_FALSE(fs.Has(info));
      break;
    }
  }
}

TEST(RestoreSetFaults, AFailureAtEveryStepOfAnArchiveSetLosesNothing) {
  for (int failAt = 0;; ++failAt) {
    SCOPED_TRACE(failAt);
    ArchiveSetRig t;
    FailingFs fs;
    fs.AddFile(L"C:\\App\\a.txt", "current a");
    fs.failAt = failAt;
    // The extraction writes into the failing table too.
    TRestoreSeams seams{
        fs, t.protect, kBackupRoot, t.job, [](const TReplaceQuestion&) { return TReplaceAnswer::All; }, nullptr};
    const TRestoreResult r = RestoreArchiveSet(seams, t.Archive(fs), t.kZip);
    const bool failed = fs.calls > failAt;
    const bool aBack = std::find(r.Restored.begin(), r.Restored.end(), L"C:\\App\\a.txt") != r.Restored.end();
    if (aBack) {
      EXPECT_EQ(fs.Content(L"C:\\App\\a.txt"), "backup a");
    } else {
      const bool asideNamed = std::any_of(r.Kept.begin(), r.Kept.end(), [](const TRemovalKept& k) {
        return k.Path.rfind(L"C:\\App\\a.txt.restore-aside", 0) == 0;
      });
      EXPECT_TRUE(fs.Has(L"C:\\App\\a.txt") ? fs.Content(L"C:\\App\\a.txt") == "current a" : asideNamed);
      EXPECT_FALSE(r.SetComplete);
    }
    if (fs.Has(L"C:\\App\\a.txt.restore-aside")) {
      EXPECT_TRUE(std::any_of(r.Kept.begin(), r.Kept.end(),
                              [](const TRemovalKept& k) { return k.Path == L"C:\\App\\a.txt.restore-aside"; }) ||
                  r.LeftForNextStart == std::vector<std::wstring>{L"C:\\App\\a.txt.restore-aside"});
    }
    // Complete only with every entry back (an aside copy that could not be
    // deleted is named above, and the set's content is all back).
    if (r.SetComplete) {
      EXPECT_EQ(r.Restored.size(), 3u);
      EXPECT_EQ(fs.Content(L"D:\\Data\\b.txt"), "backup b");
    }
    if (!failed) {
      EXPECT_TRUE(r.SetComplete);
      break;
    }
  }
}

}  // namespace
