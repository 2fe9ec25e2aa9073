// The table of damaged and hostile archives through the library, in memory:
// each is listed, tested and extracted; what the passes report must match
// the table, the damage to an archive as a whole is told once by each pass,
// and a pass that restores nothing leaves nothing behind, not even its
// target folder.
#include "tests/archive/bad_inputs.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "archive/zip_view.h"
#include "base/text.h"
using namespace base;

namespace {

int Count(const std::vector<arc::TArchiveError>& errors, int code, const std::wstring& fileName = std::wstring()) {
  return static_cast<int>(std::count_if(errors.begin(), errors.end(), [&](const arc::TArchiveError& e) {
    return e.code == code && (fileName.empty() || e.fileName == fileName);
  }));
}

TEST(ArchiveBadInputs, EachPassReportsWhatTheTableSays) {
  for (const auto& b : arctest::BadInputs()) {
    SCOPED_TRACE(b.file);
    arc::TMemFS fs;
    const std::wstring archive = L"in/" + Utf8ToWide(b.file);
    fs.AddFile(archive, b.bytes);

    arc::TZipView view(&fs);
    view.ArchiveFile = archive;
    view.FileSpec = {L"*.*"};
    view.ShowEmptyDirs = true;
    view.CheckLocalHeaders = true;
    int listed = 0;
    int64_t unpacked = -1;
    view.OnRead = [&](const arc::TZipEntry&, int) { ++listed; };
    view.OnTotals = [&](int64_t u, int64_t, int, int) { unpacked = u; };
    const bool read = view.ReadDirectory();
    EXPECT_EQ(read ? listed : -1, b.listed);
    if (read) {
      EXPECT_GE(unpacked, 0) << "totals never wrap";
    }
    if (b.damaged) {
      EXPECT_EQ(Count(view.Errors(), b.code, archive), 1) << "the listing tells the damage once";
    }

    arc::TUnZip test(&fs);
    test.ArchiveFile = archive;
    test.FileSpec = {L"*.*"};
    test.TestOnly = true;
    test.ExtractFiles();
    EXPECT_EQ(test.ExtractedCount(), b.tested);
    EXPECT_EQ(test.FailedCount(), b.failed);
    EXPECT_EQ(test.RefusedCount(), b.refused);
    EXPECT_EQ(test.ArchiveDamaged(), b.damaged);
    if (b.damaged) {
      EXPECT_EQ(Count(test.Errors(), b.code, archive), 1) << "the test tells the damage once";
    }
    if (b.code) {
      EXPECT_GE(Count(test.Errors(), b.code), 1);
    }

    arc::TUnZip unzip(&fs);
    unzip.ArchiveFile = archive;
    unzip.SetExtractDir(L"out/target");
    unzip.FileSpec = {L"*.*"};
    unzip.CreateStoredDirs = true;
    unzip.ExtractFiles();
    EXPECT_EQ(unzip.ExtractedCount(), b.tested);
    EXPECT_EQ(unzip.ArchiveDamaged(), b.damaged);
    EXPECT_EQ(static_cast<int>(fs.FilesIn(L"out").size()), b.tested) << "only what was restored, no temporary file";
    for (const auto& f : fs.FilesIn(L"")) EXPECT_TRUE(f == archive || f.rfind(L"out/target/", 0) == 0) << WideToUtf8(f);
    if (b.tested == 0) {
      EXPECT_FALSE(fs.HasFolder(L"out/target")) << "a pass that restored nothing leaves no folder";
    }
  }
}

// An archive damaged as a whole (or one volume of a set) is never rebuilt:
// adding to it, or rewriting its comments, would lose what cannot be read.
TEST(ArchiveBadInputs, DamagedArchivesAreNotRebuilt) {
  for (const auto& b : arctest::BadInputs()) {
    if (!b.damaged) continue;
    SCOPED_TRACE(b.file);
    arc::TMemFS fs;
    fs.AddFile(L"in/a.zip", b.bytes);
    fs.AddFile(L"src/new.txt", "new");
    arc::TZip zip(&fs);
    zip.ArchiveFile = L"in/a.zip";
    zip.FileSpec = {L"src/new.txt"};
    EXPECT_EQ(zip.Compress(), 0);
    EXPECT_EQ(Count(zip.Errors(), arc::kInvalidArchiveType), 1);
    EXPECT_EQ(zip.OpenForComments(), 0);
    EXPECT_TRUE(fs.FileBytes(L"in/a.zip") == b.bytes);
    EXPECT_EQ(fs.FilesIn(L"in").size(), 1u);
  }
}

// The names the Unicode path block gives (also for a name flagged as UTF-8
// that is not), and the fallback to the name field when its checksum is
// stale, as extracted files.
TEST(ArchiveBadInputs, UnicodePathBlockNamesTheExtractedFile) {
  for (const auto& b : arctest::BadInputs()) {
    if (b.file.rfind("unicode-path", 0) != 0 && b.file != "utf8-flag-unicode-path.zip") continue;
    SCOPED_TRACE(b.file);
    arc::TMemFS fs;
    fs.AddFile(L"in/a.zip", b.bytes);
    arc::TUnZip unzip(&fs);
    unzip.ArchiveFile = L"in/a.zip";
    unzip.SetExtractDir(L"out");
    unzip.FileSpec = {L"*.*"};
    ASSERT_EQ(unzip.ExtractFiles(), 1);
    const bool stale = b.file.find("stale") != std::string::npos;
    EXPECT_TRUE(fs.HasFile(stale ? L"out/x_\u00E9.txt" : L"out/x_\u20AC.txt"));
  }
}

// Folders a pass made for entries that then failed go again; folders that
// were there before, and those of a pass that restored something, stay.
TEST(ArchiveBadInputs, FoldersOfAPassThatRestoredNothingAreRemoved) {
  const std::string broken = arctest::BadInputs()[0].bytes;  // sound, then damaged below
  struct Case {
    const char* what;
    bool targetExists;
    bool oneGood;
  } cases[] = {{"new target", false, false}, {"existing target", true, false}, {"one entry restored", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    arc::TMemFS fs;
    std::string zip = broken;
    // Both entries' checksums no longer fit, unless one is to succeed.
    const size_t firstCentral = zip.find(std::string("PK\x01\x02", 4));
    for (size_t at = firstCentral; at != std::string::npos; at = zip.find(std::string("PK\x01\x02", 4), at + 1))
      if (!(c.oneGood && at == firstCentral)) zip[at + 16] ^= 0x55;
    fs.AddFile(L"in/a.zip", zip);
    if (c.targetExists) fs.AddFolder(L"out/target");
    arc::TUnZip unzip(&fs);
    unzip.ArchiveFile = L"in/a.zip";
    unzip.SetExtractDir(L"out/target/deeper");
    unzip.FileSpec = {L"*.*"};
    unzip.ExtractFiles();
    EXPECT_EQ(unzip.ExtractedCount(), c.oneGood ? 1 : 0);
    EXPECT_EQ(fs.HasFolder(L"out/target"), c.targetExists || c.oneGood);
    EXPECT_EQ(fs.HasFolder(L"out/target/deeper/d"), c.oneGood) << "made for d/b.txt, which failed either way";
    EXPECT_EQ(fs.HasFolder(L"out/target/deeper"), c.oneGood);
  }
}

}  // namespace
