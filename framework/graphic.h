#pragma once
// Pictures: the abstract TGraphic, the DIB-section TBitmap, TIcon, and
// TPicture, which holds any graphic and picks its class from a registry of
// file formats (BMP and ICO here; PNG and GIF join from the picture classes).
#include <windows.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/stream.h"
#include "framework/gdi_handles.h"
#include "framework/graphics.h"
#include "framework/portable/bmp_codec.h"

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const = 0;
  virtual void SetSize(int width, int height) = 0;
  bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool value);

  // Draws the picture stretched into `r` of the canvas.
  virtual void Draw(TCanvas& canvas, const RECT& r) const = 0;

  // A failed load throws EInvalidGraphic and leaves the picture as it was.
  virtual void LoadFromStream(base::TStream& stream) = 0;
  virtual void SaveToStream(base::TStream& stream) const = 0;
  void LoadFromFile(const std::wstring& path);
  // Writes a complete file or nothing: the picture goes to memory first.
  void SaveToFile(const std::wstring& path) const;

  // Copies another graphic's picture; throws EInvalidGraphic when the two
  // classes cannot convert ("Cannot assign a X to a Y").
  virtual void Assign(const TGraphic& source);
  // Loads clipboard data of a format the class registered (the open
  // clipboard's data when `data` is null); the base knows none and throws
  // EInvalidGraphic.
  virtual void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette);
  // A new empty graphic of the same class.
  virtual std::unique_ptr<TGraphic> NewOfSameClass() const = 0;
  virtual const wchar_t* ClassName() const = 0;

  std::function<void()> OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange();
  }

 private:
  bool transparent_ = false;
};

enum class TPixelFormat { pf24bit, pf32bit };

// A device-independent bitmap in a DIB section, rows top-down, so that
// ScanLine(y) is the y-th row from the top and pixels can be read and
// written without GDI calls. 32-bit bitmaps keep their alpha byte.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf24bit);
  ~TBitmap() override;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Empty() const override { return width_ <= 0 || height_ <= 0; }
  // Keeps what fits of the old pixels; new pixels are black (alpha 0).
  void SetSize(int width, int height) override;
  TPixelFormat PixelFormat() const { return format_; }
  void SetPixelFormat(TPixelFormat format);

  // Pointer to row y's first byte (3 or 4 bytes a pixel, blue first).
  // Throws EInvalidGraphic ("Scan line index out of range") outside
  // 0..Height-1.
  uint8_t* ScanLine(int y);
  const uint8_t* ScanLine(int y) const;
  ptrdiff_t Stride() const { return stride_; }

  HBITMAP Handle() const { return bitmap_.Get(); }
  // Takes ownership of a bitmap handle of any kind; its pixels are copied
  // into a DIB section of this class's layout and the handle is freed.
  void SetHandle(HBITMAP bitmap);
  // Gives away a copy as a plain HBITMAP (the caller owns it).
  HBITMAP CopyHandle() const;

  // The canvas draws into the DIB section through a memory DC made on
  // first use.
  TCanvas& Canvas();
  // Releases the canvas's DC; call before another thread takes over the
  // bitmap (GDI DCs belong to one thread at a time).
  void Dormant();

  // The colour that counts as see-through when Transparent is set: the
  // bottom-left pixel unless one is given.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color) { transparentColor_ = color; }

  void Draw(TCanvas& canvas, const RECT& r) const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  void Assign(const TGraphic& source) override;
  std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TBitmap>(); }
  const wchar_t* ClassName() const override { return L"TBitmap"; }

  // Loads a decoded raster (from the BMP reader or a picture class).
  void LoadRaster(const RasterImage& image);

 private:
  class BitmapCanvas;
  // A DIB section with its pixels; empty for a size of 0.
  struct Surface {
    fw::BitmapHandle bitmap;
    uint8_t* bits = nullptr;
    ptrdiff_t stride = 0;
  };
  Surface Allocate(int width, int height, TPixelFormat format) const;
  // Makes `surface` this bitmap's pixels (the canvas lets go of the old).
  void Adopt(Surface&& surface, int width, int height, TPixelFormat format);
  void ReleaseDC();

  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = TPixelFormat::pf24bit;
  fw::BitmapHandle bitmap_;
  uint8_t* bits_ = nullptr;
  ptrdiff_t stride_ = 0;
  TColor transparentColor_ = clDefault;
  std::unique_ptr<BitmapCanvas> canvas_;
};

// An icon; loads .ico files (the entry nearest to the requested size, 32
// by default) and keeps their bytes for saving.
class TIcon : public TGraphic {
 public:
  TIcon() { SetTransparent(true); }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Empty() const override { return !icon_; }
  // Sets the size an .ico load picks; an icon's pixels cannot be resized.
  void SetSize(int width, int height) override;
  HICON Handle() const { return icon_.Get(); }
  // Takes ownership of `icon`.
  void SetHandle(HICON icon);
  // A copy the caller owns.
  HICON CopyHandle() const;

  void Draw(TCanvas& canvas, const RECT& r) const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  void Assign(const TGraphic& source) override;
  std::unique_ptr<TGraphic> NewOfSameClass() const override { return std::make_unique<TIcon>(); }
  const wchar_t* ClassName() const override { return L"TIcon"; }

 private:
  fw::IconHandle icon_;
  int width_ = 0;
  int height_ = 0;
  int wantWidth_ = 32;
  int wantHeight_ = 32;
  std::vector<uint8_t> fileBytes_;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// Holds one graphic of any registered class.
class TPicture {
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  // The graphic as a bitmap; an empty picture, or one holding another
  // class, is replaced by a new empty bitmap.
  TBitmap& Bitmap();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  bool Empty() const { return !graphic_ || graphic_->Empty(); }

  // The class comes from the file's extension; an unknown one or a failed
  // load throws EInvalidGraphic and keeps the current picture.
  void LoadFromFile(const std::wstring& path);
  void SaveToFile(const std::wstring& path) const;
  // Copies the other picture's graphic (a new object of the same class).
  void Assign(const TPicture& source);
  void Clear() { SetGraphic(nullptr); }

  std::function<void()> OnChange;

  // The format registry. Extensions are given without the dot and match
  // case-insensitively; a later registration of an extension replaces the
  // earlier. The class name is what stored window data name the class by.
  static void RegisterFileFormat(std::wstring_view extension, std::wstring_view description,
                                 std::wstring_view className, TGraphicFactory factory);
  static void UnregisterFileFormat(std::wstring_view extension);
  // Null when nothing is registered for the extension.
  static std::unique_ptr<TGraphic> CreateForExtension(std::wstring_view extension);
  static std::unique_ptr<TGraphic> CreateForClassName(std::wstring_view className);
  // "Bitmaps (*.bmp)|*.bmp|..." for file dialogs.
  static std::wstring FileFilter();

  // The clipboard-format registry: which class takes the data of a
  // clipboard format. A later registration of a format replaces the earlier.
  static void RegisterClipboardFormat(UINT format, TGraphicFactory factory);
  static void UnregisterClipboardFormat(UINT format);
  static bool SupportsClipboardFormat(UINT format);
  // The class registered for `format` loads the data; an unregistered
  // format or a failed load throws EInvalidGraphic and keeps the picture.
  void LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette);

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::unique_ptr<TGraphic> graphic_;
};
