// The compositor against ImageMagick's coalesce and gifsicle's unoptimised
// frames on animations made at test time, and the painter's delay and pass
// arithmetic.
#include "ui/core/gif/gif_compose.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "tests/ui/gif_test_util.h"
using namespace ui;

using namespace giftest;

namespace {

std::vector<Bytes> Compose(const TGifImage& image) {
  std::vector<Bytes> frames;
  TGifCompositor c(image);
  while (c.Next()) frames.push_back(c.Rgba());
  return frames;
}

// Alpha-0 pixels carry no colour.
[[maybe_unused]] Bytes Normalised(Bytes rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
  return rgba;
}

}  // namespace

TEST(GifCompose, MissingFramesAndPixelsPastTheTable) {
  // A 2-entry table, a pixel index 3 past it, and a frame sticking out of
  // the screen: clipped, and the stray index reads as entry 0.
  const Bytes file = Cat({Header(3, 1, 1),
                          Descriptor(1, 0, 2, 1),
                          // clear 4; pixels 3, 1; end 5 (code size 2)
                          CodeData(2, {{4, 3}, {3, 3}, {1, 3}, {5, 3}}),
                          {';'}});
  TGifImage image;
  ASSERT_EQ(Load(image, file).error, L"");
  const std::vector<Bytes> frames = Compose(image);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (Bytes{0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255}));
}

// Whether a frame changed the screen is what lets a caller reuse what it
// made of the one before: a frame without data in the transparent index or
// over pixels of its own colour leaves it; anything else does not.
TEST(GifCompose, AFrameWithoutDataThatLeavesTheScreenSaysSo) {
  const Bytes noData = {2, 0};
  const Bytes file = Cat({Header(2, 1, 1),
                          Gce(0, 0, true, 0),
                          Descriptor(0, 0, 2, 1),
                          noData,  // transparent: nothing drawn
                          Descriptor(0, 0, 2, 1),
                          noData,  // black
                          Descriptor(0, 0, 2, 1),
                          noData,  // black again
                          Descriptor(1, 0, 1, 1),
                          CodeData(2, {{4, 3}, {1, 3}, {5, 3}}),  // one white pixel
                          Gce(2, 0, false, 0),
                          Descriptor(0, 0, 2, 1),
                          noData,  // black, then cleared
                          Gce(1, 0, true, 0),
                          Descriptor(0, 0, 2, 1),
                          noData,  // transparent over the cleared
                          {';'}});
  TGifImage image;
  ASSERT_EQ(Load(image, file).error, L"");
  ASSERT_EQ(image.Count(), 6);
  const Bytes clear(8, 0), black = {0, 0, 0, 255, 0, 0, 0, 255}, white = {0, 0, 0, 255, 255, 255, 255, 255};
  struct Step {
    Bytes screen;
    bool changed;
  } steps[] = {{clear, false}, {black, true}, {black, false}, {white, true}, {black, true}, {clear, true}};
  TGifCompositor c(image);
  for (const Step& step : steps) {
    ASSERT_TRUE(c.Next());
    SCOPED_TRACE(c.FrameIndex());
    EXPECT_EQ(c.Rgba(), step.screen);
    EXPECT_EQ(c.Changed(), step.changed);
  }
  EXPECT_FALSE(c.Next());
}

// A 2.6 KB file of 100 frames without data on an 8192x8192 screen, each a
// colour other than the one before (black, then blue from a local table,
// some cleared after showing): covering the screen with one colour is no
// pass over it, so composing all of them is no work at all until the
// pixels are asked for.
TEST(GifCompose, FramesWithoutDataCoveringAHugeScreenCostNoPass) {
  const int side = 8192;
  Bytes file = Header(side, side, 1);
  for (int i = 0; i < 100; ++i) {
    const int disposal = i % 3 == 2 ? 2 : i % 3 == 1 ? 3 : 1;
    file = Cat({file, Gce(disposal, 5, false, 0), Descriptor(0, 0, side, side, false, i % 2 ? 1 : 0), {2, 0}});
  }
  file.push_back(';');
  EXPECT_LT(file.size(), 3000u);
  TGifImage image;
  ASSERT_EQ(Load(image, file).error, L"");
  ASSERT_EQ(image.Count(), 100);
  TGifCompositor c(image);
  int frames = 0;
  while (c.Next()) {
    ++frames;
    EXPECT_TRUE(c.Changed()) << c.FrameIndex();
  }
  EXPECT_EQ(frames, 100);
  EXPECT_EQ(c.Work(), 0);
  // The last frame (99, odd) is the local table's entry 0: (0, 0, 255).
  const std::vector<uint8_t>& rgba = c.Rgba();
  EXPECT_EQ(c.Work(), int64_t{side} * side);
  ASSERT_EQ(rgba.size(), size_t{side} * side * 4);
  for (size_t at : {size_t{0}, rgba.size() / 2, rgba.size() - 4})
    EXPECT_EQ(Bytes(rgba.begin() + static_cast<std::ptrdiff_t>(at), rgba.begin() + static_cast<std::ptrdiff_t>(at + 4)),
              (Bytes{0, 0, 255, 255}));
}

// A frame costs its own rectangle, not the screen: 100 one-pixel frames
// that each restore what they covered, on a 4096x4096 screen, cost the
// screen's pixels once and a few pixels each. Frames that do cost a pass
// each (frames without data a row short of the screen, in alternating
// colours) stop at the composing limit with its error, however small the
// file.
TEST(GifCompose, AFrameCostsItsAreaAndComposingStopsAtItsLimit) {
  const int side = 4096;
  const int64_t screen = int64_t{side} * side;
  const Bytes pixel = CodeData(2, {{4, 3}, {1, 3}, {5, 3}});  // one pixel of index 1 (white)
  const struct {
    const char* what;
    Bytes frame;
    bool limit;
  } cases[] = {
      {"a pixel of data, restored after each", Cat({Gce(3, 5, false, 0), Descriptor(side / 2, side / 2, 1, 1), pixel}),
       false},
      {"frames without data a row short of the screen",
       Cat({Gce(1, 5, false, 0),
            Descriptor(0, 0, side, side - 1, false, 1),
            {2, 0},
            Gce(1, 5, false, 0),
            Descriptor(0, 0, side, side - 1),
            {2, 0}}),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = Header(side, side, 1);
    for (int i = 0; i < 100; ++i) file = Cat({file, c.frame});
    file.push_back(';');
    TGifImage image;
    ASSERT_EQ(Load(image, file).error, L"");
    TGifCompositor compose(image);
    int frames = 0;
    std::wstring error;
    try {
      while (compose.Next()) ++frames;
    } catch (const EGifError& e) {
      error = e.Message();
    }
    if (c.limit) {
      EXPECT_EQ(error, gif_text::kComposeLimit);
      EXPECT_LE(compose.Work(), kGifMaxComposedPixels);
      EXPECT_GT(compose.Work(), kGifMaxComposedPixels - 2 * screen);
      EXPECT_GT(frames, 4);
      EXPECT_LT(frames, image.Count());
      continue;
    }
    EXPECT_EQ(error, L"");
    EXPECT_EQ(frames, 100);
    EXPECT_GE(compose.Work(), screen);
    EXPECT_LT(compose.Work(), screen + 1000);
    // The last pixel shows, over the transparent screen it restores to.
    const std::vector<uint8_t>& rgba = compose.Rgba();
    const size_t centre = (static_cast<size_t>(side / 2) * side + side / 2) * 4;
    EXPECT_EQ(Bytes(rgba.begin() + static_cast<std::ptrdiff_t>(centre),
                    rgba.begin() + static_cast<std::ptrdiff_t>(centre + 4)),
              (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(std::count(rgba.begin(), rgba.end(), 0), static_cast<std::ptrdiff_t>(rgba.size() - 4));
  }
}

#ifndef _WIN32
TEST(GifCompose, FramesEqualImageMagickCoalesceAndGifsicleUnoptimize) {
  ASSERT_TRUE(HaveTool("convert") && HaveTool("gifsicle")) << "scripts/setup installs imagemagick and gifsicle";
  const std::string dir = ScratchDir("compose");
  const std::string make =
      "cd '" + dir +
      "' && "
      "convert -size 20x16 xc:none -fill red -draw 'rectangle 2,2 12,10' -fill '#00ff00' -draw 'circle 10,8 10,4' f0.gif && "
      "convert -size 10x8 xc:none -fill blue -draw 'rectangle 0,0 6,5' f1.gif && "
      "convert -size 12x12 xc:yellow -fill purple -draw 'point 3,3' f2.gif && "
      "convert -size 8x8 xc:none -fill cyan -draw 'circle 4,4 4,1' f3.gif && "
      // gifsicle: one global table, all three disposals, previous after
      // previous, frames partly outside each other.
      "gifsicle -O0 --logical-screen 24x20 --loopcount=0 --disposal=none f0.gif --disposal=background "
      "--position 5,4 f1.gif --disposal=previous --position 3,2 f2.gif --disposal=previous --position 9,6 f3.gif "
      "--disposal=none --position 1,1 f1.gif --disposal=background --position 14,10 f2.gif --position 0,0 f3.gif -o gs.gif 2>/dev/null && "
      // ImageMagick: local tables per frame.
      "convert -dispose none -page 24x20+0+0 f0.gif -dispose background -page +5+4 f1.gif -dispose previous "
      "-page +3+2 f2.gif -dispose previous -page +9+6 f3.gif -dispose background -page +1+1 f1.gif -dispose none "
      "-page +12+8 f3.gif -loop 0 im.gif 2>/dev/null";
  ASSERT_EQ(Shell(make), 0);
  bool sawLocal = false;
  for (const char* name : {"gs.gif", "im.gif"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    TGifImage image;
    ASSERT_EQ(Load(image, ReadFile(path)).error, L"");
    for (int i = 0; i < image.Count(); ++i) sawLocal |= image.Frame(i).ColorMap().Count() > 0;
    const std::vector<Bytes> ours = Compose(image);
    std::string raw;
    ASSERT_EQ(Shell("convert '" + path + "' -coalesce -depth 8 rgba:-", &raw), 0);
    const size_t frameBytes = static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height()) * 4;
    ASSERT_EQ(raw.size(), frameBytes * ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      const Bytes want(raw.begin() + static_cast<std::ptrdiff_t>(i * frameBytes),
                       raw.begin() + static_cast<std::ptrdiff_t>((i + 1) * frameBytes));
      EXPECT_EQ(Normalised(ours[i]), Normalised(want)) << "coalesced frame " << i;
    }
    // gifsicle's unoptimised frames each show the whole screen on their own
    // (it cannot unoptimise local tables, so the gifsicle file only).
    if (std::string(name) != "gs.gif") continue;
    ASSERT_EQ(Shell("cd '" + dir + "' && rm -f x.gif.* && gifsicle --unoptimize --explode '" + name +
                    "' -o x.gif 2>/dev/null"),
              0);
    for (size_t i = 0; i < ours.size(); ++i) {
      char suffix[24];  // room for any size_t
      std::snprintf(suffix, sizeof suffix, ".%03zu", i);
      TGifImage single;
      ASSERT_EQ(Load(single, ReadFile(dir + "/x.gif" + suffix)).error, L"");
      TGifCompositor c(single);
      ASSERT_TRUE(c.Next());
      EXPECT_EQ(Normalised(c.Rgba()), Normalised(ours[i])) << "unoptimised frame " << i;
    }
  }
  EXPECT_TRUE(sawLocal);
}
#endif

TEST(GifSchedule, DelaysWaitsAndPasses) {
  struct DelayCase {
    int delay;
    bool threaded;
    int units;
  } delays[] = {{0, true, 10}, {1, true, 3}, {2, false, 3}, {7, true, 7}, {5000, true, 5000}, {5000, false, 1000}};
  for (const DelayCase& c : delays) EXPECT_EQ(GifFrameDelayUnits(c.delay, c.threaded), c.units) << c.delay;

  struct WaitCase {
    int units, speed;
    int64_t elapsed, lastWait;
    bool threaded;
    int64_t ms;
  } waits[] = {
      {10, 100, 0, 0, true, 120},                               // no delay given: 10 units of 12 ms
      {3, 100, 0, 0, true, 36},                                 // delay 1 raised to 3
      {7, 100, 0, 0, true, 84},   {7, 200, 0, 0, true, 42},     // double speed halves
      {10, 200, 0, 0, true, 60},  {7, 100, 104, 84, true, 74},  // 20 ms overrun: half of it comes off
      {7, 50, 0, 0, true, 168},   {7, 0, 0, 0, true, -1},       // speed 0: until woken
      {7, 0, 0, 0, false, 12000}, {1, 300, 0, 0, true, 4},      // 12 * 100 / 300, rounded
  };
  for (const WaitCase& c : waits)
    EXPECT_EQ(GifWaitMs(c.units, c.speed, c.elapsed, c.lastWait, c.threaded), c.ms) << c.units << " at " << c.speed;

  EXPECT_EQ(GifPassCount(false, 0, false, true), 1);  // no looping extension: once
  EXPECT_EQ(GifPassCount(true, 0, false, true), -1);  // count 0: endless
  EXPECT_EQ(GifPassCount(true, 0, false, false), 1);  // ... but not inside a draw call
  EXPECT_EQ(GifPassCount(true, 2, false, true), 2);
  EXPECT_EQ(GifPassCount(true, 2, true, false), -1);
}
