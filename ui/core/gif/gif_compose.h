#pragma once
// What an animation shows, without drawing: the logical screen as RGBA
// after each frame, composed with the frames' disposal methods exactly as
// the painter does when it paints transparently over a transparent target,
// and the painter's delay and pass arithmetic.
#include <cstdint>
#include <vector>

#include "ui/core/gif/gif_image.h"

class TGifCompositor {
 public:
  explicit TGifCompositor(const TGifImage& image);
  // Paints the next frame that carries an image; false when none is left.
  bool Next();
  // The screen, 4 bytes a pixel (red, green, blue, alpha), rows top-down; a
  // transparent pixel is 00000000.
  const std::vector<uint8_t>& Rgba() const { return target_; }
  // The frame painted last (-1 before the first).
  int FrameIndex() const { return frame_; }

 private:
  void Draw(const TGifSubImage& f, std::vector<uint8_t>& surface) const;
  void Restore(const TGifSubImage& f, std::vector<uint8_t>& surface) const;
  const TGifImage& image_;
  bool buffered_ = false;
  int frame_ = -1;
  int previousDisposal_ = 1;
  std::vector<uint8_t> target_;
  std::vector<uint8_t> backup_;
};

// Milliseconds per delay unit: 12, not the format's 10, on purpose (the
// animations were timed with it).
constexpr int kGifDelayUnitMs = 12;

// The delay units a frame waits after it is shown: 10 when it gives none, at
// least 3, and at most 1000 for painters that run inside the draw call.
int GifFrameDelayUnits(int delay, bool threaded);
// The wait before a frame, in ms: the pending delay at `speed` percent less
// half of what the previous wait and paint overran (`elapsed` since the
// previous start minus `lastWait`). -1 means until woken (speed below 1 on
// a threaded painter); a non-threaded painter waits 12000 ms then.
int64_t GifWaitMs(int pendingDelay, int speed, int64_t elapsed, int64_t lastWait, bool threaded);
// The number of passes a looping extension's count gives: -1 for endless
// (count 0, or repeat-forever; threaded painters only), else the count.
// Without a looping extension a picture plays once.
int GifPassCount(bool hasLoopExtension, int loopCount, bool repeatForever, bool threaded);

// The rounding multiply-divide of the drawing code: a * b / c rounded half
// away from zero; false on a zero divisor or overflow.
bool GifMulDiv(int64_t a, int64_t b, int64_t c, int64_t& result);
