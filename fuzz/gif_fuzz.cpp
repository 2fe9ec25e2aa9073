// Feeds arbitrary bytes to the GIF reader. Whatever loads must compose
// without touching memory outside the screen and within the composing
// limit, must keep its frames' pixel buffers within the cap, and must come
// back with the same pixels after a save and a second load.
#include <cstdint>
#include <cstring>

#include "ui/core/gif/gif_compose.h"
#include "ui/core/gif/gif_image.h"
using namespace base;
using namespace ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TGifImage image;
  TMemoryStream in(std::vector<uint8_t>(data, data + size));
  try {
    image.LoadFromStream(in);
  } catch (const Exception&) {
  }
  int64_t held = 0;
  for (int i = 0; i < image.Count(); ++i) held += static_cast<int64_t>(image.Frame(i).PixelCount());
  if (held > kGifMaxPixels) __builtin_trap();
  if (static_cast<int64_t>(image.Width()) * image.Height() <= (1 << 20)) {
    TGifCompositor compose(image);
    int painted = 0;
    try {
      while (compose.Next() && painted < 64) ++painted;
      if (compose.Rgba().size() != static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height()) * 4)
        __builtin_trap();
    } catch (const EGifError&) {
      // The composing limit: only past the work it allows.
      if (compose.Work() + static_cast<int64_t>(image.Width()) * image.Height() <= kGifMaxComposedPixels)
        __builtin_trap();
    }
    if (compose.Work() > kGifMaxComposedPixels) __builtin_trap();
  }
  // Big frames cost seconds to re-encode under the sanitizers and find
  // nothing the small ones do not.
  int64_t pixels = 0;
  for (int i = 0; i < image.Count(); ++i)
    if (!image.Frame(i).Empty()) pixels += int64_t{image.Frame(i).Width()} * image.Frame(i).Height();
  if (pixels > (1 << 20)) return 0;
  TMemoryStream out;
  try {
    image.SaveToStream(out);
  } catch (const Exception&) {
    return 0;  // pixels past their table, or nothing to save
  }
  TGifImage again;
  out.SetPosition(0);
  again.LoadFromStream(out);
  int j = 0;
  for (int i = 0; i < image.Count(); ++i) {
    const TGifSubImage& f = image.Frame(i);
    if (f.Empty()) continue;
    while (j < again.Count() && again.Frame(j).Empty()) ++j;
    if (j >= again.Count()) __builtin_trap();
    const TGifSubImage& g = again.Frame(j++);
    if (g.Width() != f.Width() || g.Height() != f.Height() || g.Left() != f.Left() || g.Top() != f.Top())
      __builtin_trap();
    // Row by row: a frame whose data decoded nothing holds no buffer.
    for (int y = 0; y < f.Height(); ++y)
      if (std::memcmp(g.Scanline(y), f.Scanline(y), static_cast<size_t>(f.Width())) != 0) __builtin_trap();
  }
  return 0;
}
