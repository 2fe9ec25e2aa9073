/*
 * Draws through canvases into off-screen bitmaps and reads the pixels back as raw row bytes, so
 * drawing, resizing and streaming are checked against memory instead of the screen. The canvas
 * tests share the pixel reader below, while the bitmap tests index rows directly because they also
 * look at alpha. The picture test works on files in the temp directory and on a format registry
 * shared by all pictures, so it has to unregister its format and delete its files at the end.
 */
#include "framework/graphics.h"

#include <cstring>
#include <gtest/gtest.h>

#include "framework/graphic.h"
using namespace base;

namespace {

// 0x00BBGGRR of one pixel of a 24- or 32-bit bitmap.
TColor At(const TBitmap& b, int x, int y) {
  // Pixels lie in memory as blue, green, red, so the bytes are swapped on return: 0, 0, 255 gives
  // 0x0000FF, which is clRed. The fourth byte of a 32-bit pixel is ignored, and any other format
  // is stepped through at 3 bytes a pixel.
  const uint8_t* p = b.ScanLine(y) + x * (b.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3);
  return static_cast<TColor>(p[2]) | (static_cast<TColor>(p[1]) << 8) | (static_cast<TColor>(p[0]) << 16);
}

TEST(Canvas, DrawsShapesIntoTheDibSectionReadBackThroughScanLine) {
  TBitmap b(40, 30);
  TCanvas& c = b.Canvas();
  c.Brush().SetColor(clWhite);
  c.FillRect({0, 0, 40, 30});
  c.Brush().SetColor(clRed);
  c.FillRect({2, 2, 6, 6});
  c.Pen().SetColor(clBlue);
  c.Brush().SetStyle(TBrushStyle::bsClear);
  c.Rectangle(10, 10, 20, 20);
  c.Pen().SetColor(clLime);
  c.MoveTo(0, 25);
  c.LineTo(40, 25);

  EXPECT_EQ(At(b, 2, 2), clRed);
  EXPECT_EQ(At(b, 5, 5), clRed);
  EXPECT_EQ(At(b, 6, 6), clWhite);  // right and bottom are exclusive
  EXPECT_EQ(At(b, 10, 15), clBlue);
  // The right edge, 20, is exclusive, so the outline's last column is 19.
  EXPECT_EQ(At(b, 19, 15), clBlue);
  EXPECT_EQ(At(b, 15, 15), clWhite);  // a clear brush leaves the inside alone
  EXPECT_EQ(At(b, 30, 25), clLime);
  EXPECT_EQ(c.Pixel(30, 25), clLime);
  // LineTo leaves its end point undrawn yet moves the pen there: 40 is one past the last column,
  // 39.
  EXPECT_EQ(c.PenPos().x, 40);
}

TEST(Canvas, TextLandsInsideItsExtentAndFollowsFontChanges) {
  TBitmap b(200, 60);
  TCanvas& c = b.Canvas();
  c.Brush().SetColor(clWhite);
  c.FillRect({0, 0, 200, 60});
  c.Brush().SetStyle(TBrushStyle::bsClear);
  c.Font().SetColor(clBlack);
  c.Font().SetHeight(-11);
  const SIZE small = c.TextExtent(L"WWWW");
  c.TextOut(5, 5, L"WWWW");
  int inside = 0, outside = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      // Anything not pure white counts as ink, including the blended edge pixels of smoothed text.
      if (At(b, x, y) == clWhite) continue;
      const bool in = x >= 5 && x < 5 + small.cx && y >= 5 && y < 5 + small.cy;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);

  // The font is selected into the DC: a size change must still take effect
  // (the old handle is deselected before it is freed).
  c.Font().SetSize(24);
  const SIZE big = c.TextExtent(L"WWWW");
  EXPECT_GT(big.cx, small.cx);
  EXPECT_GT(big.cy, small.cy);
  // Points become pixels, negative for character height: at 96 pixels per inch, 24 * 96 / 72 gives
  // -32.
  EXPECT_EQ(c.Font().Height(), -::MulDiv(24, c.Font().PixelsPerInch(), 72));
  EXPECT_EQ(c.Font().Size(), 24);
}

TEST(Canvas, OverAForeignDcPutsItsOwnObjectsBack) {
  TBitmap target(10, 10);
  HDC dc = target.Canvas().Handle();
  HGDIOBJ before = ::GetCurrentObject(dc, OBJ_FONT);
  {
    TCanvas c(dc);
    c.Font().SetName(L"Tahoma");
    // Measuring needs the font in the DC, so Tahoma must be the selected object afterwards.
    c.TextExtent(L"x");
    EXPECT_NE(::GetCurrentObject(dc, OBJ_FONT), before);
  }
  EXPECT_EQ(::GetCurrentObject(dc, OBJ_FONT), before);
}

TEST(Canvas, DrawStretchAndCopyRectMovePixels) {
  TBitmap src(2, 2);
  src.Canvas().Brush().SetColor(clRed);
  src.Canvas().FillRect({0, 0, 1, 2});
  src.Canvas().Brush().SetColor(clBlue);
  src.Canvas().FillRect({1, 0, 2, 2});

  TBitmap dst(8, 8);
  // Each source pixel grows to 4 by 2, so columns 0-3 are red and 4-7 blue; rows 4-7 stay
  // untouched.
  dst.Canvas().StretchDraw({0, 0, 8, 4}, src);
  EXPECT_EQ(At(dst, 1, 1), clRed);
  EXPECT_EQ(At(dst, 6, 2), clBlue);
  EXPECT_EQ(At(dst, 6, 6), clBlack);

  dst.Canvas().CopyRect({0, 4, 2, 6}, src.Canvas(), {0, 0, 2, 2});
  EXPECT_EQ(At(dst, 0, 4), clRed);
  EXPECT_EQ(At(dst, 1, 5), clBlue);

  // Transparent drawing leaves the key colour's pixels alone.
  TBitmap keyed(2, 1);
  keyed.Canvas().SetPixel(0, 0, clLime);
  keyed.Canvas().SetPixel(1, 0, clYellow);
  keyed.SetTransparentColor(clLime);
  keyed.SetTransparent(true);
  TBitmap back(2, 1);
  back.Canvas().Brush().SetColor(clWhite);
  back.Canvas().FillRect({0, 0, 2, 1});
  back.Canvas().Draw(0, 0, keyed);
  EXPECT_EQ(At(back, 0, 0), clWhite);
  EXPECT_EQ(At(back, 1, 0), clYellow);
}

TEST(Bitmap, ScanLineIsCheckedAndResizeKeepsPixels) {
  TBitmap b(3, 3, TPixelFormat::pf32bit);
  b.ScanLine(1)[4 + 2] = 0xAB;  // red of pixel (1,1)
  b.ScanLine(1)[4 + 3] = 0x40;  // its alpha
  EXPECT_THROW(b.ScanLine(3), EInvalidGraphic);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);
  // Wider but shorter: row 2 is dropped, while row 1 must survive although its stride changes from
  // 12 to 20 bytes.
  b.SetSize(5, 2);
  EXPECT_EQ(b.ScanLine(1)[4 + 2], 0xAB);
  EXPECT_EQ(b.ScanLine(1)[4 + 3], 0x40);
  EXPECT_EQ(b.Stride(), 20);
  b.SetPixelFormat(TPixelFormat::pf24bit);
  // With 3 bytes a pixel, pixel 1 now starts at byte 3, so its red moves from byte 6 to byte 5.
  EXPECT_EQ(b.ScanLine(1)[3 + 2], 0xAB);
}

TEST(Bitmap, StreamRoundTripAndAFailedLoadKeepsThePicture) {
  TBitmap b(5, 3, TPixelFormat::pf32bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      uint8_t* p = b.ScanLine(y) + x * 4;
      p[0] = static_cast<uint8_t>(x * 40), p[1] = static_cast<uint8_t>(y * 80), p[2] = 7, p[3] = 128;
    }
  TMemoryStream s;
  b.SaveToStream(s);
  // Saving leaves the position at the end, so loading needs a rewind.
  s.SetPosition(0);
  TBitmap c;
  c.LoadFromStream(s);
  ASSERT_EQ(c.Width(), 5);
  ASSERT_EQ(c.Height(), 3);
  EXPECT_EQ(c.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(0, std::memcmp(c.ScanLine(2), b.ScanLine(2), 20));

  // The signature is right, but five bytes are too few for a bitmap file header, so the load fails
  // after the first check could pass.
  TMemoryStream junk(std::vector<uint8_t>{'B', 'M', 1, 2, 3});
  EXPECT_THROW(c.LoadFromStream(junk), EInvalidGraphic);
  EXPECT_EQ(c.Width(), 5);
  // Byte 4 is the blue of pixel (1,0), written as 1 * 40 before the failed load.
  EXPECT_EQ(c.ScanLine(0)[4], 40);
}

TEST(Picture, PicksTheClassByExtensionAndKeepsThePictureOnFailure) {
  wchar_t dir[MAX_PATH];
  ::GetTempPathW(MAX_PATH, dir);
  // The upper-case extension makes the lookup prove that it ignores case.
  const std::wstring bmpPath = std::wstring(dir) + L"fwgui_pic.BMP";
  {
    TBitmap b(4, 4);
    b.Canvas().Brush().SetColor(clRed);
    b.Canvas().FillRect({0, 0, 4, 4});
    b.SaveToFile(bmpPath);
  }
  TPicture p;
  int changes = 0;
  p.OnChange = [&] { ++changes; };
  p.LoadFromFile(bmpPath);
  ASSERT_NE(dynamic_cast<TBitmap*>(p.Graphic()), nullptr);
  EXPECT_EQ(p.Width(), 4);
  EXPECT_GT(changes, 0);

  EXPECT_THROW(p.LoadFromFile(std::wstring(dir) + L"x.unknownext"), EInvalidGraphic);
  const std::wstring badIco = std::wstring(dir) + L"fwgui_bad.ico";
  {
    TFileStream f(badIco, TFileStream::Mode::Create);
    // An icon header announcing one image, with nothing after it: the extension is known, so the
    // failure comes from the data. The explicit length is needed because the text contains zero
    // bytes.
    f.WriteBuffer("\0\0\1\0\1\0", 6);
  }
  EXPECT_THROW(p.LoadFromFile(badIco), EInvalidGraphic);
  EXPECT_EQ(p.Width(), 4);
  EXPECT_NE(dynamic_cast<TBitmap*>(p.Graphic()), nullptr);

  // A registered format wins for its extension; the copy is of its class.
  struct TTestGraphic : TBitmap {
    const wchar_t* ClassName() const override { return L"TTestGraphic"; }
    std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TTestGraphic>(); }
  };
  TPicture::RegisterFileFormat(L".tgx", L"Test", L"TTestGraphic", [] { return std::make_unique<TTestGraphic>(); });
  const std::wstring tgx = std::wstring(dir) + L"fwgui_pic.tgx";
  ::CopyFileW(bmpPath.c_str(), tgx.c_str(), FALSE);
  // The file is a byte-for-byte copy of the bitmap, so only its extension can select the test
  // class, whose inherited loader then reads it.
  p.LoadFromFile(tgx);
  EXPECT_STREQ(p.Graphic()->ClassName(), L"TTestGraphic");
  TPicture copy;
  copy.Assign(p);
  EXPECT_STREQ(copy.Graphic()->ClassName(), L"TTestGraphic");
  EXPECT_EQ(copy.Width(), 4);
  EXPECT_NE(TPicture::CreateForClassName(L"TTestGraphic"), nullptr);
  EXPECT_NE(TPicture::FileFilter().find(L"*.tgx"), std::wstring::npos);
  // Registered as ".tgx" but removed as "TGX": neither the dot nor the case matters to the match.
  TPicture::UnregisterFileFormat(L"TGX");
  EXPECT_EQ(TPicture::CreateForExtension(L"tgx"), nullptr);

  ::DeleteFileW(bmpPath.c_str());
  ::DeleteFileW(tgx.c_str());
  ::DeleteFileW(badIco.c_str());
}

TEST(Colors, SystemColoursResolveAndPlainOnesPassThrough) {
  EXPECT_EQ(ColorToRGB(clBtnFace), ::GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456u);
  // The top byte is no part of the colour and is cleared: 0x02123456 becomes 0x00123456.
  EXPECT_EQ(ColorToRGB(0x02123456), 0x00123456u);
}

}  // namespace
