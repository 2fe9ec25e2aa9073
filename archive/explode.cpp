#include "archive/explode.h"

#include <array>
#include <vector>

#include "archive/legacy_bits.h"
#include "archive/messages.h"

namespace arc {

namespace {

constexpr int kMaxBits = 16;

// A canonical decoding table: codes per length, and the symbols in code order
// (by length, then by value).
struct TTree {
  std::array<uint16_t, kMaxBits + 1> count{};
  std::vector<uint16_t> symbol;
};

// Reads a tree of `size` codes; false for bad data.
bool ReadTree(TLegacyBits& in, int size, TTree& tree) {
  std::vector<uint8_t> length;
  const int32_t runs = in.Bits(8);
  if (runs < 0) return false;
  for (int r = 0; r <= runs; ++r) {
    const int32_t b = in.Bits(8);
    if (b < 0) return false;
    const int n = (b >> 4) + 1, len = (b & 15) + 1;
    if (static_cast<int>(length.size()) + n > size) return false;
    length.insert(length.end(), static_cast<size_t>(n), static_cast<uint8_t>(len));
  }
  if (static_cast<int>(length.size()) != size) return false;
  for (uint8_t l : length) ++tree.count[l];
  // Exactly complete: no code left over, none too many.
  int32_t left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= tree.count[len];
    if (left < 0) return false;
  }
  if (left != 0) return false;
  std::array<uint16_t, kMaxBits + 2> offset{};
  for (int len = 1; len <= kMaxBits; ++len) offset[len + 1] = static_cast<uint16_t>(offset[len] + tree.count[len]);
  tree.symbol.assign(static_cast<size_t>(size), 0);
  for (int s = 0; s < size; ++s) tree.symbol[offset[length[s]]++] = static_cast<uint16_t>(s);
  return true;
}

// The next symbol, reading the code's bits inverted; -1 when the input ends.
int Decode(TLegacyBits& in, const TTree& tree) {
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    const int32_t bit = in.Bits(1);
    if (bit < 0) return -1;
    code |= bit ^ 1;
    const int count = tree.count[len];
    if (code - first < count) return tree.symbol[static_cast<size_t>(index + code - first)];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;  // cannot happen with a complete tree
}

int Explode(TLegacyBits& in, TLegacyOutput& out, uint16_t flags) {
  const bool bigWindow = (flags & 0x02) != 0;
  const bool literalTree = (flags & 0x04) != 0;
  const int lowBits = bigWindow ? 7 : 6;
  const int minMatch = literalTree ? 3 : 2;
  TTree literals, lengths, distances;
  if (literalTree && !ReadTree(in, 256, literals)) return kBadBlock;
  if (!ReadTree(in, 64, lengths) || !ReadTree(in, 64, distances)) return kBadBlock;

  constexpr uint32_t kWindow = 1u << 13;  // the largest distance the data can name
  std::vector<uint8_t> window(kWindow, 0);
  uint32_t pos = 0;
  auto emit = [&](uint8_t b) {
    window[pos] = b;
    pos = (pos + 1) & (kWindow - 1);
    return out.Put(b);
  };
  while (!out.Full()) {
    const int32_t kind = in.Bits(1);
    if (kind < 0) break;
    if (kind == 1) {
      const int b = literalTree ? Decode(in, literals) : in.Bits(8);
      if (b < 0) break;
      if (!emit(static_cast<uint8_t>(b))) return kLegacyWriteStopped;
      continue;
    }
    const int32_t low = in.Bits(lowBits);
    if (low < 0) break;
    const int high = Decode(in, distances);
    if (high < 0) break;
    const uint32_t distance = (static_cast<uint32_t>(high) << lowBits) + static_cast<uint32_t>(low) + 1;
    const int code = Decode(in, lengths);
    if (code < 0) break;
    int length = code + minMatch;
    if (code == 63) {
      const int32_t extra = in.Bits(8);
      if (extra < 0) break;
      length += extra;
    }
    // Before the entry's first byte the window holds zeros, as the data
    // expects.
    uint32_t from = (pos - distance) & (kWindow - 1);
    for (int k = 0; k < length && !out.Full(); ++k) {
      if (!emit(window[from])) return kLegacyWriteStopped;
      from = (from + 1) & (kWindow - 1);
    }
  }
  return out.Full() ? 0 : kBadBlock;
}

}  // namespace

int TExplode::Run(TStream& source, int64_t packedSize, int64_t unpackedSize, uint16_t flags) {
  TLegacyBits in(source, packedSize);
  TLegacyOutput out(output, unpackedSize);
  int r = unpackedSize > 0 ? Explode(in, out, flags) : 0;
  if (!out.Flush() && r == 0) r = kLegacyWriteStopped;
  bytesProduced = out.Produced();
  return r;
}

int TExplode::Run(const uint8_t* data, size_t size, int64_t unpackedSize, uint16_t flags) {
  TLegacyBits in(data, size);
  TLegacyOutput out(output, unpackedSize);
  int r = unpackedSize > 0 ? Explode(in, out, flags) : 0;
  if (!out.Flush() && r == 0) r = kLegacyWriteStopped;
  bytesProduced = out.Produced();
  return r;
}

}  // namespace arc
