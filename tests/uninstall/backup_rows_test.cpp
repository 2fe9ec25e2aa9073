// Which files of the backup tree make which rows of the restore centre's
// pages, over the removal's in-memory file system (the junk and duplicate
// pages' record on every settings store of the platform).
#include "uninstall/restore/backup_rows.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/shell/settings_store_kinds.h"
#include "tests/uninstall/removal_test_util.h"
using namespace uninstall;

namespace {

const std::wstring kReg = L"C:\\bk\\Reg Scan";
const std::wstring kSmart = L"C:\\bk\\Smart Scan";

// Comparing the names as one vector checks count, order and spelling together, so a later rows[0]
// or rows[1] is safe once the ASSERT has passed.
std::vector<std::wstring> Names(const std::vector<TBackupRow>& rows) {
  std::vector<std::wstring> names;
  for (const auto& r : rows) names.push_back(r.Name);
  return names;
}

TEST(BackupRows, RegistryPageListsTheRegFilesByNameIgnoringCase) {
  TableFs fs;
  fs.AddFolder(kReg);
  fs.AddFile(kReg + L"\\b.reg", "12345");
  fs.AddFile(kReg + L"\\A.REG", "12");
  fs.AddFile(kReg + L"\\notes.txt");
  // No dot, so no .reg extension; the folder below has the extension but is no file. Neither makes
  // a row.
  fs.AddFile(kReg + L"\\reg");
  fs.AddFolder(kReg + L"\\Folder.Reg");

  const std::vector<TBackupRow> rows = RegistryBackupRows(fs, kReg);
  ASSERT_EQ(Names(rows), (std::vector<std::wstring>{L"A.REG", L"b.reg"}));
  EXPECT_EQ(rows[0].Path, kReg + L"\\A.REG");
  EXPECT_EQ(rows[0].Size, 2);
  EXPECT_EQ(rows[1].Size, 5);
  EXPECT_FALSE(rows[0].IsFolder);
  EXPECT_TRUE(rows[0].Kind.empty());

  // A missing folder gives an empty page, not an error.
  EXPECT_TRUE(RegistryBackupRows(fs, L"C:\\bk\\missing").empty());
}

TEST(BackupRows, UninstallPageShowsIndexedFoldersAndLoosePairsNewestFirst) {
  TableFs fs;
  fs.AddFolder(kSmart);
  // A folder set: its index is what makes it one; every file below counts.
  const std::wstring set = kSmart + L"\\App (2024-01-02)";
  fs.AddFolder(set);
  // The index must carry the folder's own name plus .Info; other.Info in Stray does not qualify.
  // Its bytes count too: 4 + 6 + 10 in sub gives the 20 expected below.
  fs.AddFile(set + L"\\App (2024-01-02).Info", "1234");
  fs.AddFile(set + L"\\App (2024-01-02).Reg", "123456");
  fs.AddFolder(set + L"\\sub");
  fs.AddFile(set + L"\\sub\\data.bin", "1234567890");
  // Folders without their index, and a link that would hold one: no set.
  fs.AddFolder(kSmart + L"\\Stray");
  fs.AddFile(kSmart + L"\\Stray\\other.Info");
  fs.AddFolder(kSmart + L"\\Linked");
  fs.AddFile(kSmart + L"\\Linked\\Linked.Info");
  fs.links.insert(TableFs::Key(kSmart + L"\\Linked"));
  // Loose sets: a pair is one row whatever the letter case of its names.
  fs.AddFile(kSmart + L"\\Tool (2024-03-04).zip", "123");
  // Joins the .zip above into one row, which keeps the archive's name and adds both sizes: 3 + 2 =
  // 5.
  fs.AddFile(kSmart + L"\\TOOL (2024-03-04).REG", "12");
  fs.AddFile(kSmart + L"\\Reg only (2023-05-06).Reg", "1");
  fs.AddFile(kSmart + L"\\Zip only (2022-07-08).ZIP", "1234");
  fs.AddFile(kSmart + L"\\readme.txt");

  const std::vector<TBackupRow> rows = UninstallBackupRows(fs, kSmart);
  // The order expected is descending by name (Z, T, R, A). The dates inside the names do not
  // decide it across programs: the 2022 row stands before the one of March 2024.
  ASSERT_EQ(Names(rows), (std::vector<std::wstring>{L"Zip only (2022-07-08).ZIP", L"Tool (2024-03-04).zip",
                                                    L"Reg only (2023-05-06).Reg", L"App (2024-01-02)"}));
  struct Expect {
    // Path is a folder with a trailing backslash here: the containing folder for a loose set, the
    // set's own folder for a folder set. The registry page's Path is the full file name instead.
    std::wstring Path;
    bool IsFolder;
    int64_t Size;
    std::wstring Kind;
  };
  const Expect expected[] = {
      {kSmart + L"\\", false, 4, L"Archive"},
      {kSmart + L"\\", false, 5, L"Archive"},
      {kSmart + L"\\", false, 1, L"Registry"},
      {set + L"\\", true, 20, L"Files and registry"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(std::string(rows[i].Name.begin(), rows[i].Name.end()));
    EXPECT_EQ(rows[i].Path, expected[i].Path);
    EXPECT_EQ(rows[i].IsFolder, expected[i].IsFolder);
    EXPECT_EQ(rows[i].Size, expected[i].Size);
    EXPECT_EQ(rows[i].Kind, expected[i].Kind);
  }

  EXPECT_TRUE(UninstallBackupRows(fs, L"C:\\bk\\missing").empty());
}

TEST(BackupRows, FolderSizeCountsLinksAsThemselves) {
  TableFs fs;
  fs.AddFolder(L"C:\\set");
  fs.AddFile(L"C:\\set\\a", "123");
  fs.AddFolder(L"C:\\set\\deep\\er");
  fs.AddFolder(L"C:\\set\\deep");
  fs.AddFile(L"C:\\set\\deep\\er\\b", "4567");
  // A linked folder is not entered: what seems to be in it is elsewhere.
  fs.AddFolder(L"C:\\set\\link");
  // Entering the link would add these 10 bytes and give 17; the expected 7 is 3 for a plus 4 for
  // b, two levels down.
  fs.AddFile(L"C:\\set\\link\\far", "0123456789");
  fs.links.insert(TableFs::Key(L"C:\\set\\link"));
  EXPECT_EQ(BackupFolderSize(fs, L"C:\\set"), 7);
  EXPECT_EQ(BackupFolderSize(fs, L"C:\\none"), 0);
}

class RecordRows : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Must stay declared before path_, whose initializer calls it: members are initialized in
  // declaration order.
  TempFolder folder_;
  std::wstring path_ = folder_.File(L"BackupRecord.ini");
};

// The store is opened three times on one path: to write the record, to build the pages from it,
// and to see what remained in the file.
TEST_P(RecordRows, EachPageShowsItsRecordedBackupsAndForgetsTheGoneOnes) {
  TableFs fs;
  fs.AddFolder(L"C:\\bk\\FileDelBk");
  fs.AddFile(L"C:\\bk\\FileDelBk\\a=b.tmp");
  fs.AddFile(L"C:\\bk\\FileDelBk\\copy.doc");
  {
    auto record = GetParam().open(path_);
    // The record's key spells the = of the file name as ?, since = ends a key in an ini line. A
    // Windows file name cannot contain ?, so turning it back is unambiguous.
    record->WriteString(L"Junk File", L"C:\\bk\\FileDelBk\\a?b.tmp", L"120");
    record->WriteString(L"Junk File", L"C:\\bk\\FileDelBk\\gone.tmp", L"7");
    record->WriteString(L"Duplicate File", L"C:\\bk\\FileDelBk\\copy.doc", L"not a number");
    record->Save();
  }
  {
    auto record = GetParam().open(path_);
    // Building a page also edits the record: the line for gone.tmp is dropped. The test calls no
    // Save here, yet the next open must find it gone.
    const std::vector<TBackupRow> junk = RecordBackupRows(fs, *record, kPageJunk);
    ASSERT_EQ(junk.size(), 1u);
    EXPECT_EQ(junk[0].Name, L"a=b.tmp");
    EXPECT_EQ(junk[0].Path, L"C:\\bk\\FileDelBk\\a=b.tmp");
    // The size comes from the recorded text, not from the file.
    EXPECT_EQ(junk[0].Size, 120);
    const std::vector<TBackupRow> duplicates = RecordBackupRows(fs, *record, kPageDuplicate);
    ASSERT_EQ(duplicates.size(), 1u);
    // An unreadable size becomes -1 and the row is still shown, because the file exists.
    EXPECT_EQ(duplicates[0].Size, -1);
    EXPECT_TRUE(RecordBackupRows(fs, *record, kPageUninstall).empty());
  }
  // The gone backup's line left the file; the others stayed.
  auto record = GetParam().open(path_);
  // Getting the default back shows that the key itself is gone.
  EXPECT_EQ(record->ReadString(L"Junk File", L"C:\\bk\\FileDelBk\\gone.tmp", L"none"), L"none");
  EXPECT_EQ(record->ReadString(L"Junk File", L"C:\\bk\\FileDelBk\\a?b.tmp", L""), L"120");
  EXPECT_EQ(record->ReadSection(L"Duplicate File").size(), 1u);
}

// The name becomes part of the test's name, so each store kind needs a unique one of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Stores, RecordRows, ::testing::ValuesIn(SettingsStoreKinds()),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.name); });

}  // namespace
