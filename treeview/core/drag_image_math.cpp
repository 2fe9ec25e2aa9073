/*
 * Computes where a drag image lies around its hot spot, fades its four-byte pixels and turns
 * pointer moves into deltas. BuildDragImageAlpha has to run before PremultiplyDragImage, which
 * scales the colours by their alpha and would upset the colour key comparison.
 */
#include "treeview/core/drag_image_math.h"

#include <algorithm>
#include <cmath>

namespace treeview {

TTLRect DragImageRect(int HotX, int HotY, int Width, int Height) {
  const int left = HotX - Width / 2, top = HotY - Height / 2;
  return {left, top, left + Width, top + Height};
}

uint8_t DragImageAlphaAt(int X, int Y, int Width, int Height) {
  const int size = std::max(Width, Height);
  if (size <= 0) return 0;
  // Distance from the centre pixel, where alpha is 255; in a 100 by 100 image, 25 pixels away
  // gives 255 * exp(-2), rounded to 35.
  const double dx = X - Width / 2, dy = Y - Height / 2;
  const double d = std::sqrt(dx * dx + dy * dy);
  return static_cast<uint8_t>(std::lround(255.0 * std::exp(-8.0 * d / size)));
}

void BuildDragImageAlpha(uint8_t* Pixels, int Width, int Height, std::optional<uint32_t> ColourKey) {
  if (!Pixels || Width <= 0 || Height <= 0) return;
  // The key holds red in its low byte, while the pixels store blue first.
  const uint8_t keyR = ColourKey ? (*ColourKey & 0xFF) : 0, keyG = ColourKey ? (*ColourKey >> 8) & 0xFF : 0,
                keyB = ColourKey ? (*ColourKey >> 16) & 0xFF : 0;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      uint8_t* p = Pixels + (static_cast<size_t>(y) * Width + x) * 4;
      const bool keyed = ColourKey && p[0] == keyB && p[1] == keyG && p[2] == keyR;
      p[3] = keyed ? 0 : DragImageAlphaAt(x, y, Width, Height);
    }
  }
}

void PremultiplyDragImage(uint8_t* Pixels, int Count, bool PerPixelAlpha) {
  if (!Pixels) return;
  for (int i = 0; i < Count; ++i) {
    uint8_t* p = Pixels + static_cast<size_t>(i) * 4;
    if (!PerPixelAlpha) p[3] = 255;
    const unsigned a = p[3];
    // Adding 127 rounds to the nearest value: colour 100 at alpha 35 gives 3627 / 255 = 14, not
    // 13.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
  }
}

TDragImageDelta DragImageMoveDelta(int LastX, int LastY, int X, int Y, TDragImageRestriction Restriction) {
  // Last minus current, so a move from X 10 to 15 gives -5.
  TDragImageDelta d{LastX - X, LastY - Y};
  if (Restriction == dmrVerticalOnly) d.X = 0;
  if (Restriction == dmrHorizontalOnly) d.Y = 0;
  return d;
}

}  // namespace treeview
