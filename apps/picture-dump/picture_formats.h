#pragma once
// The picture formats picture-dump reads: each is one source file that
// defines `k<Name>Format` and one entry in TW_PICTURE_FORMATS.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace apps {

// Hears each frame as soon as it is made, in order: its pixels (RGBA, 8
// bits a channel, top row first, no padding, pixels whose alpha is 0 all
// zero) and whether they are the previous frame's again. A frame is handed
// on rather than kept, so a decode holds no more than the frames it
// composes from.
using FrameSink = std::function<void(const std::vector<uint8_t>& rgba, bool sameAsPrevious)>;

struct DumpedPicture {
  int width = 0;
  int height = 0;
  // Problems the decoder read past; the load counts as partly done.
  std::vector<std::string> warnings;
};

struct PictureFormat {
  const char* name;
  // Whether the bytes start like a file of this format.
  bool (*matches)(const uint8_t* data, size_t size);
  // Throws an Exception with the decoder's text when the file cannot load
  // (frames handed on before stay handed on).
  DumpedPicture (*decode)(const uint8_t* data, size_t size, const FrameSink& sink);
};

#ifdef _WIN32
#define TW_PICTURE_FORMATS(X) X(Png) X(Gif) X(Jpeg)
#else
#define TW_PICTURE_FORMATS(X) X(Png) X(Gif)
#endif

#define TW_DECLARE_PICTURE_FORMAT(name) extern const PictureFormat k##name##Format;
TW_PICTURE_FORMATS(TW_DECLARE_PICTURE_FORMAT)
#undef TW_DECLARE_PICTURE_FORMAT

}  // namespace apps
