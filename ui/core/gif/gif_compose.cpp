/*
 * Builds what an animation shows, one frame at a time, as an RGBA screen, and works out how long
 * and how often it plays. The screen is either one colour (solid_ with fill_) or real pixels in
 * pixels_, which are made only when needed. Next first carries out what the earlier frame left
 * behind, then saves what the new frame will cover if it must come back, then draws. Changes to
 * the shown screen go through Pixels or the whole-screen case of FillArea; both raise version_,
 * from which Next tells whether anything changed. Pixel work is charged before it is done.
 */
#include "ui/core/gif/gif_compose.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ui {

// A single frame with disposal 2 or 3 switches the whole animation to the path with Leave and
// Save; otherwise frames are simply drawn over each other.
TGifCompositor::TGifCompositor(const TGifImage& image) : image_(image) {
  screenPixels_ = int64_t{image.Width()} * int64_t{image.Height()};
  for (int i = 0; i < image.Count(); ++i) {
    const int d = image.Frame(i).Disposal();
    if (d == 2 || d == 3) buffered_ = true;
  }
}

void TGifCompositor::Charge(int64_t pixels) {
  // Subtracting from the limit keeps the test free of overflow, and throwing before the addition
  // keeps work_ within the limit.
  if (pixels > kGifMaxComposedPixels - work_) throw EGifError(gif_text::kComposeLimit);
  work_ += pixels;
}

// Only the right and bottom edges are clipped, so the area starts at the frame's own first pixel,
// which Draw relies on when it reads scanlines from their start. On a screen 100 wide, a frame at
// left 90 and width 20 gets x1 = 100, so 10 columns; at left 120 the area is empty.
TGifCompositor::Area TGifCompositor::AreaOf(const TGifSubImage& f) const {
  return {f.Left(), f.Top(), std::min(image_.Width(), f.Left() + f.Width()),
          std::min(image_.Height(), f.Top() + f.Height())};
}

void TGifCompositor::Materialize() {
  // solid_ stays set afterwards, so a solid screen with a filled buffer returns here and is not
  // made or charged twice.
  if (!solid_ || !pixels_.empty() || screenPixels_ == 0) return;
  Charge(screenPixels_);
  const size_t bytes = static_cast<size_t>(screenPixels_) * 4;
  if (fill_ == 0) {
    pixels_.assign(bytes, 0);
    return;
  }
  pixels_.resize(bytes);
  std::memcpy(pixels_.data(), &fill_, 4);
  // The filled start is copied onto the rest and doubles each time: for 20 bytes the copies are 4,
  // 8 and a last one cut to 4.
  for (size_t done = 4; done < bytes; done *= 2)
    std::memcpy(pixels_.data() + done, pixels_.data(), std::min(done, bytes - done));
}

std::vector<uint8_t>& TGifCompositor::Pixels() {
  // This must come before solid_ is cleared, because Materialize does nothing for a screen that is
  // not solid.
  Materialize();
  solid_ = false;
  ++version_;
  return pixels_;
}

const std::vector<uint8_t>& TGifCompositor::Rgba() {
  Materialize();
  return pixels_;
}

namespace {

size_t Offset(int sw, int x, int y) {
  return (static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x)) * 4;
}

}  // namespace

void TGifCompositor::FillArea(const Area& a, uint32_t fill) {
  if (a.Empty() || (solid_ && fill_ == fill)) return;
  const int sw = image_.Width();
  if (a.x0 == 0 && a.y0 == 0 && a.x1 == sw && a.y1 == image_.Height()) {
    // The buffer stays for the next time the pixels are made.
    pixels_.clear();
    solid_ = true;
    fill_ = fill;
    ++version_;
    return;
  }
  std::vector<uint8_t> row(static_cast<size_t>(a.x1 - a.x0) * 4);
  for (size_t i = 0; i < row.size(); i += 4) std::memcpy(row.data() + i, &fill, 4);
  // A solid screen that gets this far has another colour, so comparing is pointless. Otherwise the
  // comparison is charged in full, even if it stops at the first row, and a following write is
  // charged again.
  if (!solid_) {
    Charge(a.Pixels());
    bool holds = true;
    for (int y = a.y0; y < a.y1 && holds; ++y)
      holds = std::memcmp(pixels_.data() + Offset(sw, a.x0, y), row.data(), row.size()) == 0;
    // Leaving without calling Pixels keeps version_ as it was, so the frame can count as no
    // change.
    if (holds) return;
  }
  Charge(a.Pixels());
  std::vector<uint8_t>& pixels = Pixels();
  for (int y = a.y0; y < a.y1; ++y) std::memcpy(pixels.data() + Offset(sw, a.x0, y), row.data(), row.size());
}

void TGifCompositor::Draw(const TGifSubImage& f, const Area& a) {
  if (a.Empty()) return;
  const bool transparent = f.Transparent();
  const uint8_t t = f.TransparentIndex();
  if (f.Uniform()) {
    // A frame without data is one index everywhere: nothing to draw when it
    // is the transparent one.
    const uint8_t index = f.Scanline(0)[0];
    if (transparent && index == t) return;
    const TGifColor c = f.IndexColor(index);
    const uint8_t rgba[4] = {GifRed(c), GifGreen(c), GifBlue(c), 255};
    uint32_t fill = 0;
    // Copying the bytes keeps fill in memory order on any processor, as the other copies of it
    // expect.
    std::memcpy(&fill, rgba, 4);
    return FillArea(a, fill);
  }
  // The active table's colours, with indices past it reading as entry 0.
  uint8_t lut[256][3] = {};
  for (int i = 0; i < 256; ++i) {
    const TGifColor c = f.IndexColor(static_cast<uint8_t>(i));
    lut[i][0] = GifRed(c);
    lut[i][1] = GifGreen(c);
    lut[i][2] = GifBlue(c);
  }
  Charge(a.Pixels());
  // This counts as a change even if every index below turns out to be transparent.
  std::vector<uint8_t>& pixels = Pixels();
  const int sw = image_.Width();
  for (int y = a.y0; y < a.y1; ++y) {
    const uint8_t* src = f.Scanline(y - a.y0);
    uint8_t* dst = pixels.data() + Offset(sw, a.x0, y);
    for (int x = a.x0; x < a.x1; ++x, ++src, dst += 4) {
      if (transparent && *src == t) continue;
      dst[0] = lut[*src][0];
      dst[1] = lut[*src][1];
      dst[2] = lut[*src][2];
      dst[3] = 255;
    }
  }
}

void TGifCompositor::Save(const Area& a) {
  // For a solid screen the colour alone is enough, so no pixels are copied or charged.
  savedSolid_ = solid_;
  savedFill_ = fill_;
  saved_.clear();
  if (solid_ || a.Empty()) return;
  Charge(a.Pixels());
  const size_t rowBytes = static_cast<size_t>(a.x1 - a.x0) * 4;
  saved_.resize(rowBytes * static_cast<size_t>(a.y1 - a.y0));
  for (int y = a.y0; y < a.y1; ++y)
    std::memcpy(saved_.data() + rowBytes * static_cast<size_t>(y - a.y0),
                pixels_.data() + Offset(image_.Width(), a.x0, y), rowBytes);
}

void TGifCompositor::Leave() {
  const TLeave leave = leave_;
  // Reset first, so that one frame's disposal is carried out only once.
  leave_ = TLeave::Nothing;
  const Area& a = leaveArea_;
  if (leave == TLeave::Clear) return FillArea(a, 0);
  if (leave != TLeave::Restore || a.Empty()) return;
  if (savedSolid_) return FillArea(a, savedFill_);
  const int sw = image_.Width();
  const size_t rowBytes = static_cast<size_t>(a.x1 - a.x0) * 4;
  auto savedRow = [&](int y) { return saved_.data() + rowBytes * static_cast<size_t>(y - a.y0); };
  // The screen may have become solid since Save, when a one-colour frame covered all of it. Its
  // pixels then differ from the saved ones in form, so they are made by Pixels and overwritten
  // without comparing.
  if (!solid_) {
    Charge(a.Pixels());
    bool same = true;
    for (int y = a.y0; y < a.y1 && same; ++y)
      same = std::memcmp(pixels_.data() + Offset(sw, a.x0, y), savedRow(y), rowBytes) == 0;
    if (same) return;
  }
  Charge(a.Pixels());
  std::vector<uint8_t>& pixels = Pixels();
  for (int y = a.y0; y < a.y1; ++y) std::memcpy(pixels.data() + Offset(sw, a.x0, y), savedRow(y), rowBytes);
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
  // A frame without the extension counts as disposal 1: it stays in place.
  const int d = f.GraphicControlExtension() ? f.Disposal() : 1;
  const Area a = AreaOf(f);
  // Taken before Leave, so changed_ covers both the disposal and the drawing.
  const uint64_t shown = version_;
  if (!buffered_) {
    Draw(f, a);
  } else if (d <= 2 || (d == 3 && previousDisposal_ <= 3)) {
    // What the frame before left first, then this one over it. Any other
    // method on a picture that restores draws nothing, as the painter does.
    Leave();
    // After Leave, so the earlier frame's leftovers are not saved, and before Draw, so the frame
    // itself is not.
    if (d == 3) Save(a);
    Draw(f, a);
    leave_ = d == 2 ? TLeave::Clear : d == 3 ? TLeave::Restore : TLeave::Nothing;
    leaveArea_ = a;
  }
  changed_ = version_ != shown;
  // Recorded even when nothing was drawn. With disposals 2, 5, 3, 1 the second and third frames
  // draw nothing, and the fourth then clears the first one's area.
  previousDisposal_ = d;
  return true;
}

int GifFrameDelayUnits(int delay, bool threaded) {
  // Zero is handled before the minimum, so 0 gives 10 while 1 gives 3.
  if (delay <= 0) return 10;
  delay = std::max(delay, 3);
  if (!threaded) delay = std::min(delay, 1000);
  return delay;
}

bool GifMulDiv(int64_t a, int64_t b, int64_t c, int64_t& result) {
  if (c == 0) return false;
  // The product of two 64-bit values fits in 128 bits. The sign is taken off so that adding half
  // the divisor rounds away from zero: 7 / 2 gives 4 and -7 / 2 gives -4.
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
  // With 10 units pending, a last wait of 120 and 150 elapsed, 120 - 15 = 105 ms remain; at speed
  // 200 that rounds to 53.
  if (!GifMulDiv(int64_t{pendingDelay} * kGifDelayUnitMs - (elapsed - lastWait) / 2, 100, speed, wait)) return 12000;
  return wait;
}

int GifPassCount(bool hasLoopExtension, int loopCount, bool repeatForever, bool threaded) {
  if (repeatForever) return -1;
  if (!hasLoopExtension) return 1;
  // Count 0 means endless in the format, but a painter that is not threaded gets one pass.
  if (loopCount == 0) return threaded ? -1 : 1;
  return loopCount;
}

}  // namespace ui
