#pragma once
// The arithmetic of the picture that follows the cursor while nodes are
// dragged: its rectangle around the hot spot, its alpha channel (opaque in
// the middle, fading outwards, the tree's background colour fully clear),
// the pixels a layered window shows, and how far a move takes it.
#include <cstdint>
#include <optional>

#include "treeview/core/paint_logic.h"

namespace treeview {

// The Width x Height rectangle centred on the hot spot (half sizes by
// integer division toward zero).
TTLRect DragImageRect(int HotX, int HotY, int Width, int Height);

// The alpha of the pixel at (X, Y) of a Width x Height image: 255 at the
// middle, falling off as e^(-8 d / max(Width, Height)) with the distance d.
uint8_t DragImageAlphaAt(int X, int Y, int Width, int Height);

// Fills the alpha bytes of Width x Height 32-bit pixels (B, G, R, A): the
// falloff above, and 0 wherever the colour equals ColourKey (0x00BBGGRR).
void BuildDragImageAlpha(uint8_t* Pixels, int Width, int Height, std::optional<uint32_t> ColourKey);

// Turns the pixels into what a layered window blends: without a per-pixel
// alpha every pixel becomes opaque; then each colour is premultiplied by its
// alpha. The window's constant alpha (the image's transparency) applies on top.
void PremultiplyDragImage(uint8_t* Pixels, int Count, bool PerPixelAlpha);

// Movement restriction of the image.
enum TDragImageRestriction : uint8_t { dmrNone, dmrHorizontalOnly, dmrVerticalOnly };
// The change from the last hot spot to P (last minus P), with the part a
// restriction forbids cleared. {0, 0}: no move is needed.
struct TDragImageDelta {
  int X = 0, Y = 0;
  bool Empty() const { return X == 0 && Y == 0; }
};
TDragImageDelta DragImageMoveDelta(int LastX, int LastY, int X, int Y, TDragImageRestriction Restriction);

}  // namespace treeview
