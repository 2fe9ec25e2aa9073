// The control builder: a row of arguments makes a control with the given
// parent, owner, bounds or alignment, caption, font and state, a label's
// text options come before its caption, and a click by real input at the
// control's place runs the row's OnClick.
#include "framework/control_builder.h"

#include <gtest/gtest.h>
#include <string>

#include "framework/form.h"
#include "gui_test_util.h"
#include "testkit/real_input.h"

namespace {

using fwtest::PumpFor;
using fwtest::PumpUntil;

TEST(ControlBuilder, ARowGivesParentOwnerBoundsCaptionFontAndState) {
  TForm form;
  form.SetBounds(40, 40, 360, 240);
  TWinControl& client = form.Client();
  TPanel* panel = fw::Make<TPanel>({.parent = &client, .height = 50, .align = TAlign::alBottom, .caption = L"Bottom"},
                                   {.name = L"pl_Bottom", .color = clWhite});
  TButton* button = fw::Make<TButton>(
      {.owner = &client, .parent = panel, .left = 5, .top = 6, .width = 70, .height = 24, .caption = L"Go"},
      {.font = {.height = -15, .style = fsBold, .color = clRed},
       .cursor = crHandPoint,
       .enabled = false,
       .visible = false});
  TLabel* label = fw::Make<TLabel>({.parent = &client, .left = 8, .top = 9, .caption = L"A && B"},
                                   {.label = {.transparent = true, .showAccelChar = false}});
  TLabel* fixed = fw::Make<TLabel>(
      {.parent = &client, .left = 8, .top = 40, .width = 120, .height = 30, .caption = L"wrapped text"},
      {.label = {.autoSize = false, .wordWrap = true}});
  form.Show();
  PumpFor(50);

  EXPECT_EQ(panel->Parent(), &client);
  EXPECT_EQ(panel->Owner(), static_cast<TComponent*>(&client));  // no owner given: the parent's
  EXPECT_EQ(panel->Align(), TAlign::alBottom);
  EXPECT_EQ(panel->Height(), 50);
  EXPECT_EQ(panel->Width(), client.ClientWidth());
  EXPECT_EQ(panel->Name(), L"pl_Bottom");
  EXPECT_EQ(panel->Caption(), L"Bottom");
  EXPECT_EQ(panel->Color(), clWhite);

  EXPECT_EQ(button->Parent(), panel);
  EXPECT_EQ(button->Owner(), static_cast<TComponent*>(&client));
  const RECT b = button->BoundsRect();
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.top, 6);
  EXPECT_EQ(b.right, 75);
  EXPECT_EQ(b.bottom, 30);
  EXPECT_EQ(button->Caption(), L"Go");
  EXPECT_EQ(button->Font().Height(), -15);
  EXPECT_EQ(button->Font().Style(), static_cast<TFontStyles>(fsBold));
  EXPECT_EQ(button->Font().Color(), clRed);
  EXPECT_EQ(button->Cursor, crHandPoint);
  EXPECT_FALSE(button->Enabled());
  EXPECT_FALSE(button->Visible());
  EXPECT_FALSE(::IsWindowVisible(button->Handle()));

  // Measured with its ampersands shown: "A && B" is wider than "A & B".
  EXPECT_TRUE(label->Transparent);
  EXPECT_FALSE(label->ShowAccelChar);
  EXPECT_EQ(label->Left(), 8);
  EXPECT_EQ(label->Top(), 9);
  TLabel* accel = fw::Make<TLabel>({.parent = &client, .caption = L"A && B"});
  EXPECT_GT(label->Width(), accel->Width());

  // A face and a size in points, given before the caption: the label is
  // measured with them.
  TLabel* titled =
      fw::Make<TLabel>({.parent = &client, .top = 80, .caption = L"Title"}, {.font = {.name = L"Tahoma", .size = 20}});
  TLabel* plain = fw::Make<TLabel>({.parent = &client, .top = 120, .caption = L"Title"});
  EXPECT_EQ(titled->Font().Name(), L"Tahoma");
  EXPECT_EQ(titled->Font().Size(), 20);
  EXPECT_GT(titled->Height(), plain->Height() + 10);

  // Not auto-sized: the row's bounds stay.
  EXPECT_TRUE(fixed->WordWrap());
  EXPECT_EQ(fixed->Width(), 120);
  EXPECT_EQ(fixed->Height(), 30);
}

// Real input: the case holds the real_input lock.
TEST(ControlBuilder, ARealClickRunsTheRowsOnClick) {
  testkit::UseOwnDesktop();
  TForm form;
  form.SetCaption(L"Builder");
  form.SetBounds(40, 40, 360, 240);
  TWinControl& client = form.Client();
  int buttonClicks = 0;
  int labelClicks = 0;
  TButton* button =
      fw::Make<TButton>({.parent = &client, .left = 10, .top = 10, .width = 100, .height = 30, .caption = L"A"},
                        {.onClick = [&](TControl&) { ++buttonClicks; }});
  TLabel* link = fw::Make<TLabel>({.parent = &client, .left = 10, .top = 70, .caption = L"Open the link"},
                                  {.cursor = crHandPoint, .onClick = [&](TControl&) { ++labelClicks; }});
  form.Show();
  ::SetForegroundWindow(form.Handle());
  PumpFor(100);

  EXPECT_EQ(testkit::ClickControl(button->Handle()), "");
  EXPECT_TRUE(PumpUntil([&] { return buttonClicks == 1; }, 3000));
  // A label has no window: pressed at its place on its parent.
  EXPECT_EQ(
      testkit::ClickClientPoint(client.Handle(), link->Left() + link->Width() / 2, link->Top() + link->Height() / 2),
      "");
  EXPECT_TRUE(PumpUntil([&] { return labelClicks == 1; }, 3000));
  EXPECT_EQ(buttonClicks, 1);
}

}  // namespace
