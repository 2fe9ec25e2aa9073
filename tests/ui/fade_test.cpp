// The tool tip's life and the glow button's fades, tick by tick.
#include <gtest/gtest.h>
#include <vector>

#include "ui/core/fade_schedules.h"
using namespace ui;

TEST(UiTipSchedule, TwentySecondsLive205TicksWithFourTickFades) {
  AlphaTipSchedule s;
  s.Start(20, false);
  // 20 * 10 + 5; the one-second tip below gives 15 by the same sum.
  EXPECT_EQ(s.TotalTicks(), 205);
  std::vector<int> alphas;
  int closedAt = 0, opaque = 0;
  // The cap lies well past 205, so a schedule that never closes leaves closedAt at 0 and fails
  // instead of hanging.
  for (int tick = 1; tick <= 300; ++tick) {
    auto step = s.Tick();
    if (step.close) {
      closedAt = tick;
      break;
    }
    if (step.blending)
      alphas.push_back(step.alpha);
    else
      ++opaque;
  }
  EXPECT_EQ(closedAt, 205);
  // 4 ticks fading in + 196 opaque + 4 fading out = 204; the 205th only closes and is counted in
  // neither tally.
  EXPECT_EQ(opaque, 196);
  EXPECT_EQ(alphas, (std::vector<int>{60, 120, 180, 240, 180, 120, 60, 0}));
}

TEST(UiTipSchedule, ClickActionFadesInTwoTicks) {
  AlphaTipSchedule s;
  s.Start(1, true);
  // Two fade ticks make steps of 240 / 2 = 120, against 240 / 4 = 60 for the ordinary tip.
  EXPECT_EQ(s.FadeTicks(), 2);
  EXPECT_EQ(s.TotalTicks(), 15);
  EXPECT_EQ(s.Tick().alpha, 120);
  EXPECT_EQ(s.Tick().alpha, 240);
  EXPECT_EQ(s.Tick().alpha, 255);  // opaque
}

TEST(UiTipSchedule, FadeOutDuringFadeInStopsAtZero) {
  AlphaTipSchedule s;
  s.Start(20, false);
  EXPECT_EQ(s.Tick().alpha, 60);
  s.StartFadeOut();
  std::vector<int> seen;
  for (;;) {
    auto step = s.Tick();
    if (step.close) break;
    seen.push_back(step.alpha);
  }
  // The first step takes 60 - 60 = 0; another in a byte would give 256 - 60 = 196. The tip stays
  // at 0 until the closing tick.
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 0}));  // never wraps round to 196
}

TEST(UiTipSchedule, PlacementTable) {
  struct Case {
    int placement, left, top, stemX, stemY;
    bool below;
  } cases[] = {
      {0, 500, 500 - 90 - 20, 17, 69, false},
      {1, 500 - 335, 500 - 90 - 20, 335 - 17, 69, false},
      {2, 500, 500, 17, 0, true},
      {3, 500 - 335, 500, 335 - 17, 0, true},
      {9, 500, 500 - 90 - 20, 17, 69, false},
  };
  for (const Case& c : cases) {
    // For a 335 x 90 tip at (500, 500), odd placements shift left by the full width and 2 and 3
    // hang below. The unknown 9 acts as 0, although it is odd.
    TipPlacement p = PlaceTip(500, 500, c.placement, 335, 90);
    EXPECT_EQ(p.left, c.left) << c.placement;
    EXPECT_EQ(p.top, c.top) << c.placement;
    EXPECT_EQ(p.stemX, c.stemX) << c.placement;
    EXPECT_EQ(p.stemY, c.stemY) << c.placement;
    EXPECT_EQ(p.below, c.below) << c.placement;
  }
}

TEST(UiGlowFade, HotFadeRepaintsFiveTimesAndEndsQuietly) {
  GlowFade g;
  g.MouseEnter();
  std::vector<int> painted;
  for (int i = 0; i < 6; ++i) {
    auto s = g.Tick();
    if (s.repaint) painted.push_back(g.HotAmount());
    // Five ticks move the amount by 20 each; the sixth reports the end without a repaint and stops
    // the timer.
    EXPECT_EQ(s.finished, i == 5);
  }
  EXPECT_EQ(painted, (std::vector<int>{20, 40, 60, 80, 100}));
  EXPECT_FALSE(g.TimerRunning());
  g.MouseLeave();
  painted.clear();
  for (int i = 0; i < 6; ++i)
    if (g.Tick().repaint) painted.push_back(g.HotAmount());
  EXPECT_EQ(painted, (std::vector<int>{80, 60, 40, 20, 0}));
}

TEST(UiGlowFade, PressFadeAndDragOut) {
  GlowFade g;
  g.MouseEnter();
  g.PressDown();
  // The press takes over at once, before the hot fade has had a single tick.
  EXPECT_EQ(g.Running(), GlowFade::Kind::Press);
  for (int i = 0; i < 6; ++i) g.Tick();
  EXPECT_EQ(g.PressAmount(), 100);
  // Dragged out while held: no longer pressed, but the press comes back on
  // return.
  g.MouseLeave();
  EXPECT_FALSE(g.Pressed());
  g.MouseEnter();
  EXPECT_TRUE(g.Pressed());
  g.PressUp();
  // Six again, as in the hot fade: five steps of 20, then the tick that finishes.
  for (int i = 0; i < 6; ++i) g.Tick();
  EXPECT_EQ(g.PressAmount(), 0);
  EXPECT_FALSE(g.Pressed());  // a finished downward press fade clears it
}
