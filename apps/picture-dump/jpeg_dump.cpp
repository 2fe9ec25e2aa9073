// JPEG through GDI+, the decoder the program's own JPEG pictures use, so the
// dump shows what a window would draw. Windows build only.
#ifdef _WIN32
#include "apps/picture-dump/picture_formats.h"
#include "ui/jpeg_picture.h"
using namespace ui;

namespace apps {

namespace {

bool IsJpeg(const uint8_t* data, size_t size) {
  // Start of image, then the first marker.
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

DumpedPicture DecodeJpeg(const uint8_t* data, size_t size, const FrameSink& sink) {
  const RasterImage raster = DecodeWithGdiplus(data, size);
  DumpedPicture out;
  out.width = raster.width;
  out.height = raster.height;
  std::vector<uint8_t> rgba(raster.bgra.size());
  for (size_t i = 0; i + 3 < raster.bgra.size(); i += 4) {
    if (raster.bgra[i + 3] == 0) continue;  // see-through pixels stay all zero
    rgba[i] = raster.bgra[i + 2];
    rgba[i + 1] = raster.bgra[i + 1];
    rgba[i + 2] = raster.bgra[i];
    rgba[i + 3] = raster.bgra[i + 3];
  }
  sink(rgba, false);
  return out;
}

}  // namespace

extern const PictureFormat kJpegFormat{"JPEG", IsJpeg, DecodeJpeg};

}  // namespace apps
#endif
