// Extraction: files land intact or not at all, hostile names and broken
// archives give their codes and write nothing outside the target folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip_view.h"
#include "tests/archive/zip_builder.h"

namespace {

using arctest::BuildZip;
using arctest::RawEntry;

struct RunResult {
  int extracted = 0;
  int failed = 0;
  std::vector<int> codes;
};

RunResult Extract(arc::TMemFS& fs, const std::string& zip, bool testOnly = false, std::vector<std::wstring> spec = {L"*.*"}) {
  fs.AddFile(L"in/a.zip", zip);
  fs.AddFolder(L"out");
  arc::TUnZip u(&fs);
  u.ArchiveFile = L"in/a.zip";
  u.SetExtractDir(L"out");
  u.FileSpec = spec;
  u.CreateStoredDirs = true;
  u.TestOnly = testOnly;
  RunResult r;
  r.extracted = u.ExtractFiles();
  r.failed = u.FailedCount();
  for (const auto& e : u.Errors()) r.codes.push_back(e.code);
  return r;
}

std::vector<std::wstring> AllFiles(arc::TMemFS& fs) { return fs.FilesIn(L""); }

TEST(ArchiveExtract, HostileNamesAreRefusedAndNothingLeavesTheTarget) {
  std::vector<RawEntry> entries;
  for (const char* n : {"../x", "a/../../x", "..\\x", "CON", "sub/aux.txt", "a:b", "trail.", "x\x01y",
                        "ok.txt", "/abs.txt", "C:x.txt", "C:/Windows/drv.sys", "//srv/share/unc.txt"})
    entries.push_back({.name = n, .data = std::string("data of ") + n});
  arc::TMemFS fs;
  RunResult r = Extract(fs, BuildZip(entries));
  EXPECT_EQ(r.extracted, 4);
  EXPECT_EQ(r.failed, 9);
  EXPECT_EQ(std::count(r.codes.begin(), r.codes.end(), arc::kInvalidFileName), 9);
  std::vector<std::wstring> files = AllFiles(fs);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::wstring>{L"in/a.zip", L"out/Windows/drv.sys", L"out/abs.txt", L"out/ok.txt",
                                               L"out/unc.txt"}));
}

TEST(ArchiveExtract, DamagedEntriesLeaveNoFileBehind) {
  std::string good = "the quick brown fox jumps over the lazy dog";
  struct Case {
    const char* what;
    RawEntry entry;
    int code;
  };
  const Case cases[] = {
      {"wrong CRC", {.name = "f.txt", .data = good, .crcOverride = 0x12345678, .useCrcOverride = true}, arc::kCrcError},
      {"stored size differs", {.name = "f.txt", .data = good, .usizeOverride = 10}, arc::kCrcError},
      {"local name differs", {.name = "f.txt", .data = good, .localName = "g.txt"}, arc::kBadFileHeader},
      {"offset past the end", {.name = "f.txt", .data = good, .offsetOverride = 0x7FFFFFF0}, arc::kBadLocalOffset},
      {"method 7", {.name = "f.txt", .data = good, .method = 7}, arc::kUnsupportedMethod},
      {"encrypted", {.name = "f.txt", .data = good, .flags = 1}, arc::kInvalidPassword},
      {"deflate data that is garbage", {.name = "f.txt", .data = std::string(43, '\xFF'), .method = 8}, arc::kBadBlock},
  };
  for (const auto& c : cases) {
    arc::TMemFS fs;
    fs.AddFile(L"out/f.txt", "precious old content");
    RunResult r = Extract(fs, BuildZip({c.entry, {.name = "next.txt", .data = "still extracted"}}));
    EXPECT_EQ(r.extracted, 1) << c.what;
    EXPECT_EQ(r.failed, 1) << c.what;
    ASSERT_FALSE(r.codes.empty()) << c.what;
    EXPECT_EQ(r.codes[0], c.code) << c.what;
    EXPECT_EQ(fs.FileBytes(L"out/f.txt"), "precious old content") << c.what << ": the old file is untouched";
    EXPECT_EQ(fs.FileBytes(L"out/next.txt"), "still extracted") << c.what;
    EXPECT_EQ(fs.FilesIn(L"out").size(), 2u) << c.what << ": no temporary file is left";
  }
}

TEST(ArchiveExtract, OverlappingEntriesAreRefused) {
  // Two central records pointing at one local header: a classic bomb shape.
  std::string zip = BuildZip({{.name = "a.txt", .data = "aaaa"}, {.name = "a.txt", .data = "aaaa", .offsetOverride = 0}});
  arc::TMemFS fs;
  RunResult r = Extract(fs, zip);
  EXPECT_EQ(r.extracted, 0);
  EXPECT_EQ(std::count(r.codes.begin(), r.codes.end(), arc::kBadLocalOffset), 2);
  EXPECT_FALSE(fs.HasFile(L"out/a.txt"));
}

TEST(ArchiveExtract, TruncatedAndFlippedArchives) {
  std::string big(5000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7) % 26);
  std::string zip = BuildZip({{.name = "one.txt", .data = big}, {.name = "two.txt", .data = big}});
  // Without the end record the local headers are walked; whole entries
  // before the cut are still restored, nothing partial ever is.
  const std::pair<size_t, int> cuts[] = {{zip.size() - 10, 2}, {zip.size() / 2, 1}, {40, 0}, {3, 0}};
  for (auto [cut, most] : cuts) {
    arc::TMemFS fs;
    RunResult r = Extract(fs, zip.substr(0, cut));
    EXPECT_EQ(r.extracted, most) << cut;
    for (const auto& f : fs.FilesIn(L"out"))
      EXPECT_EQ(fs.FileBytes(f), big) << "only whole files appear, cut at " << cut;
  }
  for (size_t at : {size_t{100}, size_t{4000}, size_t{5100}}) {
    std::string flipped = zip;
    flipped[at] ^= 0x20;
    arc::TMemFS fs;
    RunResult r = Extract(fs, flipped);
    EXPECT_EQ(r.extracted, 1) << at;
    EXPECT_EQ(r.codes, std::vector<int>{arc::kCrcError}) << at;
  }
}

TEST(ArchiveExtract, RandomBytesAreNotAnArchive) {
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise.push_back(static_cast<char>((i * 2654435761u) >> 24));
  arc::TMemFS fs;
  fs.AddFile(L"in/a.zip", noise);
  arc::TUnZip u(&fs);
  u.ArchiveFile = L"in/a.zip";
  u.FileSpec = {L"*.*"};
  EXPECT_EQ(u.ExtractFiles(), 0);
  EXPECT_FALSE(u.ArchiveOpened());
  arc::TZipView v(&fs);
  v.ArchiveFile = L"in/a.zip";
  v.OnRead = [](const arc::TZipEntry&, int) {};
  EXPECT_FALSE(v.ReadDirectory());
}

TEST(ArchiveExtract, ExistingFilesAndOverwriteModes) {
  std::string zip = BuildZip({{.name = "a.txt", .data = "new a"}, {.name = "b.txt", .data = "new b"}});
  {
    // The restore centre: confirm overwrites, no handler: existing files are kept.
    arc::TMemFS fs;
    fs.AddFile(L"in/a.zip", zip);
    fs.AddFile(L"out/a.txt", "old a");
    arc::TUnZip u(&fs);
    u.ArchiveFile = L"in/a.zip";
    u.SetExtractDir(L"out");
    u.FileSpec = {L"*.*"};
    u.ConfirmOverwrites = true;
    EXPECT_EQ(u.ExtractFiles(), 1);
    EXPECT_EQ(fs.FileBytes(L"out/a.txt"), "old a");
    EXPECT_EQ(fs.FileBytes(L"out/b.txt"), "new b");
    ASSERT_EQ(u.Errors().size(), 1u);
    EXPECT_EQ(u.Errors()[0].code, arc::kEventNotAssigned);
    EXPECT_EQ(u.Errors()[0].extended, L"OnFileExists");
  }
  {
    arc::TMemFS fs;
    fs.AddFile(L"in/a.zip", zip);
    fs.AddFile(L"out/a.txt", "old a", 1, arc::kAttrReadOnly);
    arc::TUnZip u(&fs);
    u.ArchiveFile = L"in/a.zip";
    u.SetExtractDir(L"out");
    u.FileSpec = {L"a.txt"};
    EXPECT_EQ(u.ExtractFiles(), 1) << "a read-only file is replaced in overwrite mode";
    EXPECT_EQ(fs.FileBytes(L"out/a.txt"), "new a");
    EXPECT_FALSE(fs.HasFile(L"out/b.txt")) << "the file spec selects";
    u.OverwriteMode = arc::omSkip;
    u.FileSpec = {L"*.*"};
    fs.AddFile(L"out/a.txt", "old again");
    EXPECT_EQ(u.ExtractFiles(), 1) << "skip mode skips only files that exist";
    EXPECT_EQ(fs.FileBytes(L"out/a.txt"), "old again");
  }
}

TEST(ArchiveExtract, AttributesOnlyFromDosHostsAndOnlyTheSafeBits) {
  std::string zip = BuildZip({{.name = "dos.txt", .data = "d", .externalAttr = 0x27 | 0x4000},
                              {.name = "unix.txt", .data = "u", .externalAttr = 0x81A40001, .versionMadeBy = 0x031E}});
  arc::TMemFS fs;
  RunResult r = Extract(fs, zip);
  EXPECT_EQ(r.extracted, 2);
  EXPECT_EQ(fs.Info(L"out/dos.txt").attributes, 0x27u);
  EXPECT_EQ(fs.Info(L"out/unix.txt").attributes, arc::kAttrArchive) << "left as created";
}

TEST(ArchiveExtract, TestModeWritesNothing) {
  arc::TMemFS fs;
  RunResult r = Extract(fs, BuildZip({{.name = "d/a.txt", .data = "x"}, {.name = "e/", .data = ""}}), true);
  EXPECT_EQ(r.extracted, 1);
  EXPECT_EQ(r.failed, 0);
  EXPECT_TRUE(fs.FilesIn(L"out").empty());
  EXPECT_EQ(fs.Info(L"out/d").exists, false);
}

TEST(ArchiveExtract, CancelStopsBeforeTheNextEntry) {
  arc::TMemFS fs;
  fs.AddFile(L"in/a.zip", BuildZip({{.name = "a.txt", .data = "1"}, {.name = "b.txt", .data = "2"}}));
  arc::TUnZip u(&fs);
  u.ArchiveFile = L"in/a.zip";
  u.SetExtractDir(L"out");
  u.FileSpec = {L"*.*"};
  u.OnEnd = [&](const std::wstring&, bool) { u.Cancel(); };
  EXPECT_EQ(u.ExtractFiles(), 1);
  EXPECT_FALSE(fs.HasFile(L"out/b.txt"));
}

}  // namespace

namespace {
// Large enough to be written in many blocks by the writing thread.
std::string LargeData() {
  std::string s(3u << 20, '\0');
  uint32_t x = 7;
  for (auto& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  return s;
}
}  // namespace

TEST(ArchiveExtract, LargeFilesLandIntactOrLeaveTheOldFile) {
  const std::string data = LargeData();
  const std::string zip = BuildZip({{.name = "big.bin", .data = data}, {.name = "small.txt", .data = "tail"}});
  {
    arc::TMemFS fs;
    RunResult r = Extract(fs, zip);
    EXPECT_EQ(r.extracted, 2);
    EXPECT_EQ(fs.FileBytes(L"out/big.bin"), data);
  }
  // A write failing anywhere in the file, or the disk filling up, keeps the
  // existing file and leaves no partial one beside it.
  struct Fault {
    int failWriteAt;
    int64_t budget;
  };
  for (Fault f : {Fault{1, -1}, Fault{2, -1}, Fault{6, -1}, Fault{12, -1}, Fault{0, 1 << 20}}) {
    arc::TMemFS fs;
    fs.AddFile(L"out/big.bin", "old contents");
    fs.writeCalls = 0;
    fs.failWriteAt = f.failWriteAt;
    if (f.budget >= 0) fs.diskBudget = fs.bytesWritten + f.budget;
    RunResult r = Extract(fs, zip, false, {L"big.bin"});
    EXPECT_EQ(r.extracted, 0) << f.failWriteAt;
    EXPECT_EQ(r.failed, 1) << f.failWriteAt;
    EXPECT_EQ(r.codes, std::vector<int>{arc::kWriteError}) << f.failWriteAt;
    EXPECT_EQ(fs.FileBytes(L"out/big.bin"), "old contents") << f.failWriteAt;
    EXPECT_EQ(fs.FilesIn(L"out").size(), 1u) << f.failWriteAt;
  }
  // A wrong checksum found only after every block was written.
  arc::TMemFS fs;
  RunResult r = Extract(fs, BuildZip({{.name = "big.bin", .data = data, .crcOverride = 1, .useCrcOverride = true}}));
  EXPECT_EQ(r.extracted, 0);
  EXPECT_EQ(r.codes, std::vector<int>{arc::kCrcError});
  EXPECT_TRUE(fs.FilesIn(L"out").empty());
}
