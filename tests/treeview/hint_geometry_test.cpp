/*
 * Checks the arithmetic behind tree hints through plain function calls, without opening a window.
 * The first tests decide whether a cell's text needs a tooltip, for single-line and for wrapped
 * text, and the next gives the frame around it. The last two cover how a hint appears: which
 * animation is used, how far it has got and how opaque a fade is. The tests share no state.
 */
#include "treeview/core/hint_geometry.h"

#include <gtest/gtest.h>
using namespace treeview;

// Column 100..200 in a client 300 x 200; text rectangles 20 high.
TEST(HintGeometry, TooltipOnlyForTextThatIsCutOff) {
  struct {
    const char* name;
    TTLRect text;
    bool cutOff;
  } cases[] = {
      {"fits", {110, 10, 180, 30}, false},
      {"ends on the column's last pixel", {110, 10, 199, 30}, false},
      {"one pixel past it", {110, 10, 200, 30}, true},
      {"starts left of the column", {95, 10, 150, 30}, true},
      {"below the client", {110, 185, 150, 205}, true},
      {"above the client", {110, -3, 150, 17}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(CellTextCutOff(c.text, 0, 0, 100, 200, 300, 200), c.cutOff) << c.name;
  // The content margin counts against the room.
  EXPECT_TRUE(CellTextCutOff({110, 10, 195, 30}, 5, 0, 100, 200, 300, 200));
  // A column wider than the client: the client's edge limits.
  EXPECT_TRUE(CellTextCutOff({110, 10, 310, 30}, 0, 0, 100, 500, 300, 200));
  // A column scrolled partly out on the left: the client's edge limits.
  EXPECT_TRUE(CellTextCutOff({-4, 10, 50, 30}, 0, 0, -20, 80, 300, 200));
}

TEST(HintGeometry, WrappedTextFitsItsRowAndColumn) {
  EXPECT_TRUE(WrappedTextFits({10, 10, 110, 42}, 30, 100, 300, 200));    // 2 px slack each way
  EXPECT_FALSE(WrappedTextFits({10, 10, 110, 43}, 30, 100, 300, 200));   // taller
  EXPECT_FALSE(WrappedTextFits({10, 10, 113, 40}, 30, 100, 300, 200));   // wider
  EXPECT_FALSE(WrappedTextFits({250, 10, 304, 40}, 30, 100, 300, 200));  // past the client + 3
  // Only the position fails here, as 51 x 30 would fit.
  EXPECT_FALSE(WrappedTextFits({-1, 10, 50, 40}, 30, 100, 300, 200));
}

TEST(HintGeometry, TooltipFrameSurroundsTheText) {
  // The frame is relative to the text's own corner: a 100 x 16 text with one pixel added on each
  // side.
  EXPECT_EQ(TooltipFrame({40, 60, 140, 76}), (TTLRect{-1, -1, 101, 17}));
}

// The system's animation switch matters only for hatSystemDefault. Fading needs both other flags,
// otherwise it becomes a slide, even when requested explicitly.
TEST(HintGeometry, AnimationByRequestAndSystemSettings) {
  struct {
    THintAnimationType requested;
    bool animation, fade, mmx;
    THintAnimationType want;
  } cases[] = {
      {hatSystemDefault, false, true, true, hatNone},  {hatSystemDefault, true, true, true, hatFade},
      {hatSystemDefault, true, false, true, hatSlide}, {hatSystemDefault, true, true, false, hatSlide},
      {hatFade, false, false, false, hatSlide},        {hatNone, true, true, true, hatNone},
      {hatSlide, false, true, true, hatSlide},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EffectiveHintAnimation(c.requested, c.animation, c.fade, c.mmx), c.want)
        << int(c.requested) << c.animation << c.fade << c.mmx;
}

TEST(HintGeometry, StepsAndFadeAlpha) {
  EXPECT_EQ(AnimationStepAt(0, 400, 255), 0);
  // 200 * 255 / 400 = 127.5, cut to 127.
  EXPECT_EQ(AnimationStepAt(200, 400, 255), 127);
  EXPECT_EQ(AnimationStepAt(400, 400, 255), 255);
  EXPECT_EQ(AnimationStepAt(9999, 400, 20), 20);
  // A zero duration goes straight to the last step instead of dividing by it.
  EXPECT_EQ(AnimationStepAt(5, 0, 20), 20);
  EXPECT_EQ(FadeAlpha(0), 0);
  EXPECT_EQ(FadeAlpha(1), 1);
  // The expected values follow step + (step >> 7), so the last step reaches 256.
  EXPECT_EQ(FadeAlpha(128), 129);
  EXPECT_EQ(FadeAlpha(255), 256);
}
