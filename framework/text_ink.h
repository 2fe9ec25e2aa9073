#pragma once
// Where the pixels of a line of text end. The measuring calls give the
// glyphs' advance widths, but a face made bold by the font engine (Wine
// embolds Tahoma itself) paints up to a few pixels past them: a label
// sized by the measure alone lost the last stroke of its text.
#include <windows.h>
#include <string_view>

namespace fw {

// The width a single line of `text` in `font` needs to show all its
// pixels, drawn with DrawText `flags` (DT_SINGLELINE, prefix handling) from
// x = 0: at least its measured width.
int TextInkWidth(HFONT font, std::wstring_view text, UINT flags);

}  // namespace fw
