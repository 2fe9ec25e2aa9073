#pragma once
// The image-data encoders of a GIF frame: LZW, and a run-length scheme that
// writes valid LZW data from literal codes and the run codes a decoder's
// implied table holds, without a string table of its own. Both write the
// code size byte, the codes in data sub-blocks and the block terminator.
#include <cstdint>

#include "base/stream.h"

namespace ui {

// Collects bytes into data sub-blocks of at most 255 bytes.
class TGifWriter {
 public:
  explicit TGifWriter(base::TStream& target) : target_(target) {}
  // Writes the last partial block; never throws (use Flush first to see a
  // failure).
  ~TGifWriter();
  TGifWriter(const TGifWriter&) = delete;
  TGifWriter& operator=(const TGifWriter&) = delete;
  void WriteByte(uint8_t b) {
    buffer_[count_++] = b;
    if (count_ == 256) FlushBlock();
  }
  // Writes the partial block now.
  void Flush();

 private:
  void FlushBlock();
  base::TStream& target_;
  uint8_t buffer_[256];
  int count_ = 1;  // byte 0 is the block's size
};

// Encodes width x height indices (rows top-down; in the four interlace
// passes when `interlaced`) with a code size of max(bitsPerPixel, 2). An
// index at or above `maxColor` throws EGifError "Color not in color table".
void EncodeGifPixels(base::TStream& stream, const uint8_t* pixels, int width, int height, bool interlaced,
                     int bitsPerPixel, int maxColor, bool runLength);

}  // namespace ui
