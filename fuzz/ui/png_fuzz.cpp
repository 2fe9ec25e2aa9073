// Any bytes: the reader either loads a picture or throws its error; a loaded
// picture converts to RGBA and saves to a file that loads again with the
// same pixels.
#include <cstdint>
#include <cstdlib>

#include "ui/core/png_image.h"
using namespace ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PngImage image;
  try {
    image.Load(data, size, PngLoadOptions{.rawSamples = true});
  } catch (const EPngError&) {
    if (!image.Empty()) std::abort();
    return 0;
  }
  std::vector<uint8_t> rgba = image.ToRgba();
  if (rgba.size() != static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height()) * 4) std::abort();
  if (static_cast<int64_t>(image.Width()) * image.Height() > 512 * 512) return 0;
  std::vector<uint8_t> saved = image.Save();
  PngImage again;
  again.Load(saved.data(), saved.size(), PngLoadOptions{.rawSamples = true});
  if (again.ToRgba() != rgba) std::abort();
  return 0;
}
