#pragma once
// DrawButton: paints one glow button face from inputs its control has
// already chosen (the colours of the state, glyph sources, flags) and
// reports the content size for auto-sizing. It keeps no state. GDI+ draws
// the gradients, outlines and anti-aliased text; GDI the plain text,
// bitmaps and the drop-down arrow.
#include <windows.h>
#include <string>

#include "base/string_list.h"
#include "framework/graphic.h"
#include "framework/graphics.h"
#include "framework/image_list.h"
#include "ui/core/glow_layout.h"
#include "ui/gdip_picture.h"

namespace ui {

enum TGDIPGradient : int { ggRadial, ggVertical, ggDiagonalForward, ggDiagonalBackward };
enum TAntiAlias : int { aaNone, aaClearType, aaAntiAlias };
enum TButtonPosition : int { bpStandalone, bpLeft, bpMiddle, bpRight };
enum TDropDownPosition : int { dpRight, dpBottom };
enum TDropDownDirection : int { ddDown, ddRight };
// The values of GDI+'s own trimming modes.
enum StringTrimming : int {
  StringTrimmingNone,
  StringTrimmingCharacter,
  StringTrimmingWord,
  StringTrimmingEllipsisCharacter,
  StringTrimmingEllipsisWord,
  StringTrimmingEllipsisPath,
};

struct TGlowDrawArgs {
  RECT rect{};
  TColor face = 0, faceTo = 0, mirror = 0, mirrorTo = 0, border = 0;
  TGDIPGradient gradient = ggVertical, mirrorGradient = ggVertical;
  std::wstring caption;
  TFont* font = nullptr;  // null: the canvas's font
  const TImageList* images = nullptr;
  int imageIndex = -1;
  bool imageEnabled = true;
  const TGDIPPicture* picture = nullptr;
  const TBitmap* glyphBitmap = nullptr;  // ignored below 2 x 2
  int glyphWidth = 0, glyphHeight = 0;   // explicit glyph size (0 x 0: none)
  TButtonLayout layout = blGlyphLeft;
  bool dropDown = false;
  TDropDownPosition dropDownPosition = dpRight;
  TDropDownDirection dropDownDirection = ddDown;
  bool dropDownSplit = true;
  int arrowState = 0;  // 0 none, 1 shown, 2 the mouse is over the drop-down part
  bool pressedColours = false;
  bool enabled = true;
  bool focusBorder = false;
  TAntiAlias antiAlias = aaClearType;
  bool skipBackground = false;
  TButtonPosition position = bpStandalone;
  bool borderVisible = true;
  bool wordWrap = true;
  StringTrimming trimming = StringTrimmingNone;
  int spacing = 2;
  bool rounded = true;
  const base::TStringList* notes = nullptr;
  TFont* notesFont = nullptr;
  bool measureOnly = false;
};

// Paints the face (nothing but measuring with measureOnly) and returns the
// content size. Drawing needs GDI+ (started on demand); without it only the
// GDI parts are drawn.
GlowSize DrawButton(TCanvas& canvas, const TGlowDrawArgs& args);

// True when the text of `font` goes through GDI+: anti-aliasing asked for
// and a scalable font GDI+ knows.
bool GlowUsesGdiplusText(TCanvas& canvas, TFont& font, TAntiAlias antiAlias);

}  // namespace ui
