// Extraction: files land intact or not at all, hostile names and broken
// archives give their codes and write nothing outside the target folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <zlib.h>

#include "archive/fs.h"
#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip_view.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace {

using arctest::BuildZip;
using arctest::RawEntry;

struct RunResult {
  int extracted = 0;
  int failed = 0;
  std::vector<int> codes;
};

RunResult Extract(arc::TMemFS& fs, const std::string& zip, bool testOnly = false,
                  std::vector<std::wstring> spec = {L"*.*"}) {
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
  for (const char* n : {"../x", "a/../../x", "..\\x", "CON", "sub/aux.txt", "a:b", "trail.", "x\x01y", "ok.txt",
                        "/abs.txt", "C:x.txt", "C:/Windows/drv.sys", "//srv/share/unc.txt"})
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
      {"encrypted, nobody to ask for the password",
       {.name = "f.txt", .data = good, .flags = 1},
       arc::kEventNotAssigned},
      {"encryption header cut short", {.name = "f.txt", .data = "short", .flags = 1}, arc::kBadFileHeader},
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
  std::string zip =
      BuildZip({{.name = "a.txt", .data = "aaaa"}, {.name = "a.txt", .data = "aaaa", .offsetOverride = 0}});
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
    fs.AddFile(L"out/a.txt", "old a", 1, kAttrReadOnly);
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
  EXPECT_EQ(fs.Info(L"out/unix.txt").attributes, kAttrArchive) << "left as created";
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
    EXPECT_TRUE(fs.FileBytes(L"out/big.bin") == data);
  }
  // A write failing anywhere in the file, or the disk filling up, keeps the
  // existing file and leaves no partial one beside it.
  int writes = 0;
  {
    arc::TMemFS fs;
    Extract(fs, zip, false, {L"big.bin"});
    writes = fs.writeCalls;
    ASSERT_GE(writes, 3) << "the file goes out in several blocks";
  }
  struct Fault {
    int failWriteAt;
    int64_t budget;
    bool diskFull;  // how the failing write fails
  };
  for (Fault f : {Fault{1, -1, false}, Fault{2, -1, true}, Fault{writes / 2 + 1, -1, false}, Fault{writes, -1, true},
                  Fault{0, 1 << 20, true}}) {
    arc::TMemFS fs;
    fs.AddFile(L"out/big.bin", "old contents");
    fs.writeCalls = 0;
    fs.failWriteAt = f.failWriteAt;
    fs.failedWriteIsDiskFull = f.diskFull;
    if (f.budget >= 0) fs.diskBudget = fs.bytesWritten + f.budget;
    RunResult r = Extract(fs, zip, false, {L"big.bin"});
    EXPECT_EQ(r.extracted, 0) << f.failWriteAt;
    EXPECT_EQ(r.failed, 1) << f.failWriteAt;
    EXPECT_EQ(r.codes, std::vector<int>{f.diskFull ? arc::kDiskFull : arc::kWriteError}) << f.failWriteAt;
    EXPECT_TRUE(fs.FileBytes(L"out/big.bin") == "old contents") << f.failWriteAt;
    EXPECT_EQ(fs.FilesIn(L"out").size(), 1u) << f.failWriteAt;
  }
  // Another write error leaves the next entries to go on; a full disk ends
  // the pass, keeping what was restored before it counted (small first).
  const std::string three = BuildZip({{.name = "small.txt", .data = "head"},
                                      {.name = "big.bin", .data = data},
                                      {.name = "after.txt", .data = "tail"}});
  struct Stop {
    int failWriteAt;  // 1: small.txt, written directly; 3: the second block of big.bin
    bool full;
    int extracted;
  };
  for (Stop c : {Stop{3, false, 2}, Stop{3, true, 1}, Stop{1, false, 2}, Stop{1, true, 0}}) {
    SCOPED_TRACE(testing::Message() << c.failWriteAt << " " << c.full);
    arc::TMemFS fs;
    fs.failWriteAt = c.failWriteAt;
    fs.failedWriteIsDiskFull = c.full;
    fs.writeCalls = 0;
    RunResult r = Extract(fs, three);
    EXPECT_EQ(r.extracted, c.extracted);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.codes, std::vector<int>{c.full ? arc::kDiskFull : arc::kWriteError});
    EXPECT_EQ(fs.HasFile(L"out/small.txt"), c.failWriteAt != 1);
    EXPECT_EQ(fs.HasFile(L"out/big.bin"), c.failWriteAt == 1 && !c.full);
    EXPECT_EQ(fs.HasFile(L"out/after.txt"), !c.full);
  }
  // A wrong checksum found only after every block was written, or, when
  // only testing, after every block was checksummed.
  const std::string badCrc = BuildZip({{.name = "big.bin", .data = data, .crcOverride = 1, .useCrcOverride = true},
                                       {.name = "big2.bin", .data = data}});
  for (bool testOnly : {false, true}) {
    arc::TMemFS fs;
    RunResult r = Extract(fs, badCrc, testOnly);
    EXPECT_EQ(r.extracted, 1) << testOnly;
    EXPECT_EQ(r.codes, std::vector<int>{arc::kCrcError}) << testOnly;
    EXPECT_EQ(fs.FilesIn(L"out").size(), testOnly ? 0u : 1u) << testOnly;
    EXPECT_FALSE(fs.HasFile(L"out/big.bin")) << testOnly;
  }
}

namespace {

// The in-memory file system with some of its folders and files standing for
// links (junctions, symbolic links).
class TLinkFS : public arc::TMemFS {
 public:
  std::set<std::wstring> links;
  arc::TFsInfo Info(const std::wstring& path) override {
    arc::TFsInfo info = TMemFS::Info(path);
    std::wstring p = path;
    while (p.size() > 1 && p.back() == L'/') p.pop_back();
    if (links.count(p)) info.attributes |= kAttrReparsePoint;
    return info;
  }
};

struct Pass {
  explicit Pass(arc::TMemFS& fs, const std::string& zip) : u(&fs) {
    fs.AddFile(L"in/a.zip", zip);
    fs.AddFolder(L"out");
    u.ArchiveFile = L"in/a.zip";
    u.SetExtractDir(L"out");
    u.FileSpec = {L"*.*"};
  }
  std::vector<int> Codes() const {
    std::vector<int> c;
    for (const auto& e : u.Errors()) c.push_back(e.code);
    return c;
  }
  arc::TUnZip u;
};

const std::string kTwoFiles = BuildZip({{.name = "d/a.txt", .data = "new a"}, {.name = "b.txt", .data = "new b"}});

TEST(ArchiveExtract, RenameIsAskedOnlyAlongsideOnBeginAndMovesTheFile) {
  {
    arc::TMemFS fs;
    Pass p(fs, kTwoFiles);
    int asked = 0;
    p.u.OnRenameFile = [&](const std::wstring&, std::wstring& n) {
      ++asked;
      n = L"out/elsewhere.txt";
    };
    EXPECT_EQ(p.u.ExtractFiles(), 2);
    EXPECT_EQ(asked, 0) << "without OnBegin the rename question is never asked";
    EXPECT_EQ(fs.FileBytes(L"out/d/a.txt"), "new a");
  }
  arc::TMemFS fs;
  Pass p(fs, kTwoFiles);
  std::vector<std::wstring> asked, begun;
  p.u.OnRenameFile = [&](const std::wstring& f, std::wstring& n) {
    asked.push_back(f + L"|" + n);
    if (f == L"out/d/a.txt")
      n = L"out/x/./y/../renamed.txt";  // canonical form: out/x/renamed.txt
    else
      n.clear();  // empty keeps the name
  };
  p.u.OnBegin = [&](const std::wstring& f, int, bool&) { begun.push_back(f); };
  EXPECT_EQ(p.u.ExtractFiles(), 2);
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"out/d/a.txt|out/d/a.txt", L"out/b.txt|out/b.txt"}));
  EXPECT_EQ(begun, (std::vector<std::wstring>{L"out/x/renamed.txt", L"out/b.txt"}));
  EXPECT_EQ(fs.FileBytes(L"out/x/renamed.txt"), "new a");
  EXPECT_FALSE(fs.Info(L"out/d").exists) << "the stored folder is not made for a renamed file";
  EXPECT_EQ(fs.FileBytes(L"out/b.txt"), "new b");
}

TEST(ArchiveExtract, UnsafeAnswersAreRefusedWithoutWriting) {
  struct Case {
    const wchar_t* answer;
    int code;
  };
  const Case cases[] = {
      {L"out/link/a.txt", arc::kInvalidDirectory},  // a folder that is a link
      {L"out/link/deeper/a.txt", arc::kInvalidDirectory},
      {L"out/CON", arc::kInvalidFileName},  // a device
      {L"out/nul.txt", arc::kInvalidFileName},
      {L"out/a.txt:hidden", arc::kInvalidFileName},  // a stream of a file
      {L"//?/C:/x.txt", arc::kInvalidFileName},      // the device namespace
      {L"//./PhysicalDrive0", arc::kInvalidFileName},
      {L"out/../../x.txt", arc::kInvalidFileName},      // above where a relative path starts
      {L"out/sub/", arc::kInvalidFileName},             // no file name
      {L"out/file.txt/a.txt", arc::kInvalidDirectory},  // a file on the way
  };
  for (bool viaExists : {false, true}) {
    for (const auto& c : cases) {
      TLinkFS fs;
      fs.AddFolder(L"target");
      fs.AddFolder(L"out/link");
      fs.links.insert(L"out/link");
      fs.AddFile(L"out/file.txt", "a file");
      Pass p(fs, kTwoFiles);
      p.u.FileSpec = {L"b.txt"};
      if (viaExists) {
        fs.AddFile(L"out/b.txt", "old b");
        p.u.ConfirmOverwrites = true;
        p.u.OnFileExists = [&](const std::wstring&, std::wstring& n, arc::TOverwriteMode&) { n = c.answer; };
      } else {
        p.u.OnBegin = [](const std::wstring&, int, bool&) {};
        p.u.OnRenameFile = [&](const std::wstring&, std::wstring& n) { n = c.answer; };
      }
      EXPECT_EQ(p.u.ExtractFiles(), 0) << c.answer;
      EXPECT_EQ(p.u.FailedCount(), 1) << c.answer;
      EXPECT_EQ(p.Codes(), std::vector<int>{c.code}) << c.answer;
      EXPECT_EQ(fs.tempFilesCreated, 0) << c.answer << ": nothing was written";
      std::vector<std::wstring> files = fs.FilesIn(L"");
      std::sort(files.begin(), files.end());
      std::vector<std::wstring> before{L"in/a.zip", L"out/file.txt"};
      if (viaExists) before.push_back(L"out/b.txt");
      std::sort(before.begin(), before.end());
      EXPECT_EQ(files, before) << c.answer;
      if (viaExists) {
        EXPECT_EQ(fs.FileBytes(L"out/b.txt"), "old b") << c.answer;
      }
    }
  }
}

TEST(ArchiveExtract, ReplaceQuestionLoop) {
  {
    // A new name that exists as well is asked about again, with that name.
    arc::TMemFS fs;
    fs.AddFile(L"out/b.txt", "old b");
    fs.AddFile(L"out/b2.txt", "old b2");
    Pass p(fs, kTwoFiles);
    p.u.ConfirmOverwrites = true;
    std::vector<std::wstring> asked;
    p.u.OnFileExists = [&](const std::wstring& f, std::wstring& n, arc::TOverwriteMode& m) {
      asked.push_back(f);
      EXPECT_EQ(m, arc::omOverwrite);
      EXPECT_TRUE(n.empty());
      n = f == L"out/b.txt" ? L"out/b2.txt" : L"out/new/b3.txt";
    };
    EXPECT_EQ(p.u.ExtractFiles(), 2);
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"out/b.txt", L"out/b2.txt"})) << "only existing files are asked about";
    EXPECT_EQ(fs.FileBytes(L"out/b.txt"), "old b");
    EXPECT_EQ(fs.FileBytes(L"out/b2.txt"), "old b2");
    EXPECT_EQ(fs.FileBytes(L"out/new/b3.txt"), "new b");
    EXPECT_EQ(fs.FileBytes(L"out/d/a.txt"), "new a");
  }
  struct Case {
    const char* what;
    uint32_t attributes;
    arc::TOverwriteMode answer;
    const char* after;
    int extracted, failed;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"skip keeps the file", kAttrArchive, arc::omSkip, "old b", 0, 0, {}},
      {"overwrite replaces it", kAttrArchive, arc::omOverwrite, "new b", 1, 0, {}},
      {"read-only is replaced", kAttrReadOnly, arc::omOverwrite, "new b", 1, 0, {}},
      {"read-only system stays", kAttrReadOnly | kAttrSystem, arc::omOverwrite, "old b", 0, 1, {arc::kWriteError}},
  };
  for (const auto& c : cases) {
    arc::TMemFS fs;
    fs.AddFile(L"out/b.txt", "old b", 1000, c.attributes);
    Pass p(fs, kTwoFiles);
    p.u.FileSpec = {L"b.txt"};
    p.u.ConfirmOverwrites = true;
    p.u.OnFileExists = [&](const std::wstring&, std::wstring&, arc::TOverwriteMode& m) { m = c.answer; };
    EXPECT_EQ(p.u.ExtractFiles(), c.extracted) << c.what;
    EXPECT_EQ(p.u.FailedCount(), c.failed) << c.what;
    EXPECT_EQ(p.Codes(), c.codes) << c.what;
    EXPECT_EQ(fs.FileBytes(L"out/b.txt"), c.after) << c.what;
    if (std::string(c.after) == "old b") {
      EXPECT_EQ(fs.Info(L"out/b.txt").attributes, c.attributes) << c.what;
    }
    EXPECT_EQ(fs.FilesIn(L"out").size(), 1u) << c.what << ": no temporary file is left";
  }
}

TEST(ArchiveExtract, ALinkInPlaceOfTheTargetIsNeverReplaced) {
  for (bool confirm : {false, true}) {
    TLinkFS fs;
    fs.AddFile(L"out/b.txt", "link");
    fs.links.insert(L"out/b.txt");
    Pass p(fs, kTwoFiles);
    p.u.FileSpec = {L"b.txt"};
    p.u.ConfirmOverwrites = confirm;
    p.u.OnFileExists = [](const std::wstring&, std::wstring&, arc::TOverwriteMode&) {};
    EXPECT_EQ(p.u.ExtractFiles(), 0);
    EXPECT_EQ(p.Codes(), std::vector<int>{arc::kWriteError});
    EXPECT_EQ(fs.FileBytes(L"out/b.txt"), "link");
  }
}

TEST(ArchiveExtract, PassEvents) {
  // No central directory: the question comes first, and its default stops the pass.
  std::string zip = BuildZip({{.name = "a.txt", .data = "aaaa"}, {.name = "b.bak", .data = "bbbb"}});
  std::string localOnly = zip.substr(0, zip.find("PK\x01\x02"));
  for (bool cancel : {true, false}) {
    arc::TMemFS fs;
    Pass p(fs, localOnly);
    arc::THeaderTypeState seen = 0;
    p.u.OnCorruptZipHeader = [&](arc::THeaderTypeState s, bool& c) {
      seen = s;
      EXPECT_TRUE(c);
      c = cancel;
    };
    EXPECT_EQ(p.u.ExtractFiles(), cancel ? 0 : 2);
    EXPECT_EQ(seen, arc::HeaderBit(arc::htLocal));
    EXPECT_EQ(fs.HasFile(L"out/a.txt"), !cancel);
  }
  arc::TMemFS fs;
  Pass p(fs, zip);
  p.u.ExcludeSpec = {L"*.bak"};
  std::vector<std::wstring> excluded, order;
  std::vector<int> progress;
  p.u.OnExcludeFile = [&](const std::wstring& n) { excluded.push_back(n); };
  p.u.OnActivate = [&] { order.push_back(L"activate"); };
  p.u.OnDeactivate = [&] { order.push_back(L"deactivate"); };
  p.u.OnEnd = [&](const std::wstring& n, bool) { order.push_back(n); };
  p.u.OnProgress = [&](int, int all) { progress.push_back(all); };
  p.u.OnBegin = [](const std::wstring& n, int, bool& go) { go = n != L"out/a.txt"; };
  fs.AddFile(L"in/a.zip", BuildZip({{.name = "a.txt", .data = "aaaa"},
                                    {.name = "b.bak", .data = "bbbb"},
                                    {.name = "c.txt", .data = "cc"}}));
  EXPECT_EQ(p.u.ExtractFiles(), 1);
  EXPECT_EQ(excluded, std::vector<std::wstring>{L"b.bak"});
  EXPECT_EQ(order, (std::vector<std::wstring>{L"activate", L"out/c.txt", L"deactivate"}));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100) << "an entry refused by OnBegin still counts towards the pass";
}

TEST(ArchiveExtract, DateAttributes) {
  std::string zip = BuildZip({{.name = "old.txt", .data = "o"}, {.name = "new.txt", .data = "n"}});
  // The builder stamps every entry alike; make the second one a day newer
  // in its local and its central header.
  const uint32_t stamp = 0x5A8C6000, newer = stamp + (1u << 16);
  const size_t secondLocal = 30 + 7 + 1;
  const size_t secondCentral = zip.find("PK\x01\x02", zip.find("PK\x01\x02") + 1);
  ASSERT_NE(secondCentral, std::string::npos);
  for (size_t at : {secondLocal + 10, secondCentral + 12}) {
    ASSERT_EQ(arc::Get32(reinterpret_cast<const uint8_t*>(zip.data() + at)), stamp);
    arc::Put32(reinterpret_cast<uint8_t*>(zip.data() + at), newer);
  }
  arc::TMemFS clock;
  struct Case {
    arc::TDateAttribute mode;
    int64_t oldFile, newFile;
  };
  const Case cases[] = {
      {arc::daFileDate, clock.TimeOfDosStamp(stamp), clock.TimeOfDosStamp(newer)},
      {arc::daSysDate, clock.Now(), clock.Now()},
      {arc::daMaxFileDate, clock.TimeOfDosStamp(newer), clock.TimeOfDosStamp(newer)},
  };
  for (const auto& c : cases) {
    arc::TMemFS fs;
    Pass p(fs, zip);
    p.u.DateAttribute = c.mode;
    EXPECT_EQ(p.u.ExtractFiles(), 2);
    EXPECT_EQ(fs.Info(L"out/old.txt").mtime, c.oldFile) << c.mode;
    EXPECT_EQ(fs.Info(L"out/new.txt").mtime, c.newFile) << c.mode;
  }
}

}  // namespace

namespace {

// Answers with absolute paths on the real file system: a path anywhere is
// taken once it is canonical, a link on its way is not.
TEST(ArchiveExtract, AbsoluteAnswersOnDisk) {
  namespace fsys = std::filesystem;
  const fsys::path base =
      fsys::canonical(fsys::temp_directory_path()) /
      ("unzip-answers-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fsys::create_directories(base / "out");
  fsys::create_directories(base / "target");
  {
    std::ofstream zip(base / "a.zip", std::ios::binary);
    zip << BuildZip({{.name = "one.txt", .data = "first"},
                     {.name = "two.txt", .data = "second"},
                     {.name = "three.txt", .data = "third"}});
  }
  bool haveLink = false;
#ifndef _WIN32
  fsys::create_directory_symlink(base / "target", base / "out" / "link");
  haveLink = true;
#endif
  arc::TUnZip u;
  u.ArchiveFile = (base / "a.zip").wstring();
  u.SetExtractDir((base / "out").wstring());
  u.FileSpec = {L"*.*"};
  u.OnBegin = [](const std::wstring&, int, bool&) {};
  u.OnRenameFile = [&](const std::wstring& f, std::wstring& n) {
    if (f.find(L"one.txt") != std::wstring::npos) n = (base / "elsewhere" / "deep" / "1.txt").wstring();
    if (f.find(L"two.txt") != std::wstring::npos) n = (base / "out" / ".." / "up" / "2.txt").wstring();
    if (f.find(L"three.txt") != std::wstring::npos && haveLink) n = (base / "out" / "link" / "3.txt").wstring();
  };
  std::vector<int> codes;
  u.OnError = [&](const std::wstring&, const std::wstring&, int code) { codes.push_back(code); };
  EXPECT_EQ(u.ExtractFiles(), haveLink ? 2 : 3);
  auto read = [](const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(base / "elsewhere" / "deep" / "1.txt"), "first");
  EXPECT_EQ(read(base / "up" / "2.txt"), "second");
  if (haveLink) {
    EXPECT_EQ(codes, std::vector<int>{arc::kInvalidDirectory});
    EXPECT_TRUE(fsys::is_empty(base / "target")) << "nothing was written through the link";
  } else {
    EXPECT_EQ(read(base / "out" / "three.txt"), "third");
  }
  std::error_code ec;
  fsys::remove_all(base, ec);
}

}  // namespace

namespace {

std::string TarWithOneFile() {
  std::string h(512, '\0');
  auto put = [&](size_t at, const std::string& v) { h.replace(at, v.size(), v); };
  put(0, "a.txt");
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  put(124, "00000000005");
  put(136, "00000000000");
  put(156, "0");
  put(257, "ustar");
  put(263, "00");
  put(148, "        ");
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  char field[8];
  std::snprintf(field, sizeof field, "%06o", sum);
  put(148, std::string(field, 6) + std::string("\0 ", 2));
  return h + "hello" + std::string(507, '\0') + std::string(1024, '\0');
}

TEST(ArchiveExtract, OtherFormatsAreNamedAndZipBehindAStubStillExtracts) {
  struct Case {
    const char* what;
    std::string bytes;
    const wchar_t* named;
  };
  const Case cases[] = {
      {"rar", std::string("Rar!\x1A\x07\x00", 7) + std::string(200, 'r'), L"RAR archive"},
      {"gzip", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10) + std::string(100, 'g'), L"gzip file"},
      {"tar", TarWithOneFile(), L"tar archive"},
  };
  for (const auto& c : cases) {
    arc::TMemFS fs;
    Pass p(fs, c.bytes);
    EXPECT_EQ(p.u.ExtractFiles(), 0) << c.what;
    ASSERT_EQ(p.u.Errors().size(), 1u) << c.what;
    EXPECT_EQ(p.u.Errors()[0].code, arc::kInvalidArchiveType) << c.what;
    EXPECT_EQ(p.u.Errors()[0].extended, std::wstring(c.named) + L", not a ZIP archive") << c.what;
    EXPECT_TRUE(fs.FilesIn(L"out").empty()) << c.what;
  }
  // A self-extractor: a program stub in front, the stored offsets left as
  // they were before the stub was put there.
  std::string stub = "MZ" + std::string(4094, '\x90');
  arc::TMemFS fs;
  Pass p(fs, stub + kTwoFiles);
  EXPECT_EQ(p.u.ExtractFiles(), 2);
  EXPECT_TRUE(p.u.Errors().empty());
  EXPECT_EQ(fs.FileBytes(L"out/d/a.txt"), "new a");
}

}  // namespace

namespace {

// Deflated entries large enough to be read ahead and written in the
// background: intact, or damaged anywhere, each ends where it should.
TEST(ArchiveExtract, LargeDeflatedEntries) {
  const std::string data = LargeData();
  const std::string packed = arctest::ZlibRawDeflate(data, 1);
  ASSERT_GT(packed.size(), 1u << 20);
  RawEntry big{.name = "big.bin",
               .data = packed,
               .method = 8,
               .crcOverride = arc::Crc32(data.data(), data.size()),
               .useCrcOverride = true,
               .usizeOverride = static_cast<uint32_t>(data.size())};
  RawEntry tail{.name = "tail.txt", .data = "after"};
  for (bool testOnly : {false, true}) {
    arc::TMemFS fs;
    RunResult r = Extract(fs, BuildZip({big, big, tail}), testOnly);
    EXPECT_EQ(r.extracted, 3) << testOnly;
    EXPECT_TRUE(r.codes.empty()) << testOnly;
    if (!testOnly) {
      EXPECT_TRUE(fs.FileBytes(L"out/big.bin") == data);
    }
  }
  struct Damage {
    const char* what;
    size_t at;  // within the compressed data
  };
  const Damage damages[] = {{"early", 1000}, {"middle", packed.size() / 2}, {"late", packed.size() - 3}};
  for (const auto& d : damages) {
    RawEntry bad = big;
    bad.data[d.at] = static_cast<char>(bad.data[d.at] ^ 0x55);
    for (bool testOnly : {false, true}) {
      arc::TMemFS fs;
      fs.AddFile(L"out/big.bin", "old contents");
      RunResult r = Extract(fs, BuildZip({bad, tail}), testOnly);
      EXPECT_EQ(r.extracted, 1) << d.what << testOnly;
      ASSERT_EQ(r.codes.size(), 1u) << d.what << testOnly;
      EXPECT_TRUE(r.codes[0] == arc::kCrcError || r.codes[0] == arc::kBadBlock) << d.what << " " << r.codes[0];
      EXPECT_EQ(fs.FileBytes(L"out/big.bin"), "old contents") << d.what << testOnly;
      EXPECT_EQ(fs.FilesIn(L"out").size(), testOnly ? 1u : 2u) << d.what << testOnly;
    }
  }
}

}  // namespace
