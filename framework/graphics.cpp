/*
 * Three drawing tools each cache one GDI handle, and a canvas puts them into a device context only
 * when an operation needs them. A change that affects the handle goes to Changed, which runs the
 * canvas's hook, drops the handle and notifies listeners; the next Handle call builds a new one
 * from the stored properties. Lines, shapes and text get their DC through Require, which selects
 * the tools asked for and records them as bits in selected_. DeselectTools puts the DC's original
 * objects back and has to run before the tools are destroyed.
 */
#include "framework/graphics.h"

#include <vector>

#include "framework/graphic.h"

// 0xFF000005 has a high byte of 0xFF, so 5 goes to GetSysColor. Anything else just loses its high
// byte: clNone, 0x1FFFFFFF, comes out as white and clDefault as black.
COLORREF ColorToRGB(TColor color) {
  if ((color & 0xFF000000u) == 0xFF000000u) return ::GetSysColor(static_cast<int>(color & 0xFF));
  return color & 0x00FFFFFFu;
}

int ScreenPixelsPerInch() {
  static const int ppi = [] {
    fw::ClientDC dc(nullptr);
    int v = dc.Get() ? ::GetDeviceCaps(dc.Get(), LOGPIXELSY) : 0;
    return v > 0 ? v : 96;
  }();
  return ppi;
}

// The first hook runs while the old handle still exists, since GDI can't delete an object that is
// selected in a DC. Listeners come last, so one that asks for Handle gets the new properties.
void TGraphicsObject::Changed() {
  if (beforeHandleChange_) beforeHandleChange_();
  DropHandle();
  if (afterChange_) afterChange_();
  if (OnChange) OnChange();
}

void TGraphicsObject::ChangedKeepingHandle() {
  if (afterChange_) afterChange_();
  if (OnChange) OnChange();
}

// ---- TFont

TFont::TFont() : ppi_(ScreenPixelsPerInch()) {}

void TFont::SetName(std::wstring_view name) {
  if (name == name_) return;
  name_.assign(name);
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

// The default height of -11 at 96 ppi gives MulDiv(-11, 72, 96) = -8, so 8 points. A positive cell
// height gives a negative size.
int TFont::Size() const { return -::MulDiv(height_, 72, ppi_); }

void TFont::SetSize(int points) { SetHeight(-::MulDiv(points, ppi_, 72)); }

// Only the scale for later Size and SetSize calls changes; height_ and the handle stay, and nobody
// is notified. For a point size at a new resolution, call this before SetSize.
void TFont::SetPixelsPerInch(int ppi) {
  if (ppi > 0) ppi_ = ppi;
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  ChangedKeepingHandle();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

void TFont::SetCharset(BYTE charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

void TFont::SetSymbolName(const std::wstring& name) {
  SetName(name);
  SetCharset(SYMBOL_CHARSET);
}

void TFont::SetQuality(BYTE quality) {
  if (quality == quality_) return;
  quality_ = quality;
  Changed();
}

// The font keeps ownership of the result, so a caller must not delete it or hold it across a
// property change.
HFONT TFont::Handle() {
  if (!handle_) {
    LOGFONTW lf{};
    lf.lfHeight = height_;
    lf.lfWeight = (style_ & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style_ & fsItalic) ? 1 : 0;
    lf.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = charset_;
    lf.lfQuality = quality_;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfPitchAndFamily = pitch_ == TFontPitch::fpFixed      ? FIXED_PITCH
                          : pitch_ == TFontPitch::fpVariable ? VARIABLE_PITCH
                                                             : DEFAULT_PITCH;
    lstrcpynW(lf.lfFaceName, name_.c_str(), LF_FACESIZE);
    handle_.Reset(::CreateFontIndirectW(&lf));
  }
  return handle_.Get();
}

// Copies the description, not the handle, which stays the caller's. A LOGFONT holds no colour or
// resolution, so color_ and ppi_ are untouched. A null or unreadable font changes nothing.
void TFont::SetHandleValues(HFONT font) {
  LOGFONTW lf{};
  if (!font || ::GetObjectW(font, sizeof lf, &lf) == 0) return;
  name_ = lf.lfFaceName;
  height_ = lf.lfHeight;
  // Weights collapse to two: 600 reads as normal, and 900 as bold, which Handle rebuilds as
  // FW_BOLD (700).
  style_ = (lf.lfWeight >= FW_BOLD ? fsBold : 0u) | (lf.lfItalic ? fsItalic : 0u) |
           (lf.lfUnderline ? fsUnderline : 0u) | (lf.lfStrikeOut ? fsStrikeOut : 0u);
  charset_ = lf.lfCharSet;
  quality_ = lf.lfQuality;
  // The low two bits hold the pitch, the high ones the family: 0x22 & 3 = 2, VARIABLE_PITCH.
  const int pitch = lf.lfPitchAndFamily & 3;
  pitch_ = pitch == FIXED_PITCH      ? TFontPitch::fpFixed
           : pitch == VARIABLE_PITCH ? TFontPitch::fpVariable
                                     : TFontPitch::fpDefault;
  Changed();
}

// Fields are written directly rather than through the setters, so the whole copy gives one
// notification. The handle, hooks and OnChange are not copied.
void TFont::Assign(const TFont& s) {
  if (&s == this) return;
  name_ = s.name_;
  height_ = s.height_;
  ppi_ = s.ppi_;
  style_ = s.style_;
  color_ = s.color_;
  pitch_ = s.pitch_;
  charset_ = s.charset_;
  quality_ = s.quality_;
  Changed();
}

// ---- TPen

void TPen::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TPen::SetWidth(int width) {
  // Clamped before the comparison, so -5 on a pen of width 0 counts as no change.
  if (width < 0) width = 0;
  if (width == width_) return;
  width_ = width;
  Changed();
}

void TPen::SetStyle(TPenStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

HPEN TPen::Handle() {
  if (!handle_) {
    // GDI honours the dash and dot styles only up to a width of 1; a wider pen comes out solid.
    int ps = PS_SOLID;
    switch (style_) {
      case TPenStyle::psSolid: ps = PS_SOLID; break;
      case TPenStyle::psDash: ps = PS_DASH; break;
      case TPenStyle::psDot: ps = PS_DOT; break;
      case TPenStyle::psDashDot: ps = PS_DASHDOT; break;
      case TPenStyle::psClear: ps = PS_NULL; break;
    }
    handle_.Reset(::CreatePen(ps, width_, ColorToRGB(color_)));
  }
  return handle_.Get();
}

void TPen::Assign(const TPen& s) {
  if (&s == this) return;
  color_ = s.color_;
  width_ = s.width_;
  style_ = s.style_;
  Changed();
}

// ---- TBrush

void TBrush::SetColor(TColor color) {
  // A clear brush goes on even with an equal colour, because it still has to turn solid.
  if (color == color_ && style_ == TBrushStyle::bsSolid) return;
  color_ = color;
  // Giving a clear brush a colour makes it solid again, as callers expect
  // when they pick a fill colour.
  style_ = TBrushStyle::bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

HBRUSH TBrush::Handle() {
  if (style_ == TBrushStyle::bsClear) return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
  if (!handle_) handle_.Reset(::CreateSolidBrush(ColorToRGB(color_)));
  return handle_.Get();
}

void TBrush::Assign(const TBrush& s) {
  if (&s == this) return;
  color_ = s.color_;
  style_ = s.style_;
  Changed();
}

// ---- TCanvas

TCanvas::TCanvas() {
  font_.beforeHandleChange_ = [this] {
    if (dc_ && (selected_ & kFont)) {
      ::SelectObject(dc_, oldFont_);
      selected_ &= ~kFont;
    }
  };
  pen_.beforeHandleChange_ = [this] {
    if (dc_ && (selected_ & kPen)) {
      ::SelectObject(dc_, oldPen_);
      selected_ &= ~kPen;
    }
  };
  brush_.beforeHandleChange_ = [this] {
    if (dc_ && (selected_ & kBrush)) {
      ::SelectObject(dc_, oldBrush_);
      selected_ &= ~kBrush;
    }
  };
  // A colour change keeps the handle; the DC still needs the new colour.
  font_.afterChange_ = [this] { selected_ &= ~kFont; };
  brush_.afterChange_ = [this] { selected_ &= ~kBrush; };
}

TCanvas::TCanvas(HDC dc) : TCanvas() { dc_ = dc; }

TCanvas::~TCanvas() { DeselectTools(); }

// Goes by the old fields rather than selected_, because a font colour change clears the bit while
// the font is still in the DC. A null field means that tool was never selected.
void TCanvas::DeselectTools() {
  if (dc_) {
    if (oldFont_) ::SelectObject(dc_, oldFont_);
    if (oldPen_) ::SelectObject(dc_, oldPen_);
    if (oldBrush_) ::SelectObject(dc_, oldBrush_);
  }
  oldFont_ = oldPen_ = oldBrush_ = nullptr;
  selected_ = 0;
  dc_ = nullptr;
}

HDC TCanvas::Handle() {
  if (!dc_) CreateHandle();
  return dc_;
}

void TCanvas::SetHandle(HDC dc) {
  if (dc == dc_) return;
  DeselectTools();
  dc_ = dc;
}

// Selects just those requested tools whose bit is clear; passing 0 only fetches the DC. Null means
// there is none, and callers then skip the GDI call.
HDC TCanvas::Require(unsigned tools) {
  HDC dc = Handle();
  if (!dc) return nullptr;
  if ((tools & kFont) && !(selected_ & kFont)) {
    HGDIOBJ old = ::SelectObject(dc, font_.Handle());
    // Only the first selection yields the DC's own font. After a colour change SelectObject
    // returns the canvas's font, which must not replace the saved one.
    if (!oldFont_) oldFont_ = old;
    ::SetTextColor(dc, ColorToRGB(font_.Color()));
    selected_ |= kFont;
  }
  if ((tools & kPen) && !(selected_ & kPen)) {
    HGDIOBJ old = ::SelectObject(dc, pen_.Handle());
    if (!oldPen_) oldPen_ = old;
    selected_ |= kPen;
  }
  if ((tools & kBrush) && !(selected_ & kBrush)) {
    HGDIOBJ old = ::SelectObject(dc, brush_.Handle());
    if (!oldBrush_) oldBrush_ = old;
    // The brush also decides what lies behind text and in the gaps of dashed lines: nothing when
    // clear, its colour when solid.
    if (brush_.Style() == TBrushStyle::bsClear) {
      ::SetBkMode(dc, TRANSPARENT);
    } else {
      ::SetBkMode(dc, OPAQUE);
      ::SetBkColor(dc, ColorToRGB(brush_.Color()));
    }
    selected_ |= kBrush;
  }
  return dc;
}

void TCanvas::MoveTo(int x, int y) {
  if (HDC dc = Require(0)) ::MoveToEx(dc, x, y, nullptr);
  penPos_ = {x, y};
}

// penPos_ is loaded into the DC first, because TextOut and Polyline move it without touching the
// DC's position. GDI leaves out the end pixel: from 0,0 to 10,0 paints x 0 to 9.
void TCanvas::LineTo(int x, int y) {
  if (HDC dc = Require(kPen | kBrush)) {
    ::MoveToEx(dc, penPos_.x, penPos_.y, nullptr);
    ::LineTo(dc, x, y);
  }
  penPos_ = {x, y};
  Changed();
}

void TCanvas::Polyline(std::span<const POINT> points) {
  if (points.empty()) return;
  if (HDC dc = Require(kPen | kBrush)) ::Polyline(dc, points.data(), static_cast<int>(points.size()));
  penPos_ = points.back();
  Changed();
}

void TCanvas::Polygon(std::span<const POINT> points) {
  if (points.empty()) return;
  if (HDC dc = Require(kPen | kBrush)) ::Polygon(dc, points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::Rectangle(int l, int t, int r, int b) {
  if (HDC dc = Require(kPen | kBrush)) ::Rectangle(dc, l, t, r, b);
  Changed();
}

void TCanvas::RoundRect(int l, int t, int r, int b, int cw, int ch) {
  if (HDC dc = Require(kPen | kBrush)) ::RoundRect(dc, l, t, r, b, cw, ch);
  Changed();
}

void TCanvas::Ellipse(int l, int t, int r, int b) {
  if (HDC dc = Require(kPen | kBrush)) ::Ellipse(dc, l, t, r, b);
  Changed();
}

void TCanvas::FillRect(const RECT& r) {
  if (HDC dc = Require(kBrush)) ::FillRect(dc, &r, brush_.Handle());
  Changed();
}

void TCanvas::FrameRect(const RECT& r) {
  if (HDC dc = Require(kBrush)) ::FrameRect(dc, &r, brush_.Handle());
  Changed();
}

TColor TCanvas::Pixel(int x, int y) {
  HDC dc = Require(0);
  if (!dc) return clNone;
  COLORREF c = ::GetPixel(dc, x, y);
  // CLR_INVALID, returned for a point outside the clip region, is 0xFFFFFFFF and would read as a
  // system colour.
  return c == CLR_INVALID ? clNone : static_cast<TColor>(c);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  if (HDC dc = Require(0)) ::SetPixelV(dc, x, y, ColorToRGB(color));
  Changed();
}

void TCanvas::TextOut(int x, int y, std::wstring_view text) {
  if (HDC dc = Require(kFont | kBrush)) {
    ::ExtTextOutW(dc, x, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr);
    SIZE sz{};
    ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &sz);
    penPos_ = {x + sz.cx, y};
  }
  Changed();
}

void TCanvas::TextRect(const RECT& r, int x, int y, std::wstring_view text) {
  if (HDC dc = Require(kFont | kBrush)) {
    UINT options = ETO_CLIPPED;
    // ETO_OPAQUE fills the whole rectangle, not just the cells behind the text.
    if (brush_.Style() != TBrushStyle::bsClear) options |= ETO_OPAQUE;
    ::ExtTextOutW(dc, x, y, options, &r, text.data(), static_cast<UINT>(text.size()), nullptr);
  }
  Changed();
}

SIZE TCanvas::TextExtent(std::wstring_view text) {
  SIZE sz{0, 0};
  if (HDC dc = Require(kFont)) ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &sz);
  return sz;
}

int TCanvas::DrawText(std::wstring_view text, RECT& r, UINT format) {
  int h = 0;
  if (HDC dc = Require(kFont | kBrush)) {
    // DrawTextW may write into the buffer with DT_MODIFYSTRING; give it a
    // private copy with room.
    std::vector<wchar_t> buf(text.begin(), text.end());
    buf.resize(text.size() + 5, L'\0');
    // The count leaves out the padding, so the extra zeros are not drawn.
    h = ::DrawTextW(dc, buf.data(), static_cast<int>(text.size()), &r, format & ~static_cast<UINT>(DT_MODIFYSTRING));
  }
  if (!(format & DT_CALCRECT)) Changed();
  return h;
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
  if (graphic.Empty()) return;
  RECT r{x, y, x + graphic.Width(), y + graphic.Height()};
  StretchDraw(r, graphic);
}

void TCanvas::StretchDraw(const RECT& r, const TGraphic& graphic) {
  if (graphic.Empty() || !Handle()) return;
  graphic.Draw(*this, r);
  Changed();
}

void TCanvas::CopyRect(const RECT& dest, TCanvas& source, const RECT& sr) {
  // The brush is selected because a copy mode may combine the source with the DC's pattern.
  HDC dc = Require(kBrush);
  HDC src = source.Handle();
  if (!dc || !src) return;
  const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  if (dw == sw && dh == sh) {
    ::BitBlt(dc, dest.left, dest.top, dw, dh, src, sr.left, sr.top, copyMode_);
  } else {
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, dest.left, dest.top, dw, dh, src, sr.left, sr.top, sw, sh, copyMode_);
  }
  Changed();
}

RECT TCanvas::ClipRect() {
  RECT r{0, 0, 0, 0};
  if (HDC dc = Handle()) ::GetClipBox(dc, &r);
  return r;
}
