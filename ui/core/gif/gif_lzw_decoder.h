#pragma once
// The image-data decoder of a GIF frame: the minimum code size byte, then
// variable-width LZW codes packed least significant bit first into data
// sub-blocks, up to the block terminator.
#include <cstdint>
#include <functional>

#include "base/stream.h"

namespace ui {

// Decodes one frame's image data from the code size byte on, deinterlacing
// when asked. The frame's buffer (width x height bytes, filled with the
// value undecoded pixels keep) is asked of `buffer` only when the first
// pixel is decoded, so data that decode nothing allocate nothing; `buffer`
// may throw to refuse the allocation. Answers whether any pixel was
// decoded. Damaged data stop the decoding with a warning through `warn`;
// the stream is left after the frame's block terminator (or at its end).
// Throws EGifError "Circular decoder table entry" for a string that could
// never end.
bool DecodeGifPixels(base::TStream& stream, int width, int height, bool interlaced,
                     const std::function<uint8_t*()>& buffer, const std::function<void(const wchar_t*)>& warn);

// Skips data sub-blocks up to and including the terminator (or the end of
// the stream).
void SkipGifSubBlocks(base::TStream& stream);

}  // namespace ui
