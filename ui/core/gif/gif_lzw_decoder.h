#pragma once
// The image-data decoder of a GIF frame: the minimum code size byte, then
// variable-width LZW codes packed least significant bit first into data
// sub-blocks, up to the block terminator.
#include <cstdint>
#include <functional>

#include "base/stream.h"

// Decodes one frame's image data from the code size byte on into `pixels`
// (width x height bytes, already filled with the value undecoded pixels
// keep), deinterlacing when asked. Damaged data stop the decoding with a
// warning through `warn`; the stream is left after the frame's block
// terminator (or at its end). Throws EGifError "Circular decoder table
// entry" for a string that could never end.
void DecodeGifPixels(TStream& stream, uint8_t* pixels, int width, int height, bool interlaced,
                     const std::function<void(const wchar_t*)>& warn);

// Skips data sub-blocks up to and including the terminator (or the end of
// the stream).
void SkipGifSubBlocks(TStream& stream);
