#include "archive/unshrink.h"

#include <array>
#include <bit>
#include <memory>
#include <vector>

#include "archive/legacy_bits.h"
#include "archive/messages.h"
using namespace base;

namespace arc {

namespace {

constexpr int kMaxCode = 8191;
constexpr int kControl = 256;
constexpr int kFirstFree = 257;

// A set of codes that yields its smallest member at once: a bit per code
// and a bit per word of them.
class TCodeSet {
 public:
  void Add(int c) {
    words_[Word(c)] |= Bit(c);
    summary_[Word(c) >> 6] |= uint64_t{1} << (Word(c) & 63);
  }
  void Remove(int c) {
    words_[Word(c)] &= ~Bit(c);
    if (!words_[Word(c)]) summary_[Word(c) >> 6] &= ~(uint64_t{1} << (Word(c) & 63));
  }
  // The smallest code, taken out of the set; -1 when the set is empty.
  int TakeSmallest() {
    for (size_t s = 0; s < summary_.size(); ++s) {
      if (!summary_[s]) continue;
      const size_t w = s * 64 + static_cast<size_t>(std::countr_zero(summary_[s]));
      const int c = static_cast<int>(w * 64) + std::countr_zero(words_[w]);
      Remove(c);
      return c;
    }
    return -1;
  }

 private:
  static size_t Word(int c) { return static_cast<size_t>(c) >> 6; }
  static uint64_t Bit(int c) { return uint64_t{1} << (c & 63); }
  std::array<uint64_t, (kMaxCode + 1) / 64> words_{};
  std::array<uint64_t, ((kMaxCode + 1) / 64 + 63) / 64> summary_{};
};

// The codes a partial clear deals with, kept up to date as codes come and
// go, so that a clear costs what it frees rather than a look at all 8,192
// codes (a clear is 18 bits of input, and may come after every code).
struct TClearState {
  // Codes from 257 on without children: the free list a clear makes, in
  // the increasing order a set yields them.
  TCodeSet childless;
  // Free codes; new strings take the smallest, as they take a clear's
  // list from its front.
  TCodeSet free;
  // Codes in use without children: those a clear frees. Unordered, with
  // each code's place for removal.
  std::vector<uint16_t> leaves;
  std::array<int16_t, kMaxCode + 1> leafAt;
  // No code was taken since the last clear: the free set is the childless
  // set and there are no leaves, so another clear changes nothing (clears
  // back to back cost 18 bits of input each and give no output).
  bool untouched = true;

  TClearState() {
    leafAt.fill(-1);
    for (int c = kFirstFree; c <= kMaxCode; ++c) {
      childless.Add(c);
      free.Add(c);
    }
  }
  void AddLeaf(int c) {
    if (leafAt[static_cast<size_t>(c)] >= 0) return;
    leafAt[static_cast<size_t>(c)] = static_cast<int16_t>(leaves.size());
    leaves.push_back(static_cast<uint16_t>(c));
  }
  void RemoveLeaf(int c) {
    const int16_t i = leafAt[static_cast<size_t>(c)];
    if (i < 0) return;
    const uint16_t last = leaves.back();
    leaves[static_cast<size_t>(i)] = last;
    leafAt[last] = i;
    leaves.pop_back();
    leafAt[static_cast<size_t>(c)] = -1;
  }
};

int Decode(TLegacyBits& in, TLegacyOutput& out) {
  std::vector<int32_t> parent(kMaxCode + 1, -1);
  std::vector<uint8_t> suffix(kMaxCode + 1, 0);
  std::vector<uint16_t> children(kMaxCode + 1, 0);
  for (int i = 0; i < 256; ++i) suffix[i] = static_cast<uint8_t>(i);
  auto state = std::make_unique<TClearState>();
  std::vector<uint8_t> stack;
  stack.reserve(kMaxCode + 1);

  int codeSize = 9;
  int32_t code = in.Bits(codeSize);
  if (code < 0) return out.Full() ? 0 : kBadBlock;
  if (code > 255) return kBadBlock;
  int32_t prev = code;
  uint8_t prevFirst = static_cast<uint8_t>(code);
  if (!out.Put(prevFirst)) return kLegacyWriteStopped;

  while (!out.Full()) {
    code = in.Bits(codeSize);
    if (code < 0) break;
    if (code == kControl) {
      const int32_t control = in.Bits(codeSize);
      if (control == 1) {
        if (++codeSize > 13) return kBadBlock;
      } else if (control == 2) {
        if (state->untouched) continue;
        // Every code without children is the new free list, in increasing
        // order; the ones in use leave their parents, and parents left
        // childless wait for the next clear.
        state->free = state->childless;
        std::vector<uint16_t> cleared;
        cleared.swap(state->leaves);
        bool grew = false;
        for (uint16_t c : cleared) {
          state->leafAt[c] = -1;
          const int32_t p = parent[c];
          parent[c] = -1;
          if (--children[static_cast<size_t>(p)] == 0 && p >= kFirstFree) {
            state->childless.Add(p);
            grew = true;
            if (parent[static_cast<size_t>(p)] >= 0) state->AddLeaf(p);
          }
        }
        // Without new childless codes the free set is the childless set
        // again, and no leaf is left.
        state->untouched = !grew;
      } else {
        return kBadBlock;
      }
      continue;
    }
    stack.clear();
    int32_t walk = code;
    if (code >= kFirstFree && parent[code] < 0) {
      // Not yet defined: the previous string and its own first byte.
      stack.push_back(prevFirst);
      walk = prev;
    }
    while (walk > 255) {
      if (parent[walk] < 0) return kBadBlock;
      if (stack.size() >= static_cast<size_t>(kMaxCode + 1)) return kStackOverflow;
      stack.push_back(suffix[walk]);
      walk = parent[walk];
    }
    const uint8_t first = static_cast<uint8_t>(walk);
    if (!out.Put(first)) return kLegacyWriteStopped;
    for (auto it = stack.rbegin(); it != stack.rend() && !out.Full(); ++it)
      if (!out.Put(*it)) return kLegacyWriteStopped;
    if (const int c = state->free.TakeSmallest(); c >= 0) {
      state->untouched = false;
      parent[c] = prev;
      suffix[c] = first;
      if (children[prev]++ == 0 && prev >= kFirstFree) {
        state->childless.Remove(prev);
        state->RemoveLeaf(prev);
      }
      if (children[c] == 0) state->AddLeaf(c);
    }
    prev = code;
    prevFirst = first;
  }
  return out.Full() ? 0 : kBadBlock;
}

}  // namespace

int TUnshrink::Run(TStream& source, int64_t packedSize, int64_t unpackedSize) {
  TLegacyBits in(source, packedSize);
  TLegacyOutput out(output, unpackedSize);
  int r = unpackedSize > 0 ? Decode(in, out) : 0;
  r = LegacyEnd(r, in.UnreadBytes());
  if (!out.Flush() && r == 0) r = kLegacyWriteStopped;
  bytesProduced = out.Produced();
  return r;
}

int TUnshrink::Run(const uint8_t* data, size_t size, int64_t unpackedSize) {
  TLegacyBits in(data, size);
  TLegacyOutput out(output, unpackedSize);
  int r = unpackedSize > 0 ? Decode(in, out) : 0;
  r = LegacyEnd(r, in.UnreadBytes());
  if (!out.Flush() && r == 0) r = kLegacyWriteStopped;
  bytesProduced = out.Produced();
  return r;
}

}  // namespace arc
