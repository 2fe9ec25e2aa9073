#include "apps/picture-dump/picture_formats.h"
#include "base/stream.h"
#include "base/text.h"
#include "ui/core/gif/gif_compose.h"
#include "ui/core/gif/gif_image.h"
using namespace base;
using namespace ui;

namespace apps {

namespace {

bool IsGif(const uint8_t* data, size_t size) {
  auto gif = [&](size_t at) {
    return size >= at + 3 && (data[at] | 0x20) == 'g' && (data[at + 1] | 0x20) == 'i' && (data[at + 2] | 0x20) == 'f';
  };
  // The reader also takes a 4-byte prefix in front of the signature.
  return gif(0) || gif(4);
}

// Frame i is the screen after frames 0..i with their disposal methods over a
// fully transparent start. The compositor keeps at most two screens, and a
// frame that leaves the screen as it was is told as the previous one.
DumpedPicture DumpGif(const uint8_t* data, size_t size, const FrameSink& sink) {
  TGifImage image;
  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  image.LoadFromStream(stream);
  DumpedPicture dump;
  dump.width = image.Width();
  dump.height = image.Height();
  for (const std::wstring& w : image.Warnings()) dump.warnings.push_back(WideToUtf8(w));
  TGifCompositor compose(image);
  for (bool first = true; compose.Next(); first = false) sink(compose.Rgba(), !first && !compose.Changed());
  return dump;
}

}  // namespace

extern const PictureFormat kGifFormat{"GIF", &IsGif, &DumpGif};

}  // namespace apps
