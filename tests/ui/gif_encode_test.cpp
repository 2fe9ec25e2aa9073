// The writing side: exact bytes where the format leaves no choice, both
// encoders read back by giflib and netpbm's giftopnm, and the optimiser
// checked by gifdiff and by what the animation shows.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

#include "tests/ui/gif_test_util.h"
#include "ui/core/gif/gif_compose.h"
#include "ui/core/gif/gif_encoder.h"
using namespace base;
using namespace ui;

using namespace giftest;

namespace {

Bytes Save(const TGifImage& image) {
  TMemoryStream ms;
  image.SaveToStream(ms);
  return ms.Bytes();
}

bool Contains(const Bytes& hay, const Bytes& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// A picture with a global table of `colors` entries and one frame.
void OneFrame(TGifImage& image, int w, int h, int colors, const Bytes& pixels) {
  image.Clear();
  for (int i = 0; i < colors; ++i)
    image.GlobalColorMap().Add(
        GifRgb(static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)));
  TGifSubImage& f = image.AddFrame();
  f.SetBounds(0, 0, w, h);
  std::copy(pixels.begin(), pixels.end(), f.Data());
}

std::vector<Bytes> Compose(const TGifImage& image) {
  std::vector<Bytes> out;
  TGifCompositor c(image);
  while (c.Next()) out.push_back(c.Rgba());
  return out;
}

}  // namespace

TEST(GifEncode, ExactBytes) {
  TGifImage image;
  OneFrame(image, 1, 1, 2, {0});
  Bytes file = Save(image);
  // No extension: 87a; a 2-entry table, 1 bit a pixel, code size 2; the
  // codes clear (4), 0, end (5) in 3 bits.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), Bytes({'G', 'I', 'F', '8', '7', 'a'}));
  EXPECT_EQ(file[10] & 0x87, 0x80);
  EXPECT_EQ(Hex(Bytes(file.end() - 6, file.end())), "02 02 44 01 00 3b");
  // A graphic control extension makes it 89a.
  image.Frame(0).AddExtension<TGifGraphicControlExtension>()->SetDelay(7);
  file = Save(image);
  EXPECT_EQ(file[4], '9');
  EXPECT_TRUE(Contains(file, {0x21, 0xF9, 4, 0, 7, 0, 0, 0}));
  // A 5-entry table is padded to 8.
  OneFrame(image, 1, 1, 5, {4});
  file = Save(image);
  EXPECT_EQ(file[10] & 7, 2);
  EXPECT_EQ(file.size(), 13u + 8 * 3 + 10 + 5 + 1);
  // The looping extension, with and without a buffer size.
  auto* loop = image.Frame(0).AddExtension<TGifAppExtNSLoop>();
  loop->loops = 0x0102;
  EXPECT_TRUE(
      Contains(Save(image),
               Cat({{0x21, 0xFF, 11}, Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {3, 1, 2, 1, 0}})));
  loop->bufferSize = 0x01020304;
  EXPECT_TRUE(Contains(Save(image), {3, 1, 2, 1, 5, 2, 4, 3, 2, 1, 0}));
  // A 300-byte comment line: sub-blocks of 255 and 45.
  auto* comment = image.Frame(0).AddExtension<TGifCommentExtension>();
  comment->comment.lines.push_back(std::string(300, 'c'));
  file = Save(image);
  Bytes want = {0x21, 0xFE, 255};
  want.insert(want.end(), 255, 'c');
  want.push_back(45);
  want.insert(want.end(), 45, 'c');
  want.push_back(0);
  EXPECT_TRUE(Contains(file, want));
  // What was written reads back the same.
  TGifImage again;
  ASSERT_EQ(Load(again, file).error, L"");
  EXPECT_EQ(Save(again), file);
}

TEST(GifEncode, HeaderTakesTheGlobalTablesOwnSizeAndPixelsAreChecked) {
  TGifImage image;
  OneFrame(image, 2, 1, 2, {0, 1});
  TGifSubImage& f = image.AddFrame();
  f.SetBounds(0, 0, 2, 1);
  for (int i = 0; i < 30; ++i) f.ColorMap().Add(GifRgb(static_cast<uint8_t>(i), 1, 2));
  f.Data()[1] = 29;
  const Bytes file = Save(image);
  EXPECT_EQ(file[10] & 7, 0);         // global: 2 entries
  EXPECT_EQ((file[10] >> 4) & 7, 4);  // colour resolution: the 5-bit local table
  // A pixel past the table actually written cannot be saved.
  f.Data()[0] = 30;
  EXPECT_THROW(Save(image), EGifError);
  image.DeleteFrame(1);
  image.Frame(0).Data()[0] = 2;  // global table written with 2 entries
  EXPECT_THROW(Save(image), EGifError);
}

TEST(GifEncode, LzwClearsWhenTheTableIsFull) {
  // Noise needs far more than 4095 codes; a clear code (256 at code size 8,
  // 12 bits wide) must appear once the table is full.
  std::mt19937 rng(3);
  Bytes px(200 * 200);
  for (auto& p : px) p = static_cast<uint8_t>(rng());
  TMemoryStream ms;
  EncodeGifPixels(ms, px.data(), 200, 200, false, 8, 256, false);
  TGifImage image;
  OneFrame(image, 200, 200, 256, px);
  TGifImage again;
  ASSERT_EQ(Load(again, Save(image)).error, L"");
  EXPECT_TRUE(again.Warnings().empty());
  EXPECT_TRUE(std::equal(px.begin(), px.end(), again.Frame(0).Data()));
#ifndef _WIN32
  std::vector<GiflibFrame> frames;
  ASSERT_TRUE(GiflibDecode(Save(image), frames));
  EXPECT_EQ(frames.at(0).indices, px);
#endif
}

#ifndef _WIN32
TEST(GifEncode, BothEncodersReadBackInGiflibAndGiftopnm) {
  ASSERT_TRUE(HaveTool("giftopnm")) << "scripts/setup installs netpbm";
  const std::string dir = ScratchDir("encode");
  std::mt19937 rng(11);
  struct Shape {
    int w, h;
  } shapes[] = {{1, 1}, {17, 3}, {64, 64}, {255, 1}, {300, 41}};
  for (int bits = 1; bits <= 8; ++bits)
    for (const Shape& s : shapes)
      for (bool runLength : {false, true})
        for (bool interlaced : {false, true}) {
          SCOPED_TRACE(testing::Message() << bits << " bits " << s.w << "x" << s.h << (runLength ? " rle" : " lzw")
                                          << (interlaced ? " interlaced" : ""));
          const int colors = 1 << bits;
          Bytes px(static_cast<size_t>(s.w) * static_cast<size_t>(s.h));
          // Noise with runs of every length, so both encoders meet their
          // clears and the run-length one its run codes.
          for (size_t i = 0; i < px.size();) {
            const uint8_t v = static_cast<uint8_t>(rng() % colors);
            const size_t run = rng() % 4 == 0 ? rng() % 300 : 1;
            for (size_t k = 0; k <= run && i < px.size(); ++k) px[i++] = v;
          }
          TGifImage image;
          OneFrame(image, s.w, s.h, colors, px);
          image.Frame(0).SetInterlaced(interlaced);
          image.compression = runLength ? TGifCompression::ckRunLength : TGifCompression::ckLZW;
          const Bytes file = Save(image);
          std::vector<GiflibFrame> frames;
          ASSERT_TRUE(GiflibDecode(file, frames));
          ASSERT_EQ(frames.size(), 1u);
          EXPECT_EQ(frames[0].indices, px);
          TGifImage ours;
          ASSERT_EQ(Load(ours, file).error, L"");
          EXPECT_TRUE(ours.Warnings().empty());
          EXPECT_TRUE(std::equal(px.begin(), px.end(), ours.Frame(0).Data()));
          // giftopnm gives colours: compare through the table.
          WriteFile(dir + "/x.gif", file);
          std::string ppm;
          ASSERT_EQ(Shell("giftopnm '" + dir + "/x.gif' 2>/dev/null", &ppm), 0);
          Bytes rgb;
          for (uint8_t p : px) {
            const TGifColor c = image.GlobalColorMap().Color(p);
            rgb.insert(rgb.end(), {GifRed(c), GifGreen(c), GifBlue(c)});
          }
          ASSERT_GE(ppm.size(), rgb.size());
          EXPECT_EQ(std::memcmp(rgb.data(), ppm.data() + ppm.size() - rgb.size(), rgb.size()), 0);
        }
}

TEST(GifOptimize, GifdiffFindsNoDifferenceAndTheFramesLookTheSame) {
  ASSERT_TRUE(HaveTool("gifdiff")) << "scripts/setup installs gifsicle";
  const std::string dir = ScratchDir("optimize");
  // Whole-screen frames that repeat most of the previous one, a fully
  // transparent frame, a comment, a small frame that clears to background.
  TGifImage image;
  for (TGifColor c : {GifRgb(255, 255, 255), GifRgb(255, 0, 0), GifRgb(0, 0, 255), GifRgb(0, 0, 0)})
    image.GlobalColorMap().Add(c);
  auto frame = [&](int left, int top, int w, int h, int delay, int disposal, int transparent,
                   const std::function<uint8_t(int, int)>& pixel) {
    TGifSubImage& f = image.AddFrame();
    f.SetBounds(left, top, w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f.SetPixel(x, y, pixel(x, y));
    auto* gce = f.AddExtension<TGifGraphicControlExtension>();
    gce->SetDelay(static_cast<uint16_t>(delay));
    gce->SetDisposal(disposal);
    if (transparent >= 0) {
      gce->SetTransparentColorIndex(transparent);
      gce->SetTransparent(true);
    }
    return &f;
  };
  auto red = [](int x, int y) { return uint8_t(x >= 2 && x <= 10 && y >= 2 && y <= 10 ? 1 : 0); };
  auto redBlue = [&](int x, int y) { return uint8_t(x >= 14 && x <= 20 && y >= 4 && y <= 12 ? 2 : red(x, y)); };
  TGifSubImage* first = frame(0, 0, 24, 16, 5, 1, -1, red);
  first->AddExtension<TGifAppExtNSLoop>();
  first->AddExtension<TGifCommentExtension>()->comment.lines.push_back("hello");
  frame(0, 0, 24, 16, 5, 1, -1, redBlue);
  frame(0, 0, 24, 16, 9, 1, 3, [](int, int) { return uint8_t(3); });
  frame(0, 0, 24, 16, 5, 1, -1, [&](int x, int y) {
    return uint8_t(x == 1 && y == 1 ? 3 : redBlue(x, y) == 2 ? 2 : 0);
  });
  frame(4, 4, 8, 8, 5, 2, 0, [](int x, int y) { return uint8_t(x == 3 && y == 3 ? 3 : 0); });
  frame(0, 0, 24, 16, 5, 1, -1, redBlue);
  const Bytes in = Save(image);
  WriteFile(dir + "/in.gif", in);
  const std::vector<Bytes> before = Compose(image);
  image.Optimize(toCropBorders | toMergeFrames | toCleanUp | toSortColorTables);
  const Bytes out = Save(image);
  WriteFile(dir + "/out.gif", out);
  std::string diff;
  EXPECT_EQ(Shell("gifdiff --ignore-redundancy '" + dir + "/in.gif' '" + dir + "/out.gif' 2>&1", &diff), 0) << diff;
  EXPECT_LT(out.size(), in.size());
  // The transparent frame is gone; the composed frames otherwise agree.
  TGifImage reread;
  ASSERT_EQ(Load(reread, out).error, L"");
  std::vector<Bytes> after = Compose(reread);
  std::vector<Bytes> expected = before;
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(after, expected);
}
#endif

TEST(GifOptimize, CroppingDeletesATransparentFrameAndKeepsItsDelay) {
  // Frame 1 is opaque with delay 4, frame 2 all transparent with delay 6:
  // its delay always goes to frame 1, transparent or not.
  const Bytes file = Cat({Header(2, 1, 1),
                          Gce(1, 4, false, 0),
                          Descriptor(0, 0, 2, 1),
                          CodeData(2, {{4, 3}, {0, 3}, {1, 3}, {5, 3}}),
                          Gce(1, 4, false, 0),
                          Descriptor(0, 0, 2, 1),
                          CodeData(2, {{4, 3}, {1, 3}, {1, 3}, {5, 3}}),
                          Gce(1, 6, true, 0),
                          Descriptor(0, 0, 2, 1),
                          CodeData(2, {{4, 3}, {0, 3}, {0, 3}, {5, 3}}),
                          {';'}});
  TGifImage image;
  ASSERT_EQ(Load(image, file).error, L"");
  image.Optimize(toCropBorders);
  ASSERT_EQ(image.Count(), 2);
  EXPECT_EQ(image.Frame(1).Delay(), 10);
  // Without the clean-up, a request to reduce to a given palette is refused.
  EXPECT_THROW(image.Optimize(toReduceColors, true), EGifError);
}

TEST(GifOptimize, CleanUpKeepsDisposalThatStillMatters) {
  // Frame 0 (4x1) clears to background; frame 1 (1x1, opaque) lies inside
  // it: the clearing of the other three pixels must stay.
  const Bytes file = Cat({Header(4, 1, 1),
                          Gce(2, 0, false, 0),
                          Descriptor(0, 0, 4, 1),
                          CodeData(2, {{4, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 4}, {5, 4}}),
                          Descriptor(0, 0, 1, 1),
                          CodeData(2, {{4, 3}, {0, 3}, {5, 3}}),
                          {';'}});
  TGifImage image;
  ASSERT_EQ(Load(image, file).error, L"");
  const std::vector<Bytes> before = Compose(image);
  image.Optimize(toCleanUp | toCropBorders | toMergeFrames);
  EXPECT_EQ(Compose(image), before);
}
