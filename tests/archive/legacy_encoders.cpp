/*
 * Produces the packed streams that the decoder tests feed on. Reduce and Implode share one loop:
 * ask TMatcher for an earlier match at the current position, write it or a literal, then insert
 * each position passed over, so that later searches can reach it. Reduce collects that result as
 * bytes and codes them in a second pass, while Implode writes bits directly, using codes built by
 * Canonical from the same lengths PutTree sends. Shrink keeps its own string table and needs no
 * matcher. Everything ends in a TBitWriter, so the order of Put calls is the stream layout.
 */
#include "tests/archive/legacy_encoders.h"

#include <algorithm>
#include <array>
#include <vector>

namespace arctest {

namespace {

// Longest earlier match at `i`: the nearest distances, then the last few
// positions that began with the same three bytes. `zeros` lets a match
// reach before the start, where the decoders read zero bytes.
class TMatcher {
 public:
  TMatcher(const std::string& data, size_t maxDistance, size_t maxLength, bool zeros)
      : d_(data),
        maxDistance_(maxDistance),
        maxLength_(maxLength),
        zeros_(zeros),
        head_(1 << 16, -1),
        prev_(data.size(), -1) {}

  // Call for every position in order, matched or not.
  void Insert(size_t i) {
    // A position with fewer than three bytes after it cannot be hashed; Find has the same guard.
    if (i + 3 > d_.size()) return;
    const uint32_t h = Hash(i);
    // Each hash has a chain running from its newest position to older ones, ended by -1.
    prev_[i] = head_[h];
    head_[h] = static_cast<int64_t>(i);
  }
  void Find(size_t i, size_t& bestLen, size_t& bestDist) const {
    bestLen = bestDist = 0;
    auto consider = [&](size_t d) {
      if (d == 0 || d > maxDistance_ || (!zeros_ && d > i)) return;
      size_t l = 0;
      while (i + l < d_.size() && l < maxLength_ && d_[i + l] == (i + l >= d ? d_[i + l - d] : '\0')) ++l;
      // Candidates come nearest first, and only a strictly longer one wins, so ties keep the
      // shorter distance.
      if (l > bestLen) {
        bestLen = l;
        bestDist = d;
      }
    };
    // These also catch what the hash cannot: two-byte matches, and overlapping runs, where
    // distance 1 repeats the previous byte.
    for (size_t d = 1; d <= 4; ++d) consider(d);
    if (i + 3 <= d_.size()) {
      int64_t p = head_[Hash(i)];
      for (int tries = 0; p >= 0 && tries < 16; ++tries, p = prev_[static_cast<size_t>(p)])
        if (static_cast<size_t>(p) < i) consider(i - static_cast<size_t>(p));
    }
  }

 private:
  // Different triples can share a value, which costs a try but no correctness, since Find compares
  // the actual bytes.
  uint32_t Hash(size_t i) const {
    const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(d_[i + k])); };
    return ((b(0) << 10) ^ (b(1) << 5) ^ b(2)) & 0xFFFF;
  }
  // Held by reference: the string must outlive the matcher and stay unchanged.
  const std::string& d_;
  size_t maxDistance_, maxLength_;
  bool zeros_;
  std::vector<int64_t> head_, prev_;
};

}  // namespace

std::string Shrink(const std::string& data, int clearEvery) {
  TBitWriter w;
  if (data.empty()) return std::string();
  constexpr int kMax = 8191;
  std::vector<int32_t> parent(kMax + 1, -1);
  std::vector<uint8_t> suffix(kMax + 1, 0);
  std::vector<uint16_t> children(kMax + 1, 0);
  // 0 can mean none because table entries start at 257.
  std::vector<uint16_t> child(static_cast<size_t>(kMax + 1) * 256, 0);  // (code, byte) -> code, 0 none
  std::vector<uint16_t> freeList;
  for (int c = 257; c <= kMax; ++c) freeList.push_back(static_cast<uint16_t>(c));
  size_t nextFree = 0;
  int codeSize = 9;
  auto emit = [&](int code) {
    // Widening is announced in the old width. Code 600 at 9 bits sends 256 and 1 in 9 bits each,
    // then 600 in 10. The width never goes back, even after a clear.
    while (code >= (1 << codeSize)) {
      w.Put(256, codeSize);
      w.Put(1, codeSize);
      ++codeSize;
    }
    w.Put(static_cast<uint32_t>(code), codeSize);
  };
  size_t i = 0;
  int sinceClear = 0;
  while (i < data.size()) {
    int code = static_cast<uint8_t>(data[i++]);
    // Takes the longest string in the table. "abababab" gives a, b, 257 (ab), 259 (aba), b.
    while (i < data.size()) {
      const uint16_t next = child[static_cast<size_t>(code) * 256 + static_cast<uint8_t>(data[i])];
      if (!next) break;
      code = next;
      ++i;
    }
    emit(code);
    if (i == data.size()) break;
    const bool full = nextFree >= freeList.size();
    // A clear right after a childless code would free that very code, which
    // the next entry is to hang from: wait for another.
    if ((full || (clearEvery > 0 && ++sinceClear >= clearEvery)) && (code < 256 || children[code] > 0)) {
      sinceClear = 0;
      w.Put(256, codeSize);
      w.Put(2, codeSize);
      // Leaves are gathered before any is removed, so a parent that loses its last child here
      // survives until the next clear.
      std::vector<uint16_t> cleared;
      for (int c = 257; c <= kMax; ++c)
        if (children[c] == 0) cleared.push_back(static_cast<uint16_t>(c));
      for (uint16_t c : cleared) {
        // Codes that were already free have parent -1 and no links to undo.
        if (parent[c] >= 0) {
          --children[parent[c]];
          child[static_cast<size_t>(parent[c]) * 256 + suffix[c]] = 0;
        }
        parent[c] = -1;
      }
      freeList = cleared;
      nextFree = 0;
    }
    // The new entry is the emitted string plus the next byte. While the table is full and a clear
    // has to wait, nothing is added.
    if (nextFree < freeList.size()) {
      const uint16_t c = freeList[nextFree++];
      parent[c] = code;
      suffix[c] = static_cast<uint8_t>(data[i]);
      ++children[code];
      child[static_cast<size_t>(code) * 256 + suffix[c]] = c;
    }
  }
  return w.Bytes();
}

std::string Reduce(const std::string& data, int factor) {
  // The expansion layer: literals (144 escaped) and back-references.
  const int mask = 0x7F >> (factor - 1);
  // Factor 1 leaves 7 bits for the length and 1 for the distance, reaching 512; factor 4 splits
  // them 4 and 4, reaching 4096.
  const size_t maxDistance = static_cast<size_t>(256) << factor;
  const size_t maxLength = static_cast<size_t>(mask) + 255 + 3;
  std::string expanded;
  TMatcher matcher(data, maxDistance, maxLength, false);
  size_t i = 0;
  while (i < data.size()) {
    size_t bestLen = 0, bestDist = 0;
    matcher.Find(i, bestLen, bestDist);
    // Without a match these subtractions wrap around, but the test of bestLen below then discards
    // them.
    const size_t d1 = bestDist - 1;
    const size_t l = bestLen - 3;
    const int v = static_cast<int>(((d1 >> 8) << (8 - factor)) | std::min<size_t>(l, static_cast<size_t>(mask)));
    // A zero v would read as an escaped 144, so a match of length 3 within distance 256 goes out
    // as literals. With factor 2, distance 300 and length 10 give v = 64 + 7 = 71, then low byte
    // 43.
    if (bestLen >= 3 && v != 0) {
      expanded += '\x90';
      expanded += static_cast<char>(v);
      // A full length field calls for another byte, even when that byte is 0.
      if (l >= static_cast<size_t>(mask)) expanded += static_cast<char>(l - static_cast<size_t>(mask));
      expanded += static_cast<char>(d1 & 0xFF);
      for (size_t k = 0; k < bestLen; ++k) matcher.Insert(i++);
    } else {
      expanded += data[i];
      if (static_cast<uint8_t>(data[i]) == 144) expanded += '\0';
      matcher.Insert(i++);
    }
  }
  // Follower sets: for each byte, the bytes that follow it most often, up
  // to a count that varies with the byte, so every index width occurs.
  std::vector<std::array<int, 256>> freq(256);
  for (auto& f : freq) f.fill(0);
  // The first byte counts as a follower of 0; the coding pass below must start from the same
  // state.
  uint8_t last = 0;
  for (char c : expanded) {
    ++freq[last][static_cast<uint8_t>(c)];
    last = static_cast<uint8_t>(c);
  }
  std::vector<std::vector<uint8_t>> sets(256);
  for (int b = 0; b < 256; ++b) {
    std::vector<int> order;
    for (int c = 0; c < 256; ++c)
      if (freq[b][c]) order.push_back(c);
    // Equal counts stay in ascending byte order, which keeps the output reproducible.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return freq[b][x] > freq[b][y]; });
    const size_t limit = static_cast<size_t>(b % 33);
    for (size_t k = 0; k < order.size() && k < limit; ++k) sets[b].push_back(static_cast<uint8_t>(order[k]));
  }
  TBitWriter w;
  // The sets go out from byte 255 down to 0, each as a 6-bit count and its members.
  for (int b = 255; b >= 0; --b) {
    w.Put(static_cast<uint32_t>(sets[b].size()), 6);
    for (uint8_t f : sets[b]) w.Put(f, 8);
  }
  // A set of one still spends one index bit.
  auto indexBits = [](size_t n) { return n <= 2 ? 1 : n <= 4 ? 2 : n <= 8 ? 3 : n <= 16 ? 4 : 5; };
  last = 0;
  for (char ch : expanded) {
    const uint8_t c = static_cast<uint8_t>(ch);
    const auto& set = sets[last];
    if (set.empty()) {
      // With no followers there is no flag bit, just the plain byte.
      w.Put(c, 8);
    } else {
      auto at = std::find(set.begin(), set.end(), c);
      if (at == set.end()) {
        w.Put(1, 1);
        w.Put(c, 8);
      } else {
        w.Put(0, 1);
        w.Put(static_cast<uint32_t>(at - set.begin()), indexBits(set.size()));
      }
    }
    last = c;
  }
  return w.Bytes();
}

namespace {

// Complete, uneven code lengths for a tree of `size` symbols (64 or 256).
std::vector<int> TreeLengths(int size) {
  std::vector<int> len;
  if (size == 64) {
    // Complete: 2/4 + 2/64 + 60/128 = 1. The larger tree likewise: 2/4 + 2/256 + 252/512 = 1.
    len = {2, 2, 6, 6};
    len.resize(64, 7);
  } else {
    len = {2, 2, 8, 8};
    len.resize(256, 9);
  }
  // The short codes go to symbols in the middle, not simply the first ones.
  std::rotate(len.begin(), len.begin() + size / 2, len.end());
  return len;
}

}  // namespace

// Shorter codes come first, and equal lengths are numbered in symbol order. Lengths 2, 1, 2 give
// codes 10, 0, 11.
TCodes Canonical(const std::vector<int>& length) {
  TCodes t{length, std::vector<uint32_t>(length.size())};
  std::array<int, 18> count{};
  for (int l : length) ++count[l];
  std::array<uint32_t, 18> next{};
  uint32_t code = 0;
  for (int l = 1; l <= 16; ++l) {
    code = (code + count[l - 1]) << 1;
    next[l] = code;
  }
  for (size_t s = 0; s < length.size(); ++s) t.code[s] = next[length[s]]++;
  return t;
}

void PutTree(TBitWriter& w, const std::vector<int>& length) {
  std::vector<uint8_t> runs;
  for (size_t i = 0; i < length.size();) {
    size_t n = 1;
    while (i + n < length.size() && length[i + n] == length[i] && n < 16) ++n;
    // The high four bits hold the run length less one, the low four the code length less one:
    // sixteen 7s become 0xF6.
    runs.push_back(static_cast<uint8_t>(((n - 1) << 4) | static_cast<size_t>(length[i] - 1)));
    i += n;
  }
  w.Put(static_cast<uint32_t>(runs.size() - 1), 8);
  for (uint8_t r : runs) w.Put(r, 8);
}

void PutCode(TBitWriter& w, const TCodes& t, int symbol) {
  const int l = t.length[static_cast<size_t>(symbol)];
  // Put sends low bits first, so the code goes bit by bit from its top; code 10 is sent as 0, then
  // 1.
  for (int b = l - 1; b >= 0; --b) w.Put(((t.code[static_cast<size_t>(symbol)] >> b) & 1u) ^ 1u, 1);
}

std::string Implode(const std::string& data, uint16_t flags) {
  const bool big = (flags & 0x02) != 0, literalTree = (flags & 0x04) != 0;
  const int lowBits = big ? 7 : 6;
  const size_t minMatch = literalTree ? 3 : 2;
  const size_t maxDistance = big ? 8192 : 4096;
  const size_t maxLength = minMatch + 63 + 255;
  TBitWriter w;
  const std::vector<int> litLen = TreeLengths(256), lenLen = TreeLengths(64), distLen = TreeLengths(64);
  // The literal tree, if present, comes first, then lengths, then distances.
  if (literalTree) PutTree(w, litLen);
  PutTree(w, lenLen);
  PutTree(w, distLen);
  const TCodes lit = Canonical(litLen), len = Canonical(lenLen), dist = Canonical(distLen);
  // Positions before the start count as zero bytes, as the decoder reads them.
  TMatcher matcher(data, maxDistance, maxLength, true);
  size_t i = 0;
  while (i < data.size()) {
    size_t bestLen = 0, bestDist = 0;
    matcher.Find(i, bestLen, bestDist);
    if (bestLen >= minMatch) {
      const size_t d1 = bestDist - 1;
      w.Put(0, 1);
      // The low distance bits go out raw and the upper six as a tree symbol. In the 8 KiB window,
      // distance 1000 is 999 = 7 * 128 + 103: raw 103, symbol 7.
      w.Put(static_cast<uint32_t>(d1 & ((1u << lowBits) - 1)), lowBits);
      PutCode(w, dist, static_cast<int>(d1 >> lowBits));
      const size_t l = bestLen - minMatch;
      PutCode(w, len, static_cast<int>(std::min<size_t>(l, 63)));
      // Symbol 63 is always followed by this byte, 0 when the length is exactly minMatch + 63.
      if (l >= 63) w.Put(static_cast<uint32_t>(l - 63), 8);
      for (size_t k = 0; k < bestLen; ++k) matcher.Insert(i++);
    } else {
      w.Put(1, 1);
      if (literalTree)
        PutCode(w, lit, static_cast<uint8_t>(data[i]));
      else
        w.Put(static_cast<uint8_t>(data[i]), 8);
      matcher.Insert(i++);
    }
  }
  return w.Bytes();
}

}  // namespace arctest
