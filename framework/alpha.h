#pragma once
// Per-pixel alpha: blending 32-bit bitmaps onto a canvas (msimg32's
// AlphaBlend), layered windows, and window regions.
#include <windows.h>

#include "framework/gdi_handles.h"
#include "framework/graphic.h"

namespace fw {

// Multiplies each colour byte of a 32-bit bitmap by its alpha, the form
// AlphaBlend and UpdateLayeredWindow expect.
void PremultiplyAlpha(TBitmap& bitmap);

// Blends `sourceRect` of a 32-bit bitmap onto `destRect` of the canvas,
// using each pixel's alpha and the constant `opacity` on top. The source
// keeps its pixels (a premultiplied copy is blended unless the source says
// it is premultiplied already). A 24-bit source is blended with `opacity`
// alone. False when GDI refused.
bool AlphaBlendCopy(TCanvas& dest, const RECT& destRect, const TBitmap& source, const RECT& sourceRect,
                    BYTE opacity = 255, bool sourcePremultiplied = false);

// Layered windows (WS_EX_LAYERED is added as needed).
bool SetLayeredOpacity(HWND wnd, BYTE opacity);
bool SetLayeredColorKey(HWND wnd, TColor key);
// Shows a premultiplied 32-bit bitmap as the whole window at `screenPos`.
bool UpdateLayeredFromBitmap(HWND wnd, const TBitmap& premultiplied, POINT screenPos, BYTE opacity = 255);

// The region of every pixel whose colour is not `key`.
RegionHandle RegionFromColorKey(const TBitmap& bitmap, TColor key);
RegionHandle RoundRectRegion(const RECT& r, int cornerW, int cornerH);
// Gives the region to the window (the system owns it afterwards); an empty
// handle removes the window's region.
bool ApplyWindowRegion(HWND wnd, RegionHandle region, bool redraw = true);

}  // namespace fw
