// Scrolling arithmetic: range, clamps toward the 32-bit limits, the wheel
// with its modifiers and the scroll-bar commands on tall lists.
#include "treeview/core/scroll_math.h"

#include <climits>
#include <gtest/gtest.h>
using namespace treeview;

TEST(TreeScrollMath, RangeAndClamps) {
  EXPECT_EQ(TreeRangeY(0, 0, 18, 50), 68);  // empty tree: a default row + bottom space
  EXPECT_EQ(TreeRangeY(180000, 0, 18, 50), 180050);
  struct Case {
    int64_t value;
    int client;
    int64_t range;
    int expected;
  } cases[] = {
      {-100, 500, 400, 0},  // content fits: always 0
      {50, 100, 1000, 0},
      {-950, 100, 1000, -900},
      {-450, 100, 1000, -450},
      {INT64_C(-5000000000), 100, 1000, -900},
      {INT_MIN, 100, INT64_C(3000000000), INT_MIN},  // beyond 32 bits: stops at the limit
      {INT64_C(-150000), 300, 180050, -150000},
  };
  for (const Case& c : cases) EXPECT_EQ(ClampScrollOffset(c.value, c.client, c.range), c.expected) << c.value;
}

TEST(TreeScrollMath, WheelStepsByModifier) {
  TWheelInput in;
  in.ClientWidth = 400;
  in.ClientHeight = 300;
  in.RangeY = 10000;
  in.FixedWidth = 40;
  in.ColumnStep = 100;
  struct Case {
    int delta;
    bool shift, ctrl;
    uint32_t lines;
    int x, y;
  } cases[] = {
      {120, false, false, 3, 0, 54},  // three rows up
      {-120, false, false, 3, 0, -54},
      {120, false, true, 3, 0, 300},  // Ctrl: a page
      {-240, false, false, WheelPageScroll, 0, -600},
      {120, true, false, 3, 300, 0},                // Shift: horizontal, column steps
      {120, true, true, 3, 360, 0},                 // Shift+Ctrl: a horizontal page
      {120, true, false, WheelPageScroll, 360, 0},  // page setting: one page, not 2^32 columns
      {32767, false, false, 3, 0, 14745},           // trunc(32767 / 120 x 54)
      {-32767, true, false, WheelPageScroll, -98301, 0},
  };
  for (const Case& c : cases) {
    in.Delta = c.delta;
    in.Shift = c.shift;
    in.Ctrl = c.ctrl;
    in.Lines = c.lines;
    TScrollDelta d = WheelScrollDelta(in);
    EXPECT_EQ(d.X, c.x) << c.delta << c.shift << c.ctrl;
    EXPECT_EQ(d.Y, c.y) << c.delta << c.shift << c.ctrl;
  }
  // Nothing to scroll vertically: the wheel goes sideways, mirrored right to left.
  in = TWheelInput{};
  in.Delta = 120;
  in.ClientHeight = 300;
  in.RangeY = 200;
  in.ColumnStep = 18;
  in.RightToLeft = true;
  EXPECT_EQ(WheelScrollDelta(in).X, -54);
  in.Lines = 1000000;  // an absurd setting still lands inside 32 bits
  in.Delta = 32767;
  EXPECT_EQ(WheelScrollDelta(in).X, INT_MIN);
}

TEST(TreeScrollMath, ScrollBarCommandsOnATallList) {
  // 10,000 rows of 18 px: the track position beyond 16 bits is used whole.
  const uint32_t total = 180000;
  int64_t target = 0;
  ASSERT_TRUE(VerticalScrollTarget(scThumbPosition, 0, 20, 300, total, 150000, target));
  EXPECT_EQ(ClampScrollOffset(target, 300, TreeRangeY(total, 0, 18, 0)), -150000);
  ASSERT_TRUE(VerticalScrollTarget(scBottom, 0, 20, 300, total, 0, target));
  EXPECT_EQ(ClampScrollOffset(target, 300, TreeRangeY(total, 0, 18, 50)), 300 - 180050);
  ASSERT_TRUE(VerticalScrollTarget(scLineDown, -100, 20, 300, total, 0, target));
  EXPECT_EQ(target, -120);
  ASSERT_TRUE(VerticalScrollTarget(scPageUp, -100, 20, 300, total, 0, target));
  EXPECT_EQ(ClampScrollOffset(target, 300, total), 0);
  EXPECT_FALSE(VerticalScrollTarget(scEndScroll, 0, 20, 300, total, 0, target));
  EXPECT_FALSE(VerticalScrollTarget(42, 0, 20, 300, total, 0, target));
}

TEST(TreeScrollMath, AutoScrollNearEdgesAndWhilePanning) {
  TAutoScrollView v;
  v.ClientWidth = 300;
  v.ClientHeight = 200;
  v.RangeX = 600;
  v.RangeY = 2000;
  v.OffsetY = -100;
  v.EffectiveOffsetX = 0;
  struct Case {
    int x, y;
    unsigned dirs;
  } cases[] = {
      {150, 100, 0u}, {150, 5, unsigned(asdUp)},      {150, 195, unsigned(asdDown)},
      {5, 100, 0u},   {295, 100, unsigned(asdRight)}, {295, 195, unsigned(asdRight | asdDown)},
  };
  for (const Case& c : cases) EXPECT_EQ(AutoScrollDirections(v, c.x, c.y), c.dirs) << c.x << "," << c.y;

  // Inside: one increment; outside: the increment times the distance.
  unsigned dirs = asdUp;
  EXPECT_EQ(AutoScrollStep(v, dirs, 150, 5, 20, 20, false).Y, 20);
  dirs = asdDown;
  EXPECT_EQ(AutoScrollStep(v, dirs, 150, 203, 20, 20, false).Y, -80);
  dirs = asdRight;
  EXPECT_EQ(AutoScrollStep(v, dirs, 295, 100, 20, 20, true).X, 20);  // mirrored
  // At the top the up direction ends.
  v.OffsetY = 0;
  dirs = asdUp | asdDown;
  TScrollDelta d = AutoScrollStep(v, dirs, 150, 5, 20, 20, false);
  EXPECT_EQ(dirs, unsigned(asdDown));
  EXPECT_LE(d.Y, 0);

  // Panning: past 8 px from the origin, faster with the distance.
  v.Panning = true;
  v.OriginX = 150;
  v.OriginY = 100;
  v.OffsetY = -500;
  EXPECT_EQ(AutoScrollDirections(v, 155, 108), 0u);
  EXPECT_EQ(AutoScrollDirections(v, 150, 140), unsigned(asdDown));
  dirs = asdDown;
  EXPECT_EQ(AutoScrollStep(v, dirs, 150, 140, 20, 20, false).Y, -32);
  dirs = asdUp;
  EXPECT_EQ(AutoScrollStep(v, dirs, 150, INT_MIN + 10, 20, 20, false).Y, INT_MAX);  // clamped, no overflow
}

TEST(TreeScrollMath, PanningCursorByDistanceAndAxes) {
  struct Case {
    int dx, dy;
    bool x, y;
    TPanningCursor expected;
  } cases[] = {
      {0, 0, true, true, pcMoveAll},
      {7, -7, true, true, pcMoveAll},
      {3, 3, false, true, pcMoveNS},
      {3, 3, true, false, pcMoveEW},
      {-20, -20, true, true, pcMoveNW},
      {-20, 0, true, true, pcMoveW},
      {-20, 30, true, true, pcMoveSW},
      {20, -9, true, true, pcMoveNE},
      {20, 8, true, true, pcMoveE},
      {9, 9, true, true, pcMoveSE},
      {8, -8, true, true, pcMoveN},
      {0, 8, true, true, pcMoveS},
      {-8, 20, true, false, pcMoveW},
      {8, -20, true, false, pcMoveE},
      {30, -8, false, true, pcMoveN},
      {-30, 8, false, true, pcMoveS},
      {INT_MIN, INT_MAX, true, true, pcMoveSW},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PanningCursorFor(c.dx, c.dy, c.x, c.y), c.expected) << c.dx << "," << c.dy << " " << c.x << c.y;
}
