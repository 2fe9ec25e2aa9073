#pragma once
// TGifPicture: the GIF picture as a framework graphic. Frames render into
// 8-bit DIB sections with 1-bpp masks; an animated picture is drawn by a
// painter (TGifPainter) that steps through the frames with their delays,
// disposal methods and loop count, in a thread of its own or inside the
// draw call, into the picture's composed bitmap.
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "framework/graphic.h"
#include "framework/threads.h"
#include "ui/core/gif/gif_image.h"

// TGifPaintOptions bits.
enum : uint16_t {
  poThreaded = 0x0001,
  poTransparent = 0x0002,
  poAnimate = 0x0004,
  poRepeat = 0x0008,
  poRepeatForever = 0x0010,
  poCheckTarget = 0x0020,
  poPaintDirect = 0x0040,
  poClearOnRepeat = 0x0080,
  poTile = 0x0100,
  poDither = 0x0200,
  poDitherOnPalettedDisplay = 0x0400,
};
constexpr uint16_t kGifDefaultPaintOptions = 0x060F;

class TGifPainter;
class TGifPicture;
using TGifPainterEvent = std::function<void(TGifPainter&)>;

class TGifPainter : public fw::TThread {
 public:
  TGifPainter(TGifPicture& picture, TCanvas& target, const RECT& rect, uint16_t options);
  ~TGifPainter() override;

  int ActiveImage() const { return activeImage_; }
  // Moves the animation (from an event handler).
  void SetActiveImage(int i) { activeImage_ = i; }
  uint16_t Options() const { return options_; }
  TGifPicture* Picture() const { return picture_; }
  // Asks the painter to end; wakes it out of a delay.
  void Stop();
  bool Started() const { return started_; }
  bool Ending() const { return Terminated(); }
  // Runs the paint cycle on the calling thread (painters without
  // poThreaded).
  void RunHere() { Execute(); }
  std::exception_ptr Error() const { return error_; }

  TGifPainterEvent OnAnimationStart, OnBeforeFrame, OnAfterFrame, OnRepeat, OnAnimationEnd;

 protected:
  void Execute() override;

 private:
  friend class TGifPicture;
  void Body();
  void Call(const std::function<void()>& f);
  void Fire(const TGifPainterEvent& e);
  void PaintFrame(int disposal);
  void RestoreBackground(const TGifSubImage& frame);
  bool Wait(int64_t ms);

  TGifPicture* picture_;
  TCanvas& target_;
  RECT rect_;
  uint16_t options_;
  int speed_;
  std::atomic<int> activeImage_{-1};
  int previousDisposal_ = 1;
  std::unique_ptr<TBitmap> backup_, frameBuffer_, background_;
  COLORREF backgroundColor_ = 0;
  bool started_ = false;
  std::unique_ptr<fw::TEvent> wake_;
  std::exception_ptr error_;
  fw::LifeToken life_;
};

class TGifPicture : public TGraphic {
 public:
  TGifPicture();
  ~TGifPicture() override;

  TGifImage& Image() { return image_; }
  const TGifImage& Image() const { return image_; }

  int Width() const override { return image_.Width(); }
  int Height() const override { return image_.Height(); }
  bool Empty() const override { return image_.Empty(); }
  void SetSize(int width, int height) override;
  void Draw(TCanvas& canvas, const RECT& r) const override;
  // A failed load throws EGifError; the frames read before the fault stay.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  void Assign(const TGraphic& source) override;
  std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TGifPicture>(); }
  const wchar_t* ClassName() const override { return L"TGifPicture"; }

  uint16_t PaintOptions = kGifDefaultPaintOptions;
  int AnimationSpeed = 100;
  int ForcedFrame = -1;
  TGifPainterEvent OnAnimationStart, OnBeforeFrame, OnAfterFrame, OnRepeat, OnAnimationEnd;

  // Draws frame `index` into `r` (scaled as the frame's part of the
  // picture), through its mask when `transparent`.
  void DrawFrame(HDC dc, int index, const RECT& r, bool transparent) const;
  // The composed bitmap the own painter paints (null before the first
  // animated draw).
  TBitmap* ComposedBitmap() const { return composed_.get(); }
  // Ends every painter, waiting for threaded ones; never throws.
  void StopAllPainters() const;
  int PainterCount() const;
  // Frames render dithered to the 216-colour palette: poDither, and either
  // poDitherOnPalettedDisplay clear or a paletted display.
  bool DitheringApplies() const;

 private:
  friend class TGifPainter;
  struct FrameBitmap;
  FrameBitmap& Render(int index) const;
  void DrawFrameLocked(HDC dc, int index, const RECT& r, bool transparent) const;

  TGifImage image_;
  mutable bool drawing_ = false;
  mutable std::unique_ptr<TBitmap> composed_;
  mutable TGifPainter* ownPainter_ = nullptr;
  mutable fw::TThreadList<TGifPainter*> painters_;
  // The painter thread renders frames while the GUI thread draws them.
  mutable std::recursive_mutex renderLock_;
  mutable std::exception_ptr painterError_;
};

// True when the display has 8 bits per pixel or fewer.
bool GifPalettedDisplay();

// Registers the class for ".gif" files and window data.
void RegisterGifPicture();
