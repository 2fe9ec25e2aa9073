#pragma once
// What an animation shows, without drawing: the logical screen as RGBA
// after each frame, composed with the frames' disposal methods exactly as
// the painter does when it paints transparently over a transparent target,
// and the painter's delay and pass arithmetic.
//
// Composing is bounded like decoding: every pixel it writes, compares,
// saves or makes counts, and past kGifMaxComposedPixels it stops with
// "Animation exceeds the composing limit". What a frame costs is its own
// rectangle, never the screen: a frame that restores what it covered saves
// and puts back that rectangle only, and a screen of one colour throughout
// is kept as the colour, so a frame without data that covers the screen, or
// one over pixels of its own colour, costs nothing however large it is. The
// screen's pixels are made once, when a frame with data or a partial frame
// first needs them, or when a caller asks for them.
#include <cstdint>
#include <vector>

#include "ui/core/gif/gif_image.h"

namespace ui {

// The most pixels one composition may write, compare, save or make. A
// picture within the decoding cap needs at most its decoded pixels drawn,
// three times those of frames that restore what they covered, and a few
// screens made: half of this.
constexpr int64_t kGifMaxComposedPixels = 8 * kGifMaxPixels;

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
  // The pixels composed so far: written, compared, saved or made.
  int64_t Work() const { return work_; }
  // False when the last Next left the screen as the frame before showed it
  // (a frame without data over pixels of its colour, or a transparent one):
  // a caller may reuse what it made of that screen.
  bool Changed() const { return changed_; }
  // The frame painted last (-1 before the first).
  int FrameIndex() const { return frame_; }

 private:
  // A frame's rectangle clipped to the screen; empty when nothing is left.
  struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    int64_t Pixels() const { return Empty() ? 0 : int64_t{x1 - x0} * (y1 - y0); }
  };
  // What the frame shown leaves when the next one comes.
  enum class TLeave { Nothing, Clear, Restore };

  Area AreaOf(const TGifSubImage& f) const;
  // Counts `pixels` of work; throws past the limit.
  void Charge(int64_t pixels);
  // Gives a screen held as one colour its pixels (the content stays).
  void Materialize();
  // The screen's pixels, to be written.
  std::vector<uint8_t>& Pixels();
  // Paints the area one colour: the whole screen without a pass over it,
  // nothing over pixels that hold it already.
  void FillArea(const Area& a, uint32_t fill);
  void Draw(const TGifSubImage& f, const Area& a);
  // What the frame in `a` covers, for its restore.
  void Save(const Area& a);
  void Leave();

  const TGifImage& image_;
  int64_t screenPixels_ = 0;
  int64_t work_ = 0;
  bool buffered_ = false;
  int frame_ = -1;
  int previousDisposal_ = 1;
  bool changed_ = false;
  // The screen shown: while `solid_`, every pixel is `fill_` (four bytes in
  // memory order) and the pixels are made only when needed. `version_`
  // counts its changes.
  std::vector<uint8_t> pixels_;
  uint32_t fill_ = 0;
  bool solid_ = true;
  uint64_t version_ = 0;
  // What the frame shown leaves behind: its area cleared, or restored to
  // what it covered (that area's pixels, or its one colour).
  TLeave leave_ = TLeave::Nothing;
  Area leaveArea_;
  std::vector<uint8_t> saved_;
  bool savedSolid_ = false;
  uint32_t savedFill_ = 0;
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
