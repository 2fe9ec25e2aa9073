#pragma once
// The decisions of row painting that need no device: the check-image index
// table, the blend kernels of the row bitmaps, the expand-button offset and
// the line image of a row.
#include <cstdint>
#include <vector>

#include "treeview/core/tree_options.h"

namespace treeview {

class TBaseTreeList;

// Index into a 25-image check set (0 blank; 1-8 radio; 9-20 check box
// unchecked/checked/mixed; 21-24 push button), or -1 for ctNone.
int CheckImageIndex(TCheckType Type, TCheckState State, bool Enabled, bool Hot);

// Blends `Count` 32-bit pixels (B, G, R, A bytes) of Source into Dest.
// Mode 0: constant alpha plus a signed bias (low 16 bits of Bias), clamped;
// 1: per-pixel alpha (+ bias); 2: per-pixel alpha scaled by ConstantAlpha
// (+ bias); 3: the colour in Bias (0x00BBGGRR) over Dest with ConstantAlpha,
// Source unused. Any other mode does nothing.
void BlendPixels(const uint8_t* Source, uint8_t* Dest, int Count, int Mode, uint8_t ConstantAlpha, int32_t Bias);

// Where the expand button sits in a row: Levels x Indent plus half the room
// the button leaves in one indentation cell (halves to even), less Indent.
int ButtonOffsetX(int Levels, int Indent, int ButtonWidth);

// Left, top, right, bottom in some coordinate space.
struct TTLRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TTLRect&) const = default;
};
TTLRect SortRectCorners(TTLRect R);

using TLineImage = std::vector<TTLLineType>;
// The line image of a row and the number of its selected ancestors.
// Options are the tree's paint options; LinesHidden says that theming hides
// the tree lines.
TLineImage BuildLineImage(TBaseTreeList& Tree, PTreeNode Node, uint32_t PaintOptions, bool LinesHidden,
                          int& SelectLevel);

}  // namespace treeview
