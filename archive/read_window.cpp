#include "archive/read_window.h"

#include <algorithm>
#include <cstring>
using namespace base;

namespace arc {

TReadWindow::TReadWindow(TStream& stream, int64_t block) : stream_(stream), block_(std::max(block, kMinBlock)) {}

const uint8_t* TReadWindow::Get(int64_t pos, int64_t n) {
  static const uint8_t kNothing = 0;
  if (pos < 0 || n < 0) return nullptr;
  if (pos >= start_ && n <= length_ && pos - start_ <= length_ - n) return buf_.get() + (pos - start_);
  if (n == 0) return &kNothing;
  const int64_t want = std::max(n, block_);
  if (capacity_ < want) {
    length_ = capacity_ = 0;
    buf_.reset();
    buf_.reset(new uint8_t[static_cast<size_t>(want)]);
    capacity_ = want;
  }
  start_ = pos;
  length_ = 0;
  try {
    stream_.Seek(pos, SeekOrigin::Begin);
    while (length_ < want) {
      const int64_t r = stream_.Read(buf_.get() + length_, want - length_);
      if (r <= 0) break;
      length_ += r;
    }
  } catch (...) {
    // What lies beyond the asked bytes may be unreadable (a piece of a set
    // that is missing): only a failure within them is this read's.
    if (length_ < n) {
      length_ = 0;
      throw;
    }
  }
  return length_ >= n ? buf_.get() : nullptr;
}

bool TReadWindow::ReadAt(int64_t pos, void* buf, int64_t n) {
  const uint8_t* p = Get(pos, n);
  if (!p) return false;
  if (n > 0) std::memcpy(buf, p, static_cast<size_t>(n));
  return true;
}

}  // namespace arc
