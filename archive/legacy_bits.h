#pragma once
// The compressed input of the old ZIP methods (shrink, reduce, implode):
// at most the entry's packed size, read in 32 KiB blocks from a stream or
// taken from memory, handed out least significant bit first.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "archive/messages.h"
#include "base/stream.h"

namespace arc {

// What the old decoders return besides 0 (done): bad data is the message
// code of what was wrong.
constexpr int kLegacyWriteStopped = -2;

// An entry's data end at its declared compressed size: input the decoder
// did not need once the output was complete is damage, as it is for
// deflate (25116), not something to pass over.
inline int LegacyEnd(int result, int64_t unreadBytes) { return result == 0 && unreadBytes > 0 ? kBadBlock : result; }

// Where the packed bytes come from: at most the entry's packed size read in
// 32 KiB blocks from a stream, or one block of memory.
class TLegacyBlocks {
 public:
  static constexpr size_t kBlock = 32768;

  TLegacyBlocks(base::TStream& source, int64_t packed) : stream_(&source), left_(std::max<int64_t>(packed, 0)) {}
  TLegacyBlocks(const uint8_t* data, size_t size) : mem_(data), memSize_(size) {}

  // Bytes not handed out yet.
  int64_t Remaining() const { return mem_ ? (memTaken_ ? 0 : static_cast<int64_t>(memSize_)) : left_; }

  // The next block, or false at the end of the input.
  bool Next(const uint8_t*& data, size_t& size) {
    if (mem_) {
      if (memTaken_ || memSize_ == 0) return false;
      memTaken_ = true;
      data = mem_;
      size = memSize_;
      return true;
    }
    if (left_ <= 0) return false;
    block_.resize(kBlock);
    const int64_t got = stream_->Read(block_.data(), std::min<int64_t>(left_, kBlock));
    if (got <= 0) {
      left_ = 0;
      return false;
    }
    left_ -= got;
    data = block_.data();
    size = static_cast<size_t>(got);
    return true;
  }

 private:
  base::TStream* stream_ = nullptr;
  int64_t left_ = 0;
  const uint8_t* mem_ = nullptr;
  size_t memSize_ = 0;
  bool memTaken_ = false;
  std::vector<uint8_t> block_;
};

class TLegacyBits {
 public:
  TLegacyBits(base::TStream& source, int64_t packed) : blocks_(source, packed) {}
  TLegacyBits(const uint8_t* data, size_t size) : blocks_(data, size) {}

  // The next n bits (n <= 24), or -1 when the input ends first.
  int32_t Bits(int n) {
    while (count_ < n) {
      const int b = NextByte();
      if (b < 0) return -1;
      buffer_ |= static_cast<uint64_t>(b) << count_;
      count_ += 8;
    }
    const int32_t v = static_cast<int32_t>(buffer_ & ((uint64_t{1} << n) - 1));
    buffer_ >>= n;
    count_ -= n;
    return v;
  }
  int64_t Consumed() const { return consumed_; }
  // Whole bytes of the input no code has used (the bits left of a byte
  // begun are its padding).
  int64_t UnreadBytes() const { return blocks_.Remaining() + static_cast<int64_t>(end_ - pos_) + count_ / 8; }

 private:
  int NextByte() {
    if (pos_ == end_) {
      if (!blocks_.Next(data_, end_)) return -1;
      pos_ = 0;
    }
    ++consumed_;
    return data_[pos_++];
  }

  TLegacyBlocks blocks_;
  const uint8_t* data_ = nullptr;
  size_t pos_ = 0, end_ = 0;
  uint64_t buffer_ = 0;
  int count_ = 0;
  int64_t consumed_ = 0;
};

// Output of the old decoders: collected in 32 KiB, handed on when full and
// at the end, and never past the entry's unpacked size.
class TLegacyOutput {
 public:
  TLegacyOutput(const std::function<bool(const uint8_t*, size_t)>& sink, int64_t limit)
      : sink_(sink), limit_(limit), buffer_(kSize) {}
  bool Full() const { return produced_ >= limit_; }
  int64_t Produced() const { return produced_; }
  // False once the sink refused.
  bool Put(uint8_t b) {
    buffer_[fill_++] = b;
    ++produced_;
    return fill_ < kSize || Flush();
  }
  bool Flush() {
    if (fill_ == 0) return !stopped_;
    const size_t n = fill_;
    fill_ = 0;
    if (!stopped_ && !sink_(buffer_.data(), n)) stopped_ = true;
    return !stopped_;
  }

 private:
  static constexpr size_t kSize = 32768;
  const std::function<bool(const uint8_t*, size_t)>& sink_;
  int64_t limit_;
  std::vector<uint8_t> buffer_;
  size_t fill_ = 0;
  int64_t produced_ = 0;
  bool stopped_ = false;
};

}  // namespace arc
