/*
 * Recognises a PNG by its eight-byte signature and decodes it in one go, handing a single RGBA
 * frame to the sink and returning the size with no warnings.
 */
#include <cstring>

#include "apps/picture-dump/picture_formats.h"
#include "ui/core/png_image.h"
using namespace ui;

namespace apps {

namespace {

bool IsPng(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The size is tested first, so memcmp does not read past a short buffer.
  return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

DumpedPicture DecodePng(const uint8_t* data, size_t size, const FrameSink& sink) {
  // Samples as stored: the dump compares decoders, not displays.
  PngImage image = PngImage::Decode(data, size, PngLoadOptions{.rawSamples = true});
  DumpedPicture out;
  out.width = image.Width();
  out.height = image.Height();
  sink(image.ToRgba(), false);
  return out;
}

}  // namespace

extern const PictureFormat kPngFormat{"PNG", IsPng, DecodePng};

}  // namespace apps
