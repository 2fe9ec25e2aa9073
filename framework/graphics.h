#pragma once
// Colours, the three drawing tools (font, pen, brush) and TCanvas over a DC.
//
// A tool creates its GDI handle on first use and keeps it until a property
// changes. A canvas selects its tools lazily, just before an operation that
// needs them, and is told before a tool drops its handle, so a handle is
// never deleted while a DC still holds it.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/gdi_handles.h"

class TGraphic;

// 0x00BBGGRR; a high byte of 0xFF names a system colour (COLOR_* in the low
// byte).
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor SystemColor(int index) { return 0xFF000000u | static_cast<TColor>(index & 0xFF); }
constexpr TColor clMenu = SystemColor(COLOR_MENU);
constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
constexpr TColor clMenuText = SystemColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr TColor clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SystemColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SystemColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SystemColor(COLOR_BTNTEXT);
constexpr TColor clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);

// The RGB value to hand to GDI: system colours resolved, other high bits
// dropped.
COLORREF ColorToRGB(TColor color);

// The screen's LOGPIXELSY (96 at 100 %).
int ScreenPixelsPerInch();

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;
enum class TFontPitch { fpDefault, fpVariable, fpFixed };
enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psClear };
enum class TBrushStyle { bsSolid, bsClear };

// Common part of the tools: change notification and the cached handle.
class TGraphicsObject {
 public:
  virtual ~TGraphicsObject() = default;
  // Fired after any property changed.
  std::function<void()> OnChange;

 protected:
  // Called by a setter: tells the canvas first (so it deselects the old
  // handle), drops the handle, then fires OnChange.
  void Changed();
  // A change that keeps the GDI handle (a font's colour).
  void ChangedKeepingHandle();
  virtual void DropHandle() = 0;

 private:
  friend class TCanvas;
  std::function<void()> beforeHandleChange_;
  std::function<void()> afterChange_;
};

class TFont : public TGraphicsObject {
 public:
  TFont();

  const std::wstring& Name() const { return name_; }
  void SetName(std::wstring_view name);
  // Height in pixels: negative is the character height (what a point size
  // gives), positive the cell height.
  int Height() const { return height_; }
  void SetHeight(int height);
  // Size in points at PixelsPerInch; setting it sets Height.
  int Size() const;
  void SetSize(int points);
  int PixelsPerInch() const { return ppi_; }
  void SetPixelsPerInch(int ppi);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return color_; }
  // The colour is not part of the GDI font: it notifies but keeps the handle.
  void SetColor(TColor color);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);
  BYTE Charset() const { return charset_; }
  void SetCharset(BYTE charset);
  // A font of symbols (Marlett's check marks and caption-button glyphs) by
  // its name: such a font holds only the symbol character set, and asked for
  // with another one the system gives a text font instead, which shows the
  // glyphs' letters ("a" for a check mark, "r" for a close box).
  void SetSymbolName(const std::wstring& name);
  BYTE Quality() const { return quality_; }
  void SetQuality(BYTE quality);

  HFONT Handle();
  // Takes name, height, style, charset and pitch of a GDI font.
  void SetHandleValues(HFONT font);
  void Assign(const TFont& source);

 protected:
  void DropHandle() override { handle_.Reset(); }

 private:
  std::wstring name_ = L"Tahoma";
  int height_ = -11;
  int ppi_;
  TFontStyles style_ = 0;
  TColor color_ = clWindowText;
  TFontPitch pitch_ = TFontPitch::fpDefault;
  BYTE charset_ = DEFAULT_CHARSET;
  BYTE quality_ = DEFAULT_QUALITY;
  fw::FontHandle handle_;
};

class TPen : public TGraphicsObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  int Width() const { return width_; }
  void SetWidth(int width);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle style);
  HPEN Handle();
  void Assign(const TPen& source);

 protected:
  void DropHandle() override { handle_.Reset(); }

 private:
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = TPenStyle::psSolid;
  fw::PenHandle handle_;
};

class TBrush : public TGraphicsObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style);
  // A clear brush is the stock NULL_BRUSH, which nobody deletes.
  HBRUSH Handle();
  void Assign(const TBrush& source);

 protected:
  void DropHandle() override { handle_.Reset(); }

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = TBrushStyle::bsSolid;
  fw::BrushHandle handle_;
};

class TCanvas {
 public:
  TCanvas();
  // Draws on a DC the caller owns and keeps alive; the canvas puts back the
  // DC's own tools when it lets go of it.
  explicit TCanvas(HDC dc);
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The DC; a canvas that makes its own DC (a bitmap's) creates it here.
  HDC Handle();
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return dc_ != nullptr; }

  TFont& Font() { return font_; }
  TPen& Pen() { return pen_; }
  TBrush& Brush() { return brush_; }

  POINT PenPos() const { return penPos_; }
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Polyline(std::span<const POINT> points);
  void Polygon(std::span<const POINT> points);
  // Outlined with the pen and filled with the brush; right/bottom exclusive.
  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const RECT& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
  void RoundRect(int left, int top, int right, int bottom, int cornerW, int cornerH);
  void Ellipse(int left, int top, int right, int bottom);
  // With the brush only.
  void FillRect(const RECT& r);
  void FrameRect(const RECT& r);
  TColor Pixel(int x, int y);
  void SetPixel(int x, int y, TColor color);

  void TextOut(int x, int y, std::wstring_view text);
  // Text clipped to `r`, starting at x, y.
  void TextRect(const RECT& r, int x, int y, std::wstring_view text);
  SIZE TextExtent(std::wstring_view text);
  int TextWidth(std::wstring_view text) { return TextExtent(text).cx; }
  int TextHeight(std::wstring_view text) { return TextExtent(text).cy; }
  // DrawTextW with the canvas font; `r` receives the computed rectangle
  // with DT_CALCRECT. Returns the text height.
  int DrawText(std::wstring_view text, RECT& r, UINT format);
  // Text is drawn transparently over the background unless the brush is solid.

  void Draw(int x, int y, const TGraphic& graphic);
  void StretchDraw(const RECT& r, const TGraphic& graphic);
  // BitBlt (StretchBlt when the sizes differ) from another canvas with
  // CopyMode.
  void CopyRect(const RECT& dest, TCanvas& source, const RECT& sourceRect);
  DWORD CopyMode() const { return copyMode_; }
  void SetCopyMode(DWORD rop) { copyMode_ = rop; }
  RECT ClipRect();

  // Fired around drawing operations, so an owner (a bitmap) can mark
  // itself changed.
  std::function<void()> OnChange;

 protected:
  // Called when Handle() is asked for and there is none.
  virtual void CreateHandle() {}
  // Puts the DC's own tools back and forgets the DC.
  void DeselectTools();
  void Changed() {
    if (OnChange) OnChange();
  }

 private:
  enum : unsigned { kFont = 1, kPen = 2, kBrush = 4 };
  HDC Require(unsigned tools);

  HDC dc_ = nullptr;
  unsigned selected_ = 0;
  HGDIOBJ oldFont_ = nullptr;
  HGDIOBJ oldPen_ = nullptr;
  HGDIOBJ oldBrush_ = nullptr;
  TFont font_;
  TPen pen_;
  TBrush brush_;
  POINT penPos_{0, 0};
  DWORD copyMode_ = SRCCOPY;
};
