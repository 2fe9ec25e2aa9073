#pragma once
// Decoder of method 1 (shrink): dynamic LZW over codes of 9 to 13 bits,
// read least significant bit first. Code 256 announces a control code: 1
// widens the codes by one bit, 2 clears every code without children
// ("partial clear"), which new strings then take again in increasing order.
// A code not yet defined is the previous string plus its own first byte.
//
// All state belongs to one decoder object. Output stops at the entry's
// unpacked size; a string is at most 8,192 bytes, so the work per byte is
// bounded whatever the input.
#include <cstdint>
#include <functional>

#include "base/stream.h"

namespace arc {

struct TUnshrink {
  // Receives the output in runs; false stops the decoder (kLegacyWriteStopped).
  std::function<bool(const uint8_t*, size_t)> output;

  // 0, kLegacyWriteStopped, or the code of bad data: 25116 (no first code,
  // a control code other than 1 or 2, codes wider than 13 bits, a code
  // that leads nowhere, input that ends before the unpacked size is
  // reached or goes on after it), 25305 (a string past 8,192 bytes).
  int Run(base::TStream& source, int64_t packedSize, int64_t unpackedSize);
  int Run(const uint8_t* data, size_t size, int64_t unpackedSize);

  int64_t bytesProduced = 0;
};

}  // namespace arc
