// The GIF painter through real GDI: the frames it paints equal the
// portable compositor's, single frames never start a painter, loop counts
// give their passes, and freeing a picture wakes and joins a painter that
// sits in a long delay.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "framework/threads.h"
#include "tests/ui/gif_test_util.h"
#include "ui/core/gif/gif_compose.h"
#include "ui/gif/gif_picture.h"

using namespace giftest;

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);

// Three frames over a 6x4 screen: transparency, a local table, and the
// disposals none, background and previous.
Bytes Animation(int loops, int delay) {
  return Cat({Header(6, 4, 2), Netscape(loops),
              Gce(1, delay, true, 0), Descriptor(0, 0, 6, 4),
              CodeData(2, {{4, 3}, {1, 3}, {1, 3}, {2, 3}, {3, 4}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {1, 4}, {1, 4},
                           {2, 4}, {0, 4}, {0, 4}, {3, 4}, {3, 4}, {1, 5}, {2, 5}, {0, 5}, {1, 5}, {2, 5}, {3, 5},
                           {1, 5}, {1, 5}, {0, 5}, {5, 5}}),
              Gce(2, delay, false, 0), Descriptor(1, 1, 2, 2, false, 2),
              CodeData(2, {{4, 3}, {2, 3}, {3, 3}, {1, 3}, {0, 4}, {5, 4}}),
              Gce(3, delay, true, 1), Descriptor(2, 0, 3, 2),
              CodeData(2, {{4, 3}, {1, 3}, {3, 3}, {2, 3}, {1, 4}, {3, 4}, {2, 4}, {5, 4}}),
              {';'}});
}

std::unique_ptr<TGifPicture> Picture(const Bytes& bytes) {
  auto p = std::make_unique<TGifPicture>();
  TMemoryStream ms(bytes);
  p->LoadFromStream(ms);
  return p;
}

// The composed bitmap as RGBA with the key colour read as see-through.
Bytes ComposedRgba(TGifPicture& pic) {
  TBitmap& bmp = *pic.ComposedBitmap();
  ::GdiFlush();
  Bytes out;
  for (int y = 0; y < bmp.Height(); ++y) {
    const uint8_t* row = bmp.ScanLine(y);
    for (int x = 0; x < bmp.Width(); ++x) {
      const uint8_t b = row[x * 4], g = row[x * 4 + 1], r = row[x * 4 + 2];
      if (RGB(r, g, b) == kKey)
        out.insert(out.end(), {0, 0, 0, 0});
      else
        out.insert(out.end(), {r, g, b, 255});
    }
  }
  return out;
}

std::unique_ptr<TBitmap> KeyedCanvas(int w, int h) {
  auto bmp = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
  fw::BrushHandle brush(::CreateSolidBrush(kKey));
  RECT r{0, 0, w, h};
  ::FillRect(bmp->Canvas().Handle(), &r, brush.Get());
  return bmp;
}

}  // namespace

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
  pic->OnAfterFrame = [&](TGifPainter&) { got.push_back(ComposedRgba(*pic)); };
  auto canvas = KeyedCanvas(6, 4);
  pic->Draw(canvas->Canvas(), RECT{0, 0, 6, 4});
  EXPECT_EQ(pic->PainterCount(), 0);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "frame " << i;
}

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
      file.erase(std::search(file.begin(), file.end(), ns.begin(), ns.end()), std::search(file.begin(), file.end(), ns.begin(), ns.end()) + static_cast<std::ptrdiff_t>(ns.size()));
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
    EXPECT_EQ(repeats, c.frames / 3 - 1);
  }
}

TEST(GifAnim, SingleFrameNeverStartsAPainter) {
  const Bytes file = Cat({Header(2, 1, 1), Descriptor(0, 0, 2, 1), CodeData(2, {{4, 3}, {0, 3}, {1, 3}, {5, 3}}), {';'}});
  auto pic = Picture(file);
  bool painted = false;
  pic->OnAfterFrame = [&](TGifPainter&) { painted = true; };
  auto canvas = KeyedCanvas(2, 1);
  pic->Draw(canvas->Canvas(), RECT{0, 0, 2, 1});
  EXPECT_FALSE(painted);
  EXPECT_EQ(pic->PainterCount(), 0);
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
  std::atomic<int> frames{0};
  HANDLE thread = nullptr;
  pic->OnAfterFrame = [&](TGifPainter& p) {
    if (!thread) ::DuplicateHandle(::GetCurrentProcess(), p.Handle(), ::GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0);
    ++frames;
  };
  auto canvas = KeyedCanvas(6, 4);
  pic->Draw(canvas->Canvas(), RECT{0, 0, 6, 4});
  EXPECT_EQ(pic->PainterCount(), 1);
  // The first frame is painted at once; the painter then sits in its delay.
  const ULONGLONG end = ::GetTickCount64() + 10000;
  while (frames == 0 && ::GetTickCount64() < end)
    if (!fw::CheckSynchronize()) ::Sleep(1);
  ASSERT_GE(frames.load(), 1);
  ASSERT_NE(thread, nullptr);
  pic.reset();  // joins the painter
  EXPECT_EQ(::WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  ::CloseHandle(thread);
}

TEST(GifAnim, RegisteredForGifFiles) {
  RegisterGifPicture();
  auto g = TPicture::CreateForExtension(L"GIF");
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->ClassName(), L"TGifPicture");
  // Saving goes through a temporary file; a failed save leaves nothing.
  TGifPicture empty;
  const std::wstring path = L"gif_anim_unsaved.gif";
  EXPECT_THROW(empty.SaveToFile(path), EGifError);
  EXPECT_EQ(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(GifAnim, APaintersErrorReachesTheDrawCall) {
  auto pic = Picture(Animation(1, 1));
  pic->PaintOptions = poTransparent | poAnimate;
  pic->AnimationSpeed = 10000;
  int before = 0;
  pic->OnBeforeFrame = [&](TGifPainter&) {
    if (++before == 2) throw EGifError(L"painter failed");
  };
  auto canvas = KeyedCanvas(6, 4);
  try {
    pic->Draw(canvas->Canvas(), RECT{0, 0, 6, 4});
    ADD_FAILURE() << "the draw call should fail";
  } catch (const EGifError& e) {
    EXPECT_EQ(e.Message(), L"painter failed");
  }
  EXPECT_EQ(pic->PainterCount(), 0);
}

TEST(GifAnim, DitheredFramesUseTheWebPaletteAndKeepTransparency) {
  // Greys that are not web colours, one transparent pixel.
  const Bytes file = Cat({Header(4, 1, 2), Gce(0, 0, true, 3), Descriptor(0, 0, 4, 1),
                          CodeData(2, {{4, 3}, {1, 3}, {2, 3}, {1, 3}, {3, 4}, {5, 4}}), {';'}});
  auto pic = Picture(file);
  pic->PaintOptions = poTransparent | poDither;  // dithering whatever the display
  ASSERT_TRUE(pic->DitheringApplies());
  auto canvas = KeyedCanvas(4, 1);
  pic->Draw(canvas->Canvas(), RECT{0, 0, 4, 1});
  ::GdiFlush();
  const uint8_t* row = canvas->ScanLine(0);
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(row[x * 4 + c] % 51, 0) << x;
  EXPECT_EQ(RGB(row[14], row[13], row[12]), kKey);
}

TEST(GifAnim, TransparentBlitsAtOwnSizeAndStretched) {
  // White, then a transparent pixel.
  const Bytes file = Cat({Header(2, 1, 1), Gce(0, 0, true, 0), Descriptor(0, 0, 2, 1),
                          CodeData(2, {{4, 3}, {1, 3}, {0, 3}, {5, 3}}), {';'}});
  auto pic = Picture(file);
  pic->PaintOptions = poTransparent;
  for (int scale : {1, 3}) {
    SCOPED_TRACE(scale);
    auto canvas = KeyedCanvas(2 * scale, scale);
    HDC dc = canvas->Canvas().Handle();
    ::SetTextColor(dc, RGB(1, 2, 3));
    ::SetBkColor(dc, RGB(4, 5, 6));
    pic->Draw(canvas->Canvas(), RECT{0, 0, 2 * scale, scale});
    EXPECT_EQ(::GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(::GetBkColor(dc), RGB(4, 5, 6));
    ::GdiFlush();
    for (int y = 0; y < scale; ++y) {
      const uint8_t* row = canvas->ScanLine(y);
      for (int x = 0; x < 2 * scale; ++x)
        EXPECT_EQ(RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]), x < scale ? RGB(255, 255, 255) : kKey) << x << "," << y;
    }
  }
}
