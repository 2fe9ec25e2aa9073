// A compressed backup set read back: the path each entry names, and entries
// taken by their own names, never as masks, so an entry named like a mask
// cannot reach a file the user chose to keep.
#include <gtest/gtest.h>

#include "archive/mem_fs.h"
#include "archive/unzip.h"
#include "base/text.h"
#include "shell/zip_wrappers.h"
#include "tests/archive/zip_builder.h"
#include "uninstall/restore/restore_target.h"
using namespace base;
using namespace shell;
using namespace uninstall;

namespace {

TEST(RestoreArchive, EachEntryNamesOnePathOrWhyItNamesNone) {
  const struct {
    const wchar_t* entry;
    const wchar_t* path;  // empty: refused
    const wchar_t* why;
  } cases[] = {
      {L"C:/Program Files/App/x.dll", L"C:\\Program Files\\App\\x.dll", L""},
      {L"d:/App/logs/", L"d:\\App\\logs", L""},
      {L"C:/app/*", L"", L"the entry's name holds a wildcard, which no file's name holds: the backup is damaged"},
      {L"C:/app/a?.txt", L"", L"the entry's name holds a wildcard, which no file's name holds: the backup is damaged"},
      {L"../../x", L"", L"archive entry outside a drive's folders"},
      {L"//server/share/x", L"", L"archive entry outside a drive's folders"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.entry));
    std::wstring why;
    EXPECT_EQ(ArchiveEntryPath(c.entry, why), c.path);
    EXPECT_EQ(why, c.why);
  }
}

struct RestoreArchiveDeclined : ::testing::Test {
  RestoreArchiveDeclined() {
    fs.AddFolder(L"bk");
    fs.AddFile(L"bk/set.zip",
               arctest::BuildZip({{"app/a.txt", "backup of a"}, {"app/*", "star"}, {"app/b.txt", "backup of b"}}));
    // The user answered "do not replace" for a.txt: it stays as it is now.
    fs.AddFolder(L"root/app");
    fs.AddFile(L"root/app/a.txt", "kept by the user");
  }
  arc::TMemFS fs;
};

TEST_F(RestoreArchiveDeclined, AnEntryNamedLikeAMaskSelectsNoOtherEntry) {
  arc::TUnZip unzip(&fs);  // replacing allowed: the selection alone must keep a.txt
  EXPECT_EQ(ExtractEntriesFromZip(unzip, L"bk/set.zip", L"root", {L"app/*", L"app/b.txt"}), 1);
  EXPECT_EQ(fs.FileBytes(L"root/app/a.txt"), "kept by the user");
  EXPECT_EQ(fs.FileBytes(L"root/app/b.txt"), "backup of b");
  // A name is selected as it is, also when named alone.
  arc::TUnZip again(&fs);
  EXPECT_EQ(ExtractEntriesFromZip(again, L"bk/set.zip", L"root", {L"app/*"}), 0);
  EXPECT_EQ(fs.FileBytes(L"root/app/a.txt"), "kept by the user");
}

TEST_F(RestoreArchiveDeclined, AMaskStaysAMaskForCallersThatPassOne) {
  arc::TUnZip unzip(&fs);
  EXPECT_TRUE(ExtractFilesFromZip(unzip, L"bk/set.zip", L"root", L"app/*"));
  EXPECT_EQ(fs.FileBytes(L"root/app/a.txt"), "backup of a");
}

}  // namespace
