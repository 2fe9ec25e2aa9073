#include "ui/core/gif/gif_compose.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ui {

TGifCompositor::TGifCompositor(const TGifImage& image) : image_(image) {
  screenPixels_ = int64_t{image.Width()} * int64_t{image.Height()};
  // Transparent throughout, without pixels until something needs them.
  target_ = std::make_shared<Canvas>();
  for (int i = 0; i < image.Count(); ++i) {
    const int d = image.Frame(i).Disposal();
    if (d == 2 || d == 3) buffered_ = true;
  }
  // Shared until one of them is written.
  if (buffered_) backup_ = target_;
}

void TGifCompositor::Charge(int64_t pixels) {
  if (pixels > kGifMaxComposedPixels - work_) throw EGifError(gif_text::kComposeLimit);
  work_ += pixels;
}

TGifCompositor::Canvas& TGifCompositor::Writable(CanvasRef& canvas) {
  if (canvas.use_count() > 1) {
    if (canvas->solid) {
      // One colour is copied as the colour.
      auto copy = std::make_shared<Canvas>();
      copy->fill = canvas->fill;
      canvas = std::move(copy);
    } else {
      Charge(screenPixels_);
      canvas = std::make_shared<Canvas>(*canvas);
    }
  }
  canvas->version = ++versions_;
  return *canvas;
}

std::vector<uint8_t>& TGifCompositor::Pixels(CanvasRef& canvas) {
  Canvas& c = Writable(canvas);
  Materialize(c);
  c.solid = false;
  return c.pixels;
}

void TGifCompositor::Materialize(Canvas& canvas) {
  if (!canvas.solid || !canvas.pixels.empty() || screenPixels_ == 0) return;
  Charge(screenPixels_);
  const size_t bytes = static_cast<size_t>(screenPixels_) * 4;
  if (canvas.fill == 0) {
    canvas.pixels.assign(bytes, 0);
    return;
  }
  canvas.pixels.resize(bytes);
  std::memcpy(canvas.pixels.data(), &canvas.fill, 4);
  for (size_t done = 4; done < bytes; done *= 2)
    std::memcpy(canvas.pixels.data() + done, canvas.pixels.data(), std::min(done, bytes - done));
}

void TGifCompositor::Cover(CanvasRef& canvas, uint32_t fill) {
  if (canvas.use_count() > 1) canvas = std::make_shared<Canvas>();
  // The buffer stays for the next time the pixels are made.
  canvas->pixels.clear();
  canvas->solid = true;
  canvas->fill = fill;
  canvas->version = ++versions_;
}

const std::vector<uint8_t>& TGifCompositor::Rgba() {
  // Whoever shares the canvas sees the same content, now as pixels.
  Materialize(*target_);
  return target_->pixels;
}

namespace {

// One row of the rectangle's width in `rgba`: rows are compared and
// written whole.
std::vector<uint8_t> PatternRow(int width, const uint8_t* rgba) {
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  for (size_t i = 0; i < row.size(); i += 4) std::memcpy(row.data() + i, rgba, 4);
  return row;
}

// Whether every pixel of the rectangle already holds the row's pixels.
bool RectHolds(const std::vector<uint8_t>& surface, int sw, int x0, int y0, int y1, const std::vector<uint8_t>& row) {
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = surface.data() + (static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x0)) * 4;
    if (std::memcmp(p, row.data(), row.size()) != 0) return false;
  }
  return true;
}

void FillRect(std::vector<uint8_t>& surface, int sw, int x0, int y0, int y1, const std::vector<uint8_t>& row) {
  for (int y = y0; y < y1; ++y)
    std::memcpy(surface.data() + (static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x0)) * 4,
                row.data(), row.size());
}

}  // namespace

void TGifCompositor::FillFrame(const TGifSubImage& f, CanvasRef& surface, const uint8_t rgba[4]) {
  const int sw = image_.Width(), sh = image_.Height();
  const int x0 = f.Left(), y0 = f.Top();
  const int x1 = std::min(sw, x0 + f.Width()), y1 = std::min(sh, y0 + f.Height());
  if (x1 <= x0 || y1 <= y0) return;
  uint32_t fill = 0;
  std::memcpy(&fill, rgba, 4);
  // Nothing to do over a screen of this colour, and no pass over the
  // screen when the rectangle is all of it.
  if (surface->solid && surface->fill == fill) return;
  if (x0 == 0 && y0 == 0 && x1 == sw && y1 == sh) return Cover(surface, fill);
  const int64_t area = int64_t{x1 - x0} * (y1 - y0);
  const std::vector<uint8_t> row = PatternRow(x1 - x0, rgba);
  if (!surface->solid) {
    Charge(area);
    if (RectHolds(surface->pixels, sw, x0, y0, y1, row)) return;
  }
  Charge(area);
  FillRect(Pixels(surface), sw, x0, y0, y1, row);
}

void TGifCompositor::Draw(const TGifSubImage& f, CanvasRef& surface) {
  const int sw = image_.Width(), sh = image_.Height();
  const int x0 = f.Left(), y0 = f.Top();
  const int x1 = std::min(sw, x0 + f.Width()), y1 = std::min(sh, y0 + f.Height());
  if (x1 <= x0 || y1 <= y0) return;
  const bool transparent = f.Transparent();
  const uint8_t t = f.TransparentIndex();
  if (f.Uniform()) {
    // A frame without data is one index everywhere: nothing to draw when it
    // is the transparent one.
    const uint8_t index = f.Scanline(0)[0];
    if (transparent && index == t) return;
    const TGifColor c = f.IndexColor(index);
    const uint8_t rgba[4] = {GifRed(c), GifGreen(c), GifBlue(c), 255};
    return FillFrame(f, surface, rgba);
  }
  // The active table's colours, with indices past it reading as entry 0.
  uint8_t lut[256][3] = {};
  for (int i = 0; i < 256; ++i) {
    const TGifColor c = f.IndexColor(static_cast<uint8_t>(i));
    lut[i][0] = GifRed(c);
    lut[i][1] = GifGreen(c);
    lut[i][2] = GifBlue(c);
  }
  Charge(int64_t{x1 - x0} * (y1 - y0));
  std::vector<uint8_t>& pixels = Pixels(surface);
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = f.Scanline(y - y0);
    uint8_t* dst = pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x0)) * 4;
    for (int x = x0; x < x1; ++x, ++src, dst += 4) {
      if (transparent && *src == t) continue;
      dst[0] = lut[*src][0];
      dst[1] = lut[*src][1];
      dst[2] = lut[*src][2];
      dst[3] = 255;
    }
  }
}

void TGifCompositor::Restore(const TGifSubImage& f, CanvasRef& surface) {
  const uint8_t clear[4] = {0, 0, 0, 0};
  FillFrame(f, surface, clear);
}

bool TGifCompositor::Next() {
  int i = frame_ + 1;
  while (i < image_.Count() && image_.Frame(i).Empty()) ++i;
  if (i >= image_.Count()) {
    frame_ = image_.Count();
    changed_ = false;
    return false;
  }
  frame_ = i;
  const TGifSubImage& f = image_.Frame(i);
  const int d = f.GraphicControlExtension() ? f.Disposal() : 1;
  const uint64_t shown = target_->version;
  if (!buffered_) {
    Draw(f, target_);
  } else if (d == 0 || d == 1 || d == 2) {
    Draw(f, backup_);
    target_ = backup_;
    if (d == 2) Restore(f, backup_);
  } else if (d == 3 && (previousDisposal_ == 0 || previousDisposal_ == 1)) {
    Draw(f, target_);
  } else if (d == 3 && (previousDisposal_ == 2 || previousDisposal_ == 3)) {
    // The screen shown goes first, so drawing copies the restored one into
    // its place rather than beside both.
    target_ = backup_;
    Draw(f, target_);
  }
  changed_ = target_->version != shown;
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

}  // namespace ui
