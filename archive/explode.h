#pragma once
// Decoder of method 6 (implode): LZ77 over a 4 KiB or 8 KiB window (flag
// bit 1) with Shannon-Fano coded lengths and distances, and with flag bit 2
// a coded literal tree too (minimum match 3, else 2 and raw literals).
// Each tree is sent first as runs of code lengths (a byte N, then N + 1
// bytes: high nibble + 1 codes of length low nibble + 1); the codes are
// the canonical ones of those lengths with every bit inverted, so decoding
// complements each bit read. Then, bit by bit: 1 is a literal; 0 a match,
// its low distance bits raw (6, or 7 for 8 KiB), the distance tree for the
// rest, the length tree (code 63 adds 8 raw bits).
//
// A tree whose counts do not add up to its size, or whose lengths are over-
// or under-subscribed, is bad data. Output stops at the entry's unpacked
// size; positions before the entry's start read as zero bytes. Codes are
// decoded by table (at most two lookups each) from a bit buffer refilled a
// word at a time, so the work per byte is bounded.
#include <cstdint>
#include <functional>

#include "base/stream.h"

namespace arc {

struct TExplode {
  std::function<bool(const uint8_t*, size_t)> output;

  // `flags` the entry's general-purpose flags. 0, kLegacyWriteStopped, or
  // 25116 for bad data (a bad tree, input ending early, whole bytes of
  // input left once the output is complete).
  int Run(base::TStream& source, int64_t packedSize, int64_t unpackedSize, uint16_t flags);
  int Run(const uint8_t* data, size_t size, int64_t unpackedSize, uint16_t flags);

  int64_t bytesProduced = 0;
};

}  // namespace arc
