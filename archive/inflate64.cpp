// Method 9 decoder, and why it runs in time proportional to its input.
//
// Codes. Each block carries canonical prefix codes: only a code length per
// symbol is sent, and within one length the codes are consecutive numbers in
// symbol order, the first code of length l being
//     first[1] = 0,  first[l + 1] = (first[l] + count[l]) << 1.
// So with count[] and the symbols sorted by (length, symbol), a code is
// decoded by reading it bit by bit, most significant first: after l bits with
// value v, v - first[l] < count[l] names symbol sorted[offset[l] + v - first[l]];
// otherwise v >= first[l] + count[l] and the next bit is read. While no
// shorter code has matched, v >= first[l] holds at every length, so one
// unsigned comparison decides each step, and a code that is not complete
// (some bit strings name no symbol) simply runs past the longest length.
//
// Tables. Reading a bit at a time costs up to 15 steps a symbol, so most
// codes are looked up instead: the stream stores codes least significant bit
// first, so the next R bits of the bit buffer, as a number, are the code's
// first R bits reversed. A code of length l <= R fills every entry of a 2^R
// root table whose low l bits are its reversed code (2^(R-l) entries); an
// entry that no short code fills is the start of a longer code or of none,
// and its walk goes on from length R + 1 with v = the R bits in code order,
// which is exactly the state the bit-by-bit reading would be in. R is the
// longest code used, at most 10 for literal/lengths and 8 for distances.
//
// Bounded time. Building a code thus costs O(symbols + 2^R): at most about
// 1,400 steps for a block whatever lengths it declares, against the 32K
// entries a full 15-bit table needs (which made each 10-bit empty fixed
// block cost 64K stores). A two-level table with sub-tables would be the
// other way, but an incomplete distance code (accepted here) of 32 codes of
// 15 bits would then still cost 32 sub-tables of 128 entries per block; the
// walk costs at most 15 - R steps per symbol instead, each paid for by an
// input bit. The fixed codes are built once. Everything else per input bit
// is constant work, except copies, which cost per output byte: memmove
// where source and destination do not overlap; when the distance is shorter
// than the length, the repeating period is stored again and again (memset
// for one byte, 16-byte stores for up to 15, doubling copies beyond).
//
// Input. A 64-bit buffer is topped up eight bytes at a time while the current
// chunk (all of the memory input, or 32 KiB read from the stream) holds
// eight more; otherwise byte by byte, and a new chunk is read only when a
// read needs more bits than are buffered, so a stream is read no further and
// no earlier than the data demands. After the input ends zero bits are
// supplied and counted: a read that used any of them means the input ran out.
//
// Output. The 64 KiB window is a ring that doubles as the output buffer: it
// goes out whole each time it fills, and since no distance exceeds 64 KiB
// the bytes a copy needs are still in it.
#include "archive/inflate64.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>
using namespace base;

namespace arc {

namespace {

constexpr int kMaxBits = 15;
constexpr uint32_t kWindow = 65536;
constexpr int64_t kChunk = 32768;
constexpr int kLitRootBits = 10;
constexpr int kDistRootBits = 8;
constexpr int kCodeLengthBits = 7;  // the longest code-length code
constexpr int kMaxSymbols = 288;

const uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
const uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
const uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

constexpr auto kReversedBytes = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) t[i] = static_cast<uint8_t>(t[i] | (0x80 >> b));
  return t;
}();

// The low `len` bits of `code` (len <= 15) in reverse order.
uint32_t Reverse(uint32_t code, int len) {
  const uint32_t r16 = (static_cast<uint32_t>(kReversedBytes[code & 0xFF]) << 8) | kReversedBytes[(code >> 8) & 0xFF];
  return r16 >> (16 - len);
}

struct Huffman {
  // Entry: symbol << 4 | length; 0 = walk on from rootBits + 1.
  uint16_t root[1u << kLitRootBits];
  uint32_t rootMask = 0;
  int rootBits = 0;
  int maxLen = 0;
  bool empty = true;
  uint32_t first[kMaxBits + 1];
  uint32_t count[kMaxBits + 1];
  uint16_t offset[kMaxBits + 1];
  uint16_t sorted[kMaxSymbols];
};

// Calls f(symbol, length) for each symbol that has a code, passing over
// zeros eight at a time: most lengths of a sparse block are zero runs.
template <class F>
void ForEachCoded(const uint8_t* lengths, int n, F f) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, lengths + i, 8);
    if (eight == 0) continue;
    for (int k = i; k < i + 8; ++k)
      if (lengths[k]) f(k, lengths[k]);
  }
  for (; i < n; ++i)
    if (lengths[i]) f(i, lengths[i]);
}

// 0 complete, 1 incomplete, 2 over-subscribed. A single code of one bit
// counts as complete: the one symbol an encoder had to send.
int Build(Huffman& h, const uint8_t* lengths, int n, int maxRoot) {
  uint32_t count[kMaxBits + 1] = {0};
  ForEachCoded(lengths, n, [&](int, int len) { count[len]++; });
  int maxLen = 0;
  for (int l = 1; l <= kMaxBits; ++l)
    if (count[l]) maxLen = l;
  h.maxLen = maxLen;
  h.empty = maxLen == 0;
  h.rootBits = std::min(maxLen, maxRoot);
  h.rootMask = (1u << h.rootBits) - 1;
  if (maxLen == 0) {
    h.root[0] = 0;
    return 0;
  }
  int left = 1;
  for (int l = 1; l <= kMaxBits; ++l) {
    left <<= 1;
    left -= static_cast<int>(count[l]);
    if (left < 0) return 2;
  }
  uint32_t code = 0, index = 0;
  uint16_t next[kMaxBits + 1];
  for (int l = 1; l <= kMaxBits; ++l) {
    h.first[l] = code;
    h.count[l] = count[l];
    h.offset[l] = static_cast<uint16_t>(index);
    next[l] = static_cast<uint16_t>(index);
    code = (code + count[l]) << 1;
    index += count[l];
  }
  ForEachCoded(lengths, n, [&](int sym, int len) { h.sorted[next[len]++] = static_cast<uint16_t>(sym); });

  // The table of l - 1 bits holds every code of up to l - 1 bits; doubling
  // it repeats each of them for bit l, and a code of l bits goes in at its
  // reversed code, in the old half or the new one by its last bit. Entries
  // no code reaches stay 0.
  h.root[0] = 0;
  for (uint32_t l = 1, size = 1; l <= static_cast<uint32_t>(h.rootBits); ++l, size <<= 1) {
    std::memcpy(h.root + size, h.root, size * sizeof h.root[0]);
    for (uint32_t k = 0; k < count[l]; ++k)
      h.root[Reverse(h.first[l] + k, static_cast<int>(l))] =
          static_cast<uint16_t>((h.sorted[h.offset[l] + k] << 4) | l);
  }
  return (left > 0 && maxLen != 1) ? 1 : 0;
}

struct FixedCodes {
  Huffman lit, dist;
  FixedCodes() {
    uint8_t l[288];
    std::memset(l, 8, 144);
    std::memset(l + 144, 9, 112);
    std::memset(l + 256, 7, 24);
    std::memset(l + 280, 8, 8);
    Build(lit, l, 288, kLitRootBits);
    uint8_t d[30];
    std::memset(d, 5, sizeof d);
    Build(dist, d, 30, kDistRootBits);
  }
};

const FixedCodes& Fixed() {
  static const FixedCodes codes;
  return codes;
}

class Decoder {
 public:
  Decoder(TInflate64& owner, TStream* src, const uint8_t* mem, size_t memSize, int64_t packed)
      : o_(owner), cancel_(owner.job ? &owner.job->CancelFlag() : nullptr), src_(src), packedLeft_(packed) {
    window_.reset(new uint8_t[kWindow]);
    if (src_) {
      buf_.resize(kChunk);
    } else {
      p_ = chunk_ = mem;
      end_ = mem ? mem + memSize : mem;
      ended_ = true;  // nothing follows the memory block
    }
  }

  int Run() {
    int result;
    bool last = false;
    do {
      last = Bits(1) != 0;
      uint32_t type = Bits(2);
      if (Overrun()) return Finish(kInflateInputExhausted);
      if (type == 0)
        result = Stored();
      else if (type == 1)
        result = Codes(Fixed().lit, Fixed().dist);
      else if (type == 2)
        result = Dynamic();
      else
        result = kInflateBadData;
      if (result != 0) return Finish(result);
      if (Cancelled()) return Finish(kInflateCancelled);
    } while (!last);
    if (!Flush()) return Finish(kInflateWriteFailed);
    return Finish(kInflateOk);
  }

 private:
  // Read once per code: the flag itself, not the context around it.
  bool Cancelled() const { return cancel_ && cancel_->IsSet(); }
  // Bits taken beyond the real input (the padding above them is zero).
  bool Overrun() const { return padBits_ > bitCount_; }
  int Finish(int r) {
    int realBits = bitCount_ - padBits_;
    o_.bytesConsumed = fetchedBefore_ + (p_ - chunk_) - (realBits > 0 ? realBits / 8 : 0);
    o_.bytesProduced = Produced();
    return r;
  }
  int64_t Produced() const { return flushed_ + fill_; }

  bool NextChunk() {
    if (ended_) return false;
    if (packedLeft_ <= 0) {
      ended_ = true;
      return false;
    }
    if (o_.job) o_.job->Pump();
    int64_t got = src_->Read(buf_.data(), std::min(kChunk, packedLeft_));
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    packedLeft_ -= got;
    fetchedBefore_ += p_ - chunk_;
    p_ = chunk_ = buf_.data();
    end_ = p_ + got;
    return true;
  }

  // Tops the buffer up from the current chunk only, so it changes neither
  // what is read from the source nor when.
  void Refill() {
    if (end_ - p_ >= 8) {
      uint64_t v;
      std::memcpy(&v, p_, 8);
      if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
      bitBuf_ |= v << bitCount_;
      p_ += (63 - bitCount_) >> 3;
      bitCount_ |= 56;
    }
  }
  // At least n bits; beyond the end of the input, zero bits.
  void Need(int n) {
    while (bitCount_ < n) {
      if (p_ == end_ && !NextChunk()) {
        padBits_ += 8;
      } else {
        bitBuf_ |= static_cast<uint64_t>(*p_++) << bitCount_;
      }
      bitCount_ += 8;
    }
  }
  void Drop(int n) {
    bitBuf_ >>= n;
    bitCount_ -= n;
  }
  uint32_t Bits(int n) {
    if (n == 0) return 0;
    Need(n);
    uint32_t v = static_cast<uint32_t>(bitBuf_ & ((1ull << n) - 1));
    Drop(n);
    return v;
  }
  int Decode(const Huffman& h) {
    Need(kMaxBits);
    uint16_t e = h.root[bitBuf_ & h.rootMask];
    if (e != 0) {
      Drop(e & 15);
      return e >> 4;
    }
    uint64_t bits = bitBuf_ >> h.rootBits;
    uint32_t v = Reverse(static_cast<uint32_t>(bitBuf_ & h.rootMask), h.rootBits);
    for (int l = h.rootBits + 1; l <= h.maxLen; ++l) {
      v = (v << 1) | static_cast<uint32_t>(bits & 1);
      bits >>= 1;
      if (v - h.first[l] < h.count[l]) {
        Drop(l);
        return h.sorted[h.offset[l] + (v - h.first[l])];
      }
    }
    return -1;
  }

  bool Flush() {
    if (fill_ == 0) return true;
    bool ok = !o_.output || o_.output(window_.get(), fill_);
    flushed_ += fill_;
    fill_ = 0;
    return ok;
  }
  // The whole window goes out; the ring keeps its bytes for later copies.
  bool WindowFull() {
    if (o_.output && !o_.output(window_.get(), fill_)) return false;
    flushed_ += fill_;
    fill_ = 0;
    return true;
  }
  bool Put(uint8_t b) {
    window_[fill_++] = b;
    return fill_ != kWindow || WindowFull();
  }

  bool Copy(uint32_t dist, uint32_t len) {
    uint8_t* w = window_.get();
    uint32_t from = (fill_ + kWindow - dist) & (kWindow - 1);
    while (len > 0) {
      uint32_t n = std::min({len, kWindow - fill_, kWindow - from});
      uint8_t* dst = w + fill_;
      const uint8_t* src = w + from;
      if (from < fill_ && fill_ - from < n) {
        // Overlapping: the bytes repeat with period dist.
        const uint32_t period = fill_ - from;
        if (period == 1) {
          std::memset(dst, *src, n);
        } else if (period < 16) {
          // The first 16 bytes hold the period from its start; stored again
          // every whole number of periods, they give the rest.
          uint32_t done = 0;
          for (; done < n && done < 16; ++done) dst[done] = src[done];
          if (done < n) {
            uint8_t run[16];
            std::memcpy(run, dst, 16);
            const uint32_t stride = period * (16 / period);
            for (done = stride; done + 16 <= n; done += stride) std::memcpy(dst + done, run, 16);
            for (; done < n; ++done) dst[done] = dst[done - period];
          }
        } else {
          // Each copy doubles the run of whole periods behind the output.
          for (uint32_t done = 0; done < n;) {
            uint32_t k = std::min(n - done, period + done);
            std::memcpy(dst + done, src, k);
            done += k;
          }
        }
      } else if (n <= 16) {
        for (uint32_t i = 0; i < n; ++i) dst[i] = src[i];
      } else {
        std::memmove(dst, src, n);
      }
      fill_ += n;
      from = (from + n) & (kWindow - 1);
      len -= n;
      if (fill_ == kWindow && !WindowFull()) return false;
    }
    return true;
  }

  int Stored() {
    Drop((bitCount_ - padBits_) & 7);
    uint32_t len = Bits(16), nlen = Bits(16);
    if (Overrun()) return kInflateInputExhausted;
    if (len != (~nlen & 0xFFFF)) return kInflateBadData;
    while (len > 0) {
      if (bitCount_ >= 8) {
        // Whole bytes left in the buffer (real or, past the end, padding).
        uint8_t b = static_cast<uint8_t>(bitBuf_);
        Drop(8);
        if (Overrun()) return kInflateInputExhausted;
        if (!Put(b)) return kInflateWriteFailed;
        --len;
      } else if (p_ != end_) {
        // The buffer is empty here (aligned); bytes go straight from the input.
        bitBuf_ = 0;
        uint32_t n = std::min({len, static_cast<uint32_t>(end_ - p_), kWindow - fill_});
        std::memcpy(window_.get() + fill_, p_, n);
        p_ += n;
        fill_ += n;
        len -= n;
        if (fill_ == kWindow && !WindowFull()) return kInflateWriteFailed;
      } else {
        Need(8);
      }
    }
    return 0;
  }

  int Dynamic() {
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nlen = static_cast<int>(Bits(5)) + 257, ndist = static_cast<int>(Bits(5)) + 1,
        ncode = static_cast<int>(Bits(4)) + 4;
    if (Overrun()) return kInflateInputExhausted;
    uint8_t lengths[320] = {0};
    uint8_t cl[19] = {0};
    for (int i = 0; i < ncode; ++i) cl[kOrder[i]] = static_cast<uint8_t>(Bits(3));
    if (Overrun()) return kInflateInputExhausted;
    if (Build(code_, cl, 19, kCodeLengthBits) != 0) return kInflateBadData;
    int i = 0;
    while (i < nlen + ndist) {
      Refill();
      int sym = Decode(code_);
      if (Overrun()) return kInflateInputExhausted;
      if (sym < 0) return kInflateBadData;
      if (sym < 16) {
        lengths[i++] = static_cast<uint8_t>(sym);
        continue;
      }
      uint8_t value = 0;
      int rep;
      if (sym == 16) {
        if (i == 0) return kInflateBadData;
        value = lengths[i - 1];
        rep = 3 + static_cast<int>(Bits(2));
      } else if (sym == 17) {
        rep = 3 + static_cast<int>(Bits(3));
      } else {
        rep = 11 + static_cast<int>(Bits(7));
      }
      if (i + rep > nlen + ndist) return kInflateBadData;
      std::memset(lengths + i, value, static_cast<size_t>(rep));
      i += rep;
    }
    if (lengths[256] == 0) return kInflateBadData;
    if (Build(lit_, lengths, nlen, kLitRootBits) != 0) return kInflateBadData;
    if (Build(dist_, lengths + nlen, ndist, kDistRootBits) > 1) return kInflateBadData;
    return Codes(lit_, dist_);
  }

  int Codes(const Huffman& lit, const Huffman& dist) {
    while (true) {
      if (Cancelled()) return kInflateCancelled;
      Refill();
      int sym = Decode(lit);
      if (Overrun()) return kInflateInputExhausted;
      if (sym < 0) return kInflateBadData;
      if (sym < 256) {
        if (!Put(static_cast<uint8_t>(sym))) return kInflateWriteFailed;
        continue;
      }
      if (sym == 256) return 0;
      sym -= 257;
      if (sym >= 29) return kInflateBadData;
      uint32_t len = kLenBase[sym] + Bits(kLenExtra[sym]);
      if (dist.empty) return kInflateBadData;
      Refill();
      int dsym = Decode(dist);
      if (Overrun()) return kInflateInputExhausted;
      if (dsym < 0 || dsym >= 32) return kInflateBadData;
      uint32_t d = kDistBase[dsym] + Bits(kDistExtra[dsym]);
      if (Overrun()) return kInflateInputExhausted;
      if (d > kWindow || static_cast<int64_t>(d) > Produced()) return kInflateBadData;
      if (!Copy(d, len)) return kInflateWriteFailed;
    }
  }

  TInflate64& o_;
  const TCancelFlag* cancel_;
  TStream* src_;
  int64_t packedLeft_;
  std::vector<uint8_t> buf_;
  // The chunk being read: [chunk_, end_), next byte at p_.
  const uint8_t* chunk_ = nullptr;
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  int64_t fetchedBefore_ = 0;  // bytes of the chunks before this one
  bool ended_ = false;
  uint64_t bitBuf_ = 0;
  int bitCount_ = 0;
  int padBits_ = 0;
  std::unique_ptr<uint8_t[]> window_;
  uint32_t fill_ = 0;
  int64_t flushed_ = 0;
  Huffman lit_, dist_, code_;
};

}  // namespace

int TInflate64::Run(TStream& source, int64_t packedSize) {
  Decoder d(*this, &source, nullptr, 0, packedSize);
  return d.Run();
}

int TInflate64::Run(const uint8_t* data, size_t size) {
  Decoder d(*this, nullptr, data, size, static_cast<int64_t>(size));
  return d.Run();
}

}  // namespace arc
