#pragma once
// Where a point lies within one cell of a row: indentation and button,
// check box, state image, image and text, in both reading directions. The
// window finds the row and the column; this decides the zones inside them.
#include <cstdint>

#include "treeview/core/tree_options.h"

namespace treeview {

enum TTLHitZone : unsigned {
  hzAbove,
  hzBelow,
  hzNowhere,
  hzOnItem,
  hzOnButtonArea,
  hzOnButton,
  hzOnCheckBox,
  hzOnIndent,
  hzOnLabel,
  hzLeftOfLabel,
  hzRightOfLabel,
  hzOnImage,
  hzOnStateImage,
  hzLeftOfClient,
  hzRightOfClient,
  hzOnUpperEdge,
  hzOnLowerEdge,
};
using TTLHitZones = uint32_t;
constexpr TTLHitZones HitBit(TTLHitZone z) { return 1u << z; }

struct TTLHitResult {
  PTreeNode HitNode = nullptr;
  TTLHitZones HitZones = 0;
  TColumnIndex HitColumn = ColumnNone;
  bool Has(TTLHitZone z) const { return (HitZones & HitBit(z)) != 0; }
};

// One cell as the hit test sees it. X and Y are relative to the cell's
// left and top edges; widths of absent parts are 0.
struct TCellHitInput {
  int X = 0, Y = 0;
  int CellWidth = 0, CellHeight = 0;
  bool MainColumn = true;
  int Indentation = 0;  // of the main column: levels x Indent
  int Indent = 18;
  bool ShowButtons = true;
  bool HasChildren = false;
  int ButtonWidth = 9;
  bool ReportMode = false;
  int Margin = 4;
  bool HasCheckType = false;
  int CheckWidth = 0;                       // check image width + 2 when check boxes show
  int StateImageWidth = 0, ImageWidth = 0;  // image width + 2
  int TextWidth = 0;
  TTLAlignment Alignment = taLeftJustify;
  bool RightToLeft = false;
  bool NodeHeightResize = false;
};

// The zones of a point inside a row's cell (hzOnItem included).
TTLHitZones CellHitZones(const TCellHitInput& In);

}  // namespace treeview
