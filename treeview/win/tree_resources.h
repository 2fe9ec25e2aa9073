#pragma once
// What every tree of the process shares: the check image sets (25 images of
// 16 x 16 in the fixed layout, drawn here rather than loaded), the two
// system-drawn sets, and the header-split cursors installed as screen
// cursors 63 and 62. Made on first use, freed at process end.
#include <windows.h>
#include <commctrl.h>

#include "treeview/core/scroll_math.h"
#include "treeview/core/tree_options.h"

namespace treeview {

constexpr int crTLHeaderSplit = 63;
constexpr int crTLVertSplit = 62;

// The set of a kind; null for ckCustom and ckSystemDefault.
HIMAGELIST TreeCheckImageSet(TCheckImageKind Kind);
// The header's utility images, 16 x 16: 0 and 1 the left and right drop
// marks, 2 to 5 the sort glyphs (descending and ascending, classic then
// styled), 6 to 8 the left, middle and right piece of the hot strip (its
// pieces fill the top three rows).
HIMAGELIST TreeUtilityImages();
constexpr int kUtilityDropLeft = 0, kUtilityDropRight = 1, kUtilityHotLeft = 6, kUtilityHotMiddle = 7,
              kUtilityHotRight = 8;
// The sort glyph for a direction, classic or under visual styles.
constexpr int UtilitySortGlyph(bool Ascending, bool Styled) { return (Ascending ? 3 : 2) + (Styled ? 2 : 0); }
// Installs the cursors once.
void InitializeTreeUnit();

// The wheel-panning cursors, one per direction, drawn here (a dot with an
// arrow toward each way the list moves) and shared by every tree for the
// life of the process: callers never destroy them.
const wchar_t* PanningCursorName(TPanningCursor Which);  // "TL_MOVEALL", "TL_MOVEN", ...
HCURSOR TreePanningCursor(TPanningCursor Which);
// The cursor of a name as PanningCursorName gives it; null for any other.
HCURSOR TreePanningCursorNamed(const wchar_t* Name);

}  // namespace treeview
