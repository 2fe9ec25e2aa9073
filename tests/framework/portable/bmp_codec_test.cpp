/*
 * Tests the BMP decoder and encoder on files built in memory, with no image files on disk. MakeBmp
 * lays out headers, masks, palette and rows, and the decoded pixels are compared with values
 * worked out by hand. One test instead sends pixels through EncodeBmp and back through DecodeBmp.
 * The refusal tests damage a good file or ask for an unsupported form, and expect EInvalidGraphic.
 */
#include "framework/portable/bmp_codec.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Low byte first, as BMP stores its numbers: 0x1234 becomes 34, 12. The casts drop the higher
// bits.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// A BMP with an info header; `rows` are the stored rows in file order,
// already padded.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bpp, uint32_t compression,
                             const std::vector<uint32_t>& palette, const std::vector<uint8_t>& rows,
                             const std::vector<uint32_t>& masks = {}) {
  std::vector<uint8_t> v;
  // Pixels start behind the 14-byte file header, the 40-byte info header, the masks and the
  // palette. Three masks without a palette give 14 + 40 + 12 = 66.
  const uint32_t off = 14 + 40 + static_cast<uint32_t>(masks.size() * 4 + palette.size() * 4);
  v.push_back('B');
  v.push_back('M');
  Put32(v, off + static_cast<uint32_t>(rows.size()));
  Put32(v, 0);
  Put32(v, off);
  Put32(v, 40);
  Put32(v, static_cast<uint32_t>(width));
  // The cast keeps the bits of a negative height, which marks rows stored top-down: -1 is written
  // as FF FF FF FF.
  Put32(v, static_cast<uint32_t>(height));
  Put16(v, 1);
  Put16(v, bpp);
  Put32(v, compression);
  Put32(v, static_cast<uint32_t>(rows.size()));
  Put32(v, 0);
  Put32(v, 0);
  Put32(v, static_cast<uint32_t>(palette.size()));
  Put32(v, 0);
  for (uint32_t m : masks) Put32(v, m);
  for (uint32_t c : palette) Put32(v, c);  // 0x00RRGGBB as B, G, R, 0
  v.insert(v.end(), rows.begin(), rows.end());
  return v;
}

uint32_t PixelAt(const RasterImage& img, int x, int y) {
  uint32_t p;
  // Copying the bytes avoids a misaligned read. Blue comes first in memory and so lands in the low
  // byte on a little-endian machine. x and y must lie inside the image, as nothing checks them.
  std::memcpy(&p, img.bgra.data() + (static_cast<size_t>(y) * img.width + x) * 4, 4);
  return p;  // 0xAARRGGBB
}

TEST(BmpCodec, RoundTripKeepsPixelsAtOddWidthsAndAlpha) {
  for (int bpp : {24, 32}) {
    // Three pixels at 24 bits take 9 bytes, which a BMP row pads to 12. If the padding were
    // mishandled, the second row would come back shifted.
    const int w = 3, h = 2, bytes = bpp / 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(w * h * bytes));
    // At 32 bits the alpha bytes come out as 112, 4, 152 and so on. They must not all be zero, or
    // the image would count as having no alpha.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 1);
    std::vector<uint8_t> file = EncodeBmp(pixels.data(), w * bytes, w, h, bpp);
    RasterImage img = DecodeBmp(file.data(), file.size());
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    EXPECT_EQ(img.hasAlpha, bpp == 32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < bytes; ++c)
          EXPECT_EQ(img.bgra[(y * w + x) * 4 + c], pixels[(y * w + x) * bytes + c]) << bpp << " " << x << "," << y;
  }
}

TEST(BmpCodec, DecodesPalettedAndPackedFormatsInRowOrder) {
  // 8 bits, bottom-up: the first stored row is the bottom one.
  std::vector<uint8_t> rows8 = {1, 0, 0, 0, 0, 1, 0, 0};
  // Both temporaries live until the full statement ends, so the data pointer stays valid during
  // the call.
  RasterImage img = DecodeBmp(MakeBmp(2, 2, 8, 0, {0x000000, 0xFF8000}, rows8).data(),
                              MakeBmp(2, 2, 8, 0, {0x000000, 0xFF8000}, rows8).size());
  EXPECT_EQ(PixelAt(img, 0, 1), 0xFFFF8000u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0xFFFF8000u);
  EXPECT_EQ(PixelAt(img, 0, 0), 0xFF000000u);

  // 1 bit, top-down, most significant bit first.
  std::vector<uint8_t> rows1 = {0xA0, 0, 0, 0};
  // 0xA0 is 1010 0000 in bits, so the three pixels use colours 1, 0, 1: green, blue, green.
  std::vector<uint8_t> f1 = MakeBmp(3, -1, 1, 0, {0x0000FF, 0x00FF00}, rows1);
  img = DecodeBmp(f1.data(), f1.size());
  EXPECT_EQ(PixelAt(img, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(img, 2, 0), 0xFF00FF00u);

  // 16 bits 5-6-5 through bit fields: pure red and pure blue.
  std::vector<uint8_t> rows16 = {0x00, 0xF8, 0x1F, 0x00};
  std::vector<uint8_t> f16 = MakeBmp(2, 1, 16, 3, {}, rows16, {0xF800, 0x07E0, 0x001F});
  img = DecodeBmp(f16.data(), f16.size());
  // A full five-bit channel, 31, must widen to 255; a plain shift by three would give only 248.
  EXPECT_EQ(PixelAt(img, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(img, 1, 0), 0xFF0000FFu);
}

TEST(BmpCodec, ThirtyTwoBitsWithAllAlphaZeroIsOpaque) {
  std::vector<uint8_t> rows = {10, 20, 30, 0};
  std::vector<uint8_t> f = MakeBmp(1, 1, 32, 0, {}, rows);
  RasterImage img = DecodeBmp(f.data(), f.size());
  EXPECT_FALSE(img.hasAlpha);
  // The bytes 10, 20, 30 are blue, green and red, hence 1E140A. Taken literally, the zero alpha
  // would make the whole picture invisible.
  EXPECT_EQ(PixelAt(img, 0, 0), 0xFF1E140Au);
}

TEST(BmpCodec, MalformedFilesAreRefusedWithAReason) {
  // Two 24-bit pixels take 6 bytes, padded to 8, so two rows need exactly 16.
  const std::vector<uint8_t> good = MakeBmp(2, 2, 24, 0, {}, std::vector<uint8_t>(16, 7));
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
  };
  const Case cases[] = {
      {"empty", [] { return std::vector<uint8_t>{}; }},
      {"no signature",
       [&] {
         auto v = good;
         v[0] = 'X';
         return v;
       }},
      {"pixels cut off",
       [&] {
         auto v = good;
         v.resize(v.size() - 1);
         return v;
       }},
      {"offset past the end",
       [&] {
         auto v = good;
         // The offset becomes 0xFFFF, or 65535, while the file has only 70 bytes.
         v[10] = 0xFF;
         v[11] = 0xFF;
         return v;
       }},
      {"header size 20",
       [&] {
         auto v = good;
         v[14] = 20;
         return v;
       }},
      {"zero width", [] { return MakeBmp(0, 2, 24, 0, {}, {}); }},
      {"huge size", [] { return MakeBmp(65536, 65536, 24, 0, {}, {}); }},
      {"7 bits", [] { return MakeBmp(1, 1, 7, 0, {}, std::vector<uint8_t>(4)); }},
      {"run-length compression", [] { return MakeBmp(1, 1, 8, 1, {0}, std::vector<uint8_t>(4)); }},
      {"colour table cut off",
       [] {
         auto v = MakeBmp(1, 1, 8, 0, {}, {});
         // Byte 46 is the low byte of the colour count: 14 for the file header plus 32 into the
         // info header.
         v[46] = 200;  // 200 colours announced, none there
         return v;
       }},
      {"bit fields with 24 bits",
       [] {
         return MakeBmp(1, 1, 24, 3, {}, std::vector<uint8_t>(4), {1, 2, 4});
       }},
      {"bit-field masks past a 43-byte header at the end of the file",
       [] {
         auto v = MakeBmp(2, 1, 16, 3, {}, {});
         v[14] = 43;    // header size
         // 14 + 43 = 57, so the file grows by three zero bytes and has no room for the 12 bytes of
         // masks.
         v.resize(57);  // file ends with the header
         v[10] = 57;    // pixels "start" there
         return v;
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.make();
    EXPECT_THROW(DecodeBmp(bytes.data(), bytes.size()), EInvalidGraphic) << c.name;
  }
  // The undamaged file must decode; otherwise the cases made from it could be failing for a reason
  // of its own.
  EXPECT_NO_THROW(DecodeBmp(good.data(), good.size()));
}

TEST(BmpCodec, EncodeRefusesEmptyBitmaps) {
  uint8_t px[4] = {};
  EXPECT_THROW(EncodeBmp(px, 4, 0, 1, 32), EInvalidGraphic);
  // This bitmap has a size, but 16 bits per pixel is refused as well.
  EXPECT_THROW(EncodeBmp(px, 4, 1, 1, 16), EInvalidGraphic);
}

}  // namespace
