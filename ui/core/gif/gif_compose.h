#pragma once
// What an animation shows, without drawing: the logical screen as RGBA
// after each frame, composed with the frames' disposal methods exactly as
// the painter does when it paints transparently over a transparent target,
// and the painter's delay and pass arithmetic.
//
// Composing is bounded like decoding: every pixel it writes, compares or
// copies counts, and past kGifMaxComposedPixels it stops with "Animation
// exceeds the composing limit". A screen that is one colour throughout is
// kept as that colour, so a frame without data that covers the screen, or
// one over pixels of its own colour, costs nothing however large it is; the
// screen's pixels are made when a frame with data or a partial frame needs
// them, or when a caller asks for them.
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/core/gif/gif_image.h"

namespace ui {

// The most pixels one composition may write, compare, copy or make.
constexpr int64_t kGifMaxComposedPixels = 16 * kGifMaxPixels;

class TGifCompositor {
 public:
  explicit TGifCompositor(const TGifImage& image);
  // Paints the next frame that carries an image; false when none is left.
  // Throws EGifError past the composing limit.
  bool Next();
  // The screen, 4 bytes a pixel (red, green, blue, alpha), rows top-down; a
  // transparent pixel is 00000000. Making the pixels of a screen held as one
  // colour counts against the limit (and may throw as Next does).
  const std::vector<uint8_t>& Rgba();
  // The pixels composed so far: written, compared, copied or made.
  int64_t Work() const { return work_; }
  // False when the last Next left the screen as the frame before showed it
  // (a frame without data over pixels of its colour, or a transparent one):
  // a caller may reuse what it made of that screen.
  bool Changed() const { return changed_; }
  // The frame painted last (-1 before the first).
  int FrameIndex() const { return frame_; }

 private:
  // A screen's pixels and the version of their content: a copy keeps it,
  // each write makes a new one. While `solid`, every pixel is `fill`, and
  // the pixels are made only when asked for.
  struct Canvas {
    std::vector<uint8_t> pixels;
    uint32_t fill = 0;  // the four bytes of every pixel, in memory order
    bool solid = true;
    uint64_t version = 0;
  };
  using CanvasRef = std::shared_ptr<Canvas>;
  // Counts `pixels` of work; throws past the limit.
  void Charge(int64_t pixels);
  // The canvas to write to: its own copy when another holder shares it.
  Canvas& Writable(CanvasRef& canvas);
  // Gives a canvas held as one colour its pixels (the content stays).
  void Materialize(Canvas& canvas);
  // The canvas's pixels, to be written one by one.
  std::vector<uint8_t>& Pixels(CanvasRef& canvas);
  // Makes the whole screen `fill`, without a pass over it.
  void Cover(CanvasRef& canvas, uint32_t fill);
  // Fills the frame's rectangle with one colour (a frame without data, or
  // the restore to the background).
  void FillFrame(const TGifSubImage& f, CanvasRef& surface, const uint8_t rgba[4]);
  void Draw(const TGifSubImage& f, CanvasRef& surface);
  void Restore(const TGifSubImage& f, CanvasRef& surface);
  const TGifImage& image_;
  int64_t screenPixels_ = 0;
  int64_t work_ = 0;
  bool buffered_ = false;
  int frame_ = -1;
  int previousDisposal_ = 1;
  bool changed_ = false;
  uint64_t versions_ = 0;
  // The screen shown and, for frames that restore, the screen they restore
  // to: the one canvas while they hold the same pixels, so composing keeps
  // at most two screens whatever the frames are.
  CanvasRef target_;
  CanvasRef backup_;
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

}  // namespace ui
