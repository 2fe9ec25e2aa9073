/*
 * Expands reduced data in one pass, undoing two layers at once. Decode reads the follower sets,
 * then each turn of its loop recovers one byte from the bits and feeds it to a four-state machine
 * that writes literals or copies from the window. Both Run overloads wrap it alike: they check the
 * factor, let LegacyEnd weigh the result against leftover input, flush, and record the bytes
 * produced.
 */
#include "archive/unreduce.h"

#include <array>
#include <vector>

#include "archive/legacy_bits.h"
#include "archive/messages.h"
using namespace base;

namespace arc {

namespace {

// Gives the narrowest width that holds indexes 0 to count - 1, never under one bit. A count of 5
// takes 3 bits, which can also say 5 to 7, so Decode must still check the index.
int IndexBits(int count) {
  if (count <= 2) return 1;
  if (count <= 4) return 2;
  if (count <= 8) return 3;
  if (count <= 16) return 4;
  return 5;
}

int Decode(TLegacyBits& in, TLegacyOutput& out, int factor) {
  struct TFollowers {
    uint8_t count = 0;
    std::array<uint8_t, 32> bytes{};
  };
  std::vector<TFollowers> sets(256);
  for (int i = 255; i >= 0; --i) {
    const int32_t n = in.Bits(6);
    if (n < 0 || n > 32) return kBadBlock;
    sets[i].count = static_cast<uint8_t>(n);
    for (int k = 0; k < n; ++k) {
      const int32_t b = in.Bits(8);
      if (b < 0) return kBadBlock;
      sets[i].bytes[k] = static_cast<uint8_t>(b);
    }
  }
  std::vector<uint8_t> window(4096, 0);
  uint32_t pos = 0;
  const int mask = 0x7F >> (factor - 1);
  int state = 0, length = 0, v = 0;
  uint8_t last = 0;
  auto emit = [&](uint8_t b) {
    window[pos] = b;
    pos = (pos + 1) & 4095u;
    return out.Put(b);
  };
  while (!out.Full()) {
    int32_t b;
    const TFollowers& set = sets[last];
    if (set.count == 0) {
      b = in.Bits(8);
    } else {
      const int32_t literal = in.Bits(1);
      if (literal < 0) break;
      if (literal == 1) {
        b = in.Bits(8);
      } else {
        const int32_t index = in.Bits(IndexBits(set.count));
        if (index < 0) break;
        if (index >= set.count) return kBadBlock;
        b = set.bytes[index];
      }
    }
    if (b < 0) break;
    // Updated for every decoded byte, markers and lengths included, because the follower sets
    // describe the stream before expansion.
    last = static_cast<uint8_t>(b);
    switch (state) {
      case 0:
        if (b == 144)
          state = 1;
        else if (!emit(last))
          return kLegacyWriteStopped;
        break;
      case 1:
        if (b == 0) {
          if (!emit(144)) return kLegacyWriteStopped;
          state = 0;
        } else {
          v = b;
          length = b & mask;
          state = length == mask ? 2 : 3;
        }
        break;
      case 2:
        length += b;
        state = 3;
        break;
      default: {
        // With factor 3, v = 0x65 gives length 5 and high bits 3; a following 10 makes the
        // distance 3 * 256 + 10 + 1 = 779, and 8 bytes are copied.
        const uint32_t distance = static_cast<uint32_t>(((v >> (8 - factor)) << 8) + b + 1);
        uint32_t from = (pos - distance) & 4095u;
        // Copied byte by byte through emit, so a source that overlaps the output repeats: distance
        // 1 fills with the last byte.
        for (int k = 0; k < length + 3 && !out.Full(); ++k) {
          if (!emit(window[from])) return kLegacyWriteStopped;
          from = (from + 1) & 4095u;
        }
        state = 0;
      }
    }
  }
  return out.Full() ? 0 : kBadBlock;
}

}  // namespace

int TUnreduce::Run(TStream& source, int64_t packedSize, int64_t unpackedSize, int factor) {
  TLegacyBits in(source, packedSize);
  TLegacyOutput out(output, unpackedSize);
  int r = factor < 1 || factor > 4 ? kBadBlock : unpackedSize > 0 ? Decode(in, out, factor) : 0;
  r = LegacyEnd(r, in.UnreadBytes());
  if (!out.Flush() && r == 0) r = kLegacyWriteStopped;
  bytesProduced = out.Produced();
  return r;
}

int TUnreduce::Run(const uint8_t* data, size_t size, int64_t unpackedSize, int factor) {
  TLegacyBits in(data, size);
  TLegacyOutput out(output, unpackedSize);
  int r = factor < 1 || factor > 4 ? kBadBlock : unpackedSize > 0 ? Decode(in, out, factor) : 0;
  r = LegacyEnd(r, in.UnreadBytes());
  if (!out.Flush() && r == 0) r = kLegacyWriteStopped;
  bytesProduced = out.Produced();
  return r;
}

}  // namespace arc
