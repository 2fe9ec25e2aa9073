#pragma once
// TDIBWriter: builds an 8-bit (with a 256-entry colour table) or 24-bit
// device-independent bitmap in memory, row by row, so that a picture is
// handed to the platform in one piece: as the bitmap information and pixel
// memory a DIB section is made of, or as a complete BMP file image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/core/gif/gif_color.h"

namespace ui {

class TDIBWriter {
 public:
  // `bitsPerPixel` 8 or 24 (else "Unsupported PixelFormat"); a zero or
  // negative size is "Invalid image dimensions", one above the picture cap
  // "Image exceeds the size limit". The palette fills the colour table of
  // an 8-bit bitmap (at most 256 entries used).
  TDIBWriter(const TGifPalette& palette, int height, int width, int bitsPerPixel);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bits_; }
  // Row y from the top (stored bottom-up, 4-byte aligned); throws
  // "Scan line index out of range" outside 0..Height-1.
  uint8_t* Row(int y);
  size_t Stride() const { return stride_; }

  // The 40-byte information header followed, for 8 bits, by the colour
  // table of 256 blue-green-red-reserved entries (1064 bytes).
  const std::vector<uint8_t>& Info() const { return info_; }
  const uint8_t* Pixels() const { return pixels_.data(); }
  size_t PixelSize() const { return pixels_.size(); }
  // "BM", total size, pixel offset, then the information and the pixels.
  std::vector<uint8_t> FileImage() const;

 private:
  int width_;
  int height_;
  int bits_;
  size_t stride_ = 0;
  std::vector<uint8_t> info_;
  std::vector<uint8_t> pixels_;
};

}  // namespace ui
