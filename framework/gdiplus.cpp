/*
 * Wraps the GDI+ calls for measuring and drawing text in objects that each own one GDI+ object or
 * the session token. A live GdiplusSession has to come first; then a family yields a font, and
 * GdipGraphics takes that font with a string format and, for drawing, a brush. GDI+ failures come
 * back as a status: Ok() reports them, and measuring or drawing with a font that is not Ok gives a
 * zero box or false.
 */
#include "framework/gdiplus.h"

#include <algorithm>
using std::max;
using std::min;
#include <objidl.h>
#include <gdiplus.h>

namespace fw {

GdiplusSession::GdiplusSession() {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  // The token is kept only on success, so a failed start leaves token_ at 0 and the destructor
  // skips the shutdown.
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) token_ = token;
}

GdiplusSession::~GdiplusSession() {
  if (token_) Gdiplus::GdiplusShutdown(token_);
}

// A string view need not end in a null character, which GDI+ expects, hence the temporary wstring.
GdipFontFamily::GdipFontFamily(std::wstring_view name)
    : family_(std::make_unique<Gdiplus::FontFamily>(std::wstring(name).c_str())) {}
GdipFontFamily::~GdipFontFamily() = default;
bool GdipFontFamily::Ok() const { return family_ && family_->IsAvailable(); }

// Leaves font_ null when the family is unusable, so Ok() is false. Style bits combine: 5 gives
// bold plus underline.
GdipFont::GdipFont(const GdipFontFamily& family, float emSize, unsigned style) {
  if (!family.Ok()) return;
  int s = 0;
  if (style & 1) s |= Gdiplus::FontStyleBold;
  if (style & 2) s |= Gdiplus::FontStyleItalic;
  if (style & 4) s |= Gdiplus::FontStyleUnderline;
  if (style & 8) s |= Gdiplus::FontStyleStrikeout;
  font_ = std::make_unique<Gdiplus::Font>(family.Get(), emSize, s, Gdiplus::UnitPixel);
}

GdipFont::GdipFont(HDC dc, HFONT font) : font_(std::make_unique<Gdiplus::Font>(dc, font)) {}
GdipFont::~GdipFont() = default;
bool GdipFont::Ok() const { return font_ && font_->IsAvailable(); }

GdipSolidBrush::GdipSolidBrush(COLORREF c, BYTE alpha)
    : brush_(std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(alpha, GetRValue(c), GetGValue(c), GetBValue(c)))) {}
GdipSolidBrush::~GdipSolidBrush() = default;

// GenericTypographic() returns an object GDI+ shares and owns; the clone can be changed and
// deleted freely.
GdipStringFormat::GdipStringFormat()
    : format_(std::unique_ptr<Gdiplus::StringFormat>(Gdiplus::StringFormat::GenericTypographic()->Clone())) {}
GdipStringFormat::~GdipStringFormat() = default;

void GdipStringFormat::SetAlignment(int horizontal, int vertical) {
  auto a = [](int v) {
    return v == 1   ? Gdiplus::StringAlignmentCenter
           : v == 2 ? Gdiplus::StringAlignmentFar
                    : Gdiplus::StringAlignmentNear;
  };
  format_->SetAlignment(a(horizontal));
  format_->SetLineAlignment(a(vertical));
}

void GdipStringFormat::SetNoWrap(bool noWrap) {
  // Changes one bit and writes the rest back, since the typographic format brings flags of its
  // own.
  INT flags = format_->GetFormatFlags();
  if (noWrap)
    flags |= Gdiplus::StringFormatFlagsNoWrap;
  else
    flags &= ~Gdiplus::StringFormatFlagsNoWrap;
  format_->SetFormatFlags(flags);
}

GdipGraphics::GdipGraphics(HDC dc) : graphics_(std::make_unique<Gdiplus::Graphics>(dc)) {}
GdipGraphics::~GdipGraphics() = default;
bool GdipGraphics::Ok() const { return graphics_ && graphics_->GetLastStatus() == Gdiplus::Ok; }

void GdipGraphics::SetAntiAliasText(bool on) {
  graphics_->SetTextRenderingHint(on ? Gdiplus::TextRenderingHintAntiAlias : Gdiplus::TextRenderingHintSystemDefault);
}

GdipRect GdipGraphics::MeasureString(std::wstring_view text, const GdipFont& font, const GdipRect& layout,
                                     const GdipStringFormat& format) {
  GdipRect out;
  if (!font.Ok()) return out;
  Gdiplus::RectF box;
  Gdiplus::RectF area(layout.x, layout.y, layout.width, layout.height);
  if (graphics_->MeasureString(text.data(), static_cast<INT>(text.size()), font.Get(), area, format.Get(), &box) ==
      Gdiplus::Ok)
    out = {box.X, box.Y, box.Width, box.Height};
  return out;
}

bool GdipGraphics::DrawString(std::wstring_view text, const GdipFont& font, const GdipRect& layout,
                              const GdipStringFormat& format, const GdipSolidBrush& brush) {
  if (!font.Ok()) return false;
  Gdiplus::RectF area(layout.x, layout.y, layout.width, layout.height);
  return graphics_->DrawString(text.data(), static_cast<INT>(text.size()), font.Get(), area, format.Get(),
                               brush.Get()) == Gdiplus::Ok;
}

}  // namespace fw
