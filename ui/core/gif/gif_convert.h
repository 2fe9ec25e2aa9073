#pragma once
// Conversion of other pictures' pixels into GIF frames: indexed rasters of
// 1, 4 or 8 bits are copied with their palette; true-colour rasters either
// keep their colours (at most 256 of them) or are colour-reduced first; a
// mask of see-through pixels becomes the frame's transparent colour. The
// platform side reads bitmaps, icons and metafiles into these forms.
#include <cstddef>
#include <cstdint>

#include "ui/core/gif/gif_color.h"
#include "ui/core/gif/gif_image.h"

namespace ui {

// An indexed raster: rows top-down `stride` bytes apart, pixels packed most
// significant bits first.
struct TGifIndexedRaster {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 8;  // 1, 4 or 8
  const uint8_t* rows = nullptr;
  ptrdiff_t stride = 0;
  TGifPalette palette;
};

// The frame is cleared and takes the raster's size (enlarging the logical
// screen as a bounds change does) and a local table from its palette. An
// empty raster leaves an empty frame.
void ConvertIndexedToFrame(TGifSubImage& frame, const TGifIndexedRaster& raster);

// 24-bit pixels (red, green, blue; rows top-down, no padding) kept as they
// are: each colour becomes a local-table entry; more than 256 distinct
// colours fail with "Color table overflow".
void ConvertRgbToFrame(TGifSubImage& frame, const uint8_t* rgb, int width, int height);

// 24-bit pixels reduced with `method` and `dither` first; crNone keeps the
// colours as ConvertRgbToFrame does. A reduction that yields nothing (an
// unknown method or dither kind, a palette without entries) leaves an
// empty frame.
void ConvertTrueColorToFrame(TGifSubImage& frame, const uint8_t* rgb, int width, int height, TGifReductionMethod method,
                             TGifDitherKind dither, int reductionBits, const TGifPalette& given);

// `mask` holds one byte per pixel of the frame, non-zero where the pixel is
// see-through. The local table is sorted by use; when it then has 1-255
// colours a black entry is added, the masked pixels take it, and the frame
// gets a graphic control extension naming it transparent. Nothing changes
// when no pixel is masked.
void AddMaskToFrame(TGifSubImage& frame, const uint8_t* mask);

}  // namespace ui
