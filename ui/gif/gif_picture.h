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
#include "ui/core/gif/gif_color.h"
#include "ui/core/gif/gif_image.h"

namespace ui {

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

// The draw background colour that stands for none.
constexpr TColor kGifNoColor = 0x1FFFFFFF;

// Writing into window data optimises the picture first (all tidy options)
// when set. Process-wide; off.
inline bool GifOptimizeBeforeWriting = false;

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
  // poCheckTarget: the recorded target DC is gone.
  bool TargetGone() const;

  TGifPicture* picture_;
  TCanvas& target_;
  RECT rect_;
  uint16_t options_;
  int speed_;
  std::atomic<int> activeImage_{-1};
  int previousDisposal_ = 1;
  std::unique_ptr<TBitmap> backup_, frameBuffer_, background_;
  COLORREF backgroundColor_ = 0;
  HDC recordedTarget_ = nullptr;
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
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  void Assign(const TGraphic& source) override;
  std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TGifPicture>(); }
  const wchar_t* ClassName() const override { return L"TGifPicture"; }

  uint16_t PaintOptions = kGifDefaultPaintOptions;
  int AnimationSpeed = 100;
  int ForcedFrame = -1;
  // The colour behind frames a painter restores to the background;
  // kGifNoColor takes the picture's own background colour.
  TColor DrawBackgroundColor = kGifNoColor;
  // How other pictures are reduced to 256 colours when they are converted
  // into frames.
  TGifReductionMethod ColorReduction = TGifReductionMethod::crWeb216;
  int ReductionBits = 8;
  TGifDitherKind DitherMode = TGifDitherKind::dkNearest;
  TGifPainterEvent OnAnimationStart, OnBeforeFrame, OnAfterFrame, OnRepeat, OnAnimationEnd;

  // Draws frame `index` into `r` (scaled as the frame's part of the
  // picture), through its mask when `transparent`; with `tile` the frame is
  // drawn at its own size once per picture-sized tile of `r`.
  void DrawFrame(HDC dc, int index, const RECT& r, bool transparent, bool tile = false) const;
  // The composed bitmap the own painter paints (null before the first
  // animated draw).
  TBitmap* ComposedBitmap() const { return composed_.get(); }
  // The composed bitmap, made from frame 0 when no painter has made it;
  // null for an empty picture.
  TBitmap* MakeComposedBitmap() const;
  // Copies the composed bitmap into `target`.
  void AssignTo(TBitmap& target) const;
  // Copies frame `index`'s rendered bitmap into `target`, which takes the
  // frame's size in its own pixel format; a 32-bit target gets alpha 0 on
  // the frame's transparent pixels and 255 elsewhere. A rendering stopped
  // by a progress listener leaves `target` empty. Throws std::out_of_range
  // for a bad index.
  void AssignTo(int index, TBitmap& target) const;

  // ---- Conversion of other pictures into frames, reduced to 256 colours
  // with ColorReduction, DitherMode and ReductionBits where they hold more.
  // Bitmaps, icons, picture containers and any graphic that can be drawn;
  // returns the new frame's index. A TGifPicture source is drawn too (use
  // Assign to copy one).
  int Add(const TGraphic& graphic);
  int Add(const TPicture& picture);
  // A bitmap of any kind (a DDB of 1, 4 or 8 bits keeps its colours), with
  // the palette that gives a DDB its colours.
  int AddBitmap(HBITMAP bitmap, HPALETTE palette = nullptr);
  // A metafile drawn at width x height; what it leaves undrawn is
  // transparent.
  int AddMetafile(HENHMETAFILE metafile, int width, int height);

  // ---- Palettes. The picture's palette: the cached one, else the 216
  // colours when dithering applies, else the global table's colours (both
  // cached); without a global table the first frame's (not cached). The
  // picture keeps ownership.
  HPALETTE Palette() const;
  // Replaces the cached palette (the picture takes `palette`); the
  // composed bitmap is dropped.
  void SetPalette(HPALETTE palette);
  // Frame `index`'s palette: the 216 colours when dithering applies, else
  // its local table's colours (cached), else the picture's palette.
  HPALETTE FramePalette(int index) const;
  // Sets frame `index`'s palette to a copy of `palette` (the caller keeps
  // its handle); null goes back to the frame's colour tables. The frame is
  // then rendered with the palette's entries (indices past its end read as
  // entry 0) unless it renders dithered. A rendered bitmap whose colours
  // change is dropped and the picture signals a change. Throws
  // EInvalidGraphic for a handle that is no palette and std::out_of_range
  // for a bad index.
  void SetFramePalette(int index, HPALETTE palette);

  // ---- Clipboard. The "GIF Image" format, registered once.
  static UINT ClipboardFormat();
  // On an open clipboard: puts the GIF data under "GIF Image" and answers
  // the composed bitmap's own data (a bitmap the caller then owns, and its
  // palette) for the caller to add. Nothing for an empty picture. Throws
  // "Failed to store GIF on clipboard" when the clipboard refuses the data.
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) const;
  // "GIF Image" data (read from the open clipboard when `data` is null) or
  // a bitmap (CF_BITMAP, converted); anything else throws "Unsupported
  // clipboard format".
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) override;
  // Opens the clipboard for `owner`, empties it and puts the picture there
  // in both formats.
  void CopyToClipboard(HWND owner) const;
  // Loads the clipboard's GIF data, or its bitmap when it holds no GIF.
  void PasteFromClipboard(HWND owner);
  static bool ClipboardHasPicture();

  // ---- Window data: the picture as a window's stored data holds it
  // (optimised first when GifOptimizeBeforeWriting is set).
  void WriteData(base::TStream& stream) const;
  void ReadData(base::TStream& stream) { LoadFromStream(stream); }
  // Ends every painter, waiting for threaded ones; never throws.
  void StopAllPainters() const;
  int PainterCount() const;
  // Frames render dithered to the 216-colour palette: poDither, and either
  // poDitherOnPalettedDisplay clear or a paletted display.
  bool DitheringApplies() const;

 private:
  friend class TGifPainter;
  struct FrameBitmap;
  // Null when a progress listener aborted the rendering.
  FrameBitmap* Render(int index) const;
  // The 256 colours (216 when dithering) frame pixels render with.
  TGifPalette RenderColors(const TGifSubImage& frame, const FrameBitmap* cache) const;
  void BlitFrame(HDC dc, int index, const RECT& r, bool transparent) const;
  HPALETTE PaletteLocked() const;
  void DropComposed() const;
  // Fills `frame` from a bitmap, a drawn graphic or a metafile.
  void ConvertBitmap(TGifSubImage& frame, HBITMAP bitmap, HPALETTE palette) const;
  void ConvertGraphic(TGifSubImage& frame, const TGraphic& graphic) const;
  void ConvertMetafile(TGifSubImage& frame, HENHMETAFILE metafile, int width, int height) const;
  template <typename Convert>
  int AddConverted(Convert&& convert);

  TGifImage image_;
  mutable bool drawing_ = false;
  mutable std::unique_ptr<TBitmap> composed_;
  mutable TGifPainter* ownPainter_ = nullptr;
  mutable fw::TThreadList<TGifPainter*> painters_;
  // The painter thread renders frames while the GUI thread draws them.
  mutable std::recursive_mutex renderLock_;
  mutable std::exception_ptr painterError_;
  mutable fw::PaletteHandle palette_;
  mutable bool paletteQuery_ = false;
  bool paletteModified_ = false;
};

// The platform's halftone palette for the screen and its default palette.
TGifPalette GifHalftonePalette();
TGifPalette GifSystemPalette();

// Reduces a bitmap to at most 256 colours with `method` (`given` for
// crGivenPalette) and `dither`; the result is a new bitmap holding the
// reduced colours, made from an 8-bit DIB. crNone answers a copy. An
// unknown method or dither kind, or a palette without entries, answers an
// empty bitmap.
std::unique_ptr<TBitmap> GifReduceColors(const TBitmap& source, TGifReductionMethod method, TGifDitherKind dither,
                                         const TGifPalette& given = {}, int reductionBits = 8);

// A window's stored picture data: the class name (a length byte and its
// characters) in front of the picture's own data.
void WriteGifWindowData(base::TStream& stream, const TGifPicture& picture);
// The graphic of stored picture data, made by its class name; throws
// EInvalidGraphic for an unknown class or damaged data.
std::unique_ptr<TGraphic> ReadPictureWindowData(base::TStream& stream);
// Writes the picture's window data into the RCDATA resource `name` of the
// executable file `module`; throws EInvalidGraphic when Windows refuses.
void WriteGifResource(const std::wstring& module, const std::wstring& name, const TGifPicture& picture);
// The picture stored as the RCDATA resource `name` of a loaded module.
std::unique_ptr<TGraphic> LoadPictureResource(HINSTANCE module, const std::wstring& name);

// True when the display has 8 bits per pixel or fewer.
bool GifPalettedDisplay();

// Registers the class for ".gif" files, window data and the "GIF Image"
// clipboard format.
void RegisterGifPicture();

}  // namespace ui
