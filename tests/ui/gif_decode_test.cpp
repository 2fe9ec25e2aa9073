// The reader and the LZW decoder: index buffers against giflib on real
// files and noise, and one table of edge and damaged inputs, each ending in
// the load, warning or error the picture class gives.
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

#include "tests/ui/gif_test_util.h"
#include "ui/core/gif/gif_image.h"
using namespace base;
using namespace ui;

using namespace giftest;

namespace {

// Literal codes for `pixels` as a decoder sees them (width growth included),
// wrapped in clear ... end.
std::vector<std::pair<int, int>> Literals(int minCodeSize, const Bytes& pixels, bool withEnd = true) {
  const int clear = 1 << minCodeSize;
  int width = minCodeSize + 1, nextFree = clear + 2;
  std::vector<std::pair<int, int>> codes{{clear, width}};
  bool first = true;
  for (uint8_t p : pixels) {
    codes.push_back({p, width});
    if (first) {
      first = false;
      continue;
    }
    if (nextFree < 4096) {
      ++nextFree;
      if (nextFree >= (1 << width) && width < 12) ++width;
    }
  }
  if (withEnd) codes.push_back({clear + 1, width});
  return codes;
}

Bytes SimpleGif(int w, int h, const Bytes& pixels, Bytes extra = {}) {
  return Cat({Header(w, h, 2), extra, Descriptor(0, 0, w, h), CodeData(2, Literals(2, pixels)), {';'}});
}

struct Case {
  const char* name;
  Bytes bytes;
  std::wstring error;                  // expected error text, empty for a load
  std::vector<std::wstring> warnings;  // expected warnings, in order
  int frames;                          // frames in the list after the load
  Bytes pixels;                        // frame 0's indices when given
};

}  // namespace

TEST(GifDecode, EdgeAndBadInputTable) {
  const Bytes px{0, 1, 2, 3};
  const Bytes good = SimpleGif(2, 2, px);
  Bytes lower = good;
  lower[0] = 'g', lower[1] = 'i', lower[2] = 'f';
  Bytes oddVersion = good;
  oddVersion[3] = '1', oddVersion[4] = '2', oddVersion[5] = 'x';
  Bytes noTrailer = good;
  noTrailer.pop_back();
  const Bytes head = Cat({Header(2, 2, 2), Descriptor(0, 0, 2, 2)});
  // A clear, pixel 0, then code 7 while the next free code is 6.
  const Bytes aboveNextFree = Cat({head, CodeData(2, {{4, 3}, {0, 3}, {7, 3}, {5, 3}}), {';'}});
  // After the clear the first code names an entry that does not exist yet
  // (itself): the chain would refer to itself.
  const Bytes selfRef = Cat({head, CodeData(2, {{4, 3}, {6, 3}, {5, 3}}), {';'}});
  // Code == next free right after a literal: the one legal undefined code.
  const Bytes kwkwk = Cat({head, CodeData(2, {{4, 3}, {1, 3}, {6, 3}, {2, 3}, {5, 4}}), {';'}});
  Bytes minCode0 = Cat({head, CodeData(2, Literals(2, px)), {';'}});
  Bytes minCode9 = minCode0, minCode12 = minCode0;
  minCode0[head.size()] = 0;
  minCode9[head.size()] = 9;
  minCode12[head.size()] = 12;
  // The sub-block claims 200 bytes, the file ends after 3.
  const Bytes beyondEof = Cat({head, {2, 200, 0x44, 0x0C, 0x1E}});
  // The data end on a sub-block boundary with pixels left.
  // 16 bits of codes for 4 of the 8 pixels, then the file ends.
  const Bytes endsOnBoundary =
      Cat({Header(4, 2, 2), Descriptor(0, 0, 4, 2), CodeData(2, {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}}, false)});
  const Bytes earlyEnd = Cat({head, CodeData(2, {{4, 3}, {0, 3}, {1, 3}, {5, 3}}), {';'}});
  auto appExt = [&](int size) {
    Bytes b = {0x21, 0xFF, static_cast<uint8_t>(size)};
    for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>('A' + i));
    b.insert(b.end(), {3, 9, 9, 9, 0});
    return SimpleGif(2, 2, px, b);
  };
  const Bytes loopSize2 = SimpleGif(
      2, 2, px, Cat({{0x21, 0xFF, 11}, Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {2, 1, 0, 0}}));
  const Bytes huge = Cat({Header(2, 2, 2), Descriptor(0, 0, 65535, 65535), CodeData(2, Literals(2, px)), {';'}});
  const Bytes farRight = Cat({Header(2, 2, 2), Descriptor(65000, 0, 65535, 1), CodeData(2, Literals(2, px)), {';'}});
  const Bytes farRightTall =
      Cat({Header(2, 2, 2), Descriptor(65000, 0, 65535, 600), CodeData(2, Literals(2, px)), {';'}});
  const Bytes zeroWidth = Cat({Header(2, 2, 2), Descriptor(0, 0, 0, 5), CodeData(2, Literals(2, px)), {';'}});
  const Bytes nullsBetween = Cat({Header(2, 2, 2),
                                  Descriptor(0, 0, 2, 2),
                                  CodeData(2, Literals(2, px)),
                                  {0, 0, 0},
                                  Descriptor(0, 0, 2, 2),
                                  CodeData(2, Literals(2, px)),
                                  {';'}});
  const Bytes stray = Cat({Header(2, 2, 2),
                           Descriptor(0, 0, 2, 2),
                           CodeData(2, Literals(2, px)),
                           {'X'},
                           Descriptor(0, 0, 2, 2),
                           CodeData(2, Literals(2, px)),
                           {';'}});
  const Bytes trailingExt =
      Cat({Header(2, 2, 2), Descriptor(0, 0, 2, 2), CodeData(2, Literals(2, px)), {0x21, 0xFE, 2, 'h', 'i', 0}, {';'}});
  const Bytes cutExtension = Cat({Header(2, 2, 2), Descriptor(0, 0, 2, 2), CodeData(2, Literals(2, px)), {0x21}});
  const Bytes unknownLabel = SimpleGif(2, 2, px, {0x21, 0x77, 0});
  const Bytes truncatedDescriptor = Cat({Header(2, 2, 2), {',', 0, 0, 0}});

  const std::wstring kInvalid = L"Invalid GIF data", kShort = L"Premature end of data",
                     kUnder = L"Decoder bit buffer under-run", kExceeds = L"Image exceeds Logical Screen size";
  const Case cases[] = {
      {"plain 2x2", good, L"", {}, 1, px},
      {"4-byte prefix", Cat({{'J', 'U', 'N', 'K'}, good}), L"", {}, 1, px},
      {"lower-case signature", lower, L"", {}, 1, px},
      {"version not checked", oddVersion, L"", {}, 1, px},
      {"no signature",
       Cat({{'P', 'N', 'G', '!', 'x', 'y', 'z', 'w', 'q', 'r'}, good}),
       L"Invalid GIF signature",
       {},
       0,
       {}},
      {"missing trailer accepted", noTrailer, L"", {}, 1, px},
      {"min code size 0", minCode0, L"", {kInvalid}, 1, {0, 0, 0, 0}},
      {"min code size 9", minCode9, L"", {kInvalid}, 1, {0, 0, 0, 0}},
      {"min code size 12", minCode12, L"", {kInvalid}, 1, {0, 0, 0, 0}},
      {"code above next free", aboveNextFree, L"", {kInvalid}, 1, {0, 0, 0, 0}},
      {"self-referencing first code", selfRef, L"", {kInvalid}, 1, {0, 0, 0, 0}},
      {"code equal to next free", kwkwk, L"", {}, 1, {1, 1, 1, 2}},
      {"sub-block beyond end of file", beyondEof, L"", {kShort}, 1, {}},
      {"data end on a sub-block boundary", endsOnBoundary, L"", {kUnder}, 1, {0, 1, 2, 3, 0, 0, 0, 0}},
      {"end code before the last pixel", earlyEnd, L"", {kUnder}, 1, {0, 1, 0, 0}},
      {"application extension size 8", appExt(8), L"Unsupported Application Extension block size", {}, 0, {}},
      {"application extension size 10", appExt(10), L"", {}, 1, px},
      {"application extension size 12", appExt(12), L"Unsupported Application Extension block size", {}, 0, {}},
      {"looping sub-block size 2 id 1", loopSize2, L"Invalid GIF data", {}, 0, {}},
      {"65535x65535 descriptor", huge, L"Image exceeds the size limit", {}, 0, {}},
      {"frame at left 65000 width 65535",
       farRight,
       L"",
       {L"Image width too small for contained frames", kExceeds, kUnder},
       1,
       {}},
      {"enlarged screen over the cap", farRightTall, L"Image exceeds the size limit", {}, 0, {}},
      {"zero width takes the screen", zeroWidth, L"", {kExceeds}, 1, px},
      {"null bytes between blocks", nullsBetween, L"", {}, 2, px},
      {"stray byte ends the frame list", stray, L"", {L"Unknown GIF block type", L"Invalid Image trailer"}, 1, px},
      {"extension after the last image", trailingExt, L"", {}, 2, px},
      {"extension cut after its introducer", cutExtension, kShort, {}, 1, px},
      {"unknown extension label", unknownLabel, L"Unknown extension type", {}, 0, {}},
      {"truncated descriptor", truncatedDescriptor, kShort, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGifImage image;
    const Loaded r = Load(image, c.bytes);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.warnings, c.warnings);
    EXPECT_EQ(image.Count(), c.frames);
    if (!c.pixels.empty() && image.Count() > 0 && !image.Frame(0).Empty()) {
      EXPECT_EQ(Pixels(image.Frame(0)), c.pixels);
    }
  }
}

TEST(GifDecode, FailedLoadLeavesTheStreamWhereItBegan) {
  const Bytes bytes = Cat({{1, 2, 3}, Header(2, 2, 2), {',', 0, 0}});
  TMemoryStream ms(bytes);
  ms.SetPosition(3);
  TGifImage image;
  EXPECT_THROW(image.LoadFromStream(ms), EGifError);
  EXPECT_EQ(ms.Position(), 3);
}

TEST(GifDecode, TruncatedTransparentFrameKeepsTheTransparentIndex) {
  const Bytes bytes =
      Cat({Header(2, 2, 2), Gce(0, 0, true, 3), Descriptor(0, 0, 2, 2), CodeData(2, {{4, 3}, {1, 3}}, false)});
  TGifImage image;
  const Loaded r = Load(image, bytes);
  EXPECT_EQ(r.error, L"");
  ASSERT_EQ(image.Count(), 1);
  EXPECT_EQ(Pixels(image.Frame(0)), (Bytes{1, 3, 3, 3}));
}

// A frame whose data give no pixel holds no buffer of its own, so a small
// file of screen-sized frames without data loads in a few kilobytes; what
// frames with data hold is capped for the whole file, not frame by frame.
TEST(GifDecode, FramesWithoutDataHoldNoBufferAndTheCapCountsAllFrames) {
  const int side = 8192;  // each frame alone is at the cap
  Bytes file = Header(side, side, 1);
  struct Kind {
    const char* what;
    Bytes bytes;
    uint8_t fill;
  } kinds[] = {
      {"no sub-block", Cat({Descriptor(0, 0, side, side), {2, 0}}), 0},
      {"clear and end code only", Cat({Descriptor(0, 0, 0, 0), CodeData(2, {{4, 3}, {5, 3}})}), 0},
      {"interlaced", Cat({Descriptor(0, 0, side, side, true), {2, 0}}), 0},
      {"transparent", Cat({Gce(0, 0, true, 1), Descriptor(0, 0, side, side), {2, 0}}), 1},
      {"file ends in the data", Cat({Descriptor(0, 0, side, side), {2}}), 0},
  };
  std::vector<uint8_t> fills;
  for (int i = 0; i < 6; ++i) {
    const Kind& k = kinds[i % 4];
    file = Cat({file, k.bytes});
    fills.push_back(k.fill);
  }
  file = Cat({file, kinds[4].bytes});
  fills.push_back(0);
  ASSERT_LE(file.size(), 122u);
  TGifImage image;
  const Loaded r = Load(image, file);
  ASSERT_EQ(r.error, L"");
  ASSERT_EQ(image.Count(), static_cast<int>(fills.size()));
  for (int i = 0; i < image.Count(); ++i) {
    SCOPED_TRACE(kinds[i < 6 ? i % 4 : 4].what);
    const TGifSubImage& f = image.Frame(i);
    EXPECT_FALSE(f.Empty());
    EXPECT_TRUE(f.Uniform());
    EXPECT_EQ(f.PixelCount(), 0u);
    EXPECT_EQ(f.Width(), side);
    EXPECT_EQ(f.Pixel(side - 1, side - 1), fills[static_cast<size_t>(i)]);
    EXPECT_EQ(f.Scanline(side - 1)[side - 1], fills[static_cast<size_t>(i)]);
  }

  // 4096 x 4096 frames with one decoded pixel each: four fill the cap, the
  // fifth is refused before its buffer is made, and the four read stay.
  auto onePixelFrames = [](int count) {
    Bytes b = Header(4096, 4096, 1);
    for (int i = 0; i < count; ++i) b = Cat({b, Descriptor(0, 0, 4096, 4096), CodeData(2, {{4, 3}, {1, 3}, {5, 3}})});
    return Cat({b, {';'}});
  };
  TGifImage four;
  const Loaded fourLoaded = Load(four, onePixelFrames(4));
  EXPECT_EQ(fourLoaded.error, L"");
  ASSERT_EQ(four.Count(), 4);
  EXPECT_EQ(four.Frame(3).PixelCount(), size_t{4096} * 4096);
  EXPECT_EQ(four.Frame(3).Pixel(0, 0), 1);
  TGifImage five;
  EXPECT_EQ(Load(five, onePixelFrames(5)).error, L"Image exceeds the size limit");
  EXPECT_EQ(five.Count(), 4);
  // A load starts the count afresh.
  EXPECT_EQ(Load(five, onePixelFrames(4)).error, L"");
}

// Writing to a frame without a buffer gives it one; the other pixels keep
// the fill index, and saving writes every pixel.
TEST(GifDecode, AFrameWithoutDataTakesABufferWhenWrittenTo) {
  TGifImage image;
  ASSERT_EQ(Load(image, Cat({Header(3, 2, 2), Gce(0, 0, true, 2), Descriptor(0, 0, 3, 2), {2, 0}, {';'}})).error, L"");
  TGifSubImage& f = image.Frame(0);
  ASSERT_TRUE(f.Uniform());
  EXPECT_TRUE(f.HasIndex(2));
  EXPECT_TRUE(f.AllIndex(2));
  TMemoryStream saved;
  image.SaveToStream(saved);
  f.SetPixel(1, 1, 3);
  EXPECT_FALSE(f.Uniform());
  EXPECT_EQ(Pixels(f), (Bytes{2, 2, 2, 2, 3, 2}));
  EXPECT_FALSE(f.AllIndex(2));
  TGifImage again;
  ASSERT_EQ(Load(again, Bytes(saved.Bytes().begin(), saved.Bytes().end())).error, L"");
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(Pixels(again.Frame(0)), (Bytes{2, 2, 2, 2, 2, 2}));
}

TEST(GifColorMap, EntryPastTheTableWarnsAndAnswersEntryZero) {
  TGifImage image;
  ASSERT_EQ(Load(image, Cat({Header(2, 1, 5), Descriptor(0, 0, 2, 1), CodeData(5, Literals(5, {0, 31})), {';'}})).error,
            L"");
  const TGifColorMap& map = image.GlobalColorMap();
  ASSERT_EQ(map.Count(), 32);
  EXPECT_EQ(map.Color(300), map.Color(0));
  EXPECT_EQ(image.Warnings(), (std::vector<std::wstring>{L"Invalid color index"}));
  // Through a frame a pixel index past the table reads as entry 0 too.
  EXPECT_EQ(image.Frame(0).IndexColor(200), map.Color(0));
  TGifColorMap empty;
  EXPECT_THROW(empty.Color(0), EGifError);
  for (int i = 0; i < 256; ++i) empty.Add(GifRgb(static_cast<uint8_t>(i), 0, 0));
  EXPECT_THROW(empty.Add(0), EGifError);
}

#ifndef _WIN32
namespace {

void ExpectSameAsGiflib(const Bytes& file, const std::string& name) {
  SCOPED_TRACE(name);
  std::vector<GiflibFrame> want;
  ASSERT_TRUE(GiflibDecode(file, want));
  TGifImage image;
  const Loaded r = Load(image, file);
  ASSERT_EQ(r.error, L"");
  std::vector<const TGifSubImage*> got;
  for (int i = 0; i < image.Count(); ++i)
    if (!image.Frame(i).Empty()) got.push_back(&image.Frame(i));
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i]->Left(), want[i].left);
    EXPECT_EQ(got[i]->Top(), want[i].top);
    ASSERT_EQ(got[i]->Width(), want[i].width);
    ASSERT_EQ(got[i]->Height(), want[i].height);
    EXPECT_EQ(Pixels(*got[i]), want[i].indices) << "frame " << i;
  }
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* dir : {"/usr/share/flags/countries/16x11", "/usr/share/flags/countries/4x3"})
    for (auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".gif") files.push_back(e.path().string());
  for (auto& root : fs::directory_iterator("/usr/share", ec)) {
    if (root.path().filename().string().rfind("go-", 0) != 0) continue;
    for (const char* sub : {"src/image/testdata", "src/image/gif/testdata"})
      for (auto& e : fs::directory_iterator(root.path() / sub, ec))
        if (e.path().extension() == ".gif") files.push_back(e.path().string());
  }
  return files;
}

}  // namespace

TEST(GifDecode, IndexBuffersEqualGiflibOnRealFiles) {
  const std::vector<std::string> files = CorpusFiles();
  // The flag set alone holds over 200 pictures; fewer means the corpus
  // packages are missing (scripts/setup installs them).
  ASSERT_GT(files.size(), 100u);
  for (const std::string& f : files) ExpectSameAsGiflib(ReadFile(f), f);
}

TEST(GifDecode, IndexBuffersEqualGiflibOnNoise) {
  std::mt19937 rng(7);
  // 256 colours of noise fill the table quickly, so the encoder has to clear
  // at 4095 codes; smaller tables and odd sizes cover the width changes.
  struct Shape {
    int w, h, bits;
  } shapes[] = {{256, 256, 8}, {301, 97, 8}, {64, 64, 1}, {33, 17, 2}, {100, 9, 4}, {1, 1, 8}, {7, 13, 5}};
  for (const Shape& s : shapes)
    for (bool interlaced : {false, true}) {
      Bytes px(static_cast<size_t>(s.w) * static_cast<size_t>(s.h));
      for (auto& p : px) p = static_cast<uint8_t>(rng() % (1u << s.bits));
      // Some runs too, so strings grow long.
      for (size_t i = 0; i < px.size() / 3; ++i) px[i] = px[i / 64];
      ExpectSameAsGiflib(GiflibEncode(s.w, s.h, s.bits, px, interlaced),
                         std::to_string(s.w) + "x" + std::to_string(s.h) + (interlaced ? " interlaced" : ""));
    }
}
#endif
