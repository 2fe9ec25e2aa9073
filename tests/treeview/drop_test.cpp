// Drag and drop without a window: the proposed effect, where a drop lands
// in a row, drops refused because a node would go under itself, how far a
// drag near an edge scrolls, and the picture that follows the cursor.
#include <gtest/gtest.h>
#include <vector>

#include "treeview/core/base_tree_list.h"
#include "treeview/core/drag_image_math.h"
#include "treeview/core/drop_logic.h"
using namespace treeview;

namespace {

TEST(DropEffect, ProposalFollowsSourceKeysAndAllowedEffects) {
  const uint32_t cm = deCopy | deMove, all = deCopy | deMove | deLink;
  struct Case {
    bool same;
    unsigned keys;
    uint32_t allowed, want;
  } cases[] = {
      {true, 0, cm, deMove},                        // within a tree: move
      {false, 0, cm, deCopy},                       // from elsewhere: copy
      {true, 0, deCopy | deLink, deCopy | deLink},  // move not allowed: what is allowed stays
      {true, dkCtrl, cm, deCopy},
      {true, dkCtrl | dkShift, all, deLink},
      {true, dkCtrl | dkShift, cm, deMove},  // link not allowed: the proposal stands
      {false, dkShift, cm, deMove},
      {false, dkAlt, all, deLink},
      {true, dkCtrl, deMove, deMove},  // copy not allowed
      {false, dkShift, deCopy, deCopy},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProposeDropEffect(c.same, c.keys, c.allowed), c.want)
        << "same " << c.same << " keys " << c.keys << " allowed " << c.allowed;
  EXPECT_EQ(DragOperationsToEffects(0), all);
  EXPECT_EQ(DragOperationsToEffects(DefaultDragOperations), cm);
  EXPECT_EQ(DragOperationsToEffects(doLink), uint32_t{deLink});
}

TEST(DropMode, LabelRowHalvesReportModeAndAttachModes) {
  struct Case {
    TDropHit hit;
    bool dropmark, report;
    TDropMode want;
  } cases[] = {
      {{false, false, true, 0, 18}, true, false, dmNowhere}, {{true, true, true, 0, 18}, true, false, dmOnNode},
      {{true, false, true, 0, 18}, true, false, dmAbove},    {{true, false, true, 8, 18}, true, false, dmAbove},
      {{true, false, true, 9, 18}, true, false, dmBelow},    {{true, false, true, 17, 18}, true, false, dmBelow},
      {{true, false, true, 8, 17}, true, false, dmAbove},    // odd height: the middle line is above
      {{true, false, true, 2, 18}, false, false, dmOnNode},  // no drop marks: always on the node
      {{true, true, false, 4, 18}, true, true, dmNowhere},   // report mode, another column's label
      {{true, false, true, 4, 18}, true, true, dmNowhere},   // report mode, beside no label
      {{true, true, true, 4, 18}, true, true, dmOnNode},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DetermineDropMode(c.hit, c.dropmark, c.report), c.want)
        << "y " << c.hit.YInRow << "/" << c.hit.RowHeight << " label " << c.hit.OnLabel;
  EXPECT_EQ(AttachModeForDrop(dmAbove), amInsertBefore);
  EXPECT_EQ(AttachModeForDrop(dmOnNode), amAddChildLast);
  EXPECT_EQ(AttachModeForDrop(dmBelow), amInsertAfter);
  EXPECT_EQ(AttachModeForDrop(dmNowhere), amNoWhere);
}

TEST(DropRefusal, NoNodeGoesIntoItsOwnSubtree) {
  TBaseTreeList t;
  PTreeNode a = t.AddChildNode(nullptr), b = t.AddChildNode(nullptr);
  PTreeNode a1 = t.AddChildNode(a), a2 = t.AddChildNode(a), a21 = t.AddChildNode(a2);
  struct Case {
    std::vector<PTreeNode> nodes;
    PTreeNode target;
    TTLNodeAttachMode mode;
    bool refused;
  } cases[] = {
      {{a}, a, amAddChildLast, true},
      {{a}, a1, amAddChildLast, true},
      {{a}, a21, amInsertAfter, true},  // beside a grandchild is still inside
      {{a}, a1, amInsertBefore, true},
      {{a}, a, amInsertAfter, true},  // beside itself
      {{a}, b, amInsertBefore, false},
      {{a}, b, amAddChildFirst, false},
      {{a1}, a2, amAddChildLast, false},
      {{a1}, a21, amInsertBefore, false},
      {{a2}, a21, amAddChildLast, true},
      {{b, a2}, a21, amAddChildLast, true},  // one of several is enough
      {{a2}, a, amAddChildLast, false},      // to its own parent
      {{a}, t.RootNode(), amAddChildLast, false},
      {{a}, nullptr, amAddChildLast, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(DropIntoOwnSubtree(t, c.nodes, c.target, c.mode), c.refused) << "case " << i;
  }
}

TEST(DragScroll, StepsUntilTheEndsAndNeverMoreThanAView) {
  TDragScrollView v;
  v.ClientWidth = v.ClientHeight = 100;
  v.RangeX = 300;
  v.RangeY = 500;
  v.VerticalIncrement = 20;
  v.HorizontalIncrement = 30;
  struct Case {
    int offsetY, offsetX;
    unsigned dirs;
    int wantX, wantY;
  } cases[] = {
      {0, 0, asdUp, 0, 0},                                   // at the top
      {0, 0, asdDown, 0, -20},    {-400, 0, asdDown, 0, 0},  // the last row shows
      {-399, 0, asdDown, 0, -20}, {-400, 0, asdUp, 0, 20},  {0, 0, asdLeft, 0, 0}, {0, 0, asdRight | asdDown, -30, -20},
      {0, 200, asdRight, 0, 0},   {0, 200, asdLeft, 30, 0},
  };
  for (const Case& c : cases) {
    v.OffsetY = c.offsetY;
    v.EffectiveOffsetX = c.offsetX;
    const TScrollDelta d = DragScrollDelta(v, c.dirs);
    EXPECT_EQ(d.X, c.wantX) << "dirs " << c.dirs << " at " << c.offsetX << "," << c.offsetY;
    EXPECT_EQ(d.Y, c.wantY) << "dirs " << c.dirs << " at " << c.offsetX << "," << c.offsetY;
  }
  v.VerticalIncrement = 300;  // a line taller than the view scrolls one view
  v.OffsetY = 0;
  EXPECT_EQ(DragScrollDelta(v, asdDown).Y, -100);
}

TEST(DragImage, RectangleAroundTheHotSpotAndMoves) {
  EXPECT_EQ(DragImageRect(100, 50, 200, 350), (TTLRect{0, -125, 200, 225}));
  EXPECT_EQ(DragImageRect(10, 10, 5, 7), (TTLRect{8, 7, 13, 14}));
  const TDragImageDelta d = DragImageMoveDelta(10, 20, 4, 25, dmrNone);
  EXPECT_EQ(d.X, 6);
  EXPECT_EQ(d.Y, -5);
  EXPECT_EQ(DragImageMoveDelta(10, 20, 4, 25, dmrVerticalOnly).X, 0);
  EXPECT_EQ(DragImageMoveDelta(10, 20, 4, 25, dmrHorizontalOnly).Y, 0);
  EXPECT_TRUE(DragImageMoveDelta(10, 20, 4, 20, dmrVerticalOnly).Empty());
}

TEST(DragImage, AlphaFadesOutwardsAndClearsTheKeyColour) {
  constexpr int W = 80, H = 40;
  std::vector<uint8_t> px(W * H * 4, 0);
  // The background in the key colour (0x00BBGGRR = 0x00102030), one
  // painted pixel in the middle and one far out.
  for (int i = 0; i < W * H; ++i) {
    px[i * 4 + 0] = 0x10;
    px[i * 4 + 1] = 0x20;
    px[i * 4 + 2] = 0x30;
  }
  auto at = [&](int x, int y) { return &px[(y * W + x) * 4]; };
  at(40, 20)[0] = 0xFF;
  at(50, 20)[0] = 0xFF;
  at(0, 0)[0] = 0xFF;
  at(41, 20)[0] = 0xFF;
  BuildDragImageAlpha(px.data(), W, H, 0x00102030u);
  EXPECT_EQ(at(40, 20)[3], 255);
  EXPECT_EQ(at(50, 20)[3], 94);  // 255 e^-1: a tenth of the larger side out (80 / 8)
  EXPECT_EQ(at(0, 0)[3], 3);     // the corner: 255 e^-4.47
  EXPECT_EQ(at(41, 20)[3], 231);
  EXPECT_EQ(at(10, 10)[3], 0);  // key colour
  // Without a key nothing is cleared.
  BuildDragImageAlpha(px.data(), W, H, std::nullopt);
  EXPECT_GT(at(42, 20)[3], 0);
  EXPECT_EQ(at(42, 20)[3], DragImageAlphaAt(42, 20, W, H));
}

TEST(DragImage, PremultipliedForTheLayeredWindow) {
  uint8_t px[8] = {200, 100, 50, 128, 10, 20, 30, 0};
  PremultiplyDragImage(px, 2, true);
  EXPECT_EQ((std::vector<uint8_t>(px, px + 8)), (std::vector<uint8_t>{100, 50, 25, 128, 0, 0, 0, 0}));
  uint8_t opaque[4] = {200, 100, 50, 7};
  PremultiplyDragImage(opaque, 1, false);
  EXPECT_EQ((std::vector<uint8_t>(opaque, opaque + 4)), (std::vector<uint8_t>{200, 100, 50, 255}));
}

}  // namespace
