// Feeds arbitrary bytes to the BMP reader; a picture it accepts must come
// back unchanged through the writer and the reader again.
#include <cstdint>
#include <cstring>

#include "framework/portable/bmp_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RasterImage image;
  try {
    image = DecodeBmp(data, size);
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 ||
      image.bgra.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    __builtin_trap();
  if (static_cast<int64_t>(image.width) * image.height > 1 << 20) return 0;  // keep runs fast
  const std::vector<uint8_t> file =
      EncodeBmp(image.bgra.data(), static_cast<ptrdiff_t>(image.width) * 4, image.width, image.height, 32);
  const RasterImage again = DecodeBmp(file.data(), file.size());
  if (again.width != image.width || again.height != image.height) __builtin_trap();
  for (size_t i = 0; i < image.bgra.size(); i += 4)
    if (std::memcmp(&again.bgra[i], &image.bgra[i], 3) != 0) __builtin_trap();
  return 0;
}
