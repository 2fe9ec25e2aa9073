// Two ways of writing GIF image data.
//
// LZW: the classic greedy encoder. The current string is held as a code
// (the prefix); for each pixel the pair (prefix, pixel) is looked up in a
// hash table of 8009 slots (a prime, so the fixed probe step derived from
// the first slot visits every slot); a hit extends the string, a miss
// emits the prefix and enters the pair as the next free code. When the next
// free code would reach 4095 a clear code starts a fresh table instead.
// The code width follows the decoder: it grows once the next free code no
// longer fits, which on the encoder's side is checked after each emitted
// code, before the entry for that code is made.
//
// Run-length: a decoder that sees the same pixel value sent again and again
// after a clear builds table entries for runs of 2, 3, 4, ... of that
// value. The encoder never keeps a table; it only counts codes, knows
// which run lengths the decoder's table holds for the current pixel, and
// decides per run whether sending whole-run codes, single pixels, or a
// clear followed by a fresh triangle of runs costs the fewest codes. The
// result is valid LZW that any decoder reads, at a fraction of the work.
#include "ui/core/gif/gif_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ui/core/gif/gif_errors.h"
using namespace base;

namespace ui {

TGifWriter::~TGifWriter() {
  try {
    Flush();
  } catch (...) {
  }
}

void TGifWriter::FlushBlock() {
  buffer_[0] = static_cast<uint8_t>(count_ - 1);
  const int n = count_;
  count_ = 1;
  target_.WriteBuffer(buffer_, n);
}

void TGifWriter::Flush() {
  if (count_ > 1) FlushBlock();
}

namespace {

// The pixels in the order they are sent.
class PixelSource {
 public:
  PixelSource(const uint8_t* pixels, int width, int height, bool interlaced, int maxColor)
      : pixels_(pixels), width_(width), height_(height), interlaced_(interlaced), maxColor_(maxColor) {
    row_ = 0;
    SkipEmptyPasses();
  }
  // -1 at the end.
  int Next() {
    if (row_ >= height_ || width_ == 0) return -1;
    const int v = pixels_[static_cast<size_t>(row_) * static_cast<size_t>(width_) + static_cast<size_t>(x_)];
    if (v >= maxColor_) throw EGifError(gif_text::kColorNotInTable);
    if (++x_ == width_) {
      x_ = 0;
      NextRow();
    }
    return v;
  }

 private:
  void NextRow() {
    if (!interlaced_) {
      ++row_;
      return;
    }
    row_ += kStep[pass_];
    SkipEmptyPasses();
  }
  void SkipEmptyPasses() {
    if (!interlaced_) return;
    while (row_ >= height_ && pass_ < 3) {
      ++pass_;
      row_ = kStart[pass_];
    }
  }
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  const uint8_t* pixels_;
  int width_, height_;
  bool interlaced_;
  int maxColor_;
  int row_ = 0, x_ = 0, pass_ = 0;
};

class BitOut {
 public:
  explicit BitOut(TGifWriter& w) : writer_(w) {}
  void Put(int code, int width) {
    bucket_ |= static_cast<uint32_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      writer_.WriteByte(static_cast<uint8_t>(bucket_));
      bucket_ >>= 8;
      bits_ -= 8;
    }
  }
  void Flush() {
    if (bits_ > 0) writer_.WriteByte(static_cast<uint8_t>(bucket_));
    bucket_ = 0;
    bits_ = 0;
  }

 private:
  TGifWriter& writer_;
  uint32_t bucket_ = 0;
  int bits_ = 0;
};

constexpr int kHashSize = 8009;
constexpr uint32_t kEmpty = 0xFFFFFFFFu;

class THashTable {
 public:
  void Clear() { std::fill(std::begin(table_), std::end(table_), kEmpty); }
  // The code of `key`, or -1.
  int Lookup(uint32_t key) const {
    int slot = static_cast<int>((key ^ (key >> 4)) % kHashSize);
    const int step = slot == 0 ? 1 : kHashSize - slot;
    for (;;) {
      const uint32_t e = table_[slot];
      if (e >= 0xFFFFF000u) return -1;
      if ((e >> 12) == key) return static_cast<int>(e & 0xFFF);
      slot -= step;
      if (slot < 0) slot += kHashSize;
    }
  }
  void Insert(uint32_t key, int code) {
    int slot = static_cast<int>((key ^ (key >> 4)) % kHashSize);
    const int step = slot == 0 ? 1 : kHashSize - slot;
    while (table_[slot] < 0xFFFFF000u) {
      slot -= step;
      if (slot < 0) slot += kHashSize;
    }
    table_[slot] = (key << 12) | static_cast<uint32_t>(code);
  }

 private:
  uint32_t table_[kHashSize];
};

void EncodeLzw(BitOut& out, PixelSource& src, int codeSize) {
  const int clear = 1 << codeSize;
  const int end = clear + 1;
  const int initBits = codeSize + 1;
  int bits = initBits;
  int maxCode = (1 << bits) - 1;
  int nextFree = clear + 2;
  bool cleared = false;
  auto hash = std::make_unique<THashTable>();

  auto emit = [&](int code) {
    out.Put(code, bits);
    if (cleared) {
      bits = initBits;
      maxCode = (1 << bits) - 1;
      cleared = false;
    } else if (nextFree > maxCode) {
      ++bits;
      maxCode = bits == 12 ? 4096 : (1 << bits) - 1;
    }
  };
  auto doClear = [&] {
    cleared = true;
    emit(clear);
    hash->Clear();
    nextFree = clear + 2;
  };

  doClear();
  int prefix = src.Next();
  if (prefix < 0) {
    emit(end);
    return;
  }
  for (int p = src.Next(); p >= 0; p = src.Next()) {
    const uint32_t key = static_cast<uint32_t>(prefix) * 256 + static_cast<uint32_t>(p);
    const int found = hash->Lookup(key);
    if (found >= 0) {
      prefix = found;
      continue;
    }
    emit(prefix);
    prefix = p;
    if (nextFree < 4095) {
      hash->Insert(key, nextFree++);
    } else {
      doClear();
    }
  }
  emit(prefix);
  emit(end);
}

class RunLengthEncoder {
 public:
  RunLengthEncoder(BitOut& out, int codeSize, int bitsPerPixel) : out_(out) {
    clear_ = 1 << codeSize;
    end_ = clear_ + 1;
    base_ = clear_ + 2;
    bitsInit_ = codeSize + 1;
    bumpInit_ = clear_ - 1;
    clearInit_ = bitsPerPixel <= 3 ? 9 : clear_ - 2;
    maxCodes_ = 4095 - base_;
  }

  void Run(PixelSource& src) {
    DidClear();
    Output(clear_);
    int count = 0;
    int pixel = -1;
    for (;;) {
      const int c = src.Next();
      if (count > 0 && c != pixel) {
        Flush(pixel, count);
        count = 0;
      }
      if (c < 0) break;
      if (c == pixel) {
        ++count;
      } else {
        pixel = c;
        count = 1;
      }
    }
    Output(end_);
  }

 private:
  void Output(int code) { out_.Put(code, bits_); }
  void DidClear() {
    bits_ = bitsInit_;
    bump_ = bumpInit_;
    clearLimit_ = clearInit_;
    codesOut_ = 0;
    tableMax_ = 0;
    justCleared_ = true;
  }
  void ClearNow() {
    Output(clear_);
    DidClear();
  }
  void Plain(int code) {
    justCleared_ = false;
    Output(code);
    ++codesOut_;
    if (codesOut_ >= bump_) {
      ++bits_;
      bump_ += 1 << (bits_ - 1);
    }
    if (codesOut_ >= clearLimit_) ClearNow();
  }
  void ResetClearLimit() {
    clearLimit_ = clearInit_;
    if (codesOut_ >= clearLimit_) ClearNow();
  }
  static int64_t Triangle(int64_t count, int64_t codes) {
    int64_t cost = 0;
    const int64_t per = codes * (codes + 1) / 2;
    if (per > 0) {
      cost += count / per * codes;
      count %= per;
    }
    if (count > 0) {
      int64_t n = static_cast<int64_t>(std::sqrt(static_cast<double>(count)));
      while (n > 0 && n * (n + 1) >= 2 * count) --n;
      while (n * (n + 1) < 2 * count) ++n;
      cost += n;
    }
    return cost;
  }
  void FromClear(int pixel, int64_t count) {
    clearLimit_ = maxCodes_;
    tablePixel_ = pixel;
    int64_t n = 1;
    while (count > 0) {
      if (n == 1) {
        tableMax_ = 1;
        Plain(pixel);
        --count;
      } else if (count >= n) {
        tableMax_ = static_cast<int>(n);
        Plain(base_ + static_cast<int>(n) - 2);
        count -= n;
      } else if (count == 1) {
        ++tableMax_;
        Plain(pixel);
        count = 0;
      } else {
        ++tableMax_;
        Plain(base_ + static_cast<int>(count) - 2);
        count = 0;
      }
      n = codesOut_ == 0 ? 1 : n + 1;
    }
    ResetClearLimit();
  }
  void ClearOrRepeat(int pixel, int64_t count) {
    if (1 + Triangle(count, maxCodes_) < count) {
      ClearNow();
      FromClear(pixel, count);
    } else {
      for (; count > 0; --count) Plain(pixel);
    }
  }
  void WithTable(int pixel, int64_t count) {
    int64_t repMax = count / tableMax_;
    int64_t leftover = count % tableMax_;
    int64_t repLeft = leftover ? 1 : 0;
    if (codesOut_ + repMax + repLeft > maxCodes_) {
      repMax = maxCodes_ - codesOut_;
      leftover = count - repMax * tableMax_;
      repLeft = 1 + Triangle(leftover, maxCodes_);
    }
    if (1 + Triangle(count, maxCodes_) < repMax + repLeft) {
      ClearNow();
      FromClear(pixel, count);
      return;
    }
    clearLimit_ = maxCodes_;
    for (; repMax > 0; --repMax) Plain(base_ + tableMax_ - 2);
    if (leftover) {
      if (justCleared_) {
        FromClear(pixel, leftover);
      } else if (leftover == 1) {
        Plain(pixel);
      } else {
        Plain(base_ + static_cast<int>(leftover) - 2);
      }
    }
    ResetClearLimit();
  }
  void Flush(int pixel, int64_t count) {
    if (count == 1) {
      Plain(pixel);
    } else if (justCleared_) {
      FromClear(pixel, count);
    } else if (tableMax_ < 2 || tablePixel_ != pixel) {
      ClearOrRepeat(pixel, count);
    } else {
      WithTable(pixel, count);
    }
  }

  BitOut& out_;
  int clear_, end_, base_, bitsInit_, bumpInit_, clearInit_, maxCodes_;
  int bits_ = 0, bump_ = 0, clearLimit_ = 0, codesOut_ = 0, tableMax_ = 0, tablePixel_ = -1;
  bool justCleared_ = true;
};

}  // namespace

void EncodeGifPixels(TStream& stream, const uint8_t* pixels, int width, int height, bool interlaced, int bitsPerPixel,
                     int maxColor, bool runLength) {
  const int codeSize = std::clamp(bitsPerPixel, 2, 8);
  const uint8_t sizeByte = static_cast<uint8_t>(codeSize);
  stream.WriteBuffer(&sizeByte, 1);
  {
    TGifWriter writer(stream);
    BitOut out(writer);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    PixelSource src(n ? pixels : nullptr, n ? width : 0, n ? height : 0, interlaced, maxColor);
    if (n == 0) {
      out.Put((1 << codeSize) + 1, codeSize + 1);
    } else if (runLength) {
      RunLengthEncoder(out, codeSize, bitsPerPixel).Run(src);
    } else {
      EncodeLzw(out, src, codeSize);
    }
    out.Flush();
    writer.Flush();
  }
  const uint8_t terminator = 0;
  stream.WriteBuffer(&terminator, 1);
}

}  // namespace ui
