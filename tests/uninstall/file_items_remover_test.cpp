// The removal's files over a file system made of a table: a folder holding
// a file another program keeps open is taken apart around it, a delete
// that fails is reported, and the index hears only of backups that exist.
#include "uninstall/remove/file_items_remover.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "base/text.h"
#include "tests/uninstall/removal_test_util.h"
using namespace base;
using namespace uninstall;

namespace {

const std::wstring kSet = L"C:\\Backup\\Smart Scan\\FakeApp (1-2-2026 10-00-00)";
const std::wstring kApp = L"C:\\Program Files (x86)\\FakeApp";

struct FileItemsRemover : ::testing::Test {
  FileItemsRemover() {
    fs.AddFolder(kSet);
    fs.AddFolder(kApp);
    fs.AddFile(kApp + L"\\app.exe");
    fs.AddFile(kApp + L"\\held.dll");
    fs.AddFolder(kApp + L"\\data");
    fs.AddFile(kApp + L"\\data\\x.dat");
  }
  TFileItemsRemover Remover(TBackupMode mode = TBackupMode::Move) {
    TFileItemsRemover r(fs, kSet, mode);
    r.AppendIndexLine = [this](const TInfoEntry& e) {
      if (refuseIndex) return false;
      index.push_back(e);
      return true;
    };
    return r;
  }
  std::wstring ReasonFor(const std::wstring& path) const {
    for (const auto& k : kept)
      if (AsciiSameText(k.Path, path)) return k.Reason;
    return L"";
  }
  bool WasRemoved(const std::wstring& path) const {
    return std::any_of(removed.begin(), removed.end(), [&](const std::wstring& p) { return AsciiSameText(p, path); });
  }
  TableFs fs;
  bool refuseIndex = false;
  std::vector<TInfoEntry> index;
  std::vector<std::wstring> removed;
  std::vector<TRemovalKept> kept;
};

TEST_F(FileItemsRemover, AFolderHoldingAFileInUseIsTakenApartAroundIt) {
  fs.inUse.insert(TableFs::Key(kApp + L"\\held.dll"));
  TFileItemsRemover files = Remover();
  files.Reserve(L"FakeApp");
  std::vector<std::wstring> held;
  files.CollectHeld(kApp, held);
  ASSERT_EQ(held, std::vector<std::wstring>{kApp + L"\\held.dll"});

  files.Remove({kApp, L"FakeApp", true}, removed, kept);
  // What could be backed up went, each under its own name in the set; the
  // held file and its folder stayed.
  EXPECT_TRUE(WasRemoved(kApp + L"\\app.exe"));
  EXPECT_TRUE(WasRemoved(kApp + L"\\data"));
  EXPECT_TRUE(fs.Has(kSet + L"\\app.exe"));
  EXPECT_TRUE(fs.Has(kSet + L"\\data\\x.dat"));
  EXPECT_TRUE(fs.Has(kApp + L"\\held.dll"));
  EXPECT_FALSE(fs.Has(kSet + L"\\held.dll"));
  EXPECT_EQ(ReasonFor(kApp + L"\\held.dll"), L"in use");
  EXPECT_EQ(ReasonFor(kApp), L"not empty");
  EXPECT_TRUE(fs.Has(kApp));
  ASSERT_EQ(index.size(), 2u);
  for (const auto& e : index) EXPECT_TRUE(fs.Has(JoinBackupPath(kSet, e.BackupName)));

  // Once the file is let go, the folder goes as well.
  fs.inUse.clear();
  removed.clear();
  kept.clear();
  files.Remove({kApp, L"FakeApp", true}, removed, kept);
  EXPECT_TRUE(kept.empty());
  EXPECT_FALSE(fs.Has(kApp));
}

TEST_F(FileItemsRemover, ATakenApartFolderGivesItsChildrenFreeBackupNames) {
  // A backup of the same name is in the set already: the child's backup
  // takes the next free name, and the older one stays as it was.
  fs.AddFile(kSet + L"\\app.exe", "older backup");
  fs.noMove.insert(TableFs::Key(kApp));
  TFileItemsRemover files = Remover();
  files.Remove({kApp, L"FakeApp", true}, removed, kept);
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(fs.Content(kSet + L"\\app.exe"), "older backup");
  EXPECT_EQ(fs.Content(kSet + L"\\app.exe_1"), "data");
  EXPECT_TRUE(WasRemoved(kApp));
}

TEST_F(FileItemsRemover, ReportsWhatStaysAndIndexesOnlyBackupsThatExist) {
  struct Case {
    const char* what;
    TBackupMode mode;
    std::function<void()> fault;
    std::wstring reason;
    size_t indexLines;
  } cases[] = {
      {"a delete that fails", TBackupMode::None, [&] { fs.noDelete.insert(TableFs::Key(kApp + L"\\app.exe")); }, L"",
       0},
      {"no backup can be made", TBackupMode::Move,
       [&] {
         fs.noMove.insert(TableFs::Key(kApp + L"\\app.exe"));
         fs.badCopy.insert(TableFs::Key(kApp + L"\\app.exe"));
       },
       L"", 0},
      {"the index line cannot be written", TBackupMode::Move, [&] { refuseIndex = true; },
       L"backed up as app.exe, but its index line could not be written", 0},
      {"held open by another program", TBackupMode::Move, [&] { fs.inUse.insert(TableFs::Key(kApp + L"\\app.exe")); },
       L"", 0},
  };
  for (Case& c : cases) {
    fs = TableFs();
    fs.AddFolder(kSet);
    fs.AddFolder(kApp);
    fs.AddFile(kApp + L"\\app.exe");
    refuseIndex = false;
    index.clear();
    removed.clear();
    kept.clear();
    c.fault();
    TFileItemsRemover files = Remover(c.mode);
    files.Remove({kApp + L"\\app.exe", L"app.exe", false}, removed, kept);
    const bool gone = !fs.Has(kApp + L"\\app.exe");
    EXPECT_EQ(WasRemoved(kApp + L"\\app.exe"), gone) << c.what;
    EXPECT_EQ(index.size(), c.indexLines) << c.what;
    if (!c.reason.empty()) {
      EXPECT_EQ(ReasonFor(kApp + L"\\app.exe"), c.reason) << c.what;
    } else {
      EXPECT_TRUE(fs.Has(kApp + L"\\app.exe")) << c.what;
      EXPECT_FALSE(ReasonFor(kApp + L"\\app.exe").empty()) << c.what;
    }
  }
}

}  // namespace
