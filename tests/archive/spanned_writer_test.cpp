// Writing split sets: pieces of at most the size asked, the spanning marker
// first, every entry read back whole through the set, all or nothing.
#include "archive/spanned_writer.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "archive/detect.h"
#include "archive/mem_fs.h"
#include "archive/messages.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "archive/zip_view.h"
#include "base/text.h"
#include "tests/archive/zip_builder.h"
using namespace base;

namespace {

using arctest::Noise;

// The bench of these tests: six input files in a memory file system, a copy of their bytes to
// compare with, and the errors of the latest Split, which outlive the TZip that reported them.
struct Source {
  arc::TMemFS fs;
  std::map<std::wstring, std::string> files;
  Source() {
    fs.AddFolder(L"src");
    fs.AddFolder(L"out");
    fs.AddFolder(L"back");
    // Incompressible files that cross several pieces, small ones between.
    for (int i = 0; i < 6; ++i) {
      const std::wstring name = L"f" + std::to_wstring(i) + L".bin";
      // Even numbers give 90000, 104000 and 118000 bytes of noise, odd ones 300. The index is also
      // the seed, so two Source objects hold the same files and their runs can be compared write
      // by write.
      files[name] = Noise(i % 2 ? 300 : 90000 + 7000 * i, static_cast<uint32_t>(i));
      fs.AddFile(L"src/" + name, files[name]);
    }
  }
  // Packs src into a split set and returns the count of entries added, 0 when the set was refused
  // or failed. setUp runs last before Compress, so a test can override the settings made here.
  int Split(int64_t size, const std::function<void(arc::TZip&)>& setUp = nullptr) {
    arc::TZip zip(&fs);
    zip.ArchiveFile = L"out/set.zip";
    zip.FileSpec = {L"src"};
    zip.StoredDirNames = arc::sdRelative;
    // Storing keeps the data at its plain length, which lets the tests work out how many pieces a
    // set must have.
    zip.DeflateType = arc::dtDeflateS;
    zip.SpanMode = arc::smSplitFiles;
    zip.SplitSize = size;
    if (setUp) setUp(zip);
    const int added = zip.Compress();
    errors = zip.Errors();
    return added;
  }
  std::vector<std::wstring> Out() { return fs.FilesIn(L"out"); }
  std::vector<arc::TArchiveError> errors;
};

TEST(ArchiveSpannedWriter, SplitSetPiecesReadBackWhole) {
  for (int64_t size : {int64_t{64 * 1024}, int64_t{100000}, int64_t{1} << 20}) {
    SCOPED_TRACE(size);
    Source src;
    ASSERT_EQ(src.Split(size), 6);
    std::vector<std::wstring> out = src.Out();
    // Marker 4, six local headers of 30 and six names of 6 characters, then the data: 313120 bytes
    // in front of the central directory. Rounded up, that is 5 pieces of 64 KiB, 4 of 100000 bytes
    // or 1 of 1 MiB.
    const int64_t total = 4 + 6 * 30 + 6 * 6 + 90000 * 3 + 7000 * (0 + 2 + 4) + 900;
    const size_t expected = static_cast<size_t>((total + size - 1) / size);
    ASSERT_GE(out.size(), expected);
    ASSERT_LE(out.size(), expected + 1);  // the end records may open one more piece
    for (size_t i = 1; i <= out.size(); ++i) {
      // The last piece bears the name of the archive itself; the ones before it are numbered from
      // 1.
      const std::wstring name =
          i == out.size() ? L"out/set.zip" : arc::SplitVolumeName(static_cast<int>(i), L"out/set.zip");
      ASSERT_TRUE(src.fs.HasFile(name)) << WideToUtf8(name);
      const std::string bytes = src.fs.FileBytes(name);
      EXPECT_LE(static_cast<int64_t>(bytes.size()), size);
      // The piece before the last is left out as well, since it may be cut short when the end
      // records move on to a new piece. Of five pieces, the first three must be full.
      if (i < out.size() - 1) {
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), size) << "pieces are filled";
      }
      if (i == 1) {
        EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x07\x08", 4));
      }
    }
    // The last piece holds the end record whole.
    const std::string last = src.fs.FileBytes(L"out/set.zip");
    ASSERT_GE(last.size(), 22u);
    // Without a comment the end record is 22 bytes long, so its signature stands exactly 22 bytes
    // before the end of the last piece.
    EXPECT_EQ(last.substr(last.size() - 22, 4), std::string("PK\x05\x06", 4));
    // Offset 4 of the end record is the number of its disk, counted from 0: a set of five pieces
    // says 4.
    EXPECT_EQ(arc::Get16(reinterpret_cast<const uint8_t*>(last.data()) + last.size() - 18), out.size() - 1);

    arc::TUnZip u(&src.fs);
    u.ArchiveFile = L"out/set.zip";
    u.SetExtractDir(L"back");
    u.FileSpec = {L"*.*"};
    EXPECT_EQ(u.ExtractFiles(), 6);
    EXPECT_TRUE(u.Errors().empty());
    for (const auto& [name, bytes] : src.files) EXPECT_TRUE(src.fs.FileBytes(L"back/" + name) == bytes);
  }
}

// Breaks the making of a set at different stages and expects the same outcome: 0 entries, the
// expected error code, and an output folder as it was before.
TEST(ArchiveSpannedWriter, AllOrNothing) {
  struct Case {
    const char* what;
    std::function<void(Source&)> setUp;
    std::function<void(arc::TZip&)> zipSetUp;
    int64_t size;
    int code;
  } cases[] = {
      // Pieces are written after the whole archive: the budget runs out
      // among them.
      {"disk full", [](Source& s) { s.fs.diskBudget = 500000; }, nullptr, 64 * 1024, arc::kDiskFull},
      {"an older piece of that name", [](Source& s) { s.fs.AddFile(L"out/set.Z03", "old"); }, nullptr, 64 * 1024,
       arc::kWriteError},
      {"cancelled", nullptr,
       // Once the whole archive is made, while the pieces are written.
       [](arc::TZip& z) { z.OnTmpFileMoveEnd = [&z] { z.Cancel(); }; }, 64 * 1024, arc::kUserCanceled},
      {"pieces too small", nullptr, nullptr, 65535, arc::kInvalidArchiveType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source src;
    if (c.setUp) c.setUp(src);
    // Taken after setUp, so a piece that was there beforehand belongs to the expected listing.
    std::vector<std::wstring> before = src.Out();
    EXPECT_EQ(src.Split(c.size, c.zipSetUp), 0);
    EXPECT_EQ(src.Out(), before) << "nothing left behind, nothing replaced";
    EXPECT_TRUE(std::any_of(src.errors.begin(), src.errors.end(),
                            [&](const arc::TArchiveError& e) { return e.code == c.code; }));
  }
  // A write that fails among the last ones, those of the pieces.
  Source sound;
  // An undisturbed run counts the write calls. The same input makes the same calls, so this count
  // minus 0, 1 or 3 hits a chosen write near the end of a fresh run.
  ASSERT_EQ(sound.Split(64 * 1024), 6);
  for (int back : {0, 1, 3}) {
    Source src;
    src.fs.failWriteAt = sound.fs.writeCalls - back;
    src.fs.failedWriteIsDiskFull = false;
    EXPECT_EQ(src.Split(64 * 1024), 0) << back;
    EXPECT_TRUE(src.Out().empty()) << back;
  }
  // An archive that exists is never made a set.
  Source exists;
  exists.fs.AddFile(L"out/set.zip", "x");
  EXPECT_EQ(exists.Split(64 * 1024), 0);
  EXPECT_EQ(exists.fs.FileBytes(L"out/set.zip"), "x");
}

TEST(ArchiveSpannedWriter, NineHundredNinetyNinePiecesAtMost) {
  Source src;
  // The noise alone fills 1000 pieces of 64 KiB, so the set must pass the limit of 999 whatever
  // the headers add.
  src.fs.AddFile(L"src/big.bin", Noise(1000 * 64 * 1024, 99));
  EXPECT_EQ(src.Split(64 * 1024), 0);
  EXPECT_TRUE(std::any_of(src.errors.begin(), src.errors.end(),
                          [](const arc::TArchiveError& e) { return e.code == arc::kMaxVolumes; }));
  EXPECT_TRUE(src.Out().empty());
}

// A set made with enciphered headers hides its names in every piece and
// reads back whole; so does one whose end record an old writer enciphered.
TEST(ArchiveSpannedWriter, EncipheredHeadersInASet) {
  Source src;
  ASSERT_EQ(src.Split(64 * 1024,
                      [](arc::TZip& z) {
                        z.EncryptHeaders = true;
                        z.Password = L"pw";
                      }),
            6);
  const std::vector<std::wstring> pieces = src.Out();
  ASSERT_GE(pieces.size(), 4u);
  for (const std::wstring& p : pieces) {
    const std::string bytes = src.fs.FileBytes(p);
    EXPECT_EQ(bytes.find("f0.bin"), std::string::npos) << WideToUtf8(p);
    // The central directory's signature must not show either, or the place of the hidden names
    // would be plain to see.
    EXPECT_EQ(bytes.find(std::string("PK\x01\x02", 4)), std::string::npos) << WideToUtf8(p);
  }
  // Takes a new folder on each call, so the second pass cannot succeed on files that the first one
  // extracted.
  auto readBack = [&](const wchar_t* into) {
    src.fs.AddFolder(into);
    arc::TUnZip u(&src.fs);
    u.ArchiveFile = L"out/set.zip";
    u.SetExtractDir(into);
    u.FileSpec = {L"*.*"};
    u.Password = L"pw";
    EXPECT_EQ(u.ExtractFiles(), 6);
    EXPECT_TRUE(u.Errors().empty());
    for (const auto& [name, bytes] : src.files)
      EXPECT_TRUE(src.fs.FileBytes(std::wstring(into) + L"/" + name) == bytes) << WideToUtf8(name);
  };
  readBack(L"back");
  std::string last = src.fs.FileBytes(L"out/set.zip");
  auto* end = reinterpret_cast<uint8_t*>(last.data()) + last.size() - 22;
  // Only a plain record can be turned into the old writer's form. The signature is exchanged
  // first, then the cipher runs over the 22 bytes.
  ASSERT_EQ(arc::Get32(end), arc::kSigEnd) << "the writer never enciphers an end record";
  arc::Put32(end, arc::kSigEndEnc);
  arc::EncipherHeader(end, 22, 0);
  src.fs.AddFile(L"out/set.zip", last);
  readBack(L"again");
}

// A set of 70,000 entries needs the Zip64 end records; they and the end
// record stay together on the last piece, and the set reads back.
TEST(ArchiveSpannedWriter, Zip64EndRecordsWhenTheCountNeedsThem) {
  std::vector<arctest::RawEntry> entries;
  for (int i = 0; i < 70000; ++i) {
    arctest::RawEntry e;
    e.name = "e";
    e.name += std::to_string(i);
    e.data.assign(1, static_cast<char>(i));
    entries.push_back(std::move(e));
  }
  const std::string whole = arctest::BuildZip(entries);
  TMemoryStream source(std::vector<uint8_t>(whole.begin(), whole.end()));
  arc::TZipDirectory dir;
  ASSERT_TRUE(arc::ReadZipDirectory(source, dir));
  // The writer copies entries by what dir says of them, so the local headers are checked against
  // the source before it gets the directory.
  arc::ValidateLocalHeaders(source, dir);
  arc::TMemFS fs;
  fs.AddFolder(L"out");
  arc::TSplitFileSink sink(fs, L"out/many.zip", 1 << 20);
  TJobContext job;
  arc::TSpannedWriter writer(sink, job);
  ASSERT_TRUE(writer.WriteArchive(source, dir));
  const std::string last = fs.FileBytes(L"out/many.zip");
  // Counted back from the end of the piece: end record 22 bytes, Zip64 locator 20, Zip64 end
  // record 56. The tail pointer is at the last of these.
  const auto* tail = reinterpret_cast<const uint8_t*>(last.data()) + last.size() - 22 - 20 - 56;
  EXPECT_EQ(arc::Get32(tail), arc::kSigZip64End);
  // Offset 32 is the 64-bit total of entries and offset 16 the number of this disk, counted from
  // 0.
  EXPECT_EQ(arc::Get64(tail + 32), 70000u);
  EXPECT_EQ(arc::Get32(tail + 16), static_cast<uint32_t>(writer.Volumes() - 1));
  EXPECT_EQ(arc::Get32(tail + 56), arc::kSigZip64Locator);
  // The 16-bit total in the old end record is full: 0xFFFF sends a reader to the Zip64 record for
  // the true count.
  EXPECT_EQ(arc::Get16(tail + 56 + 20 + 10), 0xFFFF);

  arc::TZipView view(&fs);
  view.ArchiveFile = L"out/many.zip";
  view.FileSpec = {L"*.*"};
  int listed = 0;
  view.OnRead = [&](const arc::TZipEntry&, int) { ++listed; };
  ASSERT_TRUE(view.ReadDirectory());
  EXPECT_EQ(listed, 70000);
  EXPECT_TRUE(view.Errors().empty());
}

}  // namespace
