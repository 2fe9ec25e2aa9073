#pragma once
// The painted looks (normal, hot, pressed) of the flat button's image
// styles. The colour tables are the button's own fixed data; they are
// exposed so that tests can build their reference pictures from them.
#include <windows.h>

#include "framework/graphic.h"

namespace ui {

enum class TFlatLook { Normal = 0, Hot = 1, Pressed = 2 };

// Per look, the colour at the left edge and at the middle of each of the
// 20 rows of the glassy image.
extern const COLORREF kVistaLeft[3][20];
extern const COLORREF kVistaRight[3][20];
// Per look: top band from, top band to, bottom band from, bottom band to,
// edge line colour.
extern const COLORREF kZunColors[3][5];
// Per look, 20 row colours: the start for the upper rows, the end for the
// lower ones, the eleventh for the rows between.
extern const COLORREF kAppleRows[3][20];

// Per look, the colour of each of the 24 rows of the rounded image; its
// three columns at either end are shaded darker towards the edge
// (BrightnessColor by -12, -8, -4 from the outside in).
extern const COLORREF kSkeyExRows[3][24];
// Per look: upper half from, upper half to, lower half from, lower half to
// (rows 0-11 and 12-23 of the image).
extern const COLORREF kBlueColors[3][4];

// The images of a look (Vista 75 x 20, SkeyEx 78 x 24, Blue 75 x 24), made
// once per process.
const TBitmap& VistaImage(TFlatLook look);
const TBitmap& SkeyExImage(TFlatLook look);
const TBitmap& BlueImage(TFlatLook look);

// Each paints the whole w x h client area of a button in the given look.
void PaintVistaLook(TCanvas& canvas, int w, int h, TFlatLook look);
void PaintZunLook(TCanvas& canvas, int w, int h, TFlatLook look);
// `rows` is one of kAppleRows (the caller picks it: a tagged button swaps
// the normal and hot lists).
void PaintAppleLook(TCanvas& canvas, int w, int h, const COLORREF (&rows)[20]);
// The rounded styles fill with `brush` first: the corners outside the
// outline keep the state's colour.
void PaintSkeyExLook(TCanvas& canvas, int w, int h, TFlatLook look, COLORREF brush, int radius);
void PaintBlueLook(TCanvas& canvas, int w, int h, TFlatLook look, COLORREF brush, int radius);

}  // namespace ui
