#pragma once
// The window-side helpers the windows share: the first file of an OLE file
// drop, anti-aliased text through GDI+, and the two alpha-blended pictures
// (a faded copy of what lies behind a panel, a faded bitmap).
#include <windows.h>
#include <oleidl.h>
#include <shellapi.h>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gdiplus.h"
#include "framework/graphic.h"
#include "framework/graphics.h"

class TControl;

namespace shell {

// What GetDroppedFileName found.
enum TDroppedFileKind : int {
  dfNone = -1,    // no CF_HDROP in the list, the data refused it, or no file in it
  dfOneFile = 0,  // exactly one entry, not a folder
  dfSeveral = 1,  // more than one entry (name: the first)
  dfFolder = 2,   // one entry that is a folder
};

// The first file of an OLE drop of files: `name` gets its full path (any
// length) and the result says what was dropped. Only CF_HDROP entries of
// `formats` are asked for. Never beeps or shows anything: the caller
// decides what a refused drop does.
int GetDroppedFileName(IDataObject* data, const std::vector<CLIPFORMAT>& formats, std::wstring& name);
// The same for the file list of a WM_DROPFILES message.
int DroppedFileOfHDrop(HDROP drop, std::wstring& name);

// Draws `text` anti-aliased (ClearType, grid-fitted) with the family, point
// size, bold, italic and underline of `font` (strike-out is dropped) in the
// font's colour. The layout box is x = rect.left, y = rect.top, width =
// rect.right, height = rect.bottom: right and bottom are sizes, not
// coordinates. The text is measured inside that box (wrapping at its width
// when `wrap`, else on one line) and drawn into the measured box, which is
// returned; an empty text draws nothing and gives an empty box. Needs a
// GDI+ session (fw::GdiplusSession) alive in the process.
fw::GdipRect DrawTextGdiPlus(TCanvas& canvas, TFont& font, const RECT& rect, bool wrap, std::wstring_view text);

// Copies the screen under `panel` into a bitmap of the panel's size, sizes
// `target` to the panel, fills it with `color` and blends the copy onto it
// with the constant `alpha` (255: the screen as it is). False when the
// panel has no size or the screen could not be read.
bool SnapshotBehindPanel(TBitmap& target, TControl& panel, BYTE alpha, TColor color);

// Fades a bitmap towards white: a copy of it is blended onto white with the
// constant `alpha` (255 leaves it unchanged, 0 makes it white).
bool FadeBitmap(TBitmap& bitmap, BYTE alpha);

}  // namespace shell
