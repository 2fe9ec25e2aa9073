// Round trips at every size around the blocks the library reads and writes
// in: a loop over a buffer goes wrong at its edges, and with data that
// compresses well a whole block of input can stand for many blocks of output
// (zlib then holds output after the input is used up). Each file is created,
// tested and extracted in memory, as the arc driver does it on disk.
#include <algorithm>
#include <array>
#include <cwctype>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>
#include <zlib.h>

#include "archive/mem_fs.h"
#include "archive/stream32.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "archive/zip_view.h"
#include "tests/archive/zip_builder.h"

namespace {

enum class Fill { kZeros, kPattern, kRandom };

// k·B + {-2..+2, +56, +216} for the block sizes in use (32 and 64 KiB, and
// the 256 KiB of the compressor's block, the extractor's output block and
// its read-ahead block): every multiple of 32 KiB up to 288 KiB, which puts
// a size at every phase of the smaller blocks against the 256 KiB one and
// across its first edge; every multiple of 256 KiB up to 1 MiB + 4 KiB; and
// the multiples of 32 KiB just under 1 MiB, where the archive crosses the
// 1 MiB the read window takes for a central directory. A multiple of 32 KiB
// between those meets every block in a phase one of these already has.
const std::vector<size_t>& TableSizes() {
  static const std::vector<size_t> sizes = [] {
    std::set<int64_t> s;
    const int64_t limit = (1 << 20) + (4 << 10);
    std::vector<int64_t> edges;
    for (int64_t k = 0; k <= 9; ++k) edges.push_back(k * (32 << 10));
    for (int64_t k = 1; k * (256 << 10) <= limit; ++k) edges.push_back(k * (256 << 10));
    edges.push_back((1 << 20) - (64 << 10));
    edges.push_back((1 << 20) - (32 << 10));
    for (int64_t e : edges)
      for (int64_t d : {-2, -1, 0, 1, 2, 56, 216})
        if (e + d >= 0 && e + d <= limit) s.insert(e + d);
    return std::vector<size_t>(s.begin(), s.end());
  }();
  return sizes;
}

// The largest size of the table in each fill; a size takes a prefix.
const std::string& Source(Fill fill) {
  static const std::array<std::string, 3> data = [] {
    const size_t n = TableSizes().back();
    std::string zeros(n, '\0');
    std::string pattern(n, '\0');
    const char kWord[] = "tarnwell-";
    for (size_t i = 0; i < n; ++i) pattern[i] = kWord[i % (sizeof kWord - 1)];
    std::string random(n, '\0');
    std::mt19937 rng(20240611);
    for (auto& c : random) c = static_cast<char>(rng() >> 24);
    return std::array<std::string, 3>{zeros, pattern, random};
  }();
  return data[static_cast<int>(fill)];
}

const char* FillName(Fill f) { return f == Fill::kZeros ? "Zeros" : f == Fill::kPattern ? "Pattern" : "Random"; }
const char* LevelName(arc::TDeflateType t) {
  switch (t) {
    case arc::dtDeflateS: return "Stored";
    case arc::dtDeflateF: return "Fast";
    case arc::dtDeflateN: return "Normal";
    case arc::dtDeflateX: return "Max";
  }
  return "?";
}

// Errors of a pass, as text for a failure message.
std::string Codes(const arc::TZipCommon& c) {
  std::string s;
  for (const auto& e : c.Errors()) s += std::to_string(e.code) + " ";
  return s;
}

// The sizes are dealt out to this many cases, so that each stays short.
constexpr int kShards = 4;

using Param = std::tuple<arc::TDeflateType, Fill, int>;
class ArchiveRoundTrip : public ::testing::TestWithParam<Param> {};

TEST_P(ArchiveRoundTrip, CreateTestExtractAtEveryBlockEdge) {
  const auto [level, fill, shard] = GetParam();
  const std::string& all = Source(fill);
  const std::vector<size_t>& sizes = TableSizes();
  for (size_t i = static_cast<size_t>(shard); i < sizes.size(); i += kShards) {
    const size_t size = sizes[i];
    SCOPED_TRACE(size);
    arc::TMemFS fs;
    const std::string_view data(all.data(), size);
    fs.AddFile(L"src/f.bin", std::string(data));
    fs.AddFolder(L"out");
    arc::TZip zip(&fs);
    zip.ArchiveFile = L"out/t.zip";
    zip.FileSpec = {L"src"};
    zip.DeflateType = level;
    ASSERT_EQ(zip.Compress(), 1) << Codes(zip);

    arc::TUnZip test(&fs);
    test.ArchiveFile = L"out/t.zip";
    test.FileSpec = {L"*.*"};
    test.TestOnly = true;
    EXPECT_EQ(test.ExtractFiles(), 1) << Codes(test);
    EXPECT_TRUE(test.Errors().empty()) << Codes(test);

    arc::TUnZip unzip(&fs);
    unzip.ArchiveFile = L"out/t.zip";
    unzip.SetExtractDir(L"back");
    unzip.FileSpec = {L"*.*"};
    EXPECT_EQ(unzip.ExtractFiles(), 1) << Codes(unzip);
    EXPECT_TRUE(fs.FileBytes(L"back/f.bin") == data);
    if (HasFailure()) return;  // one size is enough to show it
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ArchiveRoundTrip,
    ::testing::Combine(::testing::Values(arc::dtDeflateS, arc::dtDeflateF, arc::dtDeflateN, arc::dtDeflateX),
                       ::testing::Values(Fill::kZeros, Fill::kPattern, Fill::kRandom), ::testing::Range(0, kShards)),
    [](const ::testing::TestParamInfo<Param>& info) {
      return std::string(LevelName(std::get<0>(info.param))) + FillName(std::get<1>(info.param)) +
             std::to_string(std::get<2>(info.param));
    });

// The decompressing stream at the same sizes, read in blocks of its own
// buffer's size and of the table's block sizes.
class ArchiveRoundTripStream : public ::testing::TestWithParam<std::tuple<Fill, int64_t>> {};

TEST_P(ArchiveRoundTripStream, DecompressingStreamAtEveryBlockEdge) {
  const auto [fill, readSize] = GetParam();
  const std::string& all = Source(fill);
  std::string out;
  out.reserve(all.size() + static_cast<size_t>(readSize));
  std::string block(static_cast<size_t>(readSize), '\0');
  {
    for (size_t size : TableSizes()) {
      SCOPED_TRACE(size);
      const std::string_view data(all.data(), size);
      const std::string packed = arctest::ZlibRawDeflate(data, 6);
      arc::TMemoryStream32 source;
      if (!packed.empty()) source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
      source.SetPosition(0);
      arc::TDecompressStream d(source);
      out.clear();
      for (;;) {
        const int64_t n = d.Read(block.data(), readSize);
        ASSERT_GE(n, 0);
        out.append(block, 0, static_cast<size_t>(n));
        if (n < readSize) break;
      }
      EXPECT_TRUE(d.EndOfData);
      EXPECT_TRUE(out == data);
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, ArchiveRoundTripStream,
                         ::testing::Combine(::testing::Values(Fill::kZeros, Fill::kPattern),
                                            ::testing::Values(arc::kTransformBufferSize, int64_t{32} << 10,
                                                              int64_t{256} << 10)));

// A target that holds one file for names differing only in letter case, as
// Windows does: a name finds the file under whatever case it was made.
class TFoldingFS : public arc::TMemFS {
 public:
  arc::TFsInfo Info(const std::wstring& path) override { return TMemFS::Info(Held(path)); }
  bool ReplaceFile(const std::wstring& from, const std::wstring& to) override {
    return TMemFS::ReplaceFile(from, Held(to));
  }

 private:
  static std::wstring Upper(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
    return s;
  }
  std::wstring Held(const std::wstring& path) const {
    for (const auto& f : FilesIn(FolderOf(path)))
      if (Upper(f) == Upper(path)) return f;
    return path;
  }
};

std::vector<std::wstring> EntryNames(arc::TMemFS& fs, const std::wstring& archive) {
  arc::TZipView view(&fs);
  view.ArchiveFile = archive;
  view.FileSpec = {L"*.*"};
  std::vector<std::wstring> names;
  view.OnRead = [&](const arc::TZipEntry& e, int) { names.push_back(e.name); };
  view.ReadDirectory();
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ArchiveLetterCase, BothNamesAreStoredWithTheirOwnData) {
  // Made anew, and added to an archive that already holds one of the two
  // (under either spelling): both stay, each with its own bytes.
  for (const wchar_t* held : {L"", L"Index.html", L"index.html"}) {
    SCOPED_TRACE(held);
    arc::TMemFS fs;
    fs.AddFolder(L"out");
    if (*held) {
      fs.AddFile(std::wstring(L"old/") + held, "old bytes");
      arc::TZip first(&fs);
      first.ArchiveFile = L"out/t.zip";
      first.FileSpec = {L"old"};
      ASSERT_EQ(first.Compress(), 1) << Codes(first);
    }
    fs.AddFile(L"src/Index.html", "upper");
    fs.AddFile(L"src/index.html", "lower");
    arc::TZip zip(&fs);
    zip.ArchiveFile = L"out/t.zip";
    zip.FileSpec = {L"src"};
    zip.OnReplaceFile = [](const std::wstring&, const std::wstring&, int64_t, int64_t, int64_t, int64_t, uint32_t,
                           uint32_t, bool& replace) { replace = true; };
    zip.Compress();
    EXPECT_TRUE(zip.Errors().empty()) << Codes(zip);
    EXPECT_EQ(EntryNames(fs, L"out/t.zip"), (std::vector<std::wstring>{L"Index.html", L"index.html"}));

    arc::TUnZip unzip(&fs);
    unzip.ArchiveFile = L"out/t.zip";
    unzip.SetExtractDir(L"back");
    unzip.FileSpec = {L"*.*"};
    EXPECT_EQ(unzip.ExtractFiles(), 2) << Codes(unzip);
    EXPECT_EQ(fs.FileBytes(L"back/Index.html"), "upper");
    EXPECT_EQ(fs.FileBytes(L"back/index.html"), "lower");
  }
}

TEST(ArchiveLetterCase, ACaseFoldingTargetKeepsTheFirstAndReportsTheSecond) {
  arc::TMemFS source;
  source.AddFolder(L"out");
  source.AddFile(L"src/Index.html", "upper");
  source.AddFile(L"src/index.html", "lower");
  arc::TZip zip(&source);
  zip.ArchiveFile = L"out/t.zip";
  zip.FileSpec = {L"src"};
  ASSERT_EQ(zip.Compress(), 2) << Codes(zip);
  const std::string archive = source.FileBytes(L"out/t.zip");
  const auto firstAt = archive.find("Index.html"), secondAt = archive.find("index.html");
  ASSERT_NE(firstAt, std::string::npos);
  ASSERT_NE(secondAt, std::string::npos);
  const bool upperFirst = firstAt < secondAt;

  // Replacing without asking must not let the second overwrite the first,
  // and without anyone listening the entry counts as failed.
  for (const bool listening : {true, false}) {
    SCOPED_TRACE(listening);
    TFoldingFS fs;
    fs.AddFile(L"in/t.zip", archive);
    arc::TUnZip unzip(&fs);
    unzip.ArchiveFile = L"in/t.zip";
    unzip.SetExtractDir(L"back");
    unzip.FileSpec = {L"*.*"};
    unzip.OverwriteMode = arc::omOverwrite;
    std::vector<std::pair<std::wstring, std::wstring>> clashes;
    if (listening)
      unzip.OnCaseClash = [&](const std::wstring& name, const std::wstring& kept) { clashes.emplace_back(name, kept); };
    EXPECT_EQ(unzip.ExtractFiles(), 1);
    const std::vector<std::wstring> files = fs.FilesIn(L"back");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], upperFirst ? L"back/Index.html" : L"back/index.html");
    EXPECT_EQ(fs.FileBytes(files[0]), upperFirst ? "upper" : "lower");
    if (listening) {
      ASSERT_EQ(clashes.size(), 1u);
      EXPECT_EQ(clashes[0].second, files[0]);
      EXPECT_NE(clashes[0].first, files[0]);
      EXPECT_EQ(unzip.FailedCount(), 0);
    } else {
      EXPECT_EQ(unzip.FailedCount(), 1);
      EXPECT_EQ(Codes(unzip), "25245 ");
    }
  }
}

}  // namespace
