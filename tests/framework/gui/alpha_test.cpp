/*
 * Checks the drawing helpers by their visible effect: pixels read back from small bitmaps, points
 * tested against regions, and the state Windows reports for a real window. Colours are read
 * through ScanLine as blue, green, red and, in 32-bit bitmaps, alpha.
 */
#include "framework/alpha.h"

#include <gtest/gtest.h>

#include "framework/gdiplus.h"

namespace {

TEST(Alpha, AlphaBlendCopyUsesPerPixelAlphaAndKeepsTheSource) {
  TBitmap src(2, 1, TPixelFormat::pf32bit);
  uint8_t* p = src.ScanLine(0);
  // Pixel 0: red at half alpha; pixel 1: fully transparent blue.
  p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 128;
  // The blue is stored at full strength although its alpha is 0, so a blend that ignored the alpha
  // would show it on the white.
  p[4] = 255, p[5] = 0, p[6] = 0, p[7] = 0;
  TBitmap dst(2, 1);
  dst.Canvas().Brush().SetColor(clWhite);
  dst.Canvas().FillRect({0, 0, 2, 1});
  ASSERT_TRUE(fw::AlphaBlendCopy(dst.Canvas(), {0, 0, 2, 1}, src, {0, 0, 2, 1}));
  const uint8_t* d = dst.ScanLine(0);
  // Over white, each channel becomes source * 128/255 + 255 * 127/255: red gives 128 + 127 = 255,
  // green and blue give 0 + 127. The tolerances allow for rounding.
  EXPECT_NEAR(d[2], 255, 2);  // red stays
  EXPECT_NEAR(d[1], 127, 3);  // green and blue halve
  EXPECT_NEAR(d[0], 127, 3);
  EXPECT_EQ(d[3], 255);  // 24-bit target: pixel 1 untouched white
  EXPECT_EQ(d[4], 255);
  EXPECT_EQ(d[5], 255);
  // The source keeps its straight (not premultiplied) pixels and alpha.
  EXPECT_EQ(src.ScanLine(0)[2], 255);
  EXPECT_EQ(src.ScanLine(0)[3], 128);
  EXPECT_EQ(src.ScanLine(0)[4], 255);
}

TEST(Alpha, ColorKeyRegionLeavesOutKeyPixels) {
  TBitmap b(4, 2);
  b.Canvas().Brush().SetColor(clLime);
  b.Canvas().FillRect({0, 0, 4, 2});
  b.Canvas().SetPixel(1, 0, clRed);
  b.Canvas().SetPixel(2, 1, clRed);
  // Only the two red pixels differ from the key, so they alone should make up the region.
  fw::RegionHandle rgn = fw::RegionFromColorKey(b, clLime);
  ASSERT_TRUE(rgn);
  EXPECT_TRUE(::PtInRegion(rgn.Get(), 1, 0));
  EXPECT_TRUE(::PtInRegion(rgn.Get(), 2, 1));
  EXPECT_FALSE(::PtInRegion(rgn.Get(), 0, 0));
  EXPECT_FALSE(::PtInRegion(rgn.Get(), 3, 1));
}

TEST(Alpha, LayeredOpacityAndWindowRegionsTakeEffect) {
  HWND wnd = ::CreateWindowExW(0, L"STATIC", L"layer", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(fw::SetLayeredOpacity(wnd, 128));
  EXPECT_TRUE(::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LAYERED);
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(::GetLayeredWindowAttributes(wnd, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
  EXPECT_TRUE(flags & LWA_ALPHA);

  ASSERT_TRUE(fw::ApplyWindowRegion(wnd, fw::RoundRectRegion({0, 0, 39, 39}, 20, 20)));
  // GetWindowRgn copies into a region that must already exist, so an empty one is made for it.
  fw::RegionHandle got(::CreateRectRgn(0, 0, 0, 0));
  ASSERT_NE(::GetWindowRgn(wnd, got.Get()), ERROR);
  EXPECT_TRUE(::PtInRegion(got.Get(), 20, 20));
  EXPECT_FALSE(::PtInRegion(got.Get(), 0, 0));  // the rounded corner is cut
  ::DestroyWindow(wnd);
}

TEST(Gdiplus, MeasuresAndDrawsText) {
  // The session must outlive the GDI+ objects; the inner block destroys them before the pixels are
  // read.
  fw::GdiplusSession session;
  ASSERT_TRUE(session.Ok());
  TBitmap b(120, 30);
  b.Canvas().Brush().SetColor(clWhite);
  b.Canvas().FillRect({0, 0, 120, 30});
  {
    fw::GdipGraphics g(b.Canvas().Handle());
    ASSERT_TRUE(g.Ok());
    fw::GdipFontFamily family(L"Tahoma");
    ASSERT_TRUE(family.Ok());
    fw::GdipFont font(family, 14, 0);
    fw::GdipStringFormat format;
    const fw::GdipRect one = g.MeasureString(L"WW", font, {0, 0, 0, 0}, format);
    const fw::GdipRect two = g.MeasureString(L"WWWW", font, {0, 0, 0, 0}, format);
    EXPECT_GT(one.width, 5.0f);
    EXPECT_NEAR(two.width, 2 * one.width, 2.0f);
    EXPECT_TRUE(g.DrawString(L"WW", font, {2, 2, 100, 20}, format, fw::GdipSolidBrush(RGB(0, 0, 0))));
  }
  int dark = 0;
  // x * 3 is the blue byte of a 24-bit pixel, enough to tell black text from the white ground.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) dark += b.ScanLine(y)[x * 3] < 128;
  EXPECT_GT(dark, 10);
}

}  // namespace
