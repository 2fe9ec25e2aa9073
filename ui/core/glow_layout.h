#pragma once
// The glow button's face geometry, apart from the drawing: where caption and
// glyph go for each layout, the content size auto-sizing uses, the caption's
// line breaks and the drop-down part's hit test.
#include <string>

#include "ui/core/skin_layout.h"

namespace ui {

enum TButtonLayout : int {
  blGlyphLeft,
  blGlyphTop,
  blGlyphRight,
  blGlyphBottom,
  blGlyphLeftAdjusted,
  blGlyphRightAdjusted,
  blGlyphTopAdjusted,
  blGlyphBottomAdjusted,
};

struct GlowPlacement {
  LayoutRect text;  // left, top, right, bottom of the caption's box
  int glyphX = 0;
  int glyphY = 0;
};

// The caption box and glyph position inside a main part of width x height
// for a glyph of glyphW x glyphH (after spacing was added) and a caption
// measured textW x textH. `gdiText`: the plain-GDI text path, which centres
// glyph and caption together for blGlyphLeft. Without a caption the glyph is
// centred whatever the layout.
GlowPlacement PlaceGlowContent(TButtonLayout layout, int width, int height, int glyphW, int glyphH, int textW,
                               int textH, bool hasCaption, bool gdiText);

struct GlowSize {
  int width = 0;
  int height = 0;
  bool operator==(const GlowSize&) const = default;
};

// The content size DrawButton reports: the glyph alone without a caption,
// else caption, notes and glyph by the layout's direction.
GlowSize GlowContentSize(TButtonLayout layout, bool hasCaption, int textW, int textH, int glyphW, int glyphH,
                         int spacing, int notesW, int notesH);

// The control's size for AutoSize: 3 x spacing + content + 2 x margin + 2
// wide, 2 x spacing + content + 2 x margin high, plus the 13-pixel
// drop-down part on its side.
GlowSize GlowAutoSize(GlowSize content, int spacing, int marginHorz, int marginVert, bool dropDown,
                      bool dropDownBottom);

// "\n" written as backslash and n (either case) becomes a line break (CR LF:
// a lone CR after the LF would show as a box in GDI+ and as an empty line in
// GDI), or a blank while an explicit glyph size is given.
std::wstring PrepareGlowCaption(const std::wstring& caption, bool explicitGlyphSize);

// A press in the 13-pixel drop-down part (at the right, or at the bottom).
inline bool InGlowDropDownPart(int x, int y, int width, int height, bool dropDownBottom) {
  return dropDownBottom ? y > height - 13 : x > width - 13;
}

}  // namespace ui
