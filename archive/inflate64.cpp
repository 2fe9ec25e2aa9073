#include "archive/inflate64.h"

#include <cstring>
#include <memory>
#include <vector>

namespace arc {

namespace {

constexpr int kMaxBits = 15;
constexpr uint32_t kWindow = 65536;

const uint16_t kLenBase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
const uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
const uint32_t kDistBase[32] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
                                257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577,
                                32769, 49153};
const uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// Entry: symbol << 4 | length; 0 = no code here.
struct Table {
  std::vector<uint16_t> lookup = std::vector<uint16_t>(1u << kMaxBits);
  bool empty = true;
};

// 0 complete, 1 incomplete, 2 over-subscribed.
int Build(Table& t, const uint8_t* lengths, int n) {
  int count[kMaxBits + 1] = {0};
  for (int i = 0; i < n; ++i) count[lengths[i]]++;
  std::fill(t.lookup.begin(), t.lookup.end(), 0);
  count[0] = 0;
  t.empty = true;
  int maxLen = 0;
  for (int l = 1; l <= kMaxBits; ++l)
    if (count[l]) maxLen = l;
  if (maxLen == 0) return 0;
  t.empty = false;
  int left = 1;
  for (int l = 1; l <= kMaxBits; ++l) {
    left <<= 1;
    left -= count[l];
    if (left < 0) return 2;
  }
  int next[kMaxBits + 2];
  next[1] = 0;
  for (int l = 1; l <= kMaxBits; ++l) next[l + 1] = (next[l] + count[l]) << 1;
  for (int sym = 0; sym < n; ++sym) {
    int len = lengths[sym];
    if (!len) continue;
    uint32_t code = static_cast<uint32_t>(next[len]++);
    uint32_t rev = 0;
    for (int b = 0; b < len; ++b) rev |= ((code >> b) & 1u) << (len - 1 - b);
    uint16_t entry = static_cast<uint16_t>((sym << 4) | len);
    for (uint32_t j = rev; j < (1u << kMaxBits); j += (1u << len)) t.lookup[j] = entry;
  }
  return (left > 0 && maxLen != 1) ? 1 : 0;
}

class Decoder {
 public:
  Decoder(TInflate64& owner, TStream* src, const uint8_t* mem, size_t memSize, int64_t packed)
      : o_(owner), src_(src), mem_(mem), memSize_(memSize), packedLeft_(packed) {
    window_.reset(new uint8_t[kWindow]);
    if (src_) buf_.resize(32768);
  }

  int Run() {
    int result;
    bool last = false;
    do {
      last = Bits(1) != 0;
      uint32_t type = Bits(2);
      if (Overrun()) return Finish(kInflateInputExhausted);
      if (type == 0) result = Stored();
      else if (type == 1) result = Fixed();
      else if (type == 2) result = Dynamic();
      else result = kInflateBadData;
      if (result != 0) return Finish(result);
      if (o_.cancel && *o_.cancel) return Finish(kInflateCancelled);
    } while (!last);
    if (!Flush()) return Finish(kInflateWriteFailed);
    return Finish(kInflateOk);
  }

 private:
  // Bits taken beyond the real input (the padding above them is zero).
  bool Overrun() const { return padBits_ > bitCount_; }
  int Finish(int r) {
    int realBits = bitCount_ - padBits_;
    o_.bytesConsumed = consumed_ - (realBits > 0 ? realBits / 8 : 0);
    o_.bytesProduced = produced_;
    return r;
  }

  bool Fetch(uint8_t& b) {
    if (pos_ >= avail_) {
      if (src_) {
        if (packedLeft_ <= 0) return false;
        if (o_.pump) o_.pump();
        int64_t want = std::min<int64_t>(static_cast<int64_t>(buf_.size()), packedLeft_);
        int64_t got = src_->Read(buf_.data(), want);
        if (got <= 0) return false;
        packedLeft_ -= got;
        data_ = buf_.data();
        avail_ = static_cast<size_t>(got);
      } else {
        if (memUsed_) return false;
        memUsed_ = true;
        data_ = mem_;
        avail_ = memSize_;
        if (avail_ == 0) return false;
      }
      pos_ = 0;
    }
    b = data_[pos_++];
    ++consumed_;
    return true;
  }

  void Need(int n) {
    while (bitCount_ < n) {
      uint8_t b = 0;
      bool real = padBits_ == 0 && Fetch(b);
      bitBuf_ |= static_cast<uint64_t>(b) << bitCount_;
      bitCount_ += 8;
      if (!real) padBits_ += 8;
    }
  }
  uint32_t Bits(int n) {
    if (n == 0) return 0;
    Need(n);
    uint32_t v = static_cast<uint32_t>(bitBuf_ & ((1ull << n) - 1));
    bitBuf_ >>= n;
    bitCount_ -= n;
    return v;
  }
  int Decode(const Table& t) {
    Need(kMaxBits);
    uint16_t e = t.lookup[bitBuf_ & ((1u << kMaxBits) - 1)];
    if (e == 0) return -1;
    int len = e & 15;
    bitBuf_ >>= len;
    bitCount_ -= len;
    return e >> 4;
  }

  bool Flush() {
    if (fill_ == 0) return true;
    bool ok = !o_.output || o_.output(window_.get(), fill_);
    fill_ = 0;
    return ok;
  }
  bool Put(uint8_t b) {
    window_[fill_++] = b;
    ++produced_;
    if (fill_ == kWindow) {
      // The whole window goes out; the ring keeps its bytes for later copies.
      if (!(o_.output ? o_.output(window_.get(), fill_) : true)) return false;
      fill_ = 0;
    }
    return true;
  }

  int Stored() {
    int drop = (bitCount_ - padBits_) & 7;
    bitBuf_ >>= drop;
    bitCount_ -= drop;
    uint32_t len = Bits(16), nlen = Bits(16);
    if (Overrun()) return kInflateInputExhausted;
    if (len != (~nlen & 0xFFFF)) return kInflateBadData;
    while (len--) {
      uint32_t b = Bits(8);
      if (Overrun()) return kInflateInputExhausted;
      if (!Put(static_cast<uint8_t>(b))) return kInflateWriteFailed;
    }
    return 0;
  }

  int Fixed() {
    uint8_t l[288];
    for (int i = 0; i < 144; ++i) l[i] = 8;
    for (int i = 144; i < 256; ++i) l[i] = 9;
    for (int i = 256; i < 280; ++i) l[i] = 7;
    for (int i = 280; i < 288; ++i) l[i] = 8;
    if (Build(lit_, l, 288) != 0) return kInflateBadData;
    uint8_t d[30];
    std::memset(d, 5, sizeof d);
    if (Build(dist_, d, 30) > 1) return kInflateBadData;
    return Codes();
  }

  int Dynamic() {
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nlen = static_cast<int>(Bits(5)) + 257, ndist = static_cast<int>(Bits(5)) + 1, ncode = static_cast<int>(Bits(4)) + 4;
    if (Overrun()) return kInflateInputExhausted;
    uint8_t lengths[320] = {0};
    uint8_t cl[19] = {0};
    for (int i = 0; i < ncode; ++i) cl[kOrder[i]] = static_cast<uint8_t>(Bits(3));
    if (Overrun()) return kInflateInputExhausted;
    if (Build(code_, cl, 19) != 0) return kInflateBadData;
    int i = 0;
    while (i < nlen + ndist) {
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
      while (rep--) lengths[i++] = value;
    }
    if (lengths[256] == 0) return kInflateBadData;
    if (Build(lit_, lengths, nlen) != 0) return kInflateBadData;
    if (Build(dist_, lengths + nlen, ndist) > 1) return kInflateBadData;
    return Codes();
  }

  int Codes() {
    while (true) {
      if (o_.cancel && *o_.cancel) return kInflateCancelled;
      int sym = Decode(lit_);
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
      if (dist_.empty) return kInflateBadData;
      int dsym = Decode(dist_);
      if (Overrun()) return kInflateInputExhausted;
      if (dsym < 0 || dsym >= 32) return kInflateBadData;
      uint32_t dist = kDistBase[dsym] + Bits(kDistExtra[dsym]);
      if (Overrun()) return kInflateInputExhausted;
      if (dist > kWindow || static_cast<int64_t>(dist) > produced_) return kInflateBadData;
      uint32_t from = (fill_ + kWindow - dist) & (kWindow - 1);
      while (len--) {
        uint8_t b = window_[from];
        from = (from + 1) & (kWindow - 1);
        if (!Put(b)) return kInflateWriteFailed;
      }
    }
  }

  TInflate64& o_;
  TStream* src_;
  const uint8_t* mem_;
  size_t memSize_;
  bool memUsed_ = false;
  int64_t packedLeft_;
  std::vector<uint8_t> buf_;
  const uint8_t* data_ = nullptr;
  size_t avail_ = 0, pos_ = 0;
  int64_t consumed_ = 0;
  uint64_t bitBuf_ = 0;
  int bitCount_ = 0;
  int padBits_ = 0;
  std::unique_ptr<uint8_t[]> window_;
  uint32_t fill_ = 0;
  int64_t produced_ = 0;
  Table lit_, dist_, code_;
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
