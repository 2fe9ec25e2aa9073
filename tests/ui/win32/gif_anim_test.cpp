// The GIF painter through real GDI: the frames it paints equal the
// portable compositor's, single frames never start a painter, loop counts
// give their passes, and freeing a picture wakes and joins a painter that
// sits in a long delay.
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <psapi.h>
#include <stdexcept>

#include "framework/threads.h"
#include "tests/ui/gif_test_util.h"
#include "ui/core/gif/gif_compose.h"
#include "ui/gif/gif_picture.h"
using namespace base;
using namespace ui;

using namespace giftest;

namespace {

// Magenta, a colour outside the grey global table of the test files, so a pixel of this colour can
// be read back as "nothing was painted here".
constexpr COLORREF kKey = RGB(255, 0, 255);

// Three frames over a 6x4 screen: transparency, a local table, and the
// disposals none, background and previous.
Bytes Animation(int loops, int delay) {
  // With a code size of 2, code 4 clears the LZW table and 5 ends the data; 0 to 3 are pixel
  // indices. The middle frame therefore holds the indices 2, 3, 1, 0, which
  // ASetFramePaletteRendersTheFrameInItsColours relies on. The last frame's disposal, previous,
  // can only show on a further pass.
  return Cat({Header(6, 4, 2),
              Netscape(loops),
              Gce(1, delay, true, 0),
              Descriptor(0, 0, 6, 4),
              CodeData(2, {{4, 3}, {1, 3}, {1, 3}, {2, 3}, {3, 4}, {0, 4}, {1, 4}, {2, 4}, {3, 4},
                           {1, 4}, {1, 4}, {2, 4}, {0, 4}, {0, 4}, {3, 4}, {3, 4}, {1, 5}, {2, 5},
                           {0, 5}, {1, 5}, {2, 5}, {3, 5}, {1, 5}, {1, 5}, {0, 5}, {5, 5}}),
              Gce(2, delay, false, 0),
              Descriptor(1, 1, 2, 2, false, 2),
              CodeData(2, {{4, 3}, {2, 3}, {3, 3}, {1, 3}, {0, 4}, {5, 4}}),
              Gce(3, delay, true, 1),
              Descriptor(2, 0, 3, 2),
              CodeData(2, {{4, 3}, {1, 3}, {3, 3}, {2, 3}, {1, 4}, {3, 4}, {2, 4}, {5, 4}}),
              {';'}});
}

// Loads before any handler is attached, so tests that count OnChange calls start from zero. The
// caller owns the picture and can free it early to test the shutdown of a painter.
std::unique_ptr<TGifPicture> Picture(const Bytes& bytes) {
  auto p = std::make_unique<TGifPicture>();
  TMemoryStream ms(bytes);
  p->LoadFromStream(ms);
  return p;
}

// The composed bitmap as RGBA with the key colour read as see-through.
Bytes ComposedRgba(TGifPicture& pic) {
  // Call this only while an animation is being painted, normally from OnAfterFrame: a still
  // picture has no composed bitmap and the dereference would be of null. GDI batches its drawing,
  // so it is flushed before the pixel memory is read.
  TBitmap& bmp = *pic.ComposedBitmap();
  ::GdiFlush();
  Bytes out;
  for (int y = 0; y < bmp.Height(); ++y) {
    const uint8_t* row = bmp.ScanLine(y);
    for (int x = 0; x < bmp.Width(); ++x) {
      const uint8_t b = row[x * 4], g = row[x * 4 + 1], r = row[x * 4 + 2];
      // Rows are stored blue, green, red. The key colour reached the composed bitmap from the
      // canvas behind it, so it becomes four zero bytes, the form in which the compositor reports
      // an unpainted pixel.
      if (RGB(r, g, b) == kKey)
        out.insert(out.end(), {0, 0, 0, 0});
      else
        out.insert(out.end(), {r, g, b, 255});
    }
  }
  return out;
}

// A 32-bit canvas filled with the key colour. The pixel readers step four bytes per pixel, so the
// format must stay 32-bit.
std::unique_ptr<TBitmap> KeyedCanvas(int w, int h) {
  auto bmp = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
  fw::BrushHandle brush(::CreateSolidBrush(kKey));
  RECT r{0, 0, w, h};
  ::FillRect(bmp->Canvas().Handle(), &r, brush.Get());
  return bmp;
}

}  // namespace

// The same bytes are decoded twice: once into a model stepped by the portable compositor for the
// expected frames, once into a picture painted through GDI.
TEST(GifAnim, FramesThroughGdiEqualTheCompositor) {
  const Bytes file = Animation(1, 1);
  TGifImage model;
  ASSERT_EQ(Load(model, file).error, L"");
  std::vector<Bytes> want;
  {
    TGifCompositor c(model);
    while (c.Next()) want.push_back(c.Rgba());
  }
  auto pic = Picture(file);
  pic->PaintOptions = poTransparent | poAnimate;
  pic->AnimationSpeed = 10000;  // a few ms a frame; the waits are not what is tested here
  std::vector<Bytes> got;
  // Each frame has to be copied here, since the next one is painted into the same composed bitmap.
  pic->OnAfterFrame = [&](TGifPainter&) { got.push_back(ComposedRgba(*pic)); };
  auto canvas = KeyedCanvas(6, 4);
  pic->Draw(canvas->Canvas(), RECT{0, 0, 6, 4});
  // These options do not ask for a thread, so the whole animation runs inside Draw: its painter is
  // gone and the list of frames is complete on return.
  EXPECT_EQ(pic->PainterCount(), 0);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "frame " << i;
}

// The loop number counts whole passes, not extra ones: 2 loops of the three-frame animation give 6
// frames and one OnRepeat, 3 loops give 9 frames and two.
TEST(GifAnim, LoopCountsGiveTheirPasses) {
  struct Case {
    int loops;
    bool withExtension;
    uint16_t options;
    int frames;
  } cases[] = {
      {2, true, poTransparent | poAnimate | poRepeat, 6},
      {3, true, poTransparent | poAnimate | poRepeat, 9},
      {0, true, poTransparent | poAnimate | poRepeat, 3},  // endless only for threaded painters
      {2, true, poTransparent | poAnimate, 3},             // without poRepeat: one pass
      {0, false, poTransparent | poAnimate | poRepeat, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loops << " loops, options " << c.options);
    Bytes file = Animation(c.loops, 1);
    if (!c.withExtension) {
      const Bytes ns = Netscape(c.loops);
      // Cuts the loop extension out by searching for the bytes Animation put in. Both searches are
      // evaluated before erase changes the buffer, so the two iterators belong to the same
      // contents. The block must be present: otherwise the second iterator would be moved past the
      // end.
      file.erase(std::search(file.begin(), file.end(), ns.begin(), ns.end()),
                 std::search(file.begin(), file.end(), ns.begin(), ns.end()) + static_cast<std::ptrdiff_t>(ns.size()));
    }
    auto pic = Picture(file);
    pic->PaintOptions = c.options;
    pic->AnimationSpeed = 10000;
    int frames = 0, repeats = 0;
    pic->OnAfterFrame = [&](TGifPainter&) { ++frames; };
    pic->OnRepeat = [&](TGifPainter&) { ++repeats; };
    auto canvas = KeyedCanvas(6, 4);
    pic->Draw(canvas->Canvas(), RECT{0, 0, 6, 4});
    EXPECT_EQ(frames, c.frames);
    // OnRepeat fires between passes, not after the last: 9 frames are 3 passes and so 2 repeats, 3
    // frames are 1 pass and none.
    EXPECT_EQ(repeats, c.frames / 3 - 1);
  }
}

TEST(GifAnim, SingleFrameNeverStartsAPainter) {
  // The table has only two colours, yet the code size is 2, the smallest the GIF format allows;
  // clear and end are therefore still 4 and 5. The pixels are index 0, black, and index 1, white.
  const Bytes file =
      Cat({Header(2, 1, 1), Descriptor(0, 0, 2, 1), CodeData(2, {{4, 3}, {0, 3}, {1, 3}, {5, 3}}), {';'}});
  auto pic = Picture(file);
  bool painted = false;
  pic->OnAfterFrame = [&](TGifPainter&) { painted = true; };
  auto canvas = KeyedCanvas(2, 1);
  pic->Draw(canvas->Canvas(), RECT{0, 0, 2, 1});
  EXPECT_FALSE(painted);
  EXPECT_EQ(pic->PainterCount(), 0);
  // A still picture is drawn straight from its rendered frame, so no composed bitmap is ever made
  // for it.
  EXPECT_EQ(pic->ComposedBitmap(), nullptr);
  ::GdiFlush();
  const uint8_t* row = canvas->ScanLine(0);
  EXPECT_EQ(RGB(row[2], row[1], row[0]), RGB(0, 0, 0));
  EXPECT_EQ(RGB(row[6], row[5], row[4]), RGB(255, 255, 255));
}

TEST(GifAnim, FreeingThePictureWakesAndJoinsAPainterInALongDelay) {
  fw::InitSynchronize();
  // Delay 100 units: 1.2 s a frame, endless loop, threaded.
  auto pic = Picture(Animation(0, 100));
  pic->PaintOptions = kGifDefaultPaintOptions;
  // Atomic because the loop below polls it while the painter runs on its own thread.
  std::atomic<int> frames{0};
  HANDLE thread = nullptr;
  // The handle is duplicated because the painter's own may be closed along with the painter, and
  // the test has to wait on the thread afterwards. It is stored before the counter goes up, so
  // once the loop sees a frame the handle can be read.
  pic->OnAfterFrame = [&](TGifPainter& p) {
    if (!thread)
      ::DuplicateHandle(::GetCurrentProcess(), p.Handle(), ::GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0);
    ++frames;
  };
  auto canvas = KeyedCanvas(6, 4);
  pic->Draw(canvas->Canvas(), RECT{0, 0, 6, 4});
  // Draw has returned while its painter is still alive, unlike in the unthreaded tests.
  EXPECT_EQ(pic->PainterCount(), 1);
  // The first frame is painted at once; the painter then sits in its delay.
  const ULONGLONG end = ::GetTickCount64() + 10000;
  // The loop serves calls the painter hands to this thread; just sleeping could leave it waiting
  // for them. The ten-second limit turns a painter that never starts into a failed assertion
  // instead of a hang.
  while (frames == 0 && ::GetTickCount64() < end)
    if (!fw::CheckSynchronize()) ::Sleep(1);
  ASSERT_GE(frames.load(), 1);
  ASSERT_NE(thread, nullptr);
  pic.reset();  // joins the painter
  // The timeout is zero on purpose: the thread must already have ended when reset returns. A
  // longer wait would let a missing join pass unnoticed.
  EXPECT_EQ(::WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  ::CloseHandle(thread);
}

TEST(GifAnim, RegisteredForGifFiles) {
  RegisterGifPicture();
  // Registration has to come first, as the lookup goes by extension. The extension is given
  // without a dot and in capitals.
  auto g = TPicture::CreateForExtension(L"GIF");
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->ClassName(), L"TGifPicture");
  // Saving goes through a temporary file; a failed save leaves nothing.
  TGifPicture empty;
  const std::wstring path = L"gif_anim_unsaved.gif";
  EXPECT_THROW(empty.SaveToFile(path), EGifError);
  // The path is relative to the working directory, so a file of this name already lying there
  // would fail the check too.
  EXPECT_EQ(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(GifAnim, APaintersErrorReachesTheDrawCall) {
  auto pic = Picture(Animation(1, 1));
  pic->PaintOptions = poTransparent | poAnimate;
  pic->AnimationSpeed = 10000;
  int before = 0;
  // Throwing at the second frame rather than the first makes the error arise in the middle of a
  // running animation, after one frame has been painted completely.
  pic->OnBeforeFrame = [&](TGifPainter&) {
    if (++before == 2) throw EGifError(L"painter failed");
  };
  auto canvas = KeyedCanvas(6, 4);
  // A try block is used instead of EXPECT_THROW so that the message can be compared as well: the
  // caller must get the painter's own error, not a general replacement.
  try {
    pic->Draw(canvas->Canvas(), RECT{0, 0, 6, 4});
    ADD_FAILURE() << "the draw call should fail";
  } catch (const EGifError& e) {
    EXPECT_EQ(e.Message(), L"painter failed");
  }
  // The failed painter must also have been taken off the picture's list.
  EXPECT_EQ(pic->PainterCount(), 0);
}

TEST(GifAnim, DitheredFramesUseTheWebPaletteAndKeepTransparency) {
  // Greys that are not web colours, one transparent pixel.
  const Bytes file = Cat({Header(4, 1, 2),
                          Gce(0, 0, true, 3),
                          Descriptor(0, 0, 4, 1),
                          CodeData(2, {{4, 3}, {1, 3}, {2, 3}, {1, 3}, {3, 4}, {5, 4}}),
                          {';'}});
  auto pic = Picture(file);
  pic->PaintOptions = poTransparent | poDither;  // dithering whatever the display
  ASSERT_TRUE(pic->DitheringApplies());
  auto canvas = KeyedCanvas(4, 1);
  pic->Draw(canvas->Canvas(), RECT{0, 0, 4, 1});
  ::GdiFlush();
  const uint8_t* row = canvas->ScanLine(0);
  // Web colours have channel levels in steps of 51, from 0 to 255. The source greys 85 and 170
  // leave remainders of 34 and 17, so undithered pixels would fail here. The fourth byte of each
  // pixel is not a colour and is skipped.
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(row[x * 4 + c] % 51, 0) << x;
  // Bytes 12 to 14 are the fourth pixel, the transparent one: dithering must leave the canvas
  // showing there.
  EXPECT_EQ(RGB(row[14], row[13], row[12]), kKey);
}

TEST(GifAnim, TransparentBlitsAtOwnSizeAndStretched) {
  // White, then a transparent pixel.
  const Bytes file = Cat({Header(2, 1, 1),
                          Gce(0, 0, true, 0),
                          Descriptor(0, 0, 2, 1),
                          CodeData(2, {{4, 3}, {1, 3}, {0, 3}, {5, 3}}),
                          {';'}});
  auto pic = Picture(file);
  pic->PaintOptions = poTransparent;
  for (int scale : {1, 3}) {
    SCOPED_TRACE(scale);
    auto canvas = KeyedCanvas(2 * scale, scale);
    // Blits through a monochrome mask depend on the text and background colours of the DC. Unusual
    // values are set so that a draw which changes them without restoring them is noticed.
    HDC dc = canvas->Canvas().Handle();
    ::SetTextColor(dc, RGB(1, 2, 3));
    ::SetBkColor(dc, RGB(4, 5, 6));
    pic->Draw(canvas->Canvas(), RECT{0, 0, 2 * scale, scale});
    EXPECT_EQ(::GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(::GetBkColor(dc), RGB(4, 5, 6));
    ::GdiFlush();
    for (int y = 0; y < scale; ++y) {
      const uint8_t* row = canvas->ScanLine(y);
      // At scale 3 the canvas is 6 x 3: columns 0 to 2 come from the white pixel and 3 to 5 from
      // the transparent one, which must still show the key.
      for (int x = 0; x < 2 * scale; ++x)
        EXPECT_EQ(RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]), x < scale ? RGB(255, 255, 255) : kKey)
            << x << "," << y;
    }
  }
}

namespace {

// Reads one pixel of a 32-bit bitmap. It flushes GDI on each call, so it can be used from inside a
// paint event as well as after Draw.
COLORREF PixelAt(TBitmap& bmp, int x, int y) {
  ::GdiFlush();
  const uint8_t* p = bmp.ScanLine(y) + x * 4;
  return RGB(p[2], p[1], p[0]);
}

}  // namespace

TEST(GifAnim, TileRepeatsThePictureAtItsOwnSize) {
  // Black, white: drawn tiled across 5x2, and stretched without poTile.
  const Bytes still =
      Cat({Header(2, 1, 1), Descriptor(0, 0, 2, 1), CodeData(2, {{4, 3}, {0, 3}, {1, 3}, {5, 3}}), {';'}});
  auto pic = Picture(still);
  for (bool tile : {true, false}) {
    SCOPED_TRACE(tile);
    pic->PaintOptions = tile ? poTile : 0;
    auto canvas = KeyedCanvas(5, 2);
    pic->Draw(canvas->Canvas(), RECT{0, 0, 5, 2});
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) {
        // Tiled, the two-pixel picture gives black, white, black, white, black, its third copy cut
        // off at the edge. Stretched, column x shows source pixel x * 2 / 5 rounded down: 0, 0, 0,
        // 1, 1, so white starts at column 3.
        const bool white = tile ? (x % 2) == 1 : x >= 3;
        EXPECT_EQ(PixelAt(*canvas, x, y), white ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x << "," << y;
      }
  }
  // An animation's composed bitmap is tiled the same way.
  auto anim = Picture(Animation(1, 1));
  anim->PaintOptions = poTransparent | poAnimate | poTile;
  anim->AnimationSpeed = 10000;
  // Twice the width of the animation at its own height, so exactly two copies fit and column x
  // must match column x + 6.
  auto canvas = KeyedCanvas(12, 4);
  anim->Draw(canvas->Canvas(), RECT{0, 0, 12, 4});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(*canvas, x, y), PixelAt(*canvas, x + 6, y)) << x << "," << y;
}

TEST(GifAnim, CheckTargetEndsThePainterWhenTheDcIsGone) {
  for (bool check : {true, false}) {
    SCOPED_TRACE(check);
    auto pic = Picture(Animation(1, 1));
    pic->PaintOptions = poTransparent | poAnimate | poPaintDirect | (check ? poCheckTarget : 0);
    pic->AnimationSpeed = 10000;
    HDC dc = ::CreateCompatibleDC(nullptr);
    // A fresh memory DC is monochrome and so is a bitmap made from it; that is enough, as the test
    // counts frames and never looks at pixels.
    fw::BitmapHandle surface(::CreateCompatibleBitmap(dc, 6, 4));
    ::SelectObject(dc, surface.Get());
    int painted = 0, ended = 0;
    // Deleting the DC after the first frame takes the target away in the middle of the animation.
    // It also releases the bitmap selected into it, so the surface handle can free that bitmap at
    // the end of the round.
    pic->OnAfterFrame = [&](TGifPainter&) {
      if (++painted == 1) ::DeleteDC(dc);
    };
    pic->OnAnimationEnd = [&](TGifPainter&) { ++ended; };
    {
      TCanvas canvas(dc);
      pic->Draw(canvas, RECT{0, 0, 6, 4});
    }
    // With the check the painter stops before frame two. Without it the painter goes on through
    // all three frames, although the drawing no longer has a target.
    EXPECT_EQ(painted, check ? 1 : 3);
    EXPECT_EQ(pic->PainterCount(), 0);
  }
}

TEST(GifAnim, ClearOnRepeatRestoresTheBackgroundEachPass) {
  // Frame 0 leaves its right pixel see-through, frame 1 paints it white;
  // both keep what they drew (disposal 1), two passes.
  const Bytes file = Cat({Header(2, 1, 2),
                          Netscape(2),
                          Gce(1, 1, true, 0),
                          Descriptor(0, 0, 2, 1),
                          CodeData(2, {{4, 3}, {1, 3}, {0, 3}, {5, 3}}),
                          Gce(1, 1, false, 0),
                          Descriptor(1, 0, 1, 1),
                          CodeData(2, {{4, 3}, {3, 3}, {5, 3}}),
                          {';'}});
  for (bool clear : {true, false}) {
    SCOPED_TRACE(clear);
    auto pic = Picture(file);
    pic->PaintOptions = poTransparent | poAnimate | poRepeat | (clear ? poClearOnRepeat : 0);
    pic->AnimationSpeed = 10000;
    std::vector<COLORREF> right;
    // Records the right pixel only, the one frame 0 leaves see-through; it shows whether white
    // from the previous pass survives.
    pic->OnAfterFrame = [&](TGifPainter&) { right.push_back(PixelAt(*pic->ComposedBitmap(), 1, 0)); };
    auto canvas = KeyedCanvas(2, 1);
    pic->Draw(canvas->Canvas(), RECT{0, 0, 2, 1});
    const COLORREF white = RGB(255, 255, 255);
    // Two passes of two frames. The third value tells the options apart: frame 0 of the second
    // pass shows the key if the background was restored, and otherwise the white left by frame 1.
    EXPECT_EQ(right, (std::vector<COLORREF>{kKey, white, clear ? kKey : white, white}));
  }
}

TEST(GifAnim, DisposedFramesTakeTheDrawBackgroundColour) {
  for (TColor colour : {TColor{RGB(0, 0, 200)}, kGifNoColor}) {
    auto pic = Picture(Animation(1, 1));
    pic->PaintOptions = poAnimate;  // opaque: disposal fills with a colour
    pic->AnimationSpeed = 10000;
    pic->DrawBackgroundColor = colour;
    std::vector<COLORREF> seen;
    // Pixel (1, 1) is the top left corner of the middle frame, whose disposal is background. The
    // last frame starts at column 2 and cannot cover it.
    pic->OnAfterFrame = [&](TGifPainter&) { seen.push_back(PixelAt(*pic->ComposedBitmap(), 1, 1)); };
    auto canvas = KeyedCanvas(6, 4);
    pic->Draw(canvas->Canvas(), RECT{0, 0, 6, 4});
    ASSERT_EQ(seen.size(), 3u);
    // Frame 1 is restored to the background once shown; frame 2 leaves
    // that pixel alone. The picture's own background is entry 0, black.
    EXPECT_EQ(seen[2], colour == kGifNoColor ? RGB(0, 0, 0) : RGB(0, 0, 200));
  }
}

TEST(GifAnim, PalettesFollowTheColourTables) {
  auto pic = Picture(Animation(1, 1));
  pic->PaintOptions = poTransparent | poAnimate;
  auto entries = [](HPALETTE p) {
    std::vector<COLORREF> out;
    PALETTEENTRY e[256];
    // GetPaletteEntries returns how many entries it copied, so the list is as long as the palette
    // and not 256.
    const UINT n = ::GetPaletteEntries(p, 0, 256, e);
    for (UINT i = 0; i < n; ++i) out.push_back(RGB(e[i].peRed, e[i].peGreen, e[i].peBlue));
    return out;
  };
  HPALETTE global = pic->Palette();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(entries(global),
            (std::vector<COLORREF>{RGB(0, 0, 0), RGB(85, 85, 85), RGB(170, 170, 170), RGB(255, 255, 255)}));
  EXPECT_EQ(pic->Palette(), global);  // cached
  const TGifColorMap& local = pic->Image().Frame(1).ColorMap();
  ASSERT_EQ(local.Count(), 4);
  const std::vector<COLORREF> frame1 = entries(pic->FramePalette(1));
  ASSERT_EQ(frame1.size(), 4u);
  // The colour map is packed as three bytes a colour, so entry 3 occupies bytes 9 to 11.
  EXPECT_EQ(frame1[3], RGB(local.Data()[9], local.Data()[10], local.Data()[11]));
  EXPECT_EQ(pic->FramePalette(0), global);  // no local table: the picture's

  // New content brings its own palette.
  TMemoryStream two(
      Cat({Header(2, 1, 1), Descriptor(0, 0, 2, 1), CodeData(2, {{4, 3}, {0, 3}, {1, 3}, {5, 3}}), {';'}}));
  pic->LoadFromStream(two);
  // A palette cached from the old content would still have four entries here. The references taken
  // from the old image must not be used after the load.
  EXPECT_EQ(entries(pic->Palette()), (std::vector<COLORREF>{RGB(0, 0, 0), RGB(255, 255, 255)}));

  auto dithered = Picture(Animation(1, 1));
  dithered->PaintOptions = poDither;
  // 216 is 6 x 6 x 6, six levels for each channel: with dithering the web palette replaces the
  // file's own table.
  EXPECT_EQ(entries(dithered->Palette()).size(), 216u);
}

TEST(GifAnim, RenderingReportsProgressAndAnAbortLeavesTheFrameUndrawn) {
  const Bytes still =
      Cat({Header(2, 1, 1), Descriptor(0, 0, 2, 1), CodeData(2, {{4, 3}, {0, 3}, {1, 3}, {5, 3}}), {';'}});
  auto pic = Picture(still);
  pic->PaintOptions = 0;
  std::vector<TGifProgressStage> stages;
  bool abort = true;
  // The handler throws out of the rendering itself. Draw is called without a try block, so the
  // test also shows that this abort stays inside the draw call, unlike an error from a painter's
  // event.
  pic->Image().OnProgress = [&](TGifProgressStage s, int, bool, const std::wstring& m) {
    EXPECT_EQ(m, L"Rendering...");
    stages.push_back(s);
    if (abort) throw std::runtime_error("stop");
  };
  auto canvas = KeyedCanvas(2, 1);
  pic->Draw(canvas->Canvas(), RECT{0, 0, 2, 1});
  EXPECT_EQ(PixelAt(*canvas, 1, 0), kKey);
  abort = false;
  stages.clear();
  // The aborted rendering must not have been kept as a finished bitmap: this draw has to start
  // over and run from the first stage to the last.
  pic->Draw(canvas->Canvas(), RECT{0, 0, 2, 1});
  EXPECT_EQ(PixelAt(*canvas, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(stages.front(), TGifProgressStage::psStarting);
  EXPECT_EQ(stages.back(), TGifProgressStage::psEnding);
  stages.clear();
  pic->Draw(canvas->Canvas(), RECT{0, 0, 2, 1});
  EXPECT_TRUE(stages.empty());  // rendered once, kept
}

namespace {

// Frame `index` of the model as RGBA, transparent pixels alpha 0.
Bytes FrameRgba(const TGifSubImage& frame, bool withAlpha) {
  Bytes out;
  for (size_t i = 0; i < frame.PixelCount(); ++i) {
    const uint8_t v = frame.Data()[i];
    const TGifColor c = frame.IndexColor(v);
    const bool clear = withAlpha && frame.Transparent() && v == frame.TransparentIndex();
    out.insert(out.end(), {GifRed(c), GifGreen(c), GifBlue(c), static_cast<uint8_t>(clear ? 0 : 255)});
  }
  return out;
}

Bytes BitmapRgba(TBitmap& bmp) {
  ::GdiFlush();
  // Anything other than 32-bit is read as three bytes a pixel, so only 32-bit and 24-bit bitmaps
  // may be passed. Pixels without an alpha byte are reported as opaque.
  const int bpp = bmp.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
  Bytes out;
  for (int y = 0; y < bmp.Height(); ++y) {
    const uint8_t* row = bmp.ScanLine(y);
    for (int x = 0; x < bmp.Width(); ++x) {
      const uint8_t* p = row + x * bpp;
      out.insert(out.end(), {p[2], p[1], p[0], static_cast<uint8_t>(bpp == 4 ? p[3] : 255)});
    }
  }
  return out;
}

// LOGPALETTE is declared with a single entry, so this struct repeats its layout with room for 256;
// more colours than that would overrun it. The caller owns the returned handle and must delete it.
HPALETTE NewPalette(const std::vector<COLORREF>& colours) {
  struct {
    WORD version, count;
    PALETTEENTRY entries[256];
  } lp{0x300, static_cast<WORD>(colours.size()), {}};
  for (size_t i = 0; i < colours.size(); ++i)
    lp.entries[i] = {GetRValue(colours[i]), GetGValue(colours[i]), GetBValue(colours[i]), 0};
  return ::CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
}

std::vector<COLORREF> Entries(HPALETTE p) {
  std::vector<COLORREF> out;
  PALETTEENTRY e[256];
  const UINT n = ::GetPaletteEntries(p, 0, 256, e);
  for (UINT i = 0; i < n; ++i) out.push_back(RGB(e[i].peRed, e[i].peGreen, e[i].peBlue));
  return out;
}

}  // namespace

TEST(GifAnim, AFrameAssignedToABitmapCopiesItsRenderedPixels) {
  auto pic = Picture(Animation(1, 1));
  pic->PaintOptions = poTransparent | poAnimate;
  // A transparent frame over the whole screen, a frame with a local table
  // inside it, and a transparent partial frame; a 32-bit target keeps the
  // transparency as alpha, a 24-bit one only the colours.
  for (int i = 0; i < 3; ++i) {
    const TGifSubImage& frame = pic->Image().Frame(i);
    for (TPixelFormat format : {TPixelFormat::pf32bit, TPixelFormat::pf24bit}) {
      // The odd size proves that AssignTo resizes its target; the format, on the other hand, must
      // be kept, since it decides whether alpha is copied.
      TBitmap target(9, 9, format);  // another size beforehand
      pic->AssignTo(i, target);
      ASSERT_EQ(target.Width(), frame.Width()) << i;
      ASSERT_EQ(target.Height(), frame.Height()) << i;
      EXPECT_EQ(BitmapRgba(target), FrameRgba(frame, format == TPixelFormat::pf32bit)) << "frame " << i;
    }
  }
  TBitmap target;
  // Valid indices are 0 to 2: the first one past the end and a negative one must both be refused.
  EXPECT_THROW(pic->AssignTo(3, target), std::out_of_range);
  EXPECT_THROW(pic->AssignTo(-1, target), std::out_of_range);
}

TEST(GifAnim, ASetFramePaletteRendersTheFrameInItsColours) {
  auto pic = Picture(Animation(1, 1));
  pic->PaintOptions = poTransparent | poAnimate;
  int changes = 0;
  pic->OnChange = [&] { ++changes; };
  const TGifSubImage& frame = pic->Image().Frame(1);
  // The expected bytes further down are worked out by hand from these four indices, so the test
  // stops if the frame's data changes.
  ASSERT_EQ(Bytes(frame.Data(), frame.Data() + frame.PixelCount()), (Bytes{2, 3, 1, 0}));
  TBitmap before(1, 1, TPixelFormat::pf24bit);
  // Renders the frame once with its own colours. Setting a palette then has a finished bitmap to
  // discard, which is what makes it report a change.
  pic->AssignTo(1, before);
  ASSERT_EQ(BitmapRgba(before), FrameRgba(frame, false));

  const std::vector<COLORREF> mine{RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(200, 200, 0)};
  HPALETTE given = NewPalette(mine);
  ASSERT_NE(given, nullptr);
  pic->SetFramePalette(1, given);
  EXPECT_EQ(changes, 1);  // the rendered bitmap showed other colours
  HPALETTE framePalette = pic->FramePalette(1);
  EXPECT_NE(framePalette, given);  // the picture keeps a copy ...
  EXPECT_EQ(Entries(framePalette), mine);
  EXPECT_TRUE(::DeleteObject(given));  // ... and the caller its own handle
  TBitmap after(1, 1, TPixelFormat::pf24bit);
  pic->AssignTo(1, after);
  // Indices 2, 3, 1, 0 looked up in the new palette give blue, yellow, green and red, each with
  // the alpha 255 that BitmapRgba adds.
  EXPECT_EQ(BitmapRgba(after), (Bytes{0, 0, 200, 255, 200, 200, 0, 255, 0, 200, 0, 255, 200, 0, 0, 255}));

  // The same colours again keep the bitmap; a short palette reads the
  // indices past its end as entry 0.
  HPALETTE same = NewPalette(mine);
  pic->SetFramePalette(1, same);
  ::DeleteObject(same);
  EXPECT_EQ(changes, 1);
  HPALETTE two = NewPalette({RGB(10, 20, 30), RGB(40, 50, 60)});
  pic->SetFramePalette(1, two);
  ::DeleteObject(two);
  EXPECT_EQ(changes, 2);
  pic->AssignTo(1, after);
  // Only entries 0 and 1 exist. Indices 2 and 3 fall back to entry 0, index 1 gives 40, 50, 60,
  // and index 0 gives entry 0 itself.
  EXPECT_EQ(BitmapRgba(after), (Bytes{10, 20, 30, 255, 10, 20, 30, 255, 40, 50, 60, 255, 10, 20, 30, 255}));

  // Null goes back to the local table.
  pic->SetFramePalette(1, nullptr);
  EXPECT_EQ(changes, 3);
  pic->AssignTo(1, after);
  EXPECT_EQ(BitmapRgba(after), FrameRgba(frame, false));
  EXPECT_EQ(Entries(pic->FramePalette(1)).size(), 4u);

  // A frame without a local table leaves the picture's palette alone.
  HPALETTE global = pic->Palette();
  const std::vector<COLORREF> globalColours = Entries(global);
  HPALETTE red = NewPalette({RGB(255, 0, 0)});
  pic->SetFramePalette(0, red);
  ::DeleteObject(red);
  EXPECT_EQ(Entries(pic->FramePalette(0)), (std::vector<COLORREF>{RGB(255, 0, 0)}));
  EXPECT_EQ(Entries(pic->Palette()), globalColours);
  // Frame 2 has no table of its own either, yet it still follows the picture: the palette set on
  // frame 0 belongs to that frame alone.
  EXPECT_EQ(Entries(pic->FramePalette(2)), globalColours);

  // What is no palette is refused and changes nothing.
  fw::BrushHandle brush(::CreateSolidBrush(RGB(1, 2, 3)));
  // A brush is a valid GDI handle of the wrong kind, so checking for null would not be enough to
  // refuse it.
  EXPECT_THROW(pic->SetFramePalette(0, reinterpret_cast<HPALETTE>(brush.Get())), EInvalidGraphic);
  EXPECT_EQ(Entries(pic->FramePalette(0)), (std::vector<COLORREF>{RGB(255, 0, 0)}));
  HPALETTE any = NewPalette({RGB(1, 1, 1)});
  EXPECT_THROW(pic->SetFramePalette(3, any), std::out_of_range);
  ::DeleteObject(any);
}

TEST(GifAnim, ADitheredFrameKeepsTheWebColoursWhateverPaletteIsSet) {
  auto pic = Picture(Animation(1, 1));
  pic->PaintOptions = poDither;
  int changes = 0;
  pic->OnChange = [&] { ++changes; };
  TBitmap target(1, 1, TPixelFormat::pf24bit);
  pic->AssignTo(1, target);
  // The frame is rendered before the palette is set, so a wrongly discarded bitmap would show up
  // as a change and wrong colours as a difference from these bytes.
  const Bytes dithered = BitmapRgba(target);
  HPALETTE mine = NewPalette({RGB(200, 0, 0), RGB(0, 200, 0)});
  pic->SetFramePalette(1, mine);
  ::DeleteObject(mine);
  EXPECT_EQ(changes, 0);
  // The palette reported is still the web palette, not the two colours just set.
  EXPECT_EQ(Entries(pic->FramePalette(1)).size(), 216u);
  pic->AssignTo(1, target);
  EXPECT_EQ(BitmapRgba(target), dithered);
}

namespace {

// The frame as RGBA through Pixel, which reads frames without data too.
Bytes FramePixels(const TGifSubImage& frame, bool withAlpha) {
  Bytes out;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) {
      const uint8_t v = frame.Pixel(x, y);
      const TGifColor c = frame.IndexColor(v);
      const bool clear = withAlpha && frame.Transparent() && v == frame.TransparentIndex();
      out.insert(out.end(), {GifRed(c), GifGreen(c), GifBlue(c), static_cast<uint8_t>(clear ? 0 : 255)});
    }
  return out;
}

// The process's committed memory (Wine fills PagefileUsage, not PrivateUsage).
SIZE_T CommittedBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  // The size field tells the API which version of the structure it is filling and must be set
  // before the call.
  counters.cb = sizeof counters;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  return counters.PagefileUsage;
}

}  // namespace

// Frames without data (one index everywhere) are painted as the compositor
// shows them and copied whole, from a one-pixel bitmap: screen-sized ones
// cost no bitmap of their size.
TEST(GifAnim, FramesWithoutDataPaintAsTheCompositorFromOnePixel) {
  // The code size byte followed at once by the block terminator: an image with no codes at all.
  const Bytes noData = {2, 0};
  const Bytes file = Cat({Header(6, 4, 2),
                          Gce(1, 1, true, 0),
                          Descriptor(0, 0, 6, 4),
                          noData,  // all the transparent index
                          Gce(1, 1, false, 0),
                          Descriptor(1, 1, 3, 2),
                          noData,  // colour 0 over a part
                          Gce(2, 1, false, 0),
                          Descriptor(0, 0, 2, 4),
                          noData,  // colour 0, then cleared
                          Gce(1, 1, true, 1),
                          Descriptor(2, 0, 4, 3),
                          noData,  // colour 0, 1 being see-through
                          {';'}});
  TGifImage model;
  ASSERT_EQ(Load(model, file).error, L"");
  // Frames with empty data must survive loading; were they dropped, both sides of the comparison
  // below could agree on too few frames.
  ASSERT_EQ(model.Count(), 4);
  std::vector<Bytes> want;
  {
    TGifCompositor c(model);
    while (c.Next()) want.push_back(c.Rgba());
  }
  auto pic = Picture(file);
  pic->PaintOptions = poTransparent | poAnimate;
  pic->AnimationSpeed = 10000;
  std::vector<Bytes> got;
  pic->OnAfterFrame = [&](TGifPainter&) { got.push_back(ComposedRgba(*pic)); };
  auto canvas = KeyedCanvas(6, 4);
  pic->Draw(canvas->Canvas(), RECT{0, 0, 6, 4});
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "frame " << i;
  for (int i = 0; i < 4; ++i) {
    TBitmap target(1, 1, TPixelFormat::pf32bit);
    pic->AssignTo(i, target);
    // FramePixels is used because these frames have no data to index. The target starts at one
    // pixel and must grow to the whole frame, although it is filled from a one-pixel source.
    EXPECT_EQ(BitmapRgba(target), FramePixels(pic->Image().Frame(i), true)) << "frame " << i;
  }

  // Eight 4096x4096 frames without data drawn small: a bitmap of each
  // frame's size would take 128 MB.
  const int side = 4096;
  // At one byte a pixel, a 4096 x 4096 frame takes 16 MB and eight of them 128 MB.
  Bytes big = Header(side, side, 1);
  for (int i = 0; i < 8; ++i) big = Cat({big, Descriptor(0, 0, side, side), noData});
  big = Cat({big, {';'}});
  auto large = Picture(big);
  auto small = KeyedCanvas(64, 64);
  // Measured after the file is loaded and the canvas exists, so only what drawing allocates is
  // counted.
  const SIZE_T before = CommittedBytes();
  for (int i = 0; i < 8; ++i) large->DrawFrame(small->Canvas().Handle(), i, RECT{0, 0, 64, 64}, true);
  // The sizes are unsigned. If memory shrank, say from 50 to 40 MB, the smaller value is
  // subtracted and the result is about 0 instead of wrapping to a huge number.
  const SIZE_T grown = CommittedBytes() - std::min(before, CommittedBytes());
  // The limit equals one full-size frame at a byte a pixel, so even a single bitmap of that size
  // fails the test.
  EXPECT_LT(grown, SIZE_T{16} << 20) << "the frames took " << (grown >> 20) << " MB";
  const Bytes drawn = BitmapRgba(*small);
  // Low memory use alone would also be met by drawing nothing, so the first pixel must have turned
  // from the key to black.
  EXPECT_EQ(Bytes(drawn.begin(), drawn.begin() + 3), (Bytes{0, 0, 0})) << "colour 0 painted over the key";
}
