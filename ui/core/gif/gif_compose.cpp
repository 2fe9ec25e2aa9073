#include "ui/core/gif/gif_compose.h"

#include <algorithm>
#include <cstring>
#include <limits>

TGifCompositor::TGifCompositor(const TGifImage& image) : image_(image) {
  const size_t n = static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height()) * 4;
  target_.assign(n, 0);
  for (int i = 0; i < image.Count(); ++i) {
    const int d = image.Frame(i).Disposal();
    if (d == 2 || d == 3) buffered_ = true;
  }
  if (buffered_) backup_ = target_;
}

void TGifCompositor::Draw(const TGifSubImage& f, std::vector<uint8_t>& surface) const {
  const int sw = image_.Width(), sh = image_.Height();
  const int x0 = f.Left(), y0 = f.Top();
  const int x1 = std::min(sw, x0 + f.Width()), y1 = std::min(sh, y0 + f.Height());
  const bool transparent = f.Transparent();
  const uint8_t t = f.TransparentIndex();
  // The active table's colours, with indices past it reading as entry 0.
  uint8_t lut[256][3] = {};
  for (int i = 0; i < 256; ++i) {
    const TGifColor c = f.IndexColor(static_cast<uint8_t>(i));
    lut[i][0] = GifRed(c);
    lut[i][1] = GifGreen(c);
    lut[i][2] = GifBlue(c);
  }
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = f.Scanline(y - y0);
    uint8_t* dst = surface.data() + (static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x0)) * 4;
    for (int x = x0; x < x1; ++x, ++src, dst += 4) {
      if (transparent && *src == t) continue;
      dst[0] = lut[*src][0];
      dst[1] = lut[*src][1];
      dst[2] = lut[*src][2];
      dst[3] = 255;
    }
  }
}

void TGifCompositor::Restore(const TGifSubImage& f, std::vector<uint8_t>& surface) const {
  const int sw = image_.Width(), sh = image_.Height();
  const int x0 = f.Left(), y0 = f.Top();
  const int x1 = std::min(sw, x0 + f.Width()), y1 = std::min(sh, y0 + f.Height());
  if (x1 <= x0) return;
  for (int y = y0; y < y1; ++y)
    std::memset(surface.data() + (static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x0)) * 4, 0,
                static_cast<size_t>(x1 - x0) * 4);
}

bool TGifCompositor::Next() {
  int i = frame_ + 1;
  while (i < image_.Count() && image_.Frame(i).Empty()) ++i;
  if (i >= image_.Count()) {
    frame_ = image_.Count();
    return false;
  }
  frame_ = i;
  const TGifSubImage& f = image_.Frame(i);
  const int d = f.GraphicControlExtension() ? f.Disposal() : 1;
  if (!buffered_) {
    Draw(f, target_);
  } else if (d == 0 || d == 1 || d == 2) {
    Draw(f, backup_);
    target_ = backup_;
    if (d == 2) Restore(f, backup_);
  } else if (d == 3 && (previousDisposal_ == 0 || previousDisposal_ == 1)) {
    Draw(f, target_);
  } else if (d == 3 && (previousDisposal_ == 2 || previousDisposal_ == 3)) {
    std::vector<uint8_t> frameBuffer = backup_;
    Draw(f, frameBuffer);
    target_ = std::move(frameBuffer);
  }
  previousDisposal_ = d;
  return true;
}

int GifFrameDelayUnits(int delay, bool threaded) {
  if (delay <= 0) return 10;
  delay = std::max(delay, 3);
  if (!threaded) delay = std::min(delay, 1000);
  return delay;
}

bool GifMulDiv(int64_t a, int64_t b, int64_t c, int64_t& result) {
  if (c == 0) return false;
  __int128 p = static_cast<__int128>(a) * b;
  const bool negative = (p < 0) != (c < 0);
  if (p < 0) p = -p;
  __int128 d = c < 0 ? -static_cast<__int128>(c) : c;
  __int128 q = (p + d / 2) / d;
  if (negative) q = -q;
  if (q > std::numeric_limits<int32_t>::max() || q < std::numeric_limits<int32_t>::min()) return false;
  result = static_cast<int64_t>(q);
  return true;
}

int64_t GifWaitMs(int pendingDelay, int speed, int64_t elapsed, int64_t lastWait, bool threaded) {
  if (speed < 1) return threaded ? -1 : 12000;
  int64_t wait = 0;
  if (!GifMulDiv(int64_t{pendingDelay} * kGifDelayUnitMs - (elapsed - lastWait) / 2, 100, speed, wait)) return 12000;
  return wait;
}

int GifPassCount(bool hasLoopExtension, int loopCount, bool repeatForever, bool threaded) {
  if (repeatForever) return -1;
  if (!hasLoopExtension) return 1;
  if (loopCount == 0) return threaded ? -1 : 1;
  return loopCount;
}
