// The toggle slide: bands for opening and closing, and the pacing of the
// steps on a manual clock.
#include "treeview/core/toggle_animation.h"

#include <gtest/gtest.h>
#include <vector>
using namespace treeview;

namespace {

// Time passes only by waiting, plus an optional cost per step.
struct ManualClock : IAnimationClock {
  uint32_t now = 1000;
  uint32_t stepCost = 0;
  int waits = 0;
  bool terminating = false;
  uint32_t NowMs() override { return now; }
  void WaitUntil(uint32_t ms) override {
    ++waits;
    if (now < ms) now = ms;
  }
  bool Terminating() override { return terminating; }
};

struct Outcome {
  std::vector<std::pair<int, int>> calls;
  int64_t moved = 0;
  uint32_t took = 0;
};

Outcome Animate(int steps, uint32_t duration, ManualClock clock = {}) {
  Outcome r;
  const uint32_t start = clock.now;
  r.moved = RunAnimationSteps(steps, duration, clock, [&](int step, int size) {
    r.calls.emplace_back(step, size);
    clock.now += clock.stepCost;
    return true;
  });
  r.took = clock.now - start;
  return r;
}

}  // namespace

TEST(TreeToggleAnimation, StepsSpreadThePixelsOverTheDuration) {
  // 60 px in 100 ms: one pixel a step, a step every 1-2 ms.
  Outcome r = Animate(60, 100);
  EXPECT_EQ(r.moved, 60);
  ASSERT_EQ(r.calls.size(), 61u);
  EXPECT_EQ(r.calls.front(), std::make_pair(0, 1));
  EXPECT_EQ(r.calls.back(), std::make_pair(0, 0));  // the closing call
  for (size_t i = 1; i + 1 < r.calls.size(); ++i) EXPECT_EQ(r.calls[i].second, 1);
  EXPECT_GE(r.took, 60u);
  EXPECT_LE(r.took, 100u);

  // 600 px in 100 ms: six pixels a step.
  r = Animate(600, 100);
  EXPECT_EQ(r.moved, 600);
  EXPECT_EQ(r.calls.front().second, 6);
  EXPECT_LE(r.took, 100u);
}

TEST(TreeToggleAnimation, SlowStepsGrowAndNothingRunsWithoutTime) {
  ManualClock slow;
  slow.stepCost = 10;  // each step costs 10 ms of a 100 ms budget
  Outcome r = Animate(60, 100, slow);
  EXPECT_LE(r.moved, 60);
  EXPECT_LT(r.calls.size(), 20u);  // the steps grew instead of overrunning
  EXPECT_LE(r.took, 110u);
  EXPECT_EQ(r.calls.back(), std::make_pair(0, 0));

  EXPECT_TRUE(Animate(60, 0).calls.empty());
  ManualClock ending;
  ending.terminating = true;
  EXPECT_TRUE(Animate(60, 100, ending).calls.empty());
}

TEST(TreeToggleAnimation, BandsOfOpeningAndClosing) {
  TToggleView v;
  v.RowLeft = 0;
  v.RowRight = 300;
  v.RowTop = 36;
  v.RowHeight = 18;
  v.ClientHeight = 200;
  v.RangeY = 1000;
  // Closing: the rows below slide up by the children's height.
  v.Delta = -54;
  TToggleBands b = ChooseToggleBands(v);
  EXPECT_EQ(b.Band1.Top, 54);
  EXPECT_EQ(b.Band1.Bottom, 200);
  EXPECT_EQ(b.Band1.Direction, -1);
  EXPECT_EQ(b.Band1.Amount, 54);
  EXPECT_EQ(b.Steps(), 54);
  // Opening more than fits below: the band slides down to the client's end.
  v.Delta = 500;
  b = ChooseToggleBands(v);
  EXPECT_EQ(b.Band1.Direction, 1);
  EXPECT_EQ(b.Band1.Amount, 200 - 18 - 36);
  EXPECT_FALSE(b.Band2.Direction);
  // ... and with the advanced slide the rows above move up as well.
  v.Advanced = v.AutoScrollOnExpand = true;
  b = ChooseToggleBands(v);
  EXPECT_EQ(b.Band1.Direction, 1);  // the larger band leads
  EXPECT_EQ(b.Band1.Amount, 200 - 55);
  EXPECT_EQ(b.Band2.Direction, -1);
  EXPECT_EQ(b.Band2.Amount, 37);
  EXPECT_DOUBLE_EQ(b.Scale, 37.0 / 145.0);
  // Closing at the end of a scrolled list: the rows above come down.
  v.Delta = -54;
  v.OffsetY = -800;
  b = ChooseToggleBands(v);
  EXPECT_EQ(b.Band1.Direction, 1);
  EXPECT_EQ(b.Band1.Top, 0);
  EXPECT_EQ(b.Band1.Bottom, 54);
  EXPECT_EQ(b.Band1.Amount, 54);
  EXPECT_TRUE(b.RepaintAll);
  // A row below the client moves nothing.
  v = TToggleView{};
  v.RowTop = 250;
  v.RowHeight = 18;
  v.ClientHeight = 200;
  v.Delta = 36;
  EXPECT_FALSE(ChooseToggleBands(v).Moves());
}

TEST(TreeToggleAnimation, BandsWithChildrenAboveTheirParent) {
  struct Band {
    int top, bottom, direction, amount;
  };
  struct Case {
    const char* what;
    int rowTop;
    int64_t delta, nodeTotal;
    int offsetY;
    bool advanced, autoScroll;
    Band band1, band2;
    double scale;
  } cases[] = {
      // Closing: the rows above come down over the children ...
      {"close", 100, -54, 72, 0, false, false, {0, 100, 1, 54}, {0, 0, 0, 0}, 0},
      {"close, scrolled, advanced", 100, -54, 72, -500, true, false, {0, 100, 1, 54}, {0, 0, 0, 0}, 0},
      // ... unless the offset cannot keep the node in place: then what lies
      // below comes up.
      {"close at the top, advanced", 100, -54, 72, 0, true, false, {46, 200, -1, 54}, {0, 0, 0, 0}, 0},
      // Opening: the rows above the node move up to make room.
      {"open", 100, 54, 72, 0, false, false, {0, 100, -1, 54}, {0, 0, 0, 0}, 0},
      {"open with room, advanced", 100, 54, 72, 0, true, true, {0, 100, -1, 54}, {0, 0, 0, 0}, 0},
      {"open near the top, advanced", 30, 54, 72, 0, true, true, {0, 30, -1, 30}, {30, 200, 1, 24}, 24.0 / 30.0},
      {"open too tall, no auto scroll", 100, 500, 518, 0, true, false, {0, 100, -1, 100}, {0, 0, 0, 0}, 0},
      {"row below the client", 250, 54, 72, 0, true, true, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    TToggleView v;
    v.RowLeft = 0;
    v.RowRight = 300;
    v.RowTop = c.rowTop;
    v.RowHeight = 18;
    v.ClientHeight = 200;
    v.RangeY = 1000;
    v.Delta = c.delta;
    v.NodeTotalHeight = c.nodeTotal;
    v.OffsetY = c.offsetY;
    v.Advanced = c.advanced;
    v.AutoScrollOnExpand = c.autoScroll;
    v.ChildrenAbove = true;
    const TToggleBands b = ChooseToggleBands(v);
    auto same = [&](const TAnimationBand& got, const Band& want) {
      if (want.direction == 0) return got.Direction == 0;
      return got.Top == want.top && got.Bottom == want.bottom && got.Direction == want.direction &&
             got.Amount == want.amount && got.Left == 0 && got.Right == 300;
    };
    EXPECT_TRUE(same(b.Band1, c.band1)) << c.what << ": band 1 " << b.Band1.Top << ".." << b.Band1.Bottom << " dir "
                                        << b.Band1.Direction << " by " << b.Band1.Amount;
    EXPECT_TRUE(same(b.Band2, c.band2)) << c.what << ": band 2 " << b.Band2.Top << ".." << b.Band2.Bottom << " dir "
                                        << b.Band2.Direction << " by " << b.Band2.Amount;
    EXPECT_DOUBLE_EQ(b.Scale, c.scale) << c.what;
  }
}
