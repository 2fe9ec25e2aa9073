#pragma once
// Mixing a colour into a rectangle of a 32-bit DIB section selected into a
// DC, on its raw bits (the blend kernels of the tree's row bitmaps).
#include <windows.h>
#include <cstdint>

namespace treeview {

// Rect is in device pixels of the DC's bitmap and is clipped to it. Returns
// false, drawing nothing, when the DC holds no 32-bit DIB section.
bool BlendColorIntoDC(HDC DC, const RECT& Rect, COLORREF Color, uint8_t Alpha);

}  // namespace treeview
