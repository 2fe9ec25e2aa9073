// Converting other pictures' pixels into frames, the DIB writer that frames
// and reductions are handed over in, and the progress a listener sees.
#include "ui/core/gif/gif_convert.h"

#include <gtest/gtest.h>
#include <random>
#include <stdexcept>

#include "framework/portable/bmp_codec.h"
#include "tests/ui/gif_test_util.h"
#include "ui/core/gif/gif_dib.h"
using namespace base;
using namespace ui;

using namespace giftest;

namespace {

// Runs f and gives back the message of the base Exception it throws, or an empty string when it
// returns normally, so comparing with L"" asserts success. Exceptions that do not derive from
// Exception pass through and fail the calling test.
std::wstring ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return L"";
}

}  // namespace

TEST(GifDib, RefusesWhatItCannotWrite) {
  const TGifPalette pal = GrayPalette(2);
  struct Case {
    int w, h, bits;
    const wchar_t* error;
  } cases[] = {
      {4, 4, 16, L"Unsupported PixelFormat"},
      {4, 4, 32, L"Unsupported PixelFormat"},
      {0, 4, 8, L"Invalid image dimensions"},
      {4, -1, 24, L"Invalid image dimensions"},
      {65535, 65535, 8, L"Image exceeds the size limit"},
  };
  // The writer takes height before width, while the table lists width first.
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { TDIBWriter w(pal, c.h, c.w, c.bits); }), c.error) << c.w << "x" << c.h << "/" << c.bits;
  // Two pixels wide and three rows high, so rows 0 to 2 exist and 3 is the first index past the
  // end.
  TDIBWriter w(pal, 3, 2, 8);
  EXPECT_EQ(ErrorOf([&] { w.Row(3); }), L"Scan line index out of range");
  EXPECT_EQ(ErrorOf([&] { w.Row(-1); }), L"Scan line index out of range");
}

// Rows go in bottom-up and 4-byte aligned; the file image reads back through
// the BMP reader with the palette's colours, for widths around the padding.
TEST(GifDib, FileImageReadsBackRowForRow) {
  TGifPalette pal = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
  for (int bits : {8, 24}) {
    // At 24 bits these widths need 3, 6, 9, 12 and 15 bytes, padded to 4, 8, 12, 12 and 16, so
    // rows with and without padding are both covered.
    for (int width = 1; width <= 5; ++width) {
      const int height = 3;
      TDIBWriter w(pal, height, width, bits);
      EXPECT_EQ(w.Stride() % 4, 0u);
      // The 8-bit header carries a full table of 256 four-byte entries after its 40 bytes, 40 +
      // 1024 = 1064, though the palette here has only four colours. At 24 bits no table follows.
      EXPECT_EQ(w.Info().size(), bits == 8 ? 1064u : 40u);
      for (int y = 0; y < height; ++y) {
        uint8_t* row = w.Row(y);
        for (int x = 0; x < width; ++x) {
          const TGifRgb c = pal[static_cast<size_t>(x + y) % pal.size()];
          if (bits == 8)
            row[x] = static_cast<uint8_t>((x + y) % pal.size());
          else {
            // A 24-bit DIB pixel is stored blue, green, red.
            row[x * 3] = c.b;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.r;
          }
        }
      }
      // Row 0 is the last row in memory.
      EXPECT_EQ(w.Row(0), w.Pixels() + w.Stride() * 2);
      const Bytes file = w.FileImage();
      ASSERT_EQ(file[0], 'B');
      ASSERT_EQ(file[1], 'M');
      const RasterImage r = DecodeBmp(file.data(), file.size());
      ASSERT_EQ(r.width, width);
      ASSERT_EQ(r.height, height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const TGifRgb c = pal[static_cast<size_t>(x + y) % pal.size()];
          // The decoded raster is top-down and has no row padding, so y here is the same row that
          // was written through Row(y), and the offset needs only the width.
          const uint8_t* p = &r.bgra[(static_cast<size_t>(y) * width + x) * 4];
          EXPECT_EQ((TGifRgb{p[2], p[1], p[0]}), c) << bits << " bpp, width " << width << " at " << x << "," << y;
        }
    }
  }
}

TEST(GifConvert, IndexedRastersKeepTheirPaletteAndBitOrder) {
  TGifImage image;
  // 1 bit: 10 pixels, most significant bit first; 4 bits: high nibble first.
  const Bytes one = {0xA5, 0x80, 0x00, 0x00, 0x5A, 0x40, 0x00, 0x00};
  // The stride of 4 makes the second row start at 0x5A. The first row is 10100101 from 0xA5 and
  // then 10 from 0x80; its remaining bits and bytes are padding and must not turn into pixels.
  TGifIndexedRaster r1{10, 2, 1, one.data(), 4, {{0, 0, 0}, {255, 255, 255}}};
  TGifSubImage& f1 = image.AddFrame();
  ConvertIndexedToFrame(f1, r1);
  EXPECT_EQ(f1.ColorMap().Count(), 2);
  EXPECT_EQ(f1.ColorMap().Color(1), GifRgb(255, 255, 255));
  const Bytes want1 = {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1};
  EXPECT_EQ(Bytes(f1.Data(), f1.Data() + f1.PixelCount()), want1);
  // The picture had no size of its own, so it is expected to take that of the converted frame.
  EXPECT_EQ(image.Width(), 10);
  EXPECT_EQ(image.Height(), 2);

  // Five pixels fill two and a half bytes: 1 2, 3 15, 4. The last low nibble is not a pixel.
  const Bytes four = {0x12, 0x3F, 0x40};
  TGifPalette pal16(16);
  for (int i = 0; i < 16; ++i) pal16[static_cast<size_t>(i)] = {static_cast<uint8_t>(i * 16), 0, 0};
  TGifIndexedRaster r4{5, 1, 4, four.data(), 3, pal16};
  TGifSubImage& f4 = image.AddFrame();
  ConvertIndexedToFrame(f4, r4);
  EXPECT_EQ(Bytes(f4.Data(), f4.Data() + 5), (Bytes{1, 2, 3, 15, 4}));
  // The whole source palette is kept, although the pixels use only five of its entries.
  EXPECT_EQ(f4.ColorMap().Count(), 16);

  // Two bits per pixel is a depth the conversion refuses.
  TGifIndexedRaster bad{1, 1, 2, four.data(), 1, pal16};
  EXPECT_EQ(ErrorOf([&] { ConvertIndexedToFrame(image.AddFrame(), bad); }), L"Unsupported PixelFormat");
}

// Every pixel keeps its colour through the table, also when more than the
// eight remembered colours alternate; the 257th colour overflows the table.
TEST(GifConvert, TrueColourKeptOrOverflowing) {
  // A fixed seed keeps the colours the same on each run.
  std::mt19937 rng(7);
  const int w = 37, h = 11;
  Bytes rgb(static_cast<size_t>(w * h * 3));
  std::vector<TGifRgb> colours(12);
  for (auto& c : colours) c = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
  for (size_t i = 0; i < static_cast<size_t>(w * h); ++i) {
    // i / 37 is the row number, so the cycle through twelve colours shifts by one extra step at
    // each new row.
    const TGifRgb c = colours[(i + i / 37) % colours.size()];
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
  }
  TGifImage image;
  TGifSubImage& f = image.AddFrame();
  ConvertTrueColorToFrame(f, rgb.data(), w, h, TGifReductionMethod::crNone, TGifDitherKind::dkNearest, 8, {});
  // A colour seen again must find its old entry; a count above 12 would mean duplicates were
  // added.
  ASSERT_EQ(f.ColorMap().Count(), 12);
  for (size_t i = 0; i < static_cast<size_t>(w * h); ++i)
    ASSERT_EQ(f.IndexColor(f.Data()[i]), GifRgb(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2])) << i;

  Bytes ramp(257 * 3);
  // The ninth bit goes into green, so entry 256 is (0, 1, 0) and differs from entry 0, which is
  // black. All 257 colours are therefore distinct.
  for (size_t i = 0; i < 257; ++i) {
    ramp[i * 3] = static_cast<uint8_t>(i);
    ramp[i * 3 + 1] = static_cast<uint8_t>(i >> 8);
  }
  EXPECT_EQ(ErrorOf([&] { ConvertRgbToFrame(image.AddFrame(), ramp.data(), 257, 1); }), L"Color table overflow");
  // The same buffer read one pixel shorter fills the table exactly, and that is still allowed.
  EXPECT_EQ(ErrorOf([&] { ConvertRgbToFrame(image.AddFrame(), ramp.data(), 256, 1); }), L"");
}

TEST(GifConvert, ReducedTrueColourUsesTheMethodsPalette) {
  Bytes rgb = {24, 25, 26, 48, 48, 48, 255, 0, 0, 0, 0, 255};
  TGifImage image;
  TGifSubImage& f = image.AddFrame();
  ConvertTrueColorToFrame(f, rgb.data(), 4, 1, TGifReductionMethod::crWeb216, TGifDitherKind::dkNearest, 8, {});
  EXPECT_EQ(f.ColorMap().Count(), 216);
  // The index is 36 * red + 6 * green + blue with levels 0 to 5 in steps of 51: 48 goes to level
  // 1, giving 36 + 6 + 1 = 43, pure red gives 5 * 36 = 180 and pure blue 5. The first pixel is
  // expected at 0, so a channel of 26 still counts as level 0.
  EXPECT_EQ(Bytes(f.Data(), f.Data() + 4), (Bytes{0, 43, 180, 5}));
  // Nothing to reduce with: an empty frame, no error.
  ConvertTrueColorToFrame(f, rgb.data(), 4, 1, static_cast<TGifReductionMethod>(10), TGifDitherKind::dkNearest, 8, {});
  // The frame held four pixels from the call before, so this also shows that the old content is
  // dropped.
  EXPECT_TRUE(f.Empty());
  ConvertTrueColorToFrame(f, rgb.data(), 4, 1, TGifReductionMethod::crWeb216, static_cast<TGifDitherKind>(7), 8, {});
  EXPECT_TRUE(f.Empty());
}

TEST(GifConvert, MaskBecomesTheTransparentColour) {
  TGifImage image;
  TGifSubImage& f = image.AddFrame();
  // Colour 1 is used most, so sorting puts it first.
  Bytes rgb = {9, 9, 9, 200, 0, 0, 200, 0, 0, 200, 0, 0};
  ConvertRgbToFrame(f, rgb.data(), 4, 1);
  // One byte per pixel; a nonzero byte marks the pixel as transparent.
  const Bytes mask = {0, 1, 0, 0};
  AddMaskToFrame(f, mask.data());
  ASSERT_TRUE(f.Transparent());
  ASSERT_NE(f.GraphicControlExtension(), nullptr);
  EXPECT_EQ(f.ColorMap().Count(), 3);
  EXPECT_EQ(f.TransparentIndex(), 2);
  EXPECT_EQ(f.ColorMap().Color(2), GifRgb(0, 0, 0));
  // After masking, red has two pixels left and grey one, so red moves from 1 to 0 and grey from 0
  // to 1. The pixels, the table and the transparent index must all follow the same reordering.
  EXPECT_EQ(Bytes(f.Data(), f.Data() + 4), (Bytes{1, 2, 0, 0}));
  EXPECT_EQ(f.IndexColor(f.Data()[0]), GifRgb(9, 9, 9));

  // No masked pixel: the added entry goes again and nothing is transparent.
  TGifSubImage& g = image.AddFrame();
  ConvertRgbToFrame(g, rgb.data(), 4, 1);
  const Bytes none(4, 0);
  AddMaskToFrame(g, none.data());
  EXPECT_FALSE(g.Transparent());
  EXPECT_EQ(g.ColorMap().Count(), 2);
  // A graphic control extension left behind without a transparent colour would fail here.
  EXPECT_TRUE(g.Extensions().empty());
}

// Loading, saving, copying and converting report start, running and end;
// a listener that throws aborts a load, which rewinds the stream and still
// hears the end.
TEST(GifProgress, OperationsReportTheirStages) {
  // Two frames of 2x1 pixels. With a minimum code size of 2, code 4 clears and code 5 ends, so the
  // frames hold the pixels 1, 0 and 0, 1.
  const Bytes file = Cat({Header(2, 1, 1),
                          Descriptor(0, 0, 2, 1),
                          CodeData(2, {{4, 3}, {1, 3}, {0, 3}, {5, 3}}),
                          Descriptor(0, 0, 2, 1),
                          CodeData(2, {{4, 3}, {0, 3}, {1, 3}, {5, 3}}),
                          {';'}});
  struct Seen {
    TGifProgressStage stage;
    int percent;
    std::wstring message;
  };
  std::vector<Seen> seen;
  TGifImage image;
  // Each section below clears this shared list first, so its counts and positions cover one
  // operation only.
  image.OnProgress = [&](TGifProgressStage s, int p, bool, const std::wstring& m) { seen.push_back({s, p, m}); };
  ASSERT_EQ(Load(image, file).error, L"");
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front().stage, TGifProgressStage::psStarting);
  EXPECT_EQ(seen.back().stage, TGifProgressStage::psEnding);
  EXPECT_EQ(seen.back().percent, 100);
  for (const Seen& s : seen) EXPECT_EQ(s.message, L"Loading...");
  EXPECT_EQ(
      std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.stage == TGifProgressStage::psRunning; }),
      2);

  seen.clear();
  TMemoryStream out;
  image.SaveToStream(out);
  // Start, one report for each of the two frames, and end; the first frame brings the percentage
  // to 50.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].percent, 50);
  EXPECT_EQ(seen[3].message, L"Saving...");

  seen.clear();
  TGifImage copy;
  copy.OnProgress = image.OnProgress;
  copy.Assign(image);
  // Copying is expected to give just two reports, the second already at 100.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].message, L"Copying...");
  EXPECT_EQ(seen[1].percent, 100);

  seen.clear();
  const Bytes rgb(3 * 2 * 70, 128);
  ConvertRgbToFrame(image.AddFrame(), rgb.data(), 2, 70);
  ASSERT_EQ(seen.size(), 5u);  // start, rows 0, 32, 64, end
  // Row 32 of 70 is 3200 / 70 = 45.7, cut to 45.
  EXPECT_EQ(seen[2].percent, 45);
  EXPECT_EQ(seen[4].message, L"Converting...");

  seen.clear();
  image.OnProgress = [&](TGifProgressStage s, int p, bool, const std::wstring& m) {
    // The report is recorded before the throw, so the list also holds the call that aborted the
    // load.
    seen.push_back({s, p, m});
    if (s == TGifProgressStage::psRunning) throw std::runtime_error("abort");
  };
  TMemoryStream in(file);
  in.Seek(0, SeekOrigin::Begin);
  // The listener's own exception must come out with its type unchanged.
  EXPECT_THROW(image.LoadFromStream(in), std::runtime_error);
  EXPECT_EQ(in.Position(), 0);
  EXPECT_EQ(seen.back().stage, TGifProgressStage::psEnding);
  // The end report after an abort carries 0 instead of 100, which lets a listener tell it from a
  // finished load.
  EXPECT_EQ(seen.back().percent, 0);
}
