/*
 * Draws smooth text by letting GDI paint it white on black at the mask's scale, reducing that to a
 * coverage mask, and blending a colour or a foreground bitmap through the mask onto the canvas.
 * TAAFontEx::TextOut alters the mask between those steps for its effects and lays the shadow down
 * before the text. The angle travels in escapement_, in tenths of a degree: it must be set before
 * Measure or DrawMask runs and is put back to 0 afterwards, so that later plain calls stay level.
 */
#include "ui/aa_font.h"

#include <algorithm>
#include <cmath>

#include "framework/gdi_handles.h"

namespace ui {

namespace {

// The canvas font, `scale` times as large (and turned by `escapement`
// tenths of a degree when not 0).
HFONT ScaledFont(TFont& font, int scale, int escapement, bool useEscapement) {
  // The caller owns the returned font and must delete it after selecting it out.
  LOGFONTW lf{};
  ::GetObjectW(font.Handle(), sizeof lf, &lf);
  // Multiplying keeps the sign, which tells GDI whether the height means the cell or the
  // character; a width of 0 stays 0 and leaves the choice to GDI.
  lf.lfHeight *= scale;
  lf.lfWidth *= scale;
  if (useEscapement) lf.lfEscapement = lf.lfOrientation = escapement;
  // GDI's own smoothing stays off because the grey levels come from the downsampling; both
  // together would soften the edges twice.
  lf.lfQuality = NONANTIALIASED_QUALITY;
  return ::CreateFontIndirectW(&lf);
}

}  // namespace

// Gives the size of the upright box around the text and the place inside it where drawing must
// start. Without a canvas or text both stay at their defaults.
TAAFont::Extent TAAFont::Measure(const std::wstring& text) {
  Extent e;
  if (!canvas_ || text.empty()) return e;
  TFont& font = canvas_->Font();
  const int scale = mask_.Scale();
  const int escapement = escapement_;
  // Measured level even for turned text, since GDI reports the extent along the baseline; the turn
  // is worked out below.
  HFONT big = ScaledFont(font, scale, 0, true);
  HDC screen = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(screen, big);
  SIZE s{0, 0};
  ::GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &s);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  ::DeleteObject(big);
  // Rounded up so that no partly covered pixel is cut off: at a scale of 4, 41 becomes 44 / 4 =
  // 11.
  int w = (s.cx + scale - 1) / scale, h = (s.cy + scale - 1) / scale;
  // The extent leaves out the lean of the last italic letter, so 0.3 of the average letter width
  // is added: 5 letters 50 wide get 3 more.
  if (font.Style() & fsItalic) w += static_cast<int>(std::lround(static_cast<double>(w) / text.size() * 0.3));
  e.size = SIZE{w, h};
  if (escapement != 0) {
    const double a = escapement * 3.14159265358979323846 / 1800.0;
    const double cx = w / 2.0, cy = h / 2.0;
    const double px[4] = {0, static_cast<double>(w), static_cast<double>(w), 0};
    const double py[4] = {0, 0, static_cast<double>(h), static_cast<double>(h)};
    int rx[4], ry[4];
    for (int i = 0; i < 4; ++i) {
      // Counter-clockwise on the screen, whose y axis points down.
      const double dx = px[i] - cx, dy = py[i] - cy;
      // The corners turn about the centre of the box. For 40 x 10 at 90 degrees the top left
      // corner (0, 0) goes to (15, 25), and the four corners span 15 to 25 across and -15 to 25
      // down, giving a size of 10 x 40.
      rx[i] = static_cast<int>(std::lround(cx + dx * std::cos(a) + dy * std::sin(a)));
      ry[i] = static_cast<int>(std::lround(cy - dx * std::sin(a) + dy * std::cos(a)));
    }
    const int minX = *std::min_element(rx, rx + 4), maxX = *std::max_element(rx, rx + 4);
    const int minY = *std::min_element(ry, ry + 4), maxY = *std::max_element(ry, ry + 4);
    e.size = SIZE{maxX - minX, maxY - minY};
    // Corner 0 is the top left of the level text, which is TextOut's reference point; in the
    // example above it lies at (0, 40), the bottom of the box, from where the text runs upwards.
    e.offset = POINT{rx[0] - minX, ry[0] - minY};
  }
  return e;
}

SIZE TAAFont::TextExtent(const std::wstring& text) { return Measure(text).size; }

void TAAFont::DrawMask(const std::wstring& text, int x, int y) {
  const Extent e = Measure(text);
  const int scale = mask_.Scale();
  // At least one pixel each way, so there is a bitmap to work on even for empty text; the mask
  // itself still gets the measured size.
  const int w = std::max<int>(1, e.size.cx * scale), h = std::max<int>(1, e.size.cy * scale);
  TBitmap work(w, h);
  HDC dc = work.Canvas().Handle();
  RECT all{0, 0, w, h};
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  if (canvas_ && !text.empty()) {
    HFONT big = ScaledFont(canvas_->Font(), scale, escapement_, true);
    HGDIOBJ old = ::SelectObject(dc, big);
    ::SetTextColor(dc, RGB(255, 255, 255));
    ::SetBkMode(dc, TRANSPARENT);
    ::TextOutW(dc, (x + e.offset.x) * scale, (y + e.offset.y) * scale, text.c_str(), static_cast<int>(text.size()));
    ::SelectObject(dc, old);
    ::DeleteObject(big);
  }
  ::GdiFlush();
  const TBitmap& pixels = work;
  mask_.DownSample(e.size.cx, e.size.cy, [&](int sx, int sy) -> uint8_t {
    // Samples past the bitmap's edge count as background.
    if (sx >= w || sy >= h) return 0;
    // White on black without smoothing leaves the three channels equal, so the green byte alone
    // serves as the coverage.
    return pixels.ScanLine(sy)[sx * 3 + 1];
  });
}

namespace {

// The canvas pixels under the mask, or the brush colour when the brush is
// solid; blended by `colourAt`, then copied back.
template <typename ColourAt>
void BlendInto(TCanvas& canvas, int x, int y, const TAAMask& mask, int alpha, ColourAt colourAt) {
  const int w = mask.Width(), h = mask.Height();
  if (w <= 0 || h <= 0) return;
  TBitmap work(w, h);
  HDC dc = canvas.Handle();
  HDC wdc = work.Canvas().Handle();
  // With a solid brush the whole rectangle of the mask is painted over, not just the letters; with
  // any other style the text goes over what the canvas already shows.
  if (canvas.Brush().Style() == TBrushStyle::bsSolid) {
    HBRUSH b = ::CreateSolidBrush(ColorToRGB(canvas.Brush().Color()));
    RECT all{0, 0, w, h};
    ::FillRect(wdc, &all, b);
    ::DeleteObject(b);
  } else {
    ::BitBlt(wdc, 0, 0, w, h, dc, x, y, SRCCOPY);
  }
  ::GdiFlush();
  alpha = std::clamp(alpha, 0, 100);
  for (int r = 0; r < h; ++r) {
    uint8_t* px = work.ScanLine(r);
    const uint8_t* m = mask.ScanLine(r);
    for (int c = 0; c < w; ++c) {
      const COLORREF col = colourAt(c, r);
      // Bitmap rows store blue, green, red, the reverse of a COLORREF.
      px[c * 3 + 0] = AABlendChannel(px[c * 3 + 0], GetBValue(col), m[c], alpha);
      px[c * 3 + 1] = AABlendChannel(px[c * 3 + 1], GetGValue(col), m[c], alpha);
      px[c * 3 + 2] = AABlendChannel(px[c * 3 + 2], GetRValue(col), m[c], alpha);
    }
  }
  ::BitBlt(dc, x, y, w, h, wdc, 0, 0, SRCCOPY);
}

}  // namespace

void TAAFont::Blend(int x, int y, const TAAMask& mask, int alpha, TColor colour) {
  if (!canvas_) return;
  const COLORREF rgb = ColorToRGB(colour);
  BlendInto(*canvas_, x, y, mask, alpha, [rgb](int, int) { return rgb; });
}

void TAAFont::BlendEx(int x, int y, const TAAMask& mask, int alpha, TBitmap& fore) {
  if (!canvas_) return;
  // The foreground is read at the mask's coordinates, three bytes a pixel, so another size or
  // format would read the wrong bytes or run past a row.
  if (fore.Width() != mask.Width() || fore.Height() != mask.Height() || fore.PixelFormat() != TPixelFormat::pf24bit)
    throw EInvalidForeBmp();
  BlendInto(*canvas_, x, y, mask, alpha, [&fore](int c, int r) {
    const uint8_t* p = fore.ScanLine(r) + c * 3;
    return RGB(p[2], p[1], p[0]);
  });
}

// Gives 0 to n - 1. The distribution needs its upper bound not below its lower one, hence the
// separate answer for n of 0 or less.
int TAAFontEx::Rand(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(random_); }

SIZE TAAFontEx::TextExtent(const std::wstring& text) {
  SIZE s{0, 0};
  if (!canvas_) return s;
  // Effect is used here without Clamp, so the angle is limited on the spot; 90 degrees become 900
  // tenths.
  escapement_ = std::clamp(Effect.angle, -360, 360) * 10;
  s = TAAFont::TextExtent(text);
  escapement_ = 0;
  if (Effect.shadow) {
    // The shadow widens the box by its offset whichever way it falls: 40 x 10 with offsets -3 and
    // 2 needs 43 x 12.
    s.cx += std::abs(Effect.shadowOffsetX);
    s.cy += std::abs(Effect.shadowOffsetY);
  }
  return s;
}

// Returns false when one plain colour will do, so the caller can blend with the font colour. A
// texture takes precedence over a gradient, and noise is added to either, or to the font colour
// when neither is used.
bool TAAFontEx::FillForeground(TBitmap& fore, const TAAMask& mask) {
  const int w = mask.Width(), h = mask.Height();
  const bool texture = Effect.texture && !TexturePicture.Empty();
  const bool noise = Effect.noise > 0;
  if (!texture && !Effect.gradual && !noise) return false;
  fore.SetPixelFormat(TPixelFormat::pf24bit);
  fore.SetSize(w, h);
  const COLORREF fontColour = ColorToRGB(canvas_->Font().Color());
  if (texture) {
    TCanvas& fc = fore.Canvas();
    // The font colour goes underneath, so it shows wherever the texture does not reach.
    fc.Brush().SetColor(static_cast<TColor>(fontColour));
    fc.FillRect(RECT{0, 0, w, h});
    const TGraphic& g = *TexturePicture.Graphic();
    // A size of 0 would keep the tiling loops from ever advancing.
    const int pw = std::max(1, g.Width()), ph = std::max(1, g.Height());
    switch (Effect.textureMode) {
      case tmTiled:
        for (int ty = 0; ty < h; ty += ph)
          for (int tx = 0; tx < w; tx += pw) g.Draw(fc, RECT{tx, ty, tx + pw, ty + ph});
        break;
      case tmStretched: g.Draw(fc, RECT{0, 0, w, h}); break;
      case tmCenter: {
        // A texture larger than the text gets a negative origin and is cropped on both sides.
        const int ox = (w - pw) / 2, oy = (h - ph) / 2;
        g.Draw(fc, RECT{ox, oy, ox + pw, oy + ph});
        break;
      }
      case tmNormal: g.Draw(fc, RECT{0, 0, pw, ph}); break;
    }
    ::GdiFlush();
  } else if (Effect.gradual) {
    const std::vector<TColorRef> line =
        AAGradualLine(Effect.gradualStyle, Effect.gradualStart, Effect.gradualEnd, w, h);
    const bool horizontal = AAGradualHorizontal(Effect.gradualStyle);
    for (int r = 0; r < h; ++r) {
      uint8_t* p = fore.ScanLine(r);
      for (int c = 0; c < w; ++c) {
        // The gradient varies along one axis only, so a single line of colours serves every row or
        // every column.
        const TColorRef col = line[static_cast<size_t>(horizontal ? c : r)];
        p[c * 3] = static_cast<uint8_t>(BlueOf(col));
        p[c * 3 + 1] = static_cast<uint8_t>(GreenOf(col));
        p[c * 3 + 2] = static_cast<uint8_t>(RedOf(col));
      }
    }
  } else {
    // Centres the noise on the colour: a noise of 20 shifts each channel by -10 to 9.
    const int half = Effect.noise / 2;
    for (int r = 0; r < h; ++r) {
      uint8_t* p = fore.ScanLine(r);
      for (int c = 0; c < w; ++c) {
        p[c * 3] = static_cast<uint8_t>(std::clamp(GetBValue(fontColour) + Rand(Effect.noise) - half, 0, 255));
        p[c * 3 + 1] = static_cast<uint8_t>(std::clamp(GetGValue(fontColour) + Rand(Effect.noise) - half, 0, 255));
        p[c * 3 + 2] = static_cast<uint8_t>(std::clamp(GetRValue(fontColour) + Rand(Effect.noise) - half, 0, 255));
      }
    }
    // Leaves here because the noise is already in; the pass below would add it a second time.
    return true;
  }
  if (noise) {
    const int half = Effect.noise / 2;
    for (int r = 0; r < h; ++r) {
      uint8_t* p = fore.ScanLine(r);
      // Each byte gets its own random shift, so the noise changes the hue as well as the
      // brightness.
      for (int i = 0; i < w * 3; ++i) p[i] = static_cast<uint8_t>(std::clamp(p[i] + Rand(Effect.noise) - half, 0, 255));
    }
  }
  return true;
}

void TAAFontEx::TextOut(int x, int y, const std::wstring& text) {
  if (!canvas_ || text.empty()) return;
  // Works on a clamped copy, leaving the caller's settings as they were.
  TAAEffectValues e = Effect;
  e.Clamp();
  const TBrushStyle savedBrush = canvas_->Brush().Style();
  // The turned font and the brush style last only for this call, also when
  // it fails half way.
  struct Restore {
    TCanvas& c;
    TBrushStyle b;
    int& escapement;
    ~Restore() {
      escapement = 0;
      c.Brush().SetStyle(b);
    }
  } restore{*canvas_, savedBrush, escapement_};
  escapement_ = e.angle * 10;
  // Text and shadow both stay at or beyond x and y: an offset of -3 moves the text 3 right and
  // leaves the shadow at x, while 4 leaves the text and moves the shadow. This agrees with the
  // size TextExtent gives.
  int tx = x, ty = y, sx = x, sy = y;
  if (e.shadow) {
    if (e.shadowOffsetX < 0)
      tx += -e.shadowOffsetX;
    else
      sx += e.shadowOffsetX;
    if (e.shadowOffsetY < 0)
      ty += -e.shadowOffsetY;
    else
      sy += e.shadowOffsetY;
  }
  DrawMask(text, 0, 0);
  // Outline, spray and mirroring come before the shadow takes its copy, so the shadow has the same
  // shape as the text.
  if (e.outline) mask_.Outline();
  if (e.spray > 0) mask_.Spray(e.spray, [this](int n) { return Rand(n); });
  if (e.horzMirror) mask_.HorzMirror();
  if (e.vertMirror) mask_.VertMirror();
  if (e.shadow) {
    TAAMask shadow = mask_;
    if (e.shadowBlur > 0) shadow.Blur(e.shadowBlur);
    // The two opacities multiply: 80 and 50 percent give 40.
    Blend(sx, sy, shadow, e.alpha * e.shadowAlpha / 100, static_cast<TColor>(e.shadowColor));
    // A solid brush would now paint its colour over the shadow when the text is blended; Restore
    // puts the style back.
    canvas_->Brush().SetStyle(TBrushStyle::bsClear);
  }
  // Blurred only after the shadow's copy was taken, so the two blurs do not add up.
  if (e.blur > 0) mask_.Blur(e.blur);
  TBitmap fore;
  const TAAEffectValues keep = Effect;
  // FillForeground reads Effect itself, so the clamped values stand in for it during the call.
  Effect = e;
  const bool filled = FillForeground(fore, mask_);
  Effect = keep;
  if (filled)
    BlendEx(tx, ty, mask_, e.alpha, fore);
  else
    Blend(tx, ty, mask_, e.alpha, canvas_->Font().Color());
}

}  // namespace ui
