// The PNG writer: what it writes passes pngcheck, reads back with the same
// pixels in libpng and in ours, and keeps chunks it does not understand.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

#include "tests/ui/libpng_oracle.h"
#include "tests/ui/png_fixtures.h"
#include "ui/core/png_image.h"
using namespace ui;

namespace {

// Writes the file to a temporary folder and runs pngcheck on it, returning "ok" or whatever the
// tool printed. The process id in the folder name keeps test processes running side by side apart.
// The name becomes both a file name and part of a quoted shell argument, so it has to be a plain
// word.
std::string PngcheckVerdict(const std::vector<uint8_t>& file, const std::string& name) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ui_png_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path p = dir / (name + ".png");
  // The stream is a temporary and closes at the end of this statement, so the file is complete on
  // disk before pngcheck opens it.
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::string cmd = "pngcheck -v '" + p.string() + "' 2>&1";
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return "cannot run pngcheck";
  char buf[512];
  while (fgets(buf, sizeof buf, f)) out += buf;
  // Waits for pngcheck to end and gives its exit status; the folder can only be removed after
  // that.
  int rc = pclose(f);
  std::filesystem::remove_all(dir);
  return rc == 0 ? "ok" : out;
}

// A generated image of every kind, written by libpng and read by us.
std::vector<uint8_t> Source(int type, int depth, int interlace, int w, int h, std::mt19937& rng) {
  OracleSpec spec{w, h, depth, type, interlace, {}, {}};
  int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
  if (type == 3) {
    // A full palette for the depth, so the random indices below are all valid without being
    // folded.
    int entries = 1 << depth;
    for (int i = 0; i < entries * 3; ++i) spec.palette.push_back(static_cast<uint8_t>(rng()));
    // Entry 0 is clear and entry 1 about half clear; entries past the end of tRNS count as opaque.
    spec.trns = {0, 128};
  }
  if (type == 0) spec.trns = {0, 1};
  std::vector<uint8_t> rows(((static_cast<size_t>(w) * channels * depth + 7) / 8) * static_cast<size_t>(h));
  // Only seven byte values occur, the multiples of 37 from 0 to 222.
  for (auto& b : rows) b = static_cast<uint8_t>(rng() % 7 * 37);
  return LibpngEncode(spec, rows);
}

}  // namespace

TEST(PngEncode, RoundTripEveryKind) {
  struct Kind {
    int type, depth;
  } kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
               {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  std::mt19937 rng(7);
  for (const Kind& k : kinds) {
    for (int interlace = 0; interlace <= 1; ++interlace) {
      // Appended piece by piece: `"t" + std::string` trips GCC 12's -Wrestrict at -O3.
      std::string what = "t";
      what += std::to_string(k.type) + "d" + std::to_string(k.depth) + "i" + std::to_string(interlace);
      // 33 wide is one past a multiple of 8, so rows at depths 1, 2 and 4 end in a partly used
      // byte.
      std::vector<uint8_t> src = Source(k.type, k.depth, interlace, 33, 17, rng);
      PngImage img = PngImage::Decode(src.data(), src.size(), {.rawSamples = true});
      PngSaveOptions options;
      options.filters = pfNone | pfSub | pfUp | pfAverage | pfPaeth;
      std::vector<uint8_t> saved = img.Save(options);
      EXPECT_EQ(PngcheckVerdict(saved, what), "ok") << what;
      OracleImage before = LibpngDecode(src), after = LibpngDecode(saved);
      ASSERT_TRUE(after.ok) << what << ": " << after.error;
      EXPECT_EQ(before.rgba, after.rgba) << what;
      // 16-bit samples come back whole, not only their high byte.
      PngImage again = PngImage::Decode(saved.data(), saved.size(), {.rawSamples = true});
      // Relies on Save being repeatable: the same picture and options must give the same bytes.
      EXPECT_EQ(again.Save(options), saved) << what;
    }
  }
}

TEST(PngEncode, UnknownAncillaryChunkKeptByteForByte) {
  auto chunks = pngtest::SmallImage(5, 4, 8, 2);
  pngtest::Chunk custom{"prVt", {0, 1, 2, 3, 250, 251, 0, 9}};
  // After IHDR, and the text goes in just before IEND. The two land on different sides of the
  // IDAT, so the order check below covers both places.
  chunks.insert(chunks.begin() + 1, custom);
  chunks.insert(chunks.end() - 1, {"tEXt", {'K', 'e', 'y', 0, 'v', 'a', 'l'}});
  auto file = pngtest::Build(chunks);
  PngImage img = PngImage::Decode(file.data(), file.size());
  std::vector<uint8_t> saved = img.Save();
  // The whole chunk as bytes, length and CRC included, to be found unchanged in the saved file.
  std::vector<uint8_t> expected;
  pngtest::AppendChunk(expected, custom);
  EXPECT_NE(std::search(saved.begin(), saved.end(), expected.begin(), expected.end()), saved.end());
  auto names = pngtest::Split(saved);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0].name, "IHDR");
  EXPECT_EQ(names[1].name, "prVt");
  EXPECT_EQ(names[2].name, "IDAT");
  EXPECT_EQ(names[3].name, "tEXt");
  EXPECT_EQ(names[4].name, "IEND");
  ASSERT_EQ(img.Texts().size(), 1u);
  EXPECT_EQ(img.Texts()[0].keyword, "Key");
  EXPECT_EQ(img.Texts()[0].text, "val");
}

TEST(PngEncode, IdatChunksAtMostMaxSizeAndInterlaceSwitch) {
  std::mt19937 rng(3);
  // Random bytes hardly compress, so the 360,000 bytes of pixels cannot fit in one chunk of 65535.
  std::vector<uint8_t> bgra(300 * 300 * 4);
  for (auto& b : bgra) b = static_cast<uint8_t>(rng());
  PngImage img = PngImage::FromBgra(300, 300, bgra.data(), true);
  img.SetInterlaceMethod(1);
  PngSaveOptions options;
  options.maxIdatSize = 10;  // raised to 65535
  std::vector<uint8_t> saved = img.Save(options);
  int idats = 0;
  for (const auto& c : pngtest::Split(saved)) {
    if (c.name != "IDAT") continue;
    ++idats;
    EXPECT_LE(c.data.size(), 65535u);
  }
  EXPECT_GT(idats, 1);
  EXPECT_EQ(PngcheckVerdict(saved, "big"), "ok");
  OracleImage back = LibpngDecode(saved);
  ASSERT_TRUE(back.ok);
  for (size_t i = 0; i < bgra.size(); i += 4) {
    // Clear pixels are zeroed by LibpngDecode, so their original colour cannot be compared.
    if (bgra[i + 3] == 0) continue;
    // The source is in BGRA order and the reference in RGBA, so red and blue change places.
    ASSERT_EQ(back.rgba[i], bgra[i + 2]);
    ASSERT_EQ(back.rgba[i + 2], bgra[i]);
    ASSERT_EQ(back.rgba[i + 3], bgra[i + 3]);
  }
  EXPECT_THROW(img.SetInterlaceMethod(2), EPngError);
}

// A compressed text that unpacks to one byte over 1 MiB is left out of Texts(), while the picture
// still loads and the 1000-byte text is kept.
TEST(PngEncode, CompressedTextIsCapped) {
  auto chunks = pngtest::SmallImage(2, 2, 8, 0);
  auto ztxt = [](size_t n) {
    // Keyword "k", its ending zero, and compression method 0; the zlib stream follows.
    std::vector<uint8_t> d = {'k', 0, 0};
    auto z = pngtest::Deflate(std::vector<uint8_t>(n, 'x'));
    d.insert(d.end(), z.begin(), z.end());
    return d;
  };
  chunks.insert(chunks.begin() + 1, {"zTXt", ztxt(1000)});
  // Also inserted at index 1, so the oversized text comes first and must not stop the later one
  // from being read.
  chunks.insert(chunks.begin() + 1, {"zTXt", ztxt((size_t{1} << 20) + 1)});
  auto file = pngtest::Build(chunks);
  PngImage img = PngImage::Decode(file.data(), file.size());
  auto texts = img.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text.size(), 1000u);
}
