#pragma once
// Decoder of method 9 (deflate with a 64 KiB window): the RFC 1951 block
// structure with three changes. Length code 285 carries 16 extra bits on a
// base of 3 (lengths up to 65,538); distance codes 30 and 31 (bases 32,769
// and 49,153, 14 extra bits) reach 65,536 bytes back. Fixed blocks keep the
// 30 five-bit distance codes of plain deflate.
//
// A code set that is over-subscribed, or an incomplete literal/length set,
// is bad data. A distance reaching before the first byte of the entry is bad
// data too: nothing before it belongs to the entry. Decoding time is
// proportional to the input and the output, whatever the blocks declare
// (inflate64.cpp says how).
#include <cstdint>
#include <functional>

#include "base/job_context.h"
#include "base/stream.h"

namespace arc {

enum Inflate64Result : int {
  kInflateOk = 0,
  kInflateWriteFailed = -2,
  kInflateInputExhausted = -3,
  kInflateBadData = -4,
  kInflateCancelled = -5,
};

struct TInflate64 {
  // Receives each flushed run of output; false stops with kInflateWriteFailed.
  std::function<bool(const uint8_t*, size_t)> output;
  // The pass's job (nullptr = none): its cancel is read before each code
  // and each block, its pump runs once per input block.
  base::TJobContext* job = nullptr;

  // Decodes at most `packedSize` bytes of `source` from its position.
  int Run(base::TStream& source, int64_t packedSize);
  int Run(const uint8_t* data, size_t size);  // from memory (tests, fuzzing)

  int64_t bytesConsumed = 0;  // input bytes the deflate data really used
  int64_t bytesProduced = 0;
};

}  // namespace arc
