#include "archive/unshrink.h"

#include <vector>

#include "archive/legacy_bits.h"
#include "archive/messages.h"

namespace arc {

namespace {

constexpr int kMaxCode = 8191;
constexpr int kControl = 256;
constexpr int kFirstFree = 257;

int Decode(TLegacyBits& in, TLegacyOutput& out) {
  std::vector<int32_t> parent(kMaxCode + 1, -1);
  std::vector<uint8_t> suffix(kMaxCode + 1, 0);
  std::vector<uint16_t> children(kMaxCode + 1, 0);
  for (int i = 0; i < 256; ++i) suffix[i] = static_cast<uint8_t>(i);
  // Free codes in the order new strings take them.
  std::vector<uint16_t> freeList;
  freeList.reserve(kMaxCode + 1 - kFirstFree);
  for (int c = kFirstFree; c <= kMaxCode; ++c) freeList.push_back(static_cast<uint16_t>(c));
  size_t nextFree = 0;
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
        // Every code without children goes back to the free list, in
        // increasing order; parents left childless stay until the next clear.
        std::vector<uint16_t> cleared;
        for (int c = kFirstFree; c <= kMaxCode; ++c)
          if (children[c] == 0) cleared.push_back(static_cast<uint16_t>(c));
        for (uint16_t c : cleared) {
          if (parent[c] >= 0) --children[parent[c]];
          parent[c] = -1;
        }
        freeList.assign(cleared.begin(), cleared.end());
        nextFree = 0;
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
    if (nextFree < freeList.size()) {
      const uint16_t c = freeList[nextFree++];
      parent[c] = prev;
      suffix[c] = first;
      ++children[prev];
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
  if (!out.Flush() && r == 0) r = kLegacyWriteStopped;
  bytesProduced = out.Produced();
  return r;
}

int TUnshrink::Run(const uint8_t* data, size_t size, int64_t unpackedSize) {
  TLegacyBits in(data, size);
  TLegacyOutput out(output, unpackedSize);
  int r = unpackedSize > 0 ? Decode(in, out) : 0;
  if (!out.Flush() && r == 0) r = kLegacyWriteStopped;
  bytesProduced = out.Produced();
  return r;
}

}  // namespace arc
