/*
 * Works out in plain integer arithmetic where a button's caption and glyph go, and how large the
 * button must be to hold them. The functions share no state and don't call each other; the caller
 * carries results between them. Placement works inward from a given area, while sizing works
 * outward: GlowContentSize measures the content and GlowAutoSize pads it.
 */
#include "ui/core/glow_layout.h"

#include <algorithm>

namespace ui {

using std::max;

GlowPlacement PlaceGlowContent(TButtonLayout layout, int W, int H, int GW, int GH, int tw, int th, bool hasCaption,
                               bool gdiText) {
  GlowPlacement p;
  // A negative size collapses to zero, so the box is never inverted: W 20 and GW 30 under
  // blGlyphLeftAdjusted ask for width -12 and get left = right = 32.
  auto box = [&](int x, int y, int w, int h) { p.text = LayoutRect{x, y, x + max(0, w), y + max(0, h)}; };
  if (!hasCaption) {
    box(0, 0, W, H);
    p.glyphX = max(0, (W - GW) / 2);
    p.glyphY = max(0, (H - GH) / 2);
    return p;
  }
  const int tx = (W - tw) / 2;
  const int centredY = max(0, (H - GH) / 2);
  switch (layout) {
    case blGlyphLeft:
      if (gdiText) {
        p.glyphX = max(2, (W - tw - GW) / 2);
        box(p.glyphX + GW, 0, W - p.glyphX - GW, H);
      } else {
        box(GW + 2, 0, W - GW - 2, H);
        p.glyphX = max(2, tx - GW / 2);
      }
      p.glyphY = centredY;
      break;
    case blGlyphTop:
      box(0, GH, W, H - GH - 2);
      p.glyphX = max(0, (W - GW) / 2);
      p.glyphY = max(2, max(0, (H - GH - 2 - th) / 2));
      if (gdiText) p.glyphY -= 4;
      break;
    case blGlyphRight: {
      box(2, 0, W - GW - 4, H);
      // The glyph follows the centred caption unless that would push it out: W 100, GW 20, tw 40
      // give 18 + 40 + 4 = 62, but tw 90 gives 94, past 80, so it goes to 78.
      int x = max(0, (W - GW - 4 - tw) / 2) + tw + 4;
      if (x > W - GW) x = W - GW - 2;
      p.glyphX = x;
      p.glyphY = centredY;
      break;
    }
    case blGlyphBottom: {
      box(0, 2, W, H - GH - 2);
      p.glyphX = max(0, (W - GW) / 2);
      int y = max(0, (H - GH - 2 - th) / 2) + th + (gdiText ? 5 : 2);
      if (y > H - GH) y = H - GH - 2;
      p.glyphY = y;
      break;
    }
    case blGlyphLeftAdjusted:
      box(GW + 2, 0, W - GW - 2, H);
      p.glyphX = 2;
      p.glyphY = centredY;
      break;
    case blGlyphRightAdjusted:
      box(2, 0, W - GW - 4, H);
      p.glyphX = W - GW - 2;
      p.glyphY = centredY;
      break;
    case blGlyphTopAdjusted:
      box(0, GH, W, H - GH - 2);
      p.glyphX = max(0, (W - GW) / 2);
      p.glyphY = 2;
      break;
    case blGlyphBottomAdjusted: {
      box(0, 2, W, H - GH - 2 - (gdiText ? 2 : 0));
      p.glyphX = max(0, (W - GW) / 2);
      // With H 60, GH 10 and th 10 the glyph sits at 42, or at 48 for GDI text; with GH 20, 42 is
      // past 40, so it moves to 38.
      int y = H / 2 + th + 2;
      if (gdiText || y > H - GH) y = H - GH - 2;
      p.glyphY = y;
      break;
    }
  }
  return p;
}

// Heights add up when glyph and caption are stacked, widths when they are side by side; notes
// count only side by side. A 40x10 caption, 20x20 glyph, spacing 4 and 60x8 notes give 44x34
// stacked, 84x24 otherwise.
GlowSize GlowContentSize(TButtonLayout layout, bool hasCaption, int tw, int th, int GW, int GH, int spacing, int notesW,
                         int notesH) {
  if (!hasCaption) return {GW, GH};
  switch (layout) {
    case blGlyphTop:
    case blGlyphBottom:
    case blGlyphTopAdjusted:
    case blGlyphBottomAdjusted: return {max(tw + spacing, GW + spacing), th + GH + spacing};
    default: return {max(notesW, tw) + GW + spacing, max(th + spacing + notesH, GH + spacing)};
  }
}

GlowSize GlowAutoSize(GlowSize content, int spacing, int marginHorz, int marginVert, bool dropDown,
                      bool dropDownBottom) {
  GlowSize s{3 * spacing + content.width + 2 * marginHorz + 2, 2 * spacing + content.height + 2 * marginVert};
  if (dropDown) (dropDownBottom ? s.height : s.width) += 13;
  return s;
}

std::wstring PrepareGlowCaption(const std::wstring& caption, bool explicitGlyphSize) {
  std::wstring out;
  out.reserve(caption.size());
  for (size_t i = 0; i < caption.size(); ++i) {
    // A backslash at the very end has no letter after it and is copied as it stands.
    if (caption[i] == L'\\' && i + 1 < caption.size() && (caption[i + 1] == L'n' || caption[i + 1] == L'N')) {
      if (explicitGlyphSize)
        out += L' ';
      else
        out += L"\r\n";
      ++i;
      continue;
    }
    out += caption[i];
  }
  return out;
}

}  // namespace ui
