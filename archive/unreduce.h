#pragma once
// Decoder of methods 2 to 5 (reduce with compression factor 1 to 4): each
// byte value has a follower set of up to 32 bytes, read first (for 255 down
// to 0: a 6-bit count, then 8 bits per follower); then each byte is either
// an index into the set of the byte before it (after a 0 bit, in as few
// bits as the count needs) or 8 literal bits. The bytes are then expanded:
// 144 starts a back-reference into a 4 KiB window (144, 0 is the byte 144
// itself), its length in the low 7 - F + 1 bits of the next byte (all ones:
// plus the byte after), its distance in the rest and one byte more.
//
// Follower counts above 32 are bad data. Output stops at the entry's
// unpacked size; positions before the entry's start read as zero bytes.
#include <cstdint>
#include <functional>

#include "base/stream.h"

namespace arc {

struct TUnreduce {
  std::function<bool(const uint8_t*, size_t)> output;

  // `factor` 1 to 4 (method - 1). 0, kLegacyWriteStopped, or 25116 for bad
  // data (a follower count above 32, an index past its set, input that
  // ends before the unpacked size is reached or whole bytes of it left
  // after).
  int Run(base::TStream& source, int64_t packedSize, int64_t unpackedSize, int factor);
  int Run(const uint8_t* data, size_t size, int64_t unpackedSize, int factor);

  int64_t bytesProduced = 0;
};

}  // namespace arc
