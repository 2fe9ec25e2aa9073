#pragma once
// Method-9 streams written bit by bit, for the decoder's tests and its
// benchmark: a plain encoder on the fixed codes (matches up to 65,538 bytes
// from up to 64 KiB back), stored blocks, and the inputs that cost a decoder
// the most time per input byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace arctest {

class BitWriter {
 public:
  void Bits(uint32_t value, int n) {
    acc_ |= static_cast<uint64_t>(value & ((1ull << n) - 1)) << accBits_;
    accBits_ += n;
    n_ += static_cast<size_t>(n);
    for (; accBits_ >= 8; accBits_ -= 8, acc_ >>= 8) bytes_.push_back(static_cast<uint8_t>(acc_));
  }
  // Huffman codes go most significant bit first.
  void Code(uint32_t code, int len) {
    uint32_t rev = 0;
    for (int i = 0; i < len; ++i) rev |= ((code >> i) & 1u) << (len - 1 - i);
    Bits(rev, len);
  }
  void Append(const BitWriter& other) {
    for (uint8_t b : other.bytes_) Bits(b, 8);
    Bits(static_cast<uint32_t>(other.acc_), other.accBits_);
  }
  void AlignToByte() { Bits(0, (8 - accBits_) & 7); }
  void Byte(uint8_t b) {
    AlignToByte();
    Bits(b, 8);
  }
  size_t BitCount() const { return n_; }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = bytes_;
    if (accBits_) out.push_back(static_cast<uint8_t>(acc_));
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t acc_ = 0;  // bits not yet in a whole byte
  int accBits_ = 0;
  size_t n_ = 0;
};

// Block header: final flag and type (0 stored, 1 fixed, 2 dynamic).
inline void BlockHeader(BitWriter& w, bool last, int type) {
  w.Bits(last ? 1 : 0, 1);
  w.Bits(static_cast<uint32_t>(type), 2);
}

inline void FixedSymbol(BitWriter& w, int sym) {
  if (sym < 144)
    w.Code(0x30u + static_cast<uint32_t>(sym), 8);
  else if (sym < 256)
    w.Code(0x190u + static_cast<uint32_t>(sym - 144), 9);
  else if (sym < 280)
    w.Code(static_cast<uint32_t>(sym - 256), 7);
  else
    w.Code(0xC0u + static_cast<uint32_t>(sym - 280), 8);
}

// Length 3..65,538 as its symbol and extra bits; above 258 only symbol 285.
struct Coded {
  int sym;
  uint32_t extra;
  int extraBits;
};
inline Coded LengthCode(uint32_t len) {
  static const uint16_t base[28] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 13,  15,  17,  19,  23,
                                    27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
  static const uint8_t extra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
  if (len > 258) return {285, len - 3, 16};
  int i = 27;
  while (base[i] > len) --i;
  return {257 + i, len - base[i], extra[i]};
}
// Distance 1..65,536.
inline Coded DistanceCode(uint32_t dist) {
  int code = 0;
  uint32_t base = 1;
  for (int c = 0; c < 32; ++c) {
    const int bits = c < 4 ? 0 : c / 2 - 1;
    const uint32_t b = c < 4 ? static_cast<uint32_t>(c) + 1 : ((2u + (c & 1)) << bits) + 1;
    if (b > dist) break;
    code = c;
    base = b;
  }
  return {code, dist - base, code < 4 ? 0 : code / 2 - 1};
}

inline void FixedMatch(BitWriter& w, uint32_t len, uint32_t dist) {
  const Coded l = LengthCode(len), d = DistanceCode(dist);
  FixedSymbol(w, l.sym);
  w.Bits(l.extra, l.extraBits);
  w.Code(static_cast<uint32_t>(d.sym), 5);
  w.Bits(d.extra, d.extraBits);
}

inline std::vector<uint8_t> StoredEncode(const std::string& data, size_t blockSize = 65535) {
  BitWriter w;
  size_t i = 0;
  do {
    const size_t n = std::min(blockSize, data.size() - i);
    BlockHeader(w, i + n == data.size(), 0);
    w.AlignToByte();
    w.Bits(static_cast<uint32_t>(n), 16);
    w.Bits(static_cast<uint32_t>(~n & 0xFFFF), 16);
    for (size_t j = 0; j < n; ++j) w.Byte(static_cast<uint8_t>(data[i + j]));
    i += n;
  } while (i < data.size());
  return w.Bytes();
}

// A dynamic block header from code lengths, the code-length code given as
// lengths too. Runs of zeros go as symbol 18 (11..138) or 17 (3..10); every
// other length as itself, so `clLengths` must give each used length a code.
inline void DynamicHeader(BitWriter& w, bool last, const std::vector<uint8_t>& lit, const std::vector<uint8_t>& dist,
                          const uint8_t (&clLengths)[19]) {
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  // Canonical codes of the code-length code.
  uint32_t codes[19] = {0};
  {
    int count[8] = {0};
    for (uint8_t l : clLengths) count[l]++;
    count[0] = 0;
    uint32_t next[9] = {0};
    for (int l = 1; l <= 7; ++l) next[l + 1] = (next[l] + static_cast<uint32_t>(count[l])) << 1;
    for (int s = 0; s < 19; ++s)
      if (clLengths[s]) codes[s] = next[clLengths[s]]++;
  }
  int ncode = 19;
  while (ncode > 4 && clLengths[order[ncode - 1]] == 0) --ncode;
  BlockHeader(w, last, 2);
  w.Bits(static_cast<uint32_t>(lit.size() - 257), 5);
  w.Bits(static_cast<uint32_t>(dist.size() - 1), 5);
  w.Bits(static_cast<uint32_t>(ncode - 4), 4);
  for (int i = 0; i < ncode; ++i) w.Bits(clLengths[order[i]], 3);
  std::vector<uint8_t> all(lit);
  all.insert(all.end(), dist.begin(), dist.end());
  auto put = [&](int s) { w.Code(codes[s], clLengths[s]); };
  for (size_t i = 0; i < all.size();) {
    size_t run = 0;
    while (all[i] == 0 && i + run < all.size() && all[i + run] == 0 && run < 138) ++run;
    if (run >= 11) {
      put(18);
      w.Bits(static_cast<uint32_t>(run - 11), 7);
      i += run;
    } else if (run >= 3) {
      put(17);
      w.Bits(static_cast<uint32_t>(run - 3), 3);
      i += run;
    } else {
      put(all[i]);
      ++i;
    }
  }
}

// Canonical code of each symbol of a set of lengths (most significant bit first).
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  int count[16] = {0};
  for (uint8_t l : lengths) count[l]++;
  count[0] = 0;
  uint32_t next[17] = {0};
  for (int l = 1; l <= 15; ++l) next[l + 1] = (next[l] + static_cast<uint32_t>(count[l])) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

// Blocks of the kinds in `kinds` in turn ('f' fixed codes, 'w' wide, 's'
// stored), each of at most `perBlock` symbols (stored: bytes), and an empty
// final fixed block. Matches are greedy, 3..65,538 bytes, found through the
// last position of each 3-byte string. Fixed-code blocks reach 32 KiB back
// (their distance codes stop at 29); wide blocks are dynamic ones with all
// 32 distance codes, reaching 64 KiB (literals 9 bits, 256..287 six bits,
// distances 5 bits).
inline std::vector<uint8_t> Encode(const std::string& data, const char* kinds, size_t perBlock = 1u << 30) {
  BitWriter w;
  std::vector<uint8_t> lit(288, 9), dist(32, 5);
  std::fill(lit.begin() + 256, lit.end(), uint8_t{6});
  const uint8_t cl[19] = {0, 0, 0, 0, 0, 2, 2, 0, 0, 1};
  const std::vector<uint32_t> litCode = CanonicalCodes(lit);
  std::vector<int64_t> head(1u << 16, -1);
  auto key = [&](size_t i) {
    const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + i;
    return ((static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16) * 2654435761u) >> 16;
  };
  auto remember = [&](size_t from, size_t to) {
    for (size_t j = from; j < to && j + 3 <= data.size(); ++j) head[key(j)] = static_cast<int64_t>(j);
  };
  size_t i = 0;
  for (size_t block = 0; i < data.size(); ++block) {
    const char kind = kinds[block % std::char_traits<char>::length(kinds)];
    if (kind == 's') {
      const size_t n = std::min({perBlock, data.size() - i, size_t{65535}});
      BlockHeader(w, false, 0);
      w.AlignToByte();
      w.Bits(static_cast<uint32_t>(n), 16);
      w.Bits(static_cast<uint32_t>(~n & 0xFFFF), 16);
      for (size_t j = 0; j < n; ++j) w.Byte(static_cast<uint8_t>(data[i + j]));
      remember(i, i + n);
      i += n;
      continue;
    }
    const bool wide = kind == 'w';
    auto symbol = [&](int sym) {
      if (wide)
        w.Code(litCode[static_cast<size_t>(sym)], lit[static_cast<size_t>(sym)]);
      else
        FixedSymbol(w, sym);
    };
    if (wide)
      DynamicHeader(w, false, lit, dist, cl);
    else
      BlockHeader(w, false, 1);
    for (size_t symbols = 0; symbols < perBlock && i < data.size(); ++symbols) {
      uint32_t len = 0, back = 0;
      if (i + 3 <= data.size()) {
        const int64_t cand = head[key(i)];
        if (cand >= 0 && i - static_cast<size_t>(cand) <= (wide ? 65536u : 32768u)) {
          size_t n = 0;
          while (i + n < data.size() && n < 65538 && data[static_cast<size_t>(cand) + n] == data[i + n]) ++n;
          if (n >= 3) {
            len = static_cast<uint32_t>(n);
            back = static_cast<uint32_t>(i - static_cast<size_t>(cand));
          }
        }
      }
      if (len) {
        const Coded l = LengthCode(len), d = DistanceCode(back);
        symbol(l.sym);
        w.Bits(l.extra, l.extraBits);
        w.Code(static_cast<uint32_t>(d.sym), 5);
        w.Bits(d.extra, d.extraBits);
      } else {
        len = 1;
        symbol(static_cast<uint8_t>(data[i]));
      }
      remember(i, i + len);
      i += len;
    }
    symbol(256);
  }
  BlockHeader(w, true, 1);
  FixedSymbol(w, 256);
  return w.Bytes();
}

// An input that costs the decoder much per byte. Its output is `pattern`
// repeated to `outputSize` bytes.
struct SlowInput {
  const char* name;
  std::vector<uint8_t> stream;
  uint64_t outputSize = 0;
  std::string pattern;
};

// Appends `unit` as often as the stream stays within `bytes` with `tailBits`
// to spare; returns how often.
inline uint64_t Fill(BitWriter& w, const BitWriter& unit, size_t bytes, size_t tailBits) {
  uint64_t k = 0;
  for (; w.BitCount() + unit.BitCount() + tailBits <= bytes * 8; ++k) w.Append(unit);
  return k;
}

// Fixed blocks holding only their end code: 10 bits each.
inline SlowInput EmptyFixedBlocks(size_t bytes) {
  BitWriter w, block;
  BlockHeader(block, false, 1);
  FixedSymbol(block, 256);
  Fill(w, block, bytes, 10);
  BlockHeader(w, true, 1);
  FixedSymbol(w, 256);
  return {"empty fixed blocks", w.Bytes(), 0, ""};
}

// The shortest dynamic block there is (90 bits): its only code is the end
// of block, one bit long; the one distance code is one bit too.
inline SlowInput EmptyDynamicBlocks(size_t bytes) {
  std::vector<uint8_t> lit(257, 0), dist(1, 1);
  lit[256] = 1;
  uint8_t cl[19] = {0};
  cl[1] = 1;
  cl[18] = 1;
  BitWriter w, block, last;
  for (bool isLast : {false, true}) {
    DynamicHeader(isLast ? last : block, isLast, lit, dist, cl);
    (isLast ? last : block).Code(0, 1);
  }
  Fill(w, block, bytes, last.BitCount());
  w.Append(last);
  return {"empty dynamic blocks", w.Bytes(), 0, ""};
}

// Codes of every length up to 15 bits, for literal/lengths (288 of them
// declared) and for 32 distances: the largest tables a block can ask for.
// 'a' and end of block are 14 and 13 bits, 'b' and length 3 are 15 bits,
// distance 1 is 15 bits.
struct LongestCodes {
  std::vector<uint8_t> lit = std::vector<uint8_t>(288, 0), dist = std::vector<uint8_t>(32, 0);
  uint8_t cl[19] = {0};
  std::vector<uint32_t> litCode, distCode;
  LongestCodes() {
    for (int s = 0; s < 12; ++s) lit[static_cast<size_t>(s)] = static_cast<uint8_t>(s + 1);
    lit[256] = 13;
    lit['a'] = 14;
    lit['b'] = 15;
    lit[257] = 15;
    dist[0] = 15;
    for (int s = 1; s < 15; ++s) dist[static_cast<size_t>(s)] = static_cast<uint8_t>(s);
    // Code-length code: 0..14 four bits, 15 and 18 five bits.
    for (int s = 0; s < 15; ++s) cl[s] = 4;
    cl[15] = 5;
    cl[18] = 5;
    litCode = CanonicalCodes(lit);
    distCode = CanonicalCodes(dist);
  }
  void Lit(BitWriter& w, int sym) const { w.Code(litCode[static_cast<size_t>(sym)], lit[static_cast<size_t>(sym)]); }
};

inline SlowInput LongestCodeBlocks(size_t bytes) {
  const LongestCodes c;
  BitWriter w, block, last;
  for (bool isLast : {false, true}) {
    DynamicHeader(isLast ? last : block, isLast, c.lit, c.dist, c.cl);
    c.Lit(isLast ? last : block, 256);
  }
  Fill(w, block, bytes, last.BitCount());
  w.Append(last);
  return {"empty blocks of 15-bit codes", w.Bytes(), 0, ""};
}

// One block of 15-bit codes, then only its longest codes: "a", "b" and a
// copy of 3 bytes from 1 back, which gives "abbbb" for 59 bits.
inline SlowInput LongestCodeSymbols(size_t bytes) {
  const LongestCodes c;
  BitWriter w;
  DynamicHeader(w, true, c.lit, c.dist, c.cl);
  BitWriter group;
  c.Lit(group, 'a');
  c.Lit(group, 'b');
  c.Lit(group, 257);
  group.Code(c.distCode[0], 15);
  const uint64_t out = 5 * Fill(w, group, bytes, 13);
  c.Lit(w, 256);
  return {"15-bit codes", w.Bytes(), out, "abbbb"};
}

// "x" and then copies of 258 bytes from 1 back on the fixed codes: 18 bits
// for each.
inline SlowInput Copies258Fixed(size_t bytes) {
  BitWriter w;
  BlockHeader(w, true, 1);
  FixedSymbol(w, 'x');
  BitWriter copy;
  FixedMatch(copy, 258, 1);
  const uint64_t out = 1 + 258 * Fill(w, copy, bytes, 7);
  FixedSymbol(w, 256);
  return {"258-byte copies, fixed codes", w.Bytes(), out, "x"};
}

// The same copies with the shortest codes a block can give them, 7 bits for
// 258 bytes, from `back` = 1..4 bytes back (after as many "x"): a period
// over 1 cannot be filled like a single byte.
inline SlowInput Copies258Dynamic(size_t bytes, uint32_t back = 1) {
  static const char* names[] = {"258-byte copies from 1 back, 1-bit codes", "258-byte copies from 2 back, 1-bit codes",
                                "258-byte copies from 3 back, 1-bit codes", "258-byte copies from 4 back, 1-bit codes"};
  std::vector<uint8_t> lit(285, 0), dist(back, 0);
  lit['x'] = 2;
  lit[256] = 2;
  lit[284] = 1;  // 227 + 5 extra bits
  dist[back - 1] = 1;
  uint8_t cl[19] = {0};
  cl[18] = cl[17] = cl[2] = 2;
  cl[0] = cl[1] = 3;
  const std::vector<uint32_t> code = CanonicalCodes(lit);
  BitWriter w;
  DynamicHeader(w, true, lit, dist, cl);
  for (uint32_t i = 0; i < back; ++i) w.Code(code['x'], 2);
  BitWriter copy;
  copy.Code(code[284], 1);
  copy.Bits(31, 5);
  copy.Code(0, 1);
  const uint64_t out = back + 258 * Fill(w, copy, bytes, 2);
  w.Code(code[256], 2);
  return {names[back - 1], w.Bytes(), out, "x"};
}

// Copies of 65,538 bytes (length code 285 with 16 extra bits), 29 bits each:
// time that only the output can account for.
inline SlowInput LongestCopies(size_t bytes) {
  BitWriter w;
  BlockHeader(w, true, 1);
  FixedSymbol(w, 'x');
  BitWriter copy;
  FixedMatch(copy, 65538, 1);
  const uint64_t out = 1 + 65538 * Fill(w, copy, bytes, 7);
  FixedSymbol(w, 256);
  return {"65,538-byte copies", w.Bytes(), out, "x"};
}

}  // namespace arctest
