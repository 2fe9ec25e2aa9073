/*
 * Lays out a Windows bitmap in memory as two byte vectors, one for the information header with its
 * colour table and one for the pixels. The constructor checks the format and size, fixes the row
 * stride and allocates zeroed pixels. Callers then fill rows through Row, and FileImage joins both
 * vectors behind a 14-byte file header.
 */
#include "ui/core/gif/gif_dib.h"

#include <algorithm>
#include <new>

namespace ui {

namespace {

// Writes little-endian, as the bitmap format requires, whatever the byte order of the machine.
void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}

}  // namespace

TDIBWriter::TDIBWriter(const TGifPalette& palette, int height, int width, int bitsPerPixel)
    : width_(width), height_(height), bits_(bitsPerPixel) {
  if (bitsPerPixel != 8 && bitsPerPixel != 24) throw EGifError(gif_text::kUnsupportedPixelFormat);
  if (width <= 0 || height <= 0) throw EGifError(gif_text::kInvalidDimensions);
  if (int64_t{width} * height > kGifMaxPixels) throw EGifError(gif_text::kSizeLimit);
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
  // gives 4 units, so 16 bytes for 15 of colour.
  stride_ = ((static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32) * 4;
  const size_t tableEntries = bitsPerPixel == 8 ? 256 : 0;
  info_.assign(40 + tableEntries * 4, 0);
  PutU32(info_, 0, 40);
  PutU32(info_, 4, static_cast<uint32_t>(width));
  PutU32(info_, 8, static_cast<uint32_t>(height));  // positive: bottom-up
  info_[12] = 1;                                    // planes
  info_[14] = static_cast<uint8_t>(bitsPerPixel);
  PutU32(info_, 20, static_cast<uint32_t>(stride_ * static_cast<size_t>(height)));
  if (tableEntries) {
    const size_t used = std::min<size_t>(palette.size(), 256);
    PutU32(info_, 32, 256);                          // colours used
    PutU32(info_, 36, static_cast<uint32_t>(used));  // colours important
    for (size_t i = 0; i < used; ++i) {
      info_[40 + i * 4] = palette[i].b;
      info_[40 + i * 4 + 1] = palette[i].g;
      info_[40 + i * 4 + 2] = palette[i].r;
    }
  }
  try {
    pixels_.assign(stride_ * static_cast<size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    throw EGifError(gif_text::kDibMemory);
  }
}

uint8_t* TDIBWriter::Row(int y) {
  if (y < 0 || y >= height_) throw EGifError(gif_text::kScanLineRange);
  if (pixels_.empty()) throw EGifError(gif_text::kNoDib);
  // Rows are stored bottom-up, so with a height of 10 row 0 starts at 9 * stride_ and row 9 at the
  // buffer's start.
  return pixels_.data() + static_cast<size_t>(height_ - y - 1) * stride_;
}

std::vector<uint8_t> TDIBWriter::FileImage() const {
  const size_t offset = 14 + info_.size();
  std::vector<uint8_t> out(offset + pixels_.size(), 0);
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out, 2, static_cast<uint32_t>(out.size()));
  PutU32(out, 10, static_cast<uint32_t>(offset));
  std::copy(info_.begin(), info_.end(), out.begin() + 14);
  std::copy(pixels_.begin(), pixels_.end(), out.begin() + static_cast<ptrdiff_t>(offset));
  return out;
}

}  // namespace ui
