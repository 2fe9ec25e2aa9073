/*
 * Turns the bytes of a BMP into top-down BGRA pixels, and pixel rows back into a BMP. Decoding
 * checks in stages, first the header, then size and bit count, then masks or palette, then the
 * extent of the pixel rows, so the pixel loop can read without checks of its own. Each stage
 * relies on the ones before it, so their order matters. Encoding appends a 54-byte header and the
 * padded rows to one vector.
 */
#include "framework/portable/bmp_codec.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

[[noreturn]] void Fail(const std::wstring& what) { throw EInvalidGraphic(L"Invalid BMP: " + what); }

// Spreads a masked channel to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Channel(uint32_t m) : mask(m) {
    // With no bit set, the loop below would have nothing to stop at. For mask 0x7C00 the loops
    // give shift 10 and bits 5.
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (bits < 32 - shift && ((m >> (shift + bits)) & 1)) ++bits;
  }
  uint8_t Get(uint32_t pixel) const {
    if (!mask) return 0;
    uint32_t v = (pixel & mask) >> shift;
    // Shifting a 32-bit value by 32 is undefined, so a mask of all 32 bits takes its maximum from
    // a constant.
    const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    // Adding half the maximum rounds to nearest: a 5-bit 16 gives (16 * 255 + 15) / 31 = 132. The
    // product is 64 bits wide because v may fill all 32 bits.
    return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
  }
};

}  // namespace

RasterImage DecodeBmp(const uint8_t* data, size_t size) {
  // The 14-byte file header plus the smallest info header; this also covers the reads of offBits
  // and headerSize below.
  if (size < 14 + 12) Fail(L"the file is too short");
  if (data[0] != 'B' || data[1] != 'M') Fail(L"no \"BM\" signature");
  const uint32_t offBits = U32(data + 10);
  const uint8_t* info = data + 14;
  const uint32_t headerSize = U32(info);
  if (headerSize != 12 && headerSize < 40) Fail(L"unknown header size " + std::to_wstring(headerSize));
  // size is at least 26 here, so the subtraction cannot wrap. Past this point the fields of the
  // chosen header can be read without further checks.
  if (headerSize > size - 14) Fail(L"the header is truncated");

  // In 64 bits neither negating the lowest 32-bit height nor multiplying width by height can
  // overflow.
  int64_t width, height;
  uint32_t bpp, compression = 0, colorsUsed = 0;
  size_t paletteEntrySize = 4;
  if (headerSize == 12) {
    width = U16(info + 4);
    height = static_cast<int16_t>(U16(info + 6));
    bpp = U16(info + 10);
    // Colour entries after a core header are three bytes, without the unused fourth one.
    paletteEntrySize = 3;
  } else {
    width = static_cast<int32_t>(U32(info + 4));
    height = static_cast<int32_t>(U32(info + 8));
    bpp = U16(info + 14);
    compression = U32(info + 16);
    colorsUsed = U32(info + 32);
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0) Fail(L"the size is not positive");
  // At most 2^28 pixels pass, so the output stays within 2^30 bytes.
  if (width * height > kMaxBmpPixels) Fail(L"the picture is too large");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    Fail(L"unsupported bit count " + std::to_wstring(bpp));

  uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
  size_t masksEnd = 14 + headerSize;
  if (compression == 3) {  // BI_BITFIELDS
    if (bpp != 16 && bpp != 32) Fail(L"bit fields need 16 or 32 bits");
    if (headerSize == 12) Fail(L"bit fields need an info header");
    // The masks sit right after the 40 bytes of the info header: after a
    // plain one, or inside a v4/v5 one (which also has the alpha mask). A
    // header of another size may end before them.
    const size_t maskEnd = 14 + 40 + (headerSize >= 56 ? 16 : 12);
    if (maskEnd > size) Fail(L"the colour masks are truncated");
    masksEnd = std::max(masksEnd, maskEnd);
    const uint8_t* m = info + 40;
    rMask = U32(m);
    gMask = U32(m + 4);
    bMask = U32(m + 8);
    if (headerSize >= 56) aMask = U32(m + 12);
  } else if (compression != 0) {
    Fail(L"compression " + std::to_wstring(compression) + L" is not supported");
  } else if (bpp == 16) {
    rMask = 0x7C00, gMask = 0x03E0, bMask = 0x001F;
  } else if (bpp == 32) {
    rMask = 0xFF0000, gMask = 0xFF00, bMask = 0xFF, aMask = 0xFF000000u;
  }

  std::vector<uint8_t> palette;  // BGRA
  if (bpp <= 8) {
    const uint32_t maxColors = 1u << bpp;
    // Zero means a full table, 256 entries at 8 bits. A larger count than the pixels can index is
    // cut to that maximum.
    uint32_t count = colorsUsed == 0 ? maxColors : colorsUsed;
    if (count > maxColors) count = maxColors;
    const size_t start = masksEnd;
    if (start + static_cast<size_t>(count) * paletteEntrySize > size) Fail(L"the colour table is truncated");
    // The table has room for each index the bit depth can form, not just for those stored. With 10
    // stored colours at 4 bits, index 12 reads zeros instead of running past the end.
    palette.assign(static_cast<size_t>(maxColors) * 4, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data + start + static_cast<size_t>(i) * paletteEntrySize;
      palette[i * 4] = e[0];
      palette[i * 4 + 1] = e[1];
      palette[i * 4 + 2] = e[2];
      palette[i * 4 + 3] = 255;
    }
  }

  // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  // offBits is compared first, because size - offBits would wrap for an offset past the end.
  if (offBits > size || stride * static_cast<uint64_t>(height) > size - offBits) Fail(L"the pixel data are truncated");

  RasterImage img;
  img.width = static_cast<int>(width);
  img.height = static_cast<int>(height);
  img.bgra.resize(static_cast<size_t>(width * height) * 4);
  const Channel r(rMask), g(gMask), b(bMask), a(aMask);
  bool anyAlpha = false;
  for (int64_t y = 0; y < height; ++y) {
    // Bottom-up files store the lowest row first, so output row 0 comes from stored row height -
    // 1.
    const uint8_t* row = data + offBits + stride * static_cast<uint64_t>(topDown ? y : height - 1 - y);
    uint8_t* out = img.bgra.data() + static_cast<size_t>(y * width) * 4;
    for (int64_t x = 0; x < width; ++x, out += 4) {
      if (bpp <= 8) {
        const uint64_t bit = static_cast<uint64_t>(x) * bpp;
        const uint32_t byte = row[bit / 8];
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0; at 1 bit, x = 0 shifts by 7.
        const uint32_t index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        std::memcpy(out, &palette[index * 4], 4);
      } else if (bpp == 24) {
        const uint8_t* p = row + x * 3;
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
      } else {
        const uint32_t pixel = bpp == 16 ? U16(row + x * 2) : U32(row + x * 4);
        out[0] = b.Get(pixel), out[1] = g.Get(pixel), out[2] = r.Get(pixel);
        out[3] = aMask ? a.Get(pixel) : 255;
        if (aMask && out[3] != 0) anyAlpha = true;
      }
    }
  }
  // A 32-bit file whose alpha bytes are all zero is an opaque picture that
  // merely leaves the fourth byte unused.
  if (aMask && !anyAlpha) {
    for (size_t i = 3; i < img.bgra.size(); i += 4) img.bgra[i] = 255;
  }
  img.hasAlpha = aMask != 0 && anyAlpha;
  return img;
}

std::vector<uint8_t> EncodeBmp(const uint8_t* rows, ptrdiff_t stride, int width, int height, int bitsPerPixel) {
  if (width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32))
    throw EInvalidGraphic(L"Cannot save an empty bitmap");
  const uint64_t outStride = ((static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32) * 4;
  const uint64_t imageSize = outStride * static_cast<uint64_t>(height);
  // The file size field has 32 bits and counts the 54 header bytes too.
  if (imageSize > 0xFFFFFFFFu - 54) throw EInvalidGraphic(L"The bitmap is too large for a BMP file");
  std::vector<uint8_t> out;
  out.reserve(54 + imageSize);
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<uint32_t>(54 + imageSize));
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  // A positive height declares bottom-up order, which the loop below must match by starting at the
  // last row.
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bitsPerPixel));
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(imageSize));
  // Horizontal and vertical resolution in pixels per metre, about 96 per inch.
  Put32(out, 3780);
  Put32(out, 3780);
  Put32(out, 0);
  Put32(out, 0);
  const int bytesPerPixel = bitsPerPixel / 8;
  for (int y = height - 1; y >= 0; --y) {
    // stride is signed, so the rows may also run backwards in memory from the top one.
    const uint8_t* src = rows + stride * y;
    const size_t start = out.size();
    out.insert(out.end(), src, src + static_cast<size_t>(width) * bytesPerPixel);
    // Fills the row with zeros up to the padded length: 3 pixels of 24 bits are 9 bytes and get 3
    // more.
    out.resize(start + outStride, 0);
  }
  return out;
}
