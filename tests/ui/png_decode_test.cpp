// The PNG reader against libpng: the PngSuite and other collected files, a
// generated matrix of every legal colour type and depth, and the bad-input
// table, each failing with its own text.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

#include "tests/ui/libpng_oracle.h"
#include "tests/ui/png_fixtures.h"
#include "ui/core/png_image.h"
using namespace ui;

namespace fs = std::filesystem;
using pngtest::Chunk;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so a caller that depends on
// the file being there has to check for that itself.
std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The outcome of one load, shaped like OracleImage so that the two readers can be compared field
// by field.
struct Ours {
  bool ok = false;
  std::wstring error;
  PngImage image;
};

// Only EPngError counts as a refusal. Any other exception passes through and fails the running
// test, so a stray standard exception is not mistaken for a refused file.
Ours DecodeOurs(const std::vector<uint8_t>& file) {
  Ours o;
  try {
    // With rawSamples a gAMA chunk does not change the pixels. The comparison with libpng is about
    // stored samples, so gamma must stay out of it.
    o.image.Load(file.data(), file.size(), PngLoadOptions{.rawSamples = true});
    o.ok = true;
  } catch (const EPngError& e) {
    o.error = e.Message();
  }
  return o;
}

// Same pixels as libpng, or both refuse the file.
void ExpectSameAsLibpng(const std::vector<uint8_t>& file, const std::string& what) {
  OracleImage ref = LibpngDecode(file);
  Ours ours = DecodeOurs(file);
  // A fatal assertion here leaves only this helper, so the calling loop goes on to its next file.
  // The wide error text is narrowed unit by unit, which is enough for a plain ASCII message.
  ASSERT_EQ(ref.ok, ours.ok) << what << ": libpng says '" << ref.error << "', ours '"
                             << std::string(ours.error.begin(), ours.error.end()) << "'";
  // Both readers refusing is agreement, and there are no pixels to compare then. The two error
  // texts are not compared.
  if (!ref.ok) return;
  ASSERT_EQ(ours.image.Width(), ref.width) << what;
  ASSERT_EQ(ours.image.Height(), ref.height) << what;
  std::vector<uint8_t> rgba = ours.image.ToRgba();
  // The loop below indexes both buffers with one counter, so the sizes have to agree first.
  ASSERT_EQ(rgba.size(), ref.rgba.size()) << what;
  for (size_t i = 0; i < rgba.size(); ++i) {
    if (rgba[i] != ref.rgba[i]) {
      // Four bytes a pixel, rows top-down. For a picture 5 wide, byte 46 is in pixel 11, which is
      // reported as (1,2), channel 2.
      size_t px = i / 4;
      FAIL() << what << ": pixel (" << px % ref.width << "," << px / ref.width << ") channel " << i % 4 << " is "
             << int(rgba[i]) << ", libpng " << int(ref.rgba[i]);
    }
  }
}

fs::path Corpus() { return fs::path(TW_PICTURE_CORPUS); }

}  // namespace

// Walks the three folders and holds each .png against libpng twice, once as stored and once with
// its image data cut to single bytes.
TEST(PngDecode, CorpusMatchesLibpng) {
  int files = 0;
  for (const char* folder : {"pngsuite", "png-other", "flags"}) {
    ASSERT_TRUE(fs::is_directory(Corpus() / folder)) << "run scripts/fetch-corpus.sh";
    for (const auto& entry : fs::directory_iterator(Corpus() / folder)) {
      if (entry.path().extension() != ".png") continue;
      ++files;
      std::vector<uint8_t> file = ReadFile(entry.path());
      ExpectSameAsLibpng(file, entry.path().filename().string());
      // With one byte to a chunk, the zlib stream is broken at every possible place. Rechunk also
      // writes a fresh signature and fresh CRCs, so a file refused for one of those may load in
      // this second form; the two readers still have to agree on it.
      ExpectSameAsLibpng(pngtest::Rechunk(file, 1), entry.path().filename().string() + " (1-byte IDATs)");
    }
  }
  // Guards against an empty or half-fetched corpus, with which the loops above would pass without
  // testing much.
  EXPECT_GT(files, 100);
}

// Agreement with libpng is not enough here: our reader must also name the expected kind of error
// and keep no image.
TEST(PngDecode, InvalidCorpusFilesFailWithTheirText) {
  struct Case {
    const char* file;
    PngError error;
  } cases[] = {
      {"invalid-crc32.png", PngError::CrcError},
      {"invalid-noend.png", PngError::UnexpectedEnd},
      {"invalid-trunc.png", PngError::UnexpectedEnd},
      {"invalid-zlib.png", PngError::ZLIBError},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = ReadFile(Corpus() / "png-invalid" / c.file);
    // A missing file reads as empty and would be refused as well, but for the wrong reason.
    ASSERT_FALSE(file.empty()) << c.file;
    EXPECT_FALSE(LibpngDecode(file).ok) << c.file;
    Ours ours = DecodeOurs(file);
    EXPECT_FALSE(ours.ok) << c.file;
    // Only the start is compared, so a message may carry further detail after the fixed text.
    EXPECT_TRUE(ours.error.starts_with(PngErrorText(c.error))) << c.file;
    EXPECT_TRUE(ours.image.Empty()) << c.file;
  }
  // Indices past the palette's end are black, as in the reference reader.
  ExpectSameAsLibpng(ReadFile(Corpus() / "png-invalid" / "invalid-palette.png"), "invalid-palette.png");
}

// Every legal colour type and depth, plain and interlaced, at sizes around
// the Adam7 pass widths and the byte boundaries of packed rows.
TEST(PngDecode, GeneratedMatrixMatchesLibpng) {
  struct TypeDepth {
    int type, depth;
  };
  const TypeDepth kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                             {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  // Twenty sizes, 1 to 17 and 31 to 33. At one bit a pixel, widths 8, 16 and 32 fill their last
  // byte exactly, while 9, 17 and 33 spill a single pixel into a new one.
  std::vector<int> sizes;
  for (int s = 1; s <= 17; ++s) sizes.push_back(s);
  for (int s = 31; s <= 33; ++s) sizes.push_back(s);
  // The fixed seed makes each run build the same files, so a reported mismatch can be repeated.
  // Adding or removing an rng() call changes the content of all files after it.
  std::mt19937 rng(12345);
  int made = 0;
  for (const TypeDepth& k : kinds) {
    // Samples per pixel: RGB 3, grey with alpha 2, RGBA 4, and 1 for grey and for palette indices.
    int channels = k.type == 2 ? 3 : k.type == 4 ? 2 : k.type == 6 ? 4 : 1;
    for (int interlace = 0; interlace <= 1; ++interlace) {
      for (size_t si = 0; si < sizes.size(); ++si) {
        OracleSpec spec;
        spec.type = k.type;
        spec.depth = k.depth;
        spec.interlace = interlace;
        spec.width = sizes[si];
        // Steps through the same list in another order. 7 shares no factor with the 20 sizes, so
        // each height comes up once, and no picture is square: the first is 1x4, the second 2x11.
        // Mixed-up width and height would therefore show.
        spec.height = sizes[(si * 7 + 3) % sizes.size()];
        int maxSample = (1 << k.depth) - 1;
        if (k.type == 3) {
          // Between 1 entry and as many as the depth can address, so short palettes are covered
          // too. At depth 2 that is 1 to 4 entries.
          int entries = 1 + static_cast<int>(rng() % static_cast<unsigned>(maxSample + 1));
          for (int i = 0; i < entries * 3; ++i) spec.palette.push_back(static_cast<uint8_t>(rng()));
          // The remainder picks the transparency: 0 leaves tRNS out, 1 gives every entry a random
          // alpha, 2 makes the first entry clear and the others opaque.
          if (si % 3 == 1) {
            // Several partly transparent entries, or exactly one clear one.
            for (int i = 0; i < entries; ++i) spec.trns.push_back(static_cast<uint8_t>(rng()));
          } else if (si % 3 == 2) {
            spec.trns.assign(static_cast<size_t>(entries), 255);
            spec.trns[0] = 0;
          }
        }
        // Rows start on a byte boundary, so the bit count is rounded up. Five 2-bit pixels are 10
        // bits and take 2 bytes.
        size_t rowBytes = (static_cast<size_t>(spec.width) * channels * k.depth + 7) / 8;
        std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(spec.height));
        // This also fills the unused bits at the end of a packed row, which belong to no pixel.
        for (auto& b : rows) b = static_cast<uint8_t>(rng());
        if (k.type == 3) {
          // Keep indices inside the palette.
          int entries = static_cast<int>(spec.palette.size() / 3);
          for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) {
              size_t bit = static_cast<size_t>(x) * k.depth;
              uint8_t& b = rows[static_cast<size_t>(y) * rowBytes + bit / 8];
              // The leftmost pixel sits in the highest bits of its byte. At depth 2, pixel 1
              // starts at bit 2 and needs a shift of 4; at depth 8 the shift is always 0.
              int shift = 8 - k.depth - static_cast<int>(bit % 8);
              // Folds the index into the palette and writes it back without touching its
              // neighbours. At depth 2 with 3 entries, pixel 1 of byte 0xF5 holds 3, which becomes
              // 0, and the byte becomes 0xC5.
              int v = ((b >> shift) & maxSample) % entries;
              b = static_cast<uint8_t>((b & ~(maxSample << shift)) | (v << shift));
            }
        }
        // Every second size gets a colour key. Only grey and RGB take one; types 4 and 6 carry
        // their own alpha, and type 3 got its alpha list above.
        if ((k.type == 0 || k.type == 2) && si % 2 == 1) {
          // tRNS equal to the first pixel's full sample, so some pixels match.
          size_t n = k.type == 0 ? 1 : 3;
          spec.trns.assign(n * 2, 0);
          for (size_t c = 0; c < n; ++c) {
            int v;
            if (k.depth == 16) {
              // 16-bit samples are stored high byte first.
              v = (rows[c * 2] << 8) | rows[c * 2 + 1];
            } else if (k.depth == 8) {
              v = rows[c];
            } else {
              // Depths below 8 occur only with grey in this branch, so the sample is the top bits
              // of the first byte: 0xB4 at depth 2 gives 2.
              v = rows[0] >> (8 - k.depth);
            }
            // A key value takes two bytes, high byte first, whatever the depth. A 1-bit sample of
            // 1 is written as 0, 1.
            spec.trns[c * 2] = static_cast<uint8_t>(v >> 8);
            spec.trns[c * 2 + 1] = static_cast<uint8_t>(v);
          }
        }
        std::vector<uint8_t> file = LibpngEncode(spec, rows);
        // An empty file would be refused by both readers and so pass the comparison unnoticed.
        ASSERT_FALSE(file.empty());
        std::string what = "type " + std::to_string(k.type) + " depth " + std::to_string(k.depth) + " interlace " +
                           std::to_string(interlace) + " " + std::to_string(spec.width) + "x" +
                           std::to_string(spec.height);
        ExpectSameAsLibpng(file, what);
        ExpectSameAsLibpng(pngtest::Rechunk(file, 1), what + " (1-byte IDATs)");
        ++made;
      }
    }
  }
  // 15 kinds, plain and interlaced, at 20 sizes make 600 pictures. Changing either list means
  // changing this product too.
  EXPECT_EQ(made, 15 * 2 * 20);
}

// A 16-bit grey key matches the whole sample: 0x1234 is see-through, 0x12FF
// (the same high byte) is not.
TEST(PngDecode, SixteenBitKeyComparesTheWholeSample) {
  // One row: the filter byte 0, then the two samples, high byte first.
  std::vector<uint8_t> raw = {0, 0x12, 0x34, 0x12, 0xFF};
  auto file = pngtest::Build(
      {{"IHDR", pngtest::Header(2, 1, 16, 0)}, {"tRNS", {0x12, 0x34}}, {"IDAT", pngtest::Deflate(raw)}, {"IEND", {}}});
  PngImage img = PngImage::Decode(file.data(), file.size());
  // The mask has one byte a pixel, 0 for see-through and 255 for opaque.
  ASSERT_EQ(img.TransparencyMask().size(), 2u);
  EXPECT_EQ(img.TransparencyMask()[0], 0);
  EXPECT_EQ(img.TransparencyMask()[1], 255);
  EXPECT_EQ(img.TransparencyMode(), PngTransparency::SingleColor);
}

TEST(PngDecode, PaletteTransparencyModes) {
  auto make = [](std::vector<uint8_t> trns) {
    // One row of three pixels after its filter byte, using palette entries 0, 1 and 2 in turn.
    std::vector<uint8_t> raw = {0, 0, 1, 2};
    return pngtest::Build({{"IHDR", pngtest::Header(3, 1, 8, 3)},
                           {"PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90}},
                           {"tRNS", trns},
                           {"IDAT", pngtest::Deflate(raw)},
                           {"IEND", {}}});
  };
  // The expected colours have red in the lowest byte: entry 1 is 40, 50, 60, which reads 0x3C3228.
  // In the last case two entries are clear, and the colour is that of the first, 10, 20, 30, or
  // 0x1E140A.
  struct Case {
    std::vector<uint8_t> trns;
    PngTransparency mode;
    uint32_t color;
  } cases[] = {
      {{255, 0, 255}, PngTransparency::SingleColor, 0x3C3228},  // one clear entry: its colour
      {{255, 128, 255}, PngTransparency::PerPixel, 0x3C3228},   // one partly clear entry: blended
      {{0, 0, 255}, PngTransparency::PerPixel, 0x1E140A},
  };
  for (const Case& c : cases) {
    auto file = make(c.trns);
    PngImage img = PngImage::Decode(file.data(), file.size());
    EXPECT_EQ(img.TransparencyMode(), c.mode);
    EXPECT_EQ(img.TransparentColor(), c.color);
    // The separate mask exists only in the SingleColor mode; for PerPixel it has to be empty.
    EXPECT_EQ(img.TransparencyMask().empty(), c.mode != PngTransparency::SingleColor);
  }
}

// Feeds one grey pixel of value 100 (0x64) through three gAMA values: 45455 and 0 must leave it
// alone, 100000 must brighten it unless raw samples are asked for.
TEST(PngDecode, GammaIdentityAt45455AndRawOnRequest) {
  auto make = [](uint32_t gamma) {
    std::vector<uint8_t> raw = {0, 100, 100, 100};
    // A gAMA chunk is one 32-bit number, high byte first, holding the gamma times 100000.
    std::vector<uint8_t> g = {static_cast<uint8_t>(gamma >> 24), static_cast<uint8_t>(gamma >> 16),
                              static_cast<uint8_t>(gamma >> 8), static_cast<uint8_t>(gamma)};
    return pngtest::Build(
        {{"IHDR", pngtest::Header(1, 1, 8, 2)}, {"gAMA", g}, {"IDAT", pngtest::Deflate(raw)}, {"IEND", {}}});
  };
  auto f1 = make(45455), f0 = make(0), f2 = make(100000);
  EXPECT_EQ(PngImage::Decode(f1.data(), f1.size()).PixelColor(0, 0), 0x646464u);
  EXPECT_EQ(PngImage::Decode(f0.data(), f0.size()).PixelColor(0, 0), 0x646464u);
  uint32_t brightened = PngImage::Decode(f2.data(), f2.size()).PixelColor(0, 0);
  EXPECT_GT(brightened & 0xFF, 100u);
  EXPECT_EQ(PngImage::Decode(f2.data(), f2.size(), {.rawSamples = true}).PixelColor(0, 0), 0x646464u);
}

TEST(PngDecode, LaterImageDataRunIsSkipped) {
  // Rows split over two IDAT runs with a text chunk between: the second run
  // is skipped, so the rows it held are missing.
  auto z = pngtest::Deflate(pngtest::PlainRows(4, 4, 8, 7));
  // Cut in the middle, so the first run holds a valid start of the stream but not its end.
  size_t half = z.size() / 2;
  auto file = pngtest::Build({{"IHDR", pngtest::Header(4, 4, 8, 0)},
                              {"IDAT", std::vector<uint8_t>(z.begin(), z.begin() + static_cast<ptrdiff_t>(half))},
                              {"tEXt", {'a', 0, 'b'}},
                              {"IDAT", std::vector<uint8_t>(z.begin() + static_cast<ptrdiff_t>(half), z.end())},
                              {"IEND", {}}});
  Ours o = DecodeOurs(file);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, PngErrorText(PngError::MissingMultipleIDAT));
}

// Each bad file fails with its own text, leaves the image empty, and (under
// the sanitizers) neither leaks nor writes out of bounds.
TEST(PngDecode, BadInputTable) {
  // An RGB picture whose chunks are IHDR at 0, IDAT at 1 and IEND at 2. The indices in the table
  // below rely on this order.
  auto good = pngtest::SmallImage(4, 3, 8, 2);
  // Works on a copy of the good chunks, so no case sees another's fault. Build computes new CRCs,
  // which keeps a replaced chunk from failing as a CRC error instead.
  auto with = [&](size_t index, Chunk c) {
    auto chunks = good;
    chunks[index] = std::move(c);
    return pngtest::Build(chunks);
  };
  auto insert = [&](size_t index, Chunk c) {
    auto chunks = good;
    chunks.insert(chunks.begin() + static_cast<ptrdiff_t>(index), std::move(c));
    return pngtest::Build(chunks);
  };
  auto goodFile = pngtest::Build(good);
  auto badSignature = goodFile;
  badSignature[1] = 'Q';
  // Cuts bytes off the end. IEND takes the last 12, so 2 damages its CRC, 12 removes it whole, and
  // 20 also takes the IDAT's CRC and its last 4 data bytes.
  auto truncated = [&](size_t cut) {
    return std::vector<uint8_t>(goodFile.begin(), goodFile.end() - static_cast<ptrdiff_t>(cut));
  };
  auto hugeLength = goodFile;
  // The IDAT's length field (after signature 8 + IHDR 25).
  hugeLength[33] = 0x7F;
  // The length becomes 0x7FFFFFFF, the largest a PNG chunk may state and far more than the file
  // holds.
  hugeLength[34] = hugeLength[35] = hugeLength[36] = 0xFF;
  auto flipped = goodFile;
  // 33 is where the IDAT starts, 8 skips its length and name, and 2 picks the third data byte. The
  // stored CRC stays as it was, so it no longer fits.
  flipped[33 + 8 + 2] ^= 0x10;
  std::vector<uint8_t> filter7 = pngtest::PlainRows(4, 3, 24, 1);
  // The first byte of the raw data is the first row's filter type, and PNG defines only 0 to 4.
  filter7[0] = 7;
  // Two rows of data for a picture whose header promises three. The zlib stream itself is
  // complete.
  auto shortStream = pngtest::Deflate(pngtest::PlainRows(4, 2, 24, 1));
  auto zlibTail = pngtest::Deflate(pngtest::PlainRows(4, 3, 24, 1));
  std::vector<uint8_t> interruptedIdat(zlibTail.begin(), zlibTail.begin() + 5);
  // 770 is over the 768 bytes of a full 256-entry palette and is no multiple of 3 either.
  std::vector<uint8_t> palette770(770, 1);
  auto palImage = pngtest::SmallImage(2, 2, 8, 3);
  palImage.insert(palImage.begin() + 2, {"tRNS", {0, 0, 0}});  // 3 entries for a 2-entry palette

  // The size cases meet different limits: 65536 is too wide by itself, while 8193x8192 is within
  // the limit for each side but has 67,117,056 pixels, 8192 more than 64 times 1024 times 1024.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    PngError error;
  } cases[] = {
      {"bad signature", badSignature, PngError::InvalidFileHeader},
      {"short file", {0x89, 'P', 'N'}, PngError::InvalidFileHeader},
      {"IHDR not first", insert(0, {"tEXt", {'k', 0, 'v'}}), PngError::IHDRNotFirst},
      {"width 65536", with(0, {"IHDR", pngtest::Header(65536, 1, 8, 2)}), PngError::SizeExceeds},
      {"65535x65535", with(0, {"IHDR", pngtest::Header(65535, 65535, 8, 2)}), PngError::SizeExceeds},
      {"width 0", with(0, {"IHDR", pngtest::Header(0, 5, 8, 2)}), PngError::SizeExceeds},
      {"over 64 Mpx", with(0, {"IHDR", pngtest::Header(8193, 8192, 8, 2)}), PngError::SizeExceeds},
      {"type 2 depth 4", with(0, {"IHDR", pngtest::Header(4, 3, 4, 2)}), PngError::DamagedHeader},
      {"filter method 1", with(0, {"IHDR", pngtest::Header(4, 3, 8, 2, 0, 0, 1)}), PngError::DamagedHeader},
      {"short IHDR", with(0, {"IHDR", {0, 0, 0, 4, 0, 0, 0, 3, 8}}), PngError::DamagedHeader},
      {"second IHDR", insert(1, {"IHDR", pngtest::Header(4, 3, 8, 2)}), PngError::DamagedHeader},
      {"compression 1", with(0, {"IHDR", pngtest::Header(4, 3, 8, 2, 0, 1)}), PngError::UnknownCompression},
      {"interlace 2", with(0, {"IHDR", pngtest::Header(4, 3, 8, 2, 2)}), PngError::UnknownInterlace},
      {"length 0x7FFFFFFF", hugeLength, PngError::UnexpectedEnd},
      {"unknown critical chunk", insert(1, {"CRIT", {1, 2}}), PngError::UnknownCriticalChunk},
      {"no IDAT", pngtest::Build({good[0], good[2]}), PngError::NoImageData},
      {"IDAT interrupted", pngtest::Build({good[0], {"IDAT", interruptedIdat}, {"tEXt", {'a', 0}}, good[2]}),
       PngError::MissingMultipleIDAT},
      {"zlib stream ends before the last row", with(1, {"IDAT", shortStream}), PngError::MissingMultipleIDAT},
      {"filter byte 7", with(1, {"IDAT", pngtest::Deflate(filter7)}), PngError::ZLIBError},
      {"not zlib", with(1, {"IDAT", {1, 2, 3, 4, 5}}), PngError::ZLIBError},
      {"truncated in IEND", truncated(2), PngError::UnexpectedEnd},
      {"no IEND", truncated(12), PngError::UnexpectedEnd},
      {"truncated in IDAT", truncated(20), PngError::UnexpectedEnd},
      {"flipped IDAT byte", flipped, PngError::CrcError},
      {"bad IHDR CRC", pngtest::Build({{"IHDR", pngtest::Header(4, 3, 8, 2), true}, good[1], good[2]}),
       PngError::CrcError},
      {"PLTE of 770 bytes", [&] {
         auto c = pngtest::SmallImage(2, 2, 8, 3);
         c[1].data = palette770;
         return pngtest::Build(c);
       }(), PngError::InvalidPalette},
      {"tRNS longer than the palette", pngtest::Build(palImage), PngError::InvalidPalette},
      {"palette image without PLTE", [&] {
         auto c = pngtest::SmallImage(2, 2, 8, 3);
         c.erase(c.begin() + 1);
         return pngtest::Build(c);
       }(), PngError::InvalidPalette},
      {"tRNS in an RGBA image", [&] {
         auto c = pngtest::SmallImage(2, 2, 8, 6);
         c.insert(c.begin() + 1, {"tRNS", {0, 0, 0, 0, 0, 0}});
         return pngtest::Build(c);
       }(), PngError::InvalidPalette},
      {"large picture, a few bytes of data", with(0, {"IHDR", pngtest::Header(8000, 8000, 8, 6)}),
       PngError::UnexpectedEnd},
  };
  for (const Case& c : cases) {
    PngImage img;
    try {
      img.Load(c.file.data(), c.file.size());
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const EPngError& e) {
      EXPECT_EQ(e.Kind(), c.error) << c.name << ": " << e.what();
      EXPECT_TRUE(e.Message().starts_with(PngErrorText(c.error))) << c.name;
    }
    // A failed Load must not leave a half-read picture or the chunks it had already collected.
    EXPECT_TRUE(img.Empty()) << c.name;
    EXPECT_TRUE(img.Chunks().empty()) << c.name;
  }
}

TEST(PngDecode, ErrorsAreTheirNamedClasses) {
  // The file ends right after IHDR, so the size has to be refused while the header is read, before
  // the missing rest is noticed.
  auto big = pngtest::Build({{"IHDR", pngtest::Header(65536, 1, 8, 2)}});
  EXPECT_THROW(PngImage::Decode(big.data(), big.size()), EPngSizeExceeds);
  std::vector<uint8_t> junk(20, 0);
  EXPECT_THROW(PngImage::Decode(junk.data(), junk.size()), EPngInvalidFileHeader);
  // Pins the whole text, its spelling included, so any change of wording fails here.
  EXPECT_EQ(std::wstring(PngErrorText(PngError::SizeExceeds)),
            L"This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds "
            L"the maximum size, which is 65535 pixels length.");
}
