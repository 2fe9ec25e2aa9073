/*
 * Fills a GIF frame with palette indices and a colour table from indexed or 24-bit pixels, and can
 * mark masked pixels as transparent. Indexed pixels are unpacked to one byte each with their
 * palette taken over. 24-bit pixels either keep their exact colours, or are first reduced to a
 * palette and then take the indexed path. The conversions clear the frame before filling it, so an
 * early return leaves it empty; the mask is a separate step for a frame that already has pixels.
 */
#include "ui/core/gif/gif_convert.h"

#include <algorithm>
#include <array>

namespace ui {

namespace {

// Progress "Converting..." through the frame's picture, every 32 rows.
struct ConvertProgress {
  const TGifImage* image;
  int height;
  // A frame without an image is converted silently.
  explicit ConvertProgress(const TGifSubImage& frame, int h) : image(frame.Image()), height(h) {
    if (image) image->Progress(TGifProgressStage::psStarting, 0, false, gif_text::kConverting);
  }
  void Row(int y) const {
    if (image && height > 0 && (y % 32) == 0)
      image->Progress(TGifProgressStage::psRunning, static_cast<int>(int64_t{y} * 100 / height), false,
                      gif_text::kConverting);
  }
  void End() const {
    if (image) image->Progress(TGifProgressStage::psEnding, 100, false, gif_text::kConverting);
  }
};

// Frames past the cap are refused before anything is allocated.
bool StartFrame(TGifSubImage& frame, int width, int height) {
  // Cleared before the size is tested, so a picture without area does not leave the old content
  // behind.
  frame.Clear();
  if (width <= 0 || height <= 0) return false;
  frame.SetBounds(0, 0, width, height);
  return true;
}

}  // namespace

void ConvertIndexedToFrame(TGifSubImage& frame, const TGifIndexedRaster& raster) {
  const int bits = raster.bitsPerPixel;
  // Tested before StartFrame, so an unsupported depth throws with the frame untouched.
  if (bits != 1 && bits != 4 && bits != 8) throw EGifError(gif_text::kUnsupportedPixelFormat);
  if (!StartFrame(frame, raster.width, raster.height)) return;
  ConvertProgress progress(frame, raster.height);
  TGifColorMap& map = frame.ColorMap();
  // Entries that the pixel depth cannot address are left out: at 4 bits, a palette of 300 gives
  // 16. Pixel values are copied unchanged below, so entry i must land at index i.
  const size_t entries = std::min<size_t>(raster.palette.size(), size_t{1} << bits);
  for (size_t i = 0; i < entries; ++i) map.Add(GifRgb(raster.palette[i].r, raster.palette[i].g, raster.palette[i].b));
  const int w = raster.width;
  for (int y = 0; y < raster.height; ++y) {
    progress.Row(y);
    const uint8_t* src = raster.rows + raster.stride * y;
    uint8_t* dst = frame.Scanline(y);
    for (int x = 0; x < w; ++x) {
      // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 reads byte 1 shifted right
      // by 5; at 4 bits, even x takes the upper half of the byte.
      switch (bits) {
        case 1: dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4); break;
        default: dst[x] = src[x]; break;
      }
    }
  }
  progress.End();
}

// Colours enter the table in order of first appearance, and a picture with more than 256 of them
// throws part way through.
void ConvertRgbToFrame(TGifSubImage& frame, const uint8_t* rgb, int width, int height) {
  if (!StartFrame(frame, width, height)) return;
  ConvertProgress progress(frame, height);
  TGifColorMap& map = frame.ColorMap();
  // Pictures repeat colours in runs: the most recent few answer most
  // look-ups without a search of the table.
  struct Slot {
    TGifColor color = 0;
    // -1 marks an unused slot; without it, a pixel equal to the default colour would match a slot
    // that was never filled.
    int index = -1;
  };
  std::array<Slot, 8> cache{};
  size_t last = 0, next = 0;
  const size_t w = static_cast<size_t>(width);
  for (int y = 0; y < height; ++y) {
    progress.Row(y);
    const uint8_t* src = rgb + static_cast<size_t>(y) * w * 3;
    uint8_t* dst = frame.Scanline(y);
    for (size_t x = 0; x < w; ++x) {
      const TGifColor c = GifRgb(src[x * 3], src[x * 3 + 1], src[x * 3 + 2]);
      int index = -1;
      for (size_t k = 0; k < cache.size(); ++k) {
        // Searches backwards from the last hit: with last = 2 the order is 2, 1, 0, 7 and so on.
        // Adding the size first keeps the unsigned subtraction from wrapping.
        const size_t at = (last + cache.size() - k) % cache.size();
        if (cache[at].index >= 0 && cache[at].color == c) {
          index = cache[at].index;
          last = at;
          break;
        }
      }
      if (index < 0) {
        index = map.IndexOf(c);
        if (index < 0) index = map.Add(c);  // "Color table overflow" past 256
        cache[next] = {c, index};
        last = next;
        // Slots are replaced in turn; a hit moves last but not next.
        next = (next + 1) % cache.size();
      }
      dst[x] = static_cast<uint8_t>(index);
    }
  }
  progress.End();
}

void ConvertTrueColorToFrame(TGifSubImage& frame, const uint8_t* rgb, int width, int height, TGifReductionMethod method,
                             TGifDitherKind dither, int reductionBits, const TGifPalette& given) {
  if (method == TGifReductionMethod::crNone) {
    ConvertRgbToFrame(frame, rgb, width, height);
    return;
  }
  frame.Clear();
  if (width <= 0 || height <= 0) return;
  // Tested here because ReduceColors runs before StartFrame would refuse the size.
  if (int64_t{width} * height > kGifMaxPixels) throw EGifError(gif_text::kSizeLimit);
  std::vector<uint8_t> indices;
  TGifPalette palette;
  if (!ReduceColors(rgb, width, height, method, dither, reductionBits, given, indices, palette)) return;
  TGifIndexedRaster raster;
  raster.width = width;
  raster.height = height;
  raster.bitsPerPixel = 8;
  // The raster only points into indices, which must live until the conversion below returns. Rows
  // are packed at one byte a pixel, so the stride is the width.
  raster.rows = indices.data();
  raster.stride = width;
  raster.palette = std::move(palette);
  ConvertIndexedToFrame(frame, raster);
}

// The mask holds one byte for each pixel in the order of the frame's data; nonzero means
// transparent.
void AddMaskToFrame(TGifSubImage& frame, const uint8_t* mask) {
  if (frame.Empty()) return;
  TGifImage* image = frame.Image();
  // Dropping unused entries first can make room: a full table of 256 with 200 in use shrinks to
  // 200. It also remaps pixels, so it must come before the mask is written.
  if (image) SortColorMapByUse(*image, frame.ColorMap());
  TGifColorMap& map = frame.ColorMap();
  // With at most 255 entries the added one has index 255 or less and fits a byte.
  if (map.Count() < 1 || map.Count() > 255) return;
  // The colour itself does not matter, but the entry must be a new one: sharing an existing black
  // would make real black pixels transparent.
  const int t = map.Add(GifRgb(0, 0, 0));
  uint8_t* px = frame.Data();
  bool any = false;
  for (size_t i = 0; i < frame.PixelCount(); ++i) {
    if (mask[i]) {
      px[i] = static_cast<uint8_t>(t);
      any = true;
    }
  }
  // Nothing was masked, so the added entry is taken out again and the frame gets no transparency.
  if (!any) {
    map.Delete(t);
    return;
  }
  frame.DropCache();
  TGifGraphicControlExtension* gce = frame.AddExtension<TGifGraphicControlExtension>();
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(t);
}

}  // namespace ui
