#pragma once
// TReadWindow: positioned reads of a stream through one buffer. Walks over
// an archive's records (the central directory, the local headers) ask for
// a few dozen bytes at a time; served from one block read of at least
// 64 KiB they cost one seek and one read per block instead of one per
// field.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/stream.h"

namespace arc {

class TReadWindow {
 public:
  static constexpr int64_t kMinBlock = 64 * 1024;

  // `block` is the least the window reads at once (never below kMinBlock).
  explicit TReadWindow(base::TStream& stream, int64_t block = kMinBlock);

  // The `n` bytes at `pos`, valid until the next call; nullptr when the
  // stream ends first or the place is negative. An error reading past the
  // bytes asked for is left for the read that needs them.
  const uint8_t* Get(int64_t pos, int64_t n);
  // Same contract as ReadAt over the stream itself.
  bool ReadAt(int64_t pos, void* buf, int64_t n);

 private:
  base::TStream& stream_;
  int64_t block_;
  // Not cleared when made: only the bytes read are ever handed out, and a
  // window of 1 MiB over a small archive touches only the pages it reads.
  std::unique_ptr<uint8_t[]> buf_;
  int64_t capacity_ = 0;
  int64_t start_ = 0, length_ = 0;
};

}  // namespace arc
