// Zones inside a cell: one layout read left to right and its mirror.
#include "treeview/core/hit_test.h"

#include <gtest/gtest.h>
using namespace treeview;

namespace {

// Main column, level 1 with the root shown: indentation 36; a 9 px button,
// margin 4, check 15 + 2, state image 16 + 2, image 16 + 2, text 40.
TCellHitInput Cell(int x) {
  TCellHitInput in;
  in.X = x;
  in.Y = 8;
  in.CellWidth = 200;
  in.CellHeight = 18;
  in.Indentation = 36;
  in.HasChildren = true;
  in.HasCheckType = true;
  in.CheckWidth = 17;
  in.StateImageWidth = 18;
  in.ImageWidth = 18;
  in.TextWidth = 40;
  return in;
}

}  // namespace

TEST(TreeHitZones, CellPartsInBothReadingDirections) {
  const TTLHitZones item = HitBit(hzOnItem);
  struct Case {
    int x;
    TTLHitZones zones;
  } cases[] = {
      {0, item | HitBit(hzOnIndent)},
      {17, item | HitBit(hzOnIndent)},
      {18, item | HitBit(hzOnButtonArea)},
      {26, item | HitBit(hzOnButtonArea)},
      {27, item | HitBit(hzOnButtonArea) | HitBit(hzOnButton)},
      {35, item | HitBit(hzOnButtonArea) | HitBit(hzOnButton)},
      {36, item | HitBit(hzOnCheckBox)},  // the margin belongs to the box
      {56, item | HitBit(hzOnCheckBox)},
      {57, item | HitBit(hzOnStateImage)},
      {75, item | HitBit(hzOnImage)},
      {93, item | HitBit(hzOnLabel)},
      {132, item | HitBit(hzOnLabel)},
      {133, item | HitBit(hzRightOfLabel)},
      {199, item | HitBit(hzRightOfLabel)},
  };
  for (const Case& c : cases) {
    TCellHitInput ltr = Cell(c.x);
    EXPECT_EQ(CellHitZones(ltr), c.zones) << "x " << c.x;
    TCellHitInput rtl = Cell(199 - c.x);
    rtl.RightToLeft = true;
    rtl.Alignment = taRightJustify;  // what reads as left-aligned in a mirror
    EXPECT_EQ(CellHitZones(rtl), c.zones) << "mirrored x " << 199 - c.x;
  }
}

TEST(TreeHitZones, AlignmentEdgesAndNodesWithoutParts) {
  TCellHitInput in = Cell(0);
  in.HasChildren = false;
  in.X = 30;
  EXPECT_EQ(CellHitZones(in), HitBit(hzOnItem) | HitBit(hzOnIndent));  // no button without children
  in.HasCheckType = false;
  in.X = 38;  // the margin without a check box is the row, nothing more
  EXPECT_EQ(CellHitZones(in), HitBit(hzOnItem));

  // Right-aligned text sits at the cell's end; centred between the images and the end.
  in = Cell(150);
  in.Alignment = taRightJustify;
  EXPECT_EQ(CellHitZones(in), HitBit(hzOnItem) | HitBit(hzLeftOfLabel));
  in.X = 160;
  EXPECT_EQ(CellHitZones(in), HitBit(hzOnItem) | HitBit(hzOnLabel));
  in.Alignment = taCenter;  // L = (200 + 93 - 40) / 2 = 126
  for (auto [x, zone] : {std::pair{125, hzLeftOfLabel}, {126, hzOnLabel}, {165, hzOnLabel}, {166, hzRightOfLabel}}) {
    in.X = x;
    EXPECT_EQ(CellHitZones(in), HitBit(hzOnItem) | HitBit(zone)) << x;
  }
  // Text wider than the room left is hit wherever the room is.
  in.TextWidth = 500;
  in.X = 199;
  EXPECT_EQ(CellHitZones(in), HitBit(hzOnItem) | HitBit(hzOnLabel));

  // Node-height edges: two rows at the top, four at the bottom (Y >= bottom - 3).
  in = Cell(150);
  in.NodeHeightResize = true;
  for (auto [y, zone] : {std::pair{0, hzOnUpperEdge}, {1, hzOnUpperEdge}, {15, hzOnLowerEdge}, {17, hzOnLowerEdge}}) {
    in.Y = y;
    EXPECT_TRUE(CellHitZones(in) & HitBit(zone)) << y;
  }
  in.Y = 14;
  EXPECT_EQ(CellHitZones(in), HitBit(hzOnItem) | HitBit(hzRightOfLabel));
  in.Y = 0;
  in.X = 40;  // over the check box the edges give way
  EXPECT_EQ(CellHitZones(in), HitBit(hzOnItem) | HitBit(hzOnCheckBox));

  // Outside the main column a report-mode cell is only the item.
  in = Cell(10);
  in.MainColumn = false;
  in.ReportMode = true;
  EXPECT_EQ(CellHitZones(in), HitBit(hzOnItem));
}
