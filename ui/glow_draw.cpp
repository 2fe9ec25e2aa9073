/*
 * Paints a glow button on a canvas, or just measures its content, from one set of arguments.
 * DrawButton runs the sequence: faces, outline and focus border first, then it picks the glyph,
 * measures caption and notes, places them, and draws text, glyph and arrow over the background. In
 * measuring mode it takes the same path without painting and returns once the content size is
 * known. The caption goes through TextEngine, which settles on GDI+ or GDI when it is built and
 * then measures and draws with that same choice. GDI and GDI+ calls share one device context, so
 * later steps cover earlier ones.
 */
#include "ui/glow_draw.h"

#include <objidl.h>
#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>
#include <memory>

#include "ui/core/colour.h"
#include "ui/gdiplus_start.h"

namespace ui {

namespace {

// ColorToRGB comes first because the channel macros need a plain RGB value; alpha is fixed at 255,
// so these colours are opaque.
Gdiplus::Color Argb(TColor c) {
  const COLORREF rgb = ColorToRGB(c);
  return Gdiplus::Color(255, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor Darker(TColor c) { return static_cast<TColor>(BrightnessColor(ColorToRGB(c), -10)); }

// One half of the face. The rectangle's right and bottom are handed to GDI+
// as width and height, so the lower half's gradient runs on past the
// button's bottom edge: that stretched mirror is the button's look.
void DrawGradient(Gdiplus::Graphics& g, HDC dc, const RECT& r, bool upper, TGDIPGradient kind, TColor colorA,
                  TColor colorB) {
  {
    // The solid colour is the one used below as the radial brush's surround. A path gradient
    // paints nothing outside its ellipse, so the corners show this fill without a visible seam. It
    // is also what remains when a brush cannot be made.
    HBRUSH solid = ::CreateSolidBrush(ColorToRGB(upper ? colorB : colorA));
    ::FillRect(dc, &r, solid);
    ::DeleteObject(solid);
  }
  const Gdiplus::Rect area(r.left, r.top, r.right, r.bottom);
  if (area.Width <= 0 || area.Height <= 0) return;
  if (kind == ggRadial) {
    Gdiplus::GraphicsPath path;
    // For an upper half of rows 0 to 15, h is 15 and y is -5, so the ellipse hangs over the top
    // edge. The lower half's ellipse starts at its own top.
    const int h = r.bottom - r.top;
    const int y = upper ? r.top - h / 2 + 2 : r.top;
    path.AddEllipse(r.left, y, r.right, r.bottom);
    Gdiplus::PathGradientBrush brush(&path);
    if (brush.GetLastStatus() != Gdiplus::Ok) return;
    const int cx = (r.left + r.right) / 2;
    // The glow sits on the outer edge: the top of the upper half, the bottom of the lower one.
    brush.SetCenterPoint(Gdiplus::Point(cx, upper ? r.top : r.bottom));
    brush.SetCenterColor(Argb(upper ? colorA : colorB));
    Gdiplus::Color surround = Argb(upper ? colorB : colorA);
    INT count = 1;
    brush.SetSurroundColors(&surround, &count);
    g.FillRectangle(&brush, area);
    return;
  }
  // Kinds other than the two diagonals, with radial already handled above, fall through to a
  // vertical ramp.
  const Gdiplus::LinearGradientMode mode = kind == ggDiagonalForward    ? Gdiplus::LinearGradientModeForwardDiagonal
                                           : kind == ggDiagonalBackward ? Gdiplus::LinearGradientModeBackwardDiagonal
                                                                        : Gdiplus::LinearGradientModeVertical;
  // The ramp starts with colorB, which is why DrawFace hands over the upper half's `face` as
  // colorB: it has to appear at the top.
  Gdiplus::LinearGradientBrush brush(area, Argb(colorB), Argb(colorA), mode);
  if (brush.GetLastStatus() != Gdiplus::Ok) return;
  g.FillRectangle(&brush, area);
}

// Paints both halves of one area, darkened or as given. The halves overlap so that rounding leaves
// no gap: at 31 pixels high, half is 15, the lower part starts at row 14 and the upper ends before
// row 16. The upper half goes last and wins the shared rows; it also covers nothing of the lower
// half's overrun, which runs downwards.
void DrawFace(Gdiplus::Graphics& g, HDC dc, const RECT& r, const TGlowDrawArgs& a, bool darker) {
  auto c = [&](TColor x) { return darker ? Darker(x) : x; };
  const int half = (r.bottom - r.top) / 2;
  DrawGradient(g, dc, RECT{r.left, r.top + half - 1, r.right, r.bottom}, false, a.mirrorGradient, c(a.mirror),
               c(a.mirrorTo));
  DrawGradient(g, dc, RECT{r.left, r.top, r.right, r.bottom - half}, true, a.gradient, c(a.faceTo), c(a.face));
}

// A rectangle outline with each corner rounded or square.
void RoundedPath(Gdiplus::GraphicsPath& path, float x, float y, float w, float h, float radius, bool tl, bool tr,
                 bool br, bool bl) {
  // AddArc takes the box of the full ellipse, hence the diameter.
  const float d = radius * 2;
  // Without a radius the four corner flags are ignored and the plain rectangle is used.
  if (radius <= 0) {
    path.AddRectangle(Gdiplus::RectF(x, y, w, h));
    return;
  }
  // Corners are added clockwise from the top left. A square corner is a line of zero length, a
  // mere point; GDI+ joins consecutive pieces with straight edges, and CloseFigure adds the last
  // one.
  if (tl)
    path.AddArc(x, y, d, d, 180, 90);
  else
    path.AddLine(x, y, x, y);
  if (tr)
    path.AddArc(x + w - d, y, d, d, 270, 90);
  else
    path.AddLine(x + w, y, x + w, y);
  if (br)
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
  else
    path.AddLine(x + w, y + h, x + w, y + h);
  if (bl)
    path.AddArc(x, y + h - d, d, d, 90, 90);
  else
    path.AddLine(x, y + h, x, y + h);
  path.CloseFigure();
}

void DrawOutline(Gdiplus::Graphics& g, const RECT& r, const TGlowDrawArgs& a) {
  const float radius = a.rounded ? 3.0f : 0.0f;
  const float x = static_cast<float>(r.left), y = static_cast<float>(r.top);
  // One less than the size, so the one-pixel pen stays inside: a 100 pixel wide button has its
  // right edge on column 99.
  const float w = static_cast<float>(r.right - 1 - r.left), h = static_cast<float>(r.bottom - 1 - r.top);
  Gdiplus::Pen pen(Argb(a.border), 1.0f);
  Gdiplus::GraphicsPath path;
  // Only the outer ends of a row are rounded: the left piece on its left corners, the right piece
  // on its right corners, a middle piece nowhere.
  switch (a.position) {
    case bpStandalone: RoundedPath(path, x, y, w, h, radius, true, true, true, true); break;
    case bpLeft: RoundedPath(path, x, y, w, h, radius, true, false, false, true); break;
    case bpMiddle: RoundedPath(path, x, y, w, h, 0, false, false, false, false); break;
    case bpRight: RoundedPath(path, x, y, w, h, radius, false, true, true, false); break;
  }
  g.DrawPath(&pen, &path);
  // The inner edges between segments of a row are drawn lighter.
  if (a.position != bpStandalone) {
    // Half-transparent white, so the face colour still shows through; the lines lie one pixel
    // inside the outline.
    Gdiplus::Pen light(Gdiplus::Color(128, 255, 255, 255), 1.0f);
    if (a.position != bpLeft) g.DrawLine(&light, x + 1, y + 1, x + 1, y + h - 1);
    if (a.position != bpRight) g.DrawLine(&light, x + w - 1, y + 1, x + w - 1, y + h - 1);
  }
}

void DrawFocusBorder(Gdiplus::Graphics& g, const RECT& r, bool rounded) {
  const float radius = rounded ? 3.0f : 0.0f;
  // Draws one ring, `inset` pixels in from every side. At width 100 and inset 2 it runs from
  // column 2 to column 97, leaving two pixels free on both sides.
  auto outline = [&](int inset, TColor color, bool dotted) {
    const float x = static_cast<float>(r.left + inset), y = static_cast<float>(r.top + inset);
    const float w = static_cast<float>(r.right - r.left - 1 - 2 * inset),
                h = static_cast<float>(r.bottom - r.top - 1 - 2 * inset);
    // A button too small for the ring gets none.
    if (w <= 0 || h <= 0) return;
    Gdiplus::Pen pen(Argb(color), 1.0f);
    if (dotted) pen.SetDashStyle(Gdiplus::DashStyleDot);
    Gdiplus::GraphicsPath path;
    RoundedPath(path, x, y, w, h, radius, true, true, true, true);
    g.DrawPath(&pen, &path);
  };
  outline(1, static_cast<TColor>(0xE4AD89), false);
  outline(2, static_cast<TColor>(0x808080), true);
}

// The chosen glyph and its drawing size. At most one flag is set; with none set the size stays
// zero and DrawButton treats the glyph as absent.
struct Glyph {
  int width = 0, height = 0;
  bool bitmap = false, picture = false, image = false;
};

// Takes the first usable source in the order bitmap, picture, image list. A bitmap below 2 x 2
// counts as absent and lets the next source have its turn, as does an image index outside the
// list.
Glyph ChooseGlyph(const TGlowDrawArgs& a) {
  Glyph g;
  if (a.glyphBitmap && a.glyphBitmap->Width() >= 2 && a.glyphBitmap->Height() >= 2) {
    g.bitmap = true;
    g.width = a.glyphBitmap->Width();
    g.height = a.glyphBitmap->Height();
  } else if (a.picture && !a.picture->Empty()) {
    a.picture->MeasureImage();
    g.picture = true;
    g.width = a.picture->Width();
    g.height = a.picture->Height();
  } else if (a.images && a.imageIndex >= 0 && a.imageIndex < a.images->Count()) {
    g.image = true;
    g.width = a.images->Width();
    g.height = a.images->Height();
  }
  // A forced size applies only if both dimensions are given and a glyph was found; otherwise an
  // empty glyph would claim room.
  if (a.glyphWidth > 0 && a.glyphHeight > 0 && (g.bitmap || g.picture || g.image)) {
    g.width = a.glyphWidth;
    g.height = a.glyphHeight;
  }
  return g;
}

// The caption's engine for one call: either GDI+ objects or the GDI font.
class TextEngine {
 public:
  // Keeps references to the canvas, font and arguments, so these must outlive the engine. When
  // GDI+ is not wanted, or its font cannot be made, gfont_ stays null and Measure and Draw both
  // take the GDI branch.
  TextEngine(TCanvas& canvas, TFont& font, const TGlowDrawArgs& a, bool gdip) : canvas_(canvas), font_(font), a_(a) {
    if (!gdip) return;
    family_ = std::make_unique<Gdiplus::FontFamily>(font.Name().c_str());
    int style = 0;
    if (font.Style() & fsBold) style |= Gdiplus::FontStyleBold;
    if (font.Style() & fsItalic) style |= Gdiplus::FontStyleItalic;
    if (font.Style() & fsUnderline) style |= Gdiplus::FontStyleUnderline;
    // A family may exist yet lack the wanted style, such as bold, so that is tested too before
    // settling for Arial.
    if (family_->GetLastStatus() != Gdiplus::Ok || !family_->IsStyleAvailable(style))
      family_ = std::make_unique<Gdiplus::FontFamily>(L"Arial");
    // At least one point, since GDI+ refuses a font of size zero.
    const float size = static_cast<float>(max(1, font.Size()));
    gfont_ = std::make_unique<Gdiplus::Font>(family_.get(), size, style, Gdiplus::UnitPoint);
    if (gfont_->GetLastStatus() != Gdiplus::Ok) {
      gfont_.reset();
      return;
    }
    format_ = std::make_unique<Gdiplus::StringFormat>(a.wordWrap ? 0 : Gdiplus::StringFormatFlagsNoWrap);
    const TButtonLayout l = a.layout;
    format_->SetAlignment(l == blGlyphLeftAdjusted    ? Gdiplus::StringAlignmentNear
                          : l == blGlyphRightAdjusted ? Gdiplus::StringAlignmentFar
                                                      : Gdiplus::StringAlignmentCenter);
    format_->SetLineAlignment(l == blGlyphTopAdjusted      ? Gdiplus::StringAlignmentNear
                              : l == blGlyphBottomAdjusted ? Gdiplus::StringAlignmentFar
                                                           : Gdiplus::StringAlignmentCenter);
    // Hides the "&" and underlines the letter after it, as DrawText does by default on the GDI
    // branch.
    format_->SetHotkeyPrefix(Gdiplus::HotkeyPrefixShow);
    format_->SetTrimming(static_cast<Gdiplus::StringTrimming>(a.trimming));
  }
  bool Gdip() const { return gfont_ != nullptr; }

  // Size of the text within the given box, zero for empty text or a failed GDI+ call. The GDI
  // branch lets DT_CALCRECT resize the rectangle and draws nothing.
  SIZE Measure(const std::wstring& text, int boxW, int boxH) {
    if (text.empty()) return SIZE{0, 0};
    if (Gdip()) {
      Gdiplus::Graphics g(canvas_.Handle());
      Gdiplus::RectF box(0, 0, static_cast<float>(boxW), static_cast<float>(boxH)), out;
      if (g.MeasureString(text.c_str(), static_cast<INT>(text.size()), gfont_.get(), box, format_.get(), &out) !=
          Gdiplus::Ok)
        return SIZE{0, 0};
      // Rounds up, so that 41.2 becomes 42 while 41.0 stays 41; cutting off the fraction could
      // make the box too narrow for its text.
      return SIZE{static_cast<LONG>(out.Width + 0.999f), static_cast<LONG>(out.Height + 0.999f)};
    }
    canvas_.Font().Assign(font_);
    RECT r{0, 0, boxW, boxH};
    canvas_.DrawText(text, r, DT_CALCRECT | (a_.wordWrap ? DT_WORDBREAK : DT_SINGLELINE));
    return SIZE{r.right - r.left, r.bottom - r.top};
  }

  // `textH` is the height from Measure and matters only for wrapped GDI text. With `hasNotes` the
  // box already fits the caption, so a left-adjusted caption is not centred again.
  void Draw(const std::wstring& text, const LayoutRect& box, TColor color, int textH, bool hasNotes) {
    if (text.empty()) return;
    if (Gdip()) {
      Gdiplus::Graphics g(canvas_.Handle());
      g.SetTextRenderingHint(a_.antiAlias == aaAntiAlias ? Gdiplus::TextRenderingHintAntiAliasGridFit
                                                         : Gdiplus::TextRenderingHintClearTypeGridFit);
      Gdiplus::SolidBrush brush(Argb(color));
      Gdiplus::RectF r(static_cast<float>(box.left), static_cast<float>(box.top),
                       static_cast<float>(box.right - box.left), static_cast<float>(box.bottom - box.top));
      g.DrawString(text.c_str(), static_cast<INT>(text.size()), gfont_.get(), r, format_.get(), &brush);
      return;
    }
    canvas_.Font().Assign(font_);
    canvas_.Font().SetColor(color);
    ::SetBkMode(canvas_.Handle(), TRANSPARENT);
    RECT r{box.left, box.top, box.right, box.bottom};
    UINT flags = a_.wordWrap ? DT_WORDBREAK : DT_SINGLELINE;
    switch (a_.layout) {
      case blGlyphLeft: flags |= DT_VCENTER; break;
      case blGlyphTop:
      case blGlyphRight:
      case blGlyphBottom: flags |= DT_CENTER | DT_VCENTER; break;
      case blGlyphLeftAdjusted:
        r.left += 2;
        if (!hasNotes) flags |= DT_VCENTER;
        break;
      case blGlyphRightAdjusted: flags |= DT_RIGHT | DT_VCENTER; break;
      case blGlyphTopAdjusted: flags |= DT_CENTER; break;
      case blGlyphBottomAdjusted: flags |= DT_CENTER | DT_BOTTOM; break;
    }
    // DrawText centres vertically only single lines: a wrapped caption is
    // moved by hand.
    if (a_.wordWrap && textH > 0) {
      // In a box of 30 with text of 14 the top moves down by 8. Text taller than the box starts at
      // its top instead of above it.
      const int boxH = r.bottom - r.top;
      if (a_.layout == blGlyphBottomAdjusted)
        r.top = r.bottom - textH;
      else if (a_.layout != blGlyphTopAdjusted && !(a_.layout == blGlyphLeftAdjusted && hasNotes))
        r.top += max(0, (boxH - textH) / 2);
      flags &= ~static_cast<UINT>(DT_VCENTER | DT_BOTTOM);
    }
    canvas_.DrawText(text, r, flags);
  }

 private:
  TCanvas& canvas_;
  TFont& font_;
  const TGlowDrawArgs& a_;
  std::unique_ptr<Gdiplus::FontFamily> family_;
  std::unique_ptr<Gdiplus::Font> gfont_;
  std::unique_ptr<Gdiplus::StringFormat> format_;
};

// Draws a triangle three steps deep, pointing down for ddDown and otherwise right, with a white
// pixel at both ends of each step. It uses plain GDI, so it appears even when GDI+ could not
// start.
void DrawArrow(HDC dc, int left, int top, TDropDownDirection dir, bool enabled) {
  const COLORREF ink = enabled ? RGB(0, 0, 0) : RGB(0x80, 0x80, 0x80);
  for (int i = 0; i < 3; ++i) {
    const int from = i, to = 4 - i;  // 5, 3 and 1 pixels
    for (int k = from; k <= to; ++k) {
      if (dir == ddDown)
        ::SetPixelV(dc, left + k, top + i, ink);
      else
        ::SetPixelV(dc, left + i, top + k, ink);
    }
    if (dir == ddDown) {
      ::SetPixelV(dc, left + from - 1, top + i, RGB(255, 255, 255));
      ::SetPixelV(dc, left + to + 1, top + i, RGB(255, 255, 255));
    } else {
      ::SetPixelV(dc, left + i, top + from - 1, RGB(255, 255, 255));
      ::SetPixelV(dc, left + i, top + to + 1, RGB(255, 255, 255));
    }
  }
}

}  // namespace

// Tells whether GDI+ can draw this font: text smoothing is on, GDI+ runs, the font is scalable and
// not a device font, and GDI+ knows the family. As a side effect the canvas's font becomes `font`,
// and it is selected into the device context.
bool GlowUsesGdiplusText(TCanvas& canvas, TFont& font, TAntiAlias antiAlias) {
  if (antiAlias == aaNone || !ui::EnsureGdiplus()) return false;
  canvas.Font().Assign(font);
  TEXTMETRICW tm{};
  HDC dc = canvas.Handle();
  ::SelectObject(dc, canvas.Font().Handle());
  if (!::GetTextMetricsW(dc, &tm)) return false;
  if (!(tm.tmPitchAndFamily & TMPF_VECTOR) || (tm.tmPitchAndFamily & TMPF_DEVICE)) return false;
  Gdiplus::FontFamily family(font.Name().c_str());
  return family.GetLastStatus() == Gdiplus::Ok && family.IsAvailable();
}

GlowSize DrawButton(TCanvas& canvas, const TGlowDrawArgs& a) {
  const RECT& rc = a.rect;
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  RECT main = rc, part = rc;
  if (a.dropDown) {
    if (a.dropDownPosition == dpRight) {
      // With a width of 100 the main part covers 0 to 87 and the drop-down part 87 to 100. The max
      // keeps the main part from getting a negative width on a very narrow button.
      main.right = max(rc.left, rc.right - 13);
      part.left = main.right;
    } else {
      main.bottom = max(rc.top, rc.bottom - 13);
      part.top = main.bottom;
    }
  }
  const bool hasNotes = a.notes && a.notes->Count() > 0;
  // Notes force the left-adjusted layout whatever was asked for. The copy in `args` carries it to
  // the text engine, so use `layout` or `args.layout` below, not `a.layout`.
  const TButtonLayout layout = hasNotes ? blGlyphLeftAdjusted : a.layout;
  TGlowDrawArgs args = a;
  args.layout = layout;
  HDC dc = canvas.Handle();
  const bool gdipOk = ui::EnsureGdiplus();

  if (!a.measureOnly && !a.skipBackground && width > 0 && height > 0 && gdipOk) {
    Gdiplus::Graphics g(dc);
    if (a.dropDown && a.dropDownSplit && a.pressedColours) {
      RECT dropPart = part;
      // Starts one pixel further right than the part itself, leaving that column to the separator
      // line drawn near the end.
      if (a.dropDownPosition == dpRight) dropPart.left = rc.right - 12;
      // Exactly one of the two faces is darkened: the drop-down part when arrowState is 2, else
      // the main part. The main face goes first because its lower gradient can spill into a
      // drop-down part below it.
      DrawFace(g, dc, main, args, a.arrowState != 2);
      DrawFace(g, dc, dropPart, args, a.arrowState == 2);
    } else {
      DrawFace(g, dc, rc, args, false);
    }
    if (a.borderVisible) {
      g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
      DrawOutline(g, rc, args);
    }
  }
  if (!a.measureOnly && a.focusBorder && gdipOk) {
    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    DrawFocusBorder(g, rc, a.rounded);
  }

  const Glyph glyph = ChooseGlyph(a);
  const std::wstring caption = PrepareGlowCaption(a.caption, a.glyphWidth > 0 && a.glyphHeight > 0);
  const bool hasCaption = !caption.empty();
  const bool hasGlyph = glyph.width > 0 && glyph.height > 0;
  int gw = glyph.width, gh = glyph.height;
  // Spacing is added to the glyph only when there is a caption to keep away from: a 16 pixel glyph
  // with spacing 2 takes up 18. The `glyph` sizes stay unpadded, as the drawing below needs them.
  if (hasCaption && hasGlyph) {
    if (layout == blGlyphLeft || layout == blGlyphLeftAdjusted) gw += a.spacing;
    if (layout == blGlyphTop || layout == blGlyphTopAdjusted) gh += a.spacing;
  }

  TFont font;
  // A copy, because the canvas's own font, which may be the source here, is replaced during the
  // measuring below.
  font.Assign(a.font ? *a.font : canvas.Font());
  const TColor textColor = a.enabled ? font.Color() : static_cast<TColor>(0x808080);
  const bool gdipText = GlowUsesGdiplusText(canvas, font, a.antiAlias);
  TextEngine engine(canvas, font, args, gdipText);
  const int W = main.right - main.left, H = main.bottom - main.top;
  // For measuring, the box is so large that ordinary captions do not wrap. For painting, the
  // caption is fitted to the main part, so the returned size can differ between the two modes.
  const SIZE text = a.measureOnly ? engine.Measure(caption, 4096, 4096) : engine.Measure(caption, W, H);

  SIZE notesSize{0, 0};
  std::wstring notesText;
  TFont notesFont;
  if (a.notesFont)
    notesFont.Assign(*a.notesFont);
  else {
    notesFont.SetName(L"Tahoma");
    notesFont.SetSize(8);
  }
  if (hasNotes) {
    for (int i = 0; i < a.notes->Count(); ++i) notesText += (i ? L"\r\n" : L"") + (*a.notes)[i];
    canvas.Font().Assign(notesFont);
    // The 2 pixels match the left indent the notes get when drawn, and the max keeps the wrapping
    // width positive on a narrow button.
    RECT r{0, 0, a.measureOnly ? 4096 : max(1, W - gw - 2), 4096};
    if (!notesText.empty()) canvas.DrawText(notesText, r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    notesSize = SIZE{r.right - r.left, notesText.empty() ? 0 : r.bottom - r.top};
  }

  const GlowSize content =
      GlowContentSize(layout, hasCaption, text.cx, text.cy, gw, gh, a.spacing, notesSize.cx, notesSize.cy);
  if (a.measureOnly) return content;

  // Placement is relative to the main part, so the text box and the glyph position are shifted by
  // its corner before use.
  const GlowPlacement place = PlaceGlowContent(layout, W, H, gw, gh, text.cx, text.cy, hasCaption, !engine.Gdip());
  LayoutRect box = place.text;
  box.left += main.left;
  box.right += main.left;
  box.top += main.top;
  box.bottom += main.top;
  if (hasNotes) {
    // Caption and notes as one block centred in the box.
    const int block = text.cy + a.spacing + notesSize.cy;
    // In a box 60 high, a caption of 16, spacing of 2 and notes of 26 make a block of 44, which
    // starts 8 down. A block too tall for the box starts at its top.
    const int top = box.top + max(0, (box.bottom - box.top - block) / 2);
    LayoutRect captionBox{box.left, top, box.right, top + text.cy};
    engine.Draw(caption, captionBox, textColor, text.cy, true);
    RECT nr{box.left + 2, top + text.cy + a.spacing, box.right, box.bottom};
    // Saving and restoring takes the notes font, colour and background mode out of the device
    // context again, before notesFont is destroyed.
    const int saved = ::SaveDC(dc);
    ::SelectObject(dc, notesFont.Handle());
    ::SetTextColor(dc, ColorToRGB(notesFont.Color()));
    ::SetBkMode(dc, TRANSPARENT);
    ::DrawTextW(dc, notesText.c_str(), static_cast<int>(notesText.size()), &nr, DT_WORDBREAK | DT_NOPREFIX);
    ::RestoreDC(dc, saved);
  } else {
    engine.Draw(caption, box, textColor, text.cy, false);
  }

  if (hasGlyph) {
    const int gx = main.left + place.glyphX, gy = main.top + place.glyphY;
    const RECT target{gx, gy, gx + glyph.width, gy + glyph.height};
    if (glyph.bitmap) {
      canvas.StretchDraw(target, *a.glyphBitmap);
    } else if (glyph.picture) {
      a.picture->Draw(canvas, target);
    } else if (glyph.image) {
      // Only a corner is passed here, so a forced glyph size affects an image's placement but is
      // not handed on to its drawing.
      a.images->Draw(canvas, gx, gy, a.imageIndex, a.imageEnabled);
    }
  }

  if (a.dropDown) {
    if (a.dropDownSplit && a.pressedColours) {
      HPEN pen = ::CreatePen(PS_SOLID, 1, ColorToRGB(a.border));
      HGDIOBJ old = ::SelectObject(dc, pen);
      if (a.dropDownPosition == dpRight) {
        ::MoveToEx(dc, part.left, part.top + 1, nullptr);
        ::LineTo(dc, part.left, part.bottom - 1);
      } else {
        ::MoveToEx(dc, part.left + 1, part.top, nullptr);
        ::LineTo(dc, part.right - 1, part.top);
      }
      ::SelectObject(dc, old);
      ::DeleteObject(pen);
    }
    const int pw = part.right - part.left, ph = part.bottom - part.top;
    // Centres the five pixel wide arrow: in a part 13 wide it starts 4 in.
    const int ax = part.left + (pw - 5) / 2;
    int ay;
    // Beside a caption the arrow follows the text instead of the part's middle: at height 30 with
    // text of 16, ay is 15, eight pixels above the bottom of a centred caption.
    if (a.dropDownPosition == dpBottom || !hasCaption)
      ay = part.top + (ph - 3) / 2 + 1;
    else
      ay = rc.top + (height + text.cy) / 2 - 8;
    DrawArrow(dc, ax, ay, a.dropDownDirection, a.enabled);
  }
  return content;
}

}  // namespace ui
