// Round trips at every size around the blocks the library reads and writes
// in: a loop over a buffer goes wrong at its edges, and with data that
// compresses well a whole block of input can stand for many blocks of output
// (zlib then holds output after the input is used up). Each file is created,
// tested and extracted in memory, as the arc driver does it on disk.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <string_view>
#include <vector>

#include "archive/mem_fs.h"
#include "archive/stream32.h"
#include "archive/unzip.h"
#include "archive/zip.h"
#include "tests/archive/zip_builder.h"

namespace {

enum class Fill { kZeros, kPattern, kRandom };

// k·B + {-2..+2, +56, +216} for every block size B in use (32 and 64 KiB,
// and the 256 KiB of the compressor's block, the extractor's output block
// and its read-ahead block), up to 1 MiB + 4 KiB.
const std::vector<size_t>& TableSizes() {
  static const std::vector<size_t> sizes = [] {
    std::set<int64_t> s;
    const int64_t blocks[] = {32 << 10, 64 << 10, 256 << 10};
    const int64_t limit = (1 << 20) + (4 << 10);
    for (int64_t b : blocks)
      for (int64_t k = 0; k * b <= limit; ++k)
        for (int64_t d : {-2, -1, 0, 1, 2, 56, 216})
          if (k * b + d >= 0) s.insert(k * b + d);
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

}  // namespace
