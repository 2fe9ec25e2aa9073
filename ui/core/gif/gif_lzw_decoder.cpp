// GIF's LZW: the table starts with one entry per pixel value below the
// clear code (2^m for a minimum code size m), then the clear and end codes.
// Each code after the first of a run names a string; the decoder adds the
// previous string plus the first byte of the current one as the next free
// entry. The one code that may name an entry not yet in the table is the
// next free code itself (the previous string plus its own first byte),
// which the encoder emits when a string repeats at once. Codes widen by one
// bit whenever the next free code reaches 2^width, up to 12 bits; a full
// table (4096 entries) stops adding until the next clear.
//
// Every entry remembers its length and first byte, so a string is written
// backwards straight into the output in one walk of its prefix chain; the
// chain always leads to a lower code, so a walk is bounded by the length,
// and a length past the table size can only mean a broken table.
#include "ui/core/gif/gif_lzw_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/core/gif/gif_errors.h"
using namespace base;

namespace ui {

namespace {

constexpr int kTableSize = 4096;

// The bits of the data sub-blocks, least significant first.
class SubBlockBits {
 public:
  SubBlockBits(TStream& stream, const std::function<void(const wchar_t*)>& warn) : stream_(stream), warn_(warn) {}

  // -1 when the data ran out first.
  int ReadCode(int size) {
    while (bits_ < size) {
      if (pos_ == len_ && !NextBlock()) return -1;
      while (pos_ < len_ && bits_ <= 56) {
        acc_ |= uint64_t{block_[pos_++]} << bits_;
        bits_ += 8;
      }
    }
    const int code = static_cast<int>(acc_ & ((uint64_t{1} << size) - 1));
    acc_ >>= size;
    bits_ -= size;
    return code;
  }

  // Consumes what is left of the frame's data, up to the terminator.
  void Finish() {
    if (!finished_) SkipGifSubBlocks(stream_);
    finished_ = true;
  }
  bool WarnedShort() const { return warnedShort_; }

 private:
  bool NextBlock() {
    while (!finished_) {
      uint8_t size = 0;
      if (stream_.Read(&size, 1) != 1 || size == 0) {
        finished_ = true;
        return false;
      }
      const int64_t got = stream_.Read(block_, size);
      if (got < size) {
        warn_(gif_text::kPrematureEnd);
        warnedShort_ = true;
        finished_ = true;
      }
      pos_ = 0;
      len_ = static_cast<int>(std::max<int64_t>(got, 0));
      if (len_ > 0) return true;
    }
    return false;
  }

  TStream& stream_;
  const std::function<void(const wchar_t*)>& warn_;
  uint8_t block_[256];
  int pos_ = 0;
  int len_ = 0;
  uint64_t acc_ = 0;
  int bits_ = 0;
  bool finished_ = false;
  bool warnedShort_ = false;
};

// The display row of each row in the order an interlaced frame sends them:
// every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<uint32_t> InterlacedRows(int height) {
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  std::vector<uint32_t> rows;
  rows.reserve(static_cast<size_t>(height));
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(static_cast<uint32_t>(y));
  return rows;
}

}  // namespace

void SkipGifSubBlocks(TStream& stream) {
  for (;;) {
    uint8_t size = 0;
    if (stream.Read(&size, 1) != 1 || size == 0) return;
    const int64_t pos = stream.Position();
    const int64_t end = stream.Size();
    if (pos + size >= end) {
      stream.Seek(end, SeekOrigin::Begin);
      return;
    }
    stream.Seek(size, SeekOrigin::Current);
  }
}

bool DecodeGifPixels(TStream& stream, int width, int height, bool interlaced, const std::function<uint8_t*()>& buffer,
                     const std::function<void(const wchar_t*)>& warn) {
  uint8_t minCodeSize = 0;
  if (stream.Read(&minCodeSize, 1) != 1) return false;
  const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
  SubBlockBits in(stream, warn);
  if (minCodeSize < 1 || minCodeSize > 8) {
    warn(gif_text::kInvalidData);
    in.Finish();
    return false;
  }

  // Interlaced rows go straight to their display rows, so a frame never
  // needs a second buffer of its size.
  std::vector<uint32_t> rowOf;
  if (interlaced && height > 1) rowOf = InterlacedRows(height);
  const size_t w = static_cast<size_t>(width);
  uint8_t* out = nullptr;

  uint16_t prefix[kTableSize];
  uint16_t length[kTableSize];
  uint8_t suffix[kTableSize];
  uint8_t first[kTableSize];
  uint8_t stack[kTableSize];

  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  for (int i = 0; i < clear; ++i) {
    prefix[i] = 0;
    length[i] = 1;
    suffix[i] = static_cast<uint8_t>(i);
    first[i] = static_cast<uint8_t>(i);
  }
  int codeSize = minCodeSize + 1;
  int nextFree = clear + 2;
  int limit = clear * 2;
  int prev = -1;
  size_t produced = 0;
  bool warned = false;

  // Writes `n` bytes of `src` at linear position `at`, row by row through
  // the interlace order.
  auto place = [&](const uint8_t* src, size_t at, size_t n) {
    while (n > 0) {
      const size_t row = at / w, col = at % w, k = std::min(n, w - col);
      std::memcpy(out + static_cast<size_t>(rowOf[row]) * w + col, src, k);
      src += k;
      at += k;
      n -= k;
    }
  };

  while (produced < total) {
    const int code = in.ReadCode(codeSize);
    if (code < 0) break;
    if (code == clear) {
      codeSize = minCodeSize + 1;
      nextFree = clear + 2;
      limit = clear * 2;
      prev = -1;
      continue;
    }
    if (code == end) break;
    if (prev >= 0 && (code > nextFree || (code == nextFree && nextFree >= kTableSize))) {
      warn(gif_text::kInvalidData);
      warned = true;
      break;
    }
    if (prev < 0 && code > clear) {
      warn(gif_text::kInvalidData);
      warned = true;
      break;
    }
    if (!out) out = buffer();
    if (prev < 0) {
      const uint8_t b = static_cast<uint8_t>(code);
      if (rowOf.empty())
        out[produced] = b;
      else
        place(&b, produced, 1);
      ++produced;
      prev = code;
      continue;
    }
    if (nextFree < kTableSize) {
      // For code == nextFree the new entry is the very string the code names.
      const uint8_t firstOfCode = code == nextFree ? first[prev] : first[code];
      prefix[nextFree] = static_cast<uint16_t>(prev);
      suffix[nextFree] = firstOfCode;
      length[nextFree] = static_cast<uint16_t>(length[prev] + 1);
      first[nextFree] = first[prev];
      ++nextFree;
      if (nextFree >= limit && limit < kTableSize) {
        limit *= 2;
        ++codeSize;
      }
    }
    const size_t len = length[code];
    if (len > static_cast<size_t>(kTableSize)) throw EGifError(gif_text::kCircularEntry);
    const size_t take = std::min(len, total - produced);
    if (take == len && rowOf.empty()) {
      uint8_t* p = out + produced + len;
      int c = code;
      for (size_t i = 0; i < len; ++i) {
        *--p = suffix[c];
        c = prefix[c];
      }
    } else {
      uint8_t* p = stack + len;
      int c = code;
      for (size_t i = 0; i < len; ++i) {
        *--p = suffix[c];
        c = prefix[c];
      }
      if (rowOf.empty())
        std::memcpy(out + produced, stack, take);
      else
        place(stack, produced, take);
    }
    produced += take;
    prev = code;
  }

  if (produced < total) {
    if (!warned && !in.WarnedShort()) warn(gif_text::kUnderrun);
  } else {
    // The end code (or whatever follows the last pixel) is read in every
    // case, then the rest of the data up to the terminator.
    in.ReadCode(codeSize);
  }
  in.Finish();
  return out != nullptr;
}

}  // namespace ui
