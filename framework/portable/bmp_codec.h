#pragma once
// BMP file reading and writing, kept free of Win32 so that the parser of
// untrusted bytes also runs natively under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/exception.h"

// A picture file or stream that cannot be read (what and where in the text).
class EInvalidGraphic : public base::Exception {
 public:
  using Exception::Exception;
};

// Pixels as 4 bytes each (blue, green, red, alpha), rows top-down, no
// padding.
struct RasterImage {
  int width = 0;
  int height = 0;
  // True for 32-bit sources whose fourth byte carries alpha; other sources
  // get alpha 255.
  bool hasAlpha = false;
  std::vector<uint8_t> bgra;
};

// Uncompressed and bit-field BMPs of 1, 4, 8, 16, 24 and 32 bits, top-down
// or bottom-up, with the core, info, v4 and v5 headers. Throws
// EInvalidGraphic for anything else, truncated data or sizes past
// kMaxBmpPixels.
RasterImage DecodeBmp(const uint8_t* data, size_t size);

constexpr int64_t kMaxBmpPixels = int64_t{1} << 28;

// A bottom-up BMP file of 24 bits (alpha dropped) or 32 bits (alpha kept
// in the fourth byte). `rows` points at the top row; `stride` is the byte
// distance between rows; a row holds 3 or 4 bytes per pixel as
// `bitsPerPixel` says.
std::vector<uint8_t> EncodeBmp(const uint8_t* rows, ptrdiff_t stride, int width, int height, int bitsPerPixel);
