#pragma once
// A GDI+ session and the few GDI+ objects the anti-aliased text and the
// picture classes use, each owned by one RAII object. GDI+ objects must all
// be gone before the session ends, so the session is held by whoever owns
// them (the application, or a test) and outlives them.
#include <windows.h>
#include <memory>
#include <string>
#include <string_view>

namespace Gdiplus {
class Graphics;
class FontFamily;
class Font;
class SolidBrush;
class StringFormat;
}  // namespace Gdiplus

namespace fw {

class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool Ok() const { return token_ != 0; }

 private:
  ULONG_PTR token_ = 0;
};

struct GdipRect {
  float x = 0, y = 0, width = 0, height = 0;
};

class GdipFontFamily {
 public:
  explicit GdipFontFamily(std::wstring_view name);
  ~GdipFontFamily();
  // False when no font of that name is installed.
  bool Ok() const;
  Gdiplus::FontFamily* Get() const { return family_.get(); }

 private:
  std::unique_ptr<Gdiplus::FontFamily> family_;
};

class GdipFont {
 public:
  // `emSize` in pixels; style bits as TFontStyles (bold 1, italic 2,
  // underline 4, strike-out 8).
  GdipFont(const GdipFontFamily& family, float emSize, unsigned style);
  // From a GDI font and the DC it is meant for.
  GdipFont(HDC dc, HFONT font);
  ~GdipFont();
  bool Ok() const;
  Gdiplus::Font* Get() const { return font_.get(); }

 private:
  std::unique_ptr<Gdiplus::Font> font_;
};

class GdipSolidBrush {
 public:
  // 0x00BBGGRR colour plus alpha.
  explicit GdipSolidBrush(COLORREF color, BYTE alpha = 255);
  ~GdipSolidBrush();
  Gdiplus::SolidBrush* Get() const { return brush_.get(); }

 private:
  std::unique_ptr<Gdiplus::SolidBrush> brush_;
};

class GdipStringFormat {
 public:
  // The typographic format: no extra padding around the text, so measured
  // widths add up.
  GdipStringFormat();
  ~GdipStringFormat();
  // 0 near, 1 centre, 2 far.
  void SetAlignment(int horizontal, int vertical);
  void SetNoWrap(bool noWrap);
  Gdiplus::StringFormat* Get() const { return format_.get(); }

 private:
  std::unique_ptr<Gdiplus::StringFormat> format_;
};

class GdipGraphics {
 public:
  explicit GdipGraphics(HDC dc);
  ~GdipGraphics();
  bool Ok() const;
  void SetAntiAliasText(bool on);
  // The box the text needs inside `layout` (width 0: unlimited).
  GdipRect MeasureString(std::wstring_view text, const GdipFont& font, const GdipRect& layout,
                         const GdipStringFormat& format);
  bool DrawString(std::wstring_view text, const GdipFont& font, const GdipRect& layout, const GdipStringFormat& format,
                  const GdipSolidBrush& brush);
  Gdiplus::Graphics* Get() const { return graphics_.get(); }

 private:
  std::unique_ptr<Gdiplus::Graphics> graphics_;
};

}  // namespace fw
