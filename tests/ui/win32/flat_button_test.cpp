// The flat button's states: groups, radio siblings, check toggling, glyph
// counts, margins, and a release outside that does not click.
#include "ui/flat_button.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "framework/form.h"
#include "framework/graphic.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/shot_on_failure.h"
using namespace ui;

namespace {
TMouseEvent Mouse(int x, int y) {
  TMouseEvent e;
  e.x = x;
  e.y = y;
  return e;
}
}  // namespace

TEST(UiFlatButton, GroupedButtonsReleaseEachOther) {
  TForm form;
  TMyFlatButton a, b;
  for (TMyFlatButton* x : {&a, &b}) {
    x->SetParent(&form.Client());
    x->SetGroupIndex(1);
  }
  a.SetDown(true);
  EXPECT_TRUE(a.Down());
  EXPECT_EQ(a.State(), 3);
  b.SetDown(true);
  EXPECT_TRUE(b.Down());
  EXPECT_FALSE(a.Down());
  b.SetDown(false);  // without AllowAllUp a down button stays down
  EXPECT_TRUE(b.Down());
  b.SetAllowAllUp(true);
  b.SetDown(false);
  EXPECT_FALSE(b.Down());
  TMyFlatButton lone;
  lone.SetDown(true);  // ungrouped: never down
  EXPECT_FALSE(lone.Down());
}

TEST(UiFlatButton, ClicksToggleCheckedAndRadiosUncheckSiblingsOnly) {
  TForm form;
  TMyFlatButton push;
  push.Click();
  EXPECT_TRUE(push.Checked());
  push.Click();
  EXPECT_FALSE(push.Checked());

  TMyFlatButton r1, r2, elsewhere;
  for (TMyFlatButton* r : {&r1, &r2, &elsewhere}) r->ShowEffectMode = TShowEffectMode::smRadioCheck;
  r1.SetParent(&form.Client());
  r2.SetParent(&form.Client());
  elsewhere.SetChecked(true);
  r1.Click();
  r1.Click();  // stays checked
  EXPECT_TRUE(r1.Checked());
  r2.Click();
  EXPECT_TRUE(r2.Checked());
  EXPECT_FALSE(r1.Checked());
  EXPECT_TRUE(elsewhere.Checked());  // another parent
}

TEST(UiFlatButton, GlyphCountsAndMargin) {
  TMyFlatButton b;
  struct Case {
    int w, h, images;
  } cases[] = {{64, 16, 4}, {80, 16, 1}, {32, 16, 2}, {20, 16, 1}, {16, 16, 1}};
  for (const Case& c : cases) {
    TBitmap strip(c.w, c.h);
    b.SetGlyph(strip);
    EXPECT_EQ(b.NumGlyphs(), c.images) << c.w;
  }
  b.SetMargin(3);
  b.SetMargin(-2);
  EXPECT_EQ(b.Margin(), 3);
  b.SetMargin(-1);
  EXPECT_EQ(b.Margin(), -1);
}

TEST(UiFlatButton, PressSetsFocusedButtonAndReleaseOutsideLeavesItUp) {
  TForm form;
  TMyFlatButton b;
  b.SetParent(&form.Client());
  b.SetBounds(0, 0, 75, 21);
  TMouseEvent down = Mouse(5, 5);
  b.MouseDown(down);
  EXPECT_EQ(FocusedFlatButton, &b);
  EXPECT_EQ(b.State(), 2);
  TMouseEvent away = Mouse(200, 5);
  b.MouseMove(away);
  EXPECT_EQ(b.State(), 0);
  b.MouseUp(away);
  EXPECT_EQ(b.State(), 0);
  EXPECT_EQ(b.ButtonState(), 0);
  // A check box does not take over the button Enter clicks.
  TMyFlatButton box;
  box.ShowEffectMode = TShowEffectMode::smCheckBox;
  box.SetParent(&form.Client());
  TMouseEvent press = Mouse(3, 3);
  box.MouseDown(press);
  EXPECT_EQ(FocusedFlatButton, &b);
}

TEST(UiFlatButton, ClickGivesTheFormItsModalResult) {
  TForm form;
  TMyFlatButton b;
  b.SetParent(&form.Client());
  form.Client().Handle();
  form.Handle();
  b.ModalResult = mrRetry;
  b.Click();
  EXPECT_EQ(form.ModalResult, mrRetry);
  b.ModalResult = 0;
  b.Click();
  EXPECT_EQ(form.ModalResult, 0);
}

TEST(UiFlatButton, AdvancedColoursComeFromTheLuminance) {
  TMyFlatButton b;
  b.SetColor(0x808080);
  b.UseAdvColors();
  EXPECT_GT(b.ColorFocused & 0xFF, 0x80u);
  EXPECT_LT(b.ColorDown & 0xFF, 0x80u + 0x20);
  EXPECT_LT(b.ColorBorder & 0xFF, b.ColorDown & 0xFF);
}

// The shared 100 ms timer ends a hover the parent never reported as left,
// and keeps it while the pointer is over the button.
TEST(UiFlatButton, HoverTimerEndsAHoverThePointerLeft) {
  // The pointer is the desktop's: on a desktop of its own no other test
  // program moves it or covers the button while the timer looks.
  testkit::UseOwnDesktop();
  TForm form;
  form.SetStayOnTop(true);
  form.SetBounds(700, 40, 200, 100);
  TMyFlatButton b;
  b.SetParent(&form.Client());
  b.SetBounds(20, 20, 60, 25);
  form.Show();
  testkit::ShotOnFailure shot(form.Client().Handle(), L"hover");

  const POINT over = b.ClientToScreen(POINT{30, 12});
  ASSERT_TRUE(::SetCursorPos(over.x, over.y));
  b.MouseEnter();
  EXPECT_EQ(HoverFlatButton, &b);
  const int start = FlatButtonHoverTicks();
  ASSERT_TRUE(testkit::PumpUntil([&] { return FlatButtonHoverTicks() >= start + 3; }, 3000));
  POINT now{};
  ::GetCursorPos(&now);
  EXPECT_EQ(now.x, over.x);
  EXPECT_EQ(now.y, over.y);
  EXPECT_TRUE(b.Hovered());

  // The pointer goes elsewhere without a leave: the timer finds out.
  ASSERT_TRUE(::SetCursorPos(5, 5));
  EXPECT_TRUE(testkit::PumpUntil([&] { return !b.Hovered(); }, 3000));
  EXPECT_EQ(b.ButtonState(), 0);
  EXPECT_EQ(HoverFlatButton, nullptr);

  // While pressed the hover stays.
  b.MouseEnter();
  TMouseEvent press = Mouse(5, 5);
  b.MouseDown(press);
  const int pressedAt = FlatButtonHoverTicks();
  ASSERT_TRUE(testkit::PumpUntil([&] { return FlatButtonHoverTicks() >= pressedAt + 3; }, 3000));
  EXPECT_TRUE(b.Hovered());
  TMouseEvent release = Mouse(200, 200);
  b.MouseUp(release);
  EXPECT_FALSE(b.Hovered());
}
