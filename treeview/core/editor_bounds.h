#pragma once
// Where an in-place editor sits over its cell: the span toward the column's
// edge in grid mode, the minimum width, the client's right edge, the text
// rectangle inside the editor and the size it takes while the user types.
#include "treeview/core/paint_logic.h"
#include "treeview/core/tree_options.h"

namespace treeview {

constexpr int MinEditorWidth = 30;

// The alignment a reading order shows: right-to-left swaps left and right.
TTLAlignment MirroredAlignment(TTLAlignment Alignment, TTLBiDiMode BidiMode);

// With grid extensions the editor reaches from the text to the column's
// far edge: a left-aligned cell grows to the right edge, any other to the
// left edge. HorzGridLines keeps the bottom line of the row visible.
TTLRect SpanEditorToColumn(TTLRect Text, int ColumnLeft, int ColumnRight, TTLAlignment Alignment, TTLBiDiMode BidiMode,
                           bool HorzGridLines);

// The editor's bounds for a wanted rectangle: never left of the client,
// at least MinEditorWidth wide (growing leftwards when right-justified),
// never past the client's right edge, never of negative width.
TTLRect PlaceEditor(TTLRect R, bool RightJustified, int ClientWidth);

// The text rectangle inside the editor (client coordinates of the editor):
// widened by TextMargin less the frame, and for a single-line node moved
// down to where the cell shows its text.
TTLRect EditorFormatRect(TTLRect EditorClient, bool Themed, int TextMargin, bool Multiline, int TextTop, int EditorTop);

// The bounds while typing: as wide as the text plus both margins, keeping
// the edge the text is aligned to, the top and the height.
TTLRect AutoSizedEditor(TTLRect Current, int TextWidth, int TextMargin, bool RightJustified);

}  // namespace treeview
