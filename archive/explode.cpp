#include "archive/explode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "archive/legacy_bits.h"
#include "archive/messages.h"
using namespace base;

namespace arc {

namespace {

constexpr int kMaxBits = 16;
constexpr int kRootBits = 9;

// The packed bytes, least significant bit first, held 56 to 63 bits at a
// time so that one refill covers a whole literal or match (at most 48 bits).
// Past the end the reader supplies zero bits and counts them: a code read
// partly from those bits decodes to something, and `Overrun` afterwards says
// the input really ended inside it. The codes are prefix-free, so a code
// that ends within the real bits is the one the data holds.
class TWordBits {
 public:
  TWordBits(TStream& source, int64_t packed) : blocks_(source, packed) {}
  TWordBits(const uint8_t* data, size_t size) : blocks_(data, size) {}

  void Refill() {
    if (end_ - pos_ >= 8) {
      // Whole bytes go in above the held bits; the partial byte loaded on
      // top is the same one the next refill places there again.
      uint64_t w = 0;
      for (int i = 7; i >= 0; --i) w = (w << 8) | data_[pos_ + static_cast<size_t>(i)];
      bits_ |= w << count_;
      pos_ += static_cast<size_t>((63 - count_) >> 3);
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      uint64_t b = 0;
      if (pos_ < end_ || NextBlock()) {
        b = data_[pos_++];
      } else {
        padding_ += 8;
      }
      bits_ |= b << count_;
      count_ += 8;
    }
  }
  uint32_t Peek() const { return static_cast<uint32_t>(bits_); }
  void Drop(int n) {
    bits_ >>= n;
    count_ -= n;
  }
  // The next n (<= 16) bits; the caller refilled since taking up to 40.
  uint32_t Take(int n) {
    const uint32_t v = static_cast<uint32_t>(bits_) & ((1u << n) - 1);
    Drop(n);
    return v;
  }
  bool Overrun() const { return count_ < padding_; }
  // Whole bytes of the input no code has used.
  int64_t UnreadBytes() const {
    return blocks_.Remaining() + static_cast<int64_t>(end_ - pos_) + std::max(count_ - padding_, 0) / 8;
  }

 private:
  bool NextBlock() {
    if (!blocks_.Next(data_, end_)) return false;
    pos_ = 0;
    return true;
  }

  TLegacyBlocks blocks_;
  const uint8_t* data_ = nullptr;
  size_t pos_ = 0, end_ = 0;
  uint64_t bits_ = 0;
  int count_ = 0;
  int padding_ = 0;
};

// A decoding table over the codes as the stream sends them: inverted and
// first bit lowest. The first level takes up to 9 bits; a slot whose prefix
// starts longer codes links to a second level wide enough for the longest
// of them. Entry: symbol or second-level offset (bits 0-15), bits used at
// this level (16-23), link flag (bit 24), second-level width (25-29).
struct TTree {
  int rootBits = 0;
  std::vector<uint32_t> table;

  int Decode(TWordBits& in) const {
    const uint32_t peek = in.Peek();
    uint32_t e = table[peek & ((1u << rootBits) - 1)];
    if (e & (1u << 24)) {
      in.Drop(rootBits);
      const uint32_t width = (e >> 25) & 31;
      e = table[(e & 0xFFFF) + ((peek >> rootBits) & ((1u << width) - 1))];
    }
    in.Drop(static_cast<int>((e >> 16) & 0xFF));
    return static_cast<int>(e & 0xFFFF);
  }
};

uint32_t Reverse(uint32_t v, int n) {
  uint32_t r = 0;
  for (int i = 0; i < n; ++i, v >>= 1) r = (r << 1) | (v & 1);
  return r;
}

// Reads a tree of `size` codes from whole bytes; false for bad data.
bool ReadTree(TWordBits& in, int size, TTree& tree) {
  std::vector<uint8_t> length;
  in.Refill();
  const int runs = static_cast<int>(in.Take(8));
  for (int r = 0; r <= runs; ++r) {
    in.Refill();
    const int b = static_cast<int>(in.Take(8));
    if (in.Overrun()) return false;
    const int n = (b >> 4) + 1, len = (b & 15) + 1;
    if (static_cast<int>(length.size()) + n > size) return false;
    length.insert(length.end(), static_cast<size_t>(n), static_cast<uint8_t>(len));
  }
  if (in.Overrun() || static_cast<int>(length.size()) != size) return false;
  std::array<uint16_t, kMaxBits + 1> count{};
  for (uint8_t l : length) ++count[l];
  // Exactly complete: no code left over, none too many. So every table
  // slot below is filled, and each lookup names a symbol.
  int32_t left = 1;
  int maxLen = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= count[len];
    if (left < 0) return false;
    if (count[len]) maxLen = len;
  }
  if (left != 0) return false;

  // Canonical codes: by length, then by symbol value.
  std::array<uint32_t, kMaxBits + 2> next{};
  for (int len = 1; len <= kMaxBits; ++len) next[len + 1] = (next[len] + count[len]) << 1;
  std::vector<uint32_t> sent(static_cast<size_t>(size));
  for (int s = 0; s < size; ++s) {
    const int len = length[static_cast<size_t>(s)];
    sent[static_cast<size_t>(s)] = Reverse(~next[len]++ & ((1u << len) - 1), len);
  }

  const int root = std::min(maxLen, kRootBits);
  tree.rootBits = root;
  const uint32_t rootSize = 1u << root, rootMask = rootSize - 1;
  std::vector<uint8_t> longest(rootSize, 0);
  for (int s = 0; s < size; ++s) {
    const int len = length[static_cast<size_t>(s)];
    if (len > root) {
      uint8_t& m = longest[sent[static_cast<size_t>(s)] & rootMask];
      m = std::max<uint8_t>(m, static_cast<uint8_t>(len - root));
    }
  }
  std::vector<uint32_t> offset(rootSize, 0);
  uint32_t total = rootSize;
  for (uint32_t p = 0; p < rootSize; ++p)
    if (longest[p]) {
      offset[p] = total;
      total += 1u << longest[p];
    }
  tree.table.assign(total, 0);
  for (uint32_t p = 0; p < rootSize; ++p)
    if (longest[p]) tree.table[p] = offset[p] | (1u << 24) | (static_cast<uint32_t>(longest[p]) << 25);
  for (int s = 0; s < size; ++s) {
    const int len = length[static_cast<size_t>(s)];
    const uint32_t code = sent[static_cast<size_t>(s)];
    if (len <= root) {
      for (uint32_t i = code; i < rootSize; i += 1u << len)
        tree.table[i] = static_cast<uint32_t>(s) | (static_cast<uint32_t>(len) << 16);
    } else {
      const uint32_t p = code & rootMask;
      const int rest = len - root;
      const uint32_t width = 1u << longest[p];
      for (uint32_t i = code >> root; i < width; i += 1u << rest)
        tree.table[offset[p] + i] = static_cast<uint32_t>(s) | (static_cast<uint32_t>(rest) << 16);
    }
  }
  return true;
}

// The output window doubles as the output buffer: 32 KiB handed on each
// time it fills, the rest at the end. Distances reach at most 8 KiB back,
// and before the first hand-over the window's zeros stand for the bytes
// before the entry's start.
class TWindowOut {
 public:
  static constexpr uint32_t kSize = 32768, kMask = kSize - 1;

  TWindowOut(const std::function<bool(const uint8_t*, size_t)>& sink, int64_t limit)
      : sink_(sink), left_(limit), window_(kSize, 0) {}
  bool Full() const { return left_ <= 0; }
  int64_t Produced() const { return produced_; }

  // False once the sink refused.
  bool Put(uint8_t b) {
    window_[pos_++] = b;
    --left_;
    ++produced_;
    return pos_ < kSize || Flush();
  }
  bool Copy(uint32_t distance, int64_t length) {
    length = std::min(length, left_);
    uint8_t* w = window_.data();
    while (length > 0) {
      const uint32_t from = (pos_ - distance) & kMask;
      const uint32_t chunk =
          static_cast<uint32_t>(std::min<int64_t>(length, std::min<uint32_t>(kSize - pos_, kSize - from)));
      if (from > pos_ || distance >= chunk) {
        std::memcpy(w + pos_, w + from, chunk);
      } else {
        for (uint32_t k = 0; k < chunk; ++k) w[pos_ + k] = w[from + k];
      }
      pos_ += chunk;
      left_ -= chunk;
      produced_ += chunk;
      length -= chunk;
      if (pos_ == kSize && !Flush()) return false;
    }
    return true;
  }
  bool Flush() {
    if (pos_ == 0) return !stopped_;
    const size_t n = pos_;
    pos_ = 0;
    if (!stopped_ && !sink_(window_.data(), n)) stopped_ = true;
    return !stopped_;
  }

 private:
  const std::function<bool(const uint8_t*, size_t)>& sink_;
  int64_t left_;
  int64_t produced_ = 0;
  std::vector<uint8_t> window_;
  uint32_t pos_ = 0;
  bool stopped_ = false;
};

int Explode(TWordBits& in, TWindowOut& out, uint16_t flags) {
  const bool bigWindow = (flags & 0x02) != 0;
  const bool literalTree = (flags & 0x04) != 0;
  const int lowBits = bigWindow ? 7 : 6;
  const int minMatch = literalTree ? 3 : 2;
  TTree literals, lengths, distances;
  if (literalTree && !ReadTree(in, 256, literals)) return kBadBlock;
  if (!ReadTree(in, 64, lengths) || !ReadTree(in, 64, distances)) return kBadBlock;

  // Each step reads its whole literal or match before writing anything, so
  // input that ends inside one adds no byte of it.
  while (!out.Full()) {
    in.Refill();
    if (in.Take(1)) {
      const int b = literalTree ? literals.Decode(in) : static_cast<int>(in.Take(8));
      if (in.Overrun()) break;
      if (!out.Put(static_cast<uint8_t>(b))) return kLegacyWriteStopped;
      continue;
    }
    const uint32_t low = in.Take(lowBits);
    const uint32_t high = static_cast<uint32_t>(distances.Decode(in));
    const int code = lengths.Decode(in);
    int length = code + minMatch;
    if (code == 63) length += static_cast<int>(in.Take(8));
    if (in.Overrun()) break;
    if (!out.Copy((high << lowBits) + low + 1, length)) return kLegacyWriteStopped;
  }
  return out.Full() ? 0 : kBadBlock;
}

template <class Input>
int RunOn(Input& in, const std::function<bool(const uint8_t*, size_t)>& output, int64_t unpackedSize, uint16_t flags,
          int64_t& produced) {
  TWindowOut out(output, unpackedSize);
  int r = unpackedSize > 0 ? Explode(in, out, flags) : 0;
  r = LegacyEnd(r, in.UnreadBytes());
  if (!out.Flush() && r == 0) r = kLegacyWriteStopped;
  produced = out.Produced();
  return r;
}

}  // namespace

int TExplode::Run(TStream& source, int64_t packedSize, int64_t unpackedSize, uint16_t flags) {
  TWordBits in(source, packedSize);
  return RunOn(in, output, unpackedSize, flags, bytesProduced);
}

int TExplode::Run(const uint8_t* data, size_t size, int64_t unpackedSize, uint16_t flags) {
  TWordBits in(data, size);
  return RunOn(in, output, unpackedSize, flags, bytesProduced);
}

}  // namespace arc
