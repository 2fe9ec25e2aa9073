// The glow button driven by its messages: clicks, a press dragged out and
// back, the split drop-down part, exclusive groups, and its face: the
// stretched mirror gradient, grey disabled captions on both text paths, and
// the transparent look; the hot fade and a held repeating button with the
// real pointer.
#include "ui/glow_button.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/form.h"
#include "framework/graphic.h"
#include "framework/image_list.h"
#include "framework/menus.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/shot_on_failure.h"
#include "ui/vista_probe.h"
using namespace ui;

namespace {

LPARAM At(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y)));
}

class GlowButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    form_.SetBounds(50, 50, 400, 300);
    form_.SetColor(static_cast<TColor>(0x336699));
    form_.Show();
  }
  TGlowButton* Make(int left, int top) {
    TGlowButton::CreateArgs args;
    args.owner = &form_.Client();
    args.parent = &form_.Client();
    args.left = left;
    args.top = top;
    args.caption = L"Scan";
    TGlowButton* b = TGlowButton::Create(args);
    b->Handle();
    return b;
  }
  static void Press(TGlowButton* b, int x, int y) { ::SendMessageW(b->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(x, y)); }
  static void Move(TGlowButton* b, int x, int y) { ::SendMessageW(b->Handle(), WM_MOUSEMOVE, MK_LBUTTON, At(x, y)); }
  static void Release(TGlowButton* b, int x, int y) { ::SendMessageW(b->Handle(), WM_LBUTTONUP, 0, At(x, y)); }

  TForm form_;
};

TEST_F(GlowButtonTest, ClickNeedsPressAndReleaseInside) {
  TGlowButton* b = Make(10, 10);
  testkit::ShotOnFailure shot(b->Handle(), L"glow");
  b->ModalResult = mrOk;
  int clicks = 0;
  b->OnClick = [&](TControl&) { ++clicks; };
  EXPECT_EQ(b->Width(), 100);
  EXPECT_EQ(b->Height(), 41);

  Press(b, 20, 20);
  EXPECT_TRUE(b->Pressed());
  EXPECT_EQ(::GetCapture(), b->Handle());
  Release(b, 20, 20);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form_.ModalResult, mrOk);
  EXPECT_NE(::GetCapture(), b->Handle());

  // Dragged out and released outside: no click.
  Press(b, 20, 20);
  Move(b, -10, 60);
  EXPECT_FALSE(b->Inside());
  Release(b, -10, 60);
  EXPECT_EQ(clicks, 1);

  // Dragged out and back in before the release: a click.
  Press(b, 20, 20);
  Move(b, 150, 20);
  Move(b, 30, 25);
  EXPECT_TRUE(b->Inside());
  Release(b, 30, 25);
  EXPECT_EQ(clicks, 2);

  // Disabled: a press does nothing.
  b->SetEnabled(false);
  Press(b, 20, 20);
  Release(b, 20, 20);
  EXPECT_EQ(clicks, 2);
}

TEST_F(GlowButtonTest, SplitDropDownPartOpensTheMenuInsteadOfClicking) {
  TGlowButton* b = Make(10, 10);
  testkit::ShotOnFailure shot(b->Handle(), L"split");
  TPopupMenu menu;
  menu.Items().Add(L"Export");
  b->DropDownButton = true;
  b->DropDownMenu = &menu;
  int clicks = 0, dropDowns = 0;
  bool shownWhileOpen = false;
  static TGlowButton* current = nullptr;
  static bool* shownFlag = nullptr;
  current = b;
  shownFlag = &shownWhileOpen;
  b->OnClick = [&](TControl&) { ++clicks; };
  b->OnDropDown = [&](TCustomGlowButton&) { ++dropDowns; };
  menu.OnPopup = [](TPopupMenu&) {
    // Closes the menu once its loop runs.
    ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
      ::KillTimer(nullptr, id);
      *shownFlag = current->MenuShown();
      ::EndMenu();
    });
  };

  Press(b, b->Width() - 5, 20);  // the 13-pixel part
  Release(b, b->Width() - 5, 20);
  EXPECT_EQ(dropDowns, 1);
  EXPECT_TRUE(shownWhileOpen);
  EXPECT_FALSE(b->MenuShown());
  EXPECT_EQ(clicks, 0);

  Press(b, 20, 20);  // the main part
  Release(b, 20, 20);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(dropDowns, 1);
}

TEST_F(GlowButtonTest, GroupedButtonsAreExclusive) {
  TGlowButton* a = Make(10, 10);
  TGlowButton* b = Make(10, 60);
  TGlowButton* lone = Make(10, 110);
  testkit::ShotOnFailure shot(form_.Client().Handle(), L"group");
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  Press(a, 10, 10);
  Release(a, 10, 10);
  EXPECT_TRUE(a->Down());
  Press(b, 10, 10);
  Release(b, 10, 10);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  // Clicking a down button again leaves it down, unless AllowAllUp.
  Press(b, 10, 10);
  Release(b, 10, 10);
  EXPECT_TRUE(b->Down());
  b->SetAllowAllUp(true);
  Press(b, 10, 10);
  Release(b, 10, 10);
  EXPECT_FALSE(b->Down());
  // An ungrouped push button never stays down; a check button toggles, and
  // a press dragged out undoes the toggle.
  lone->SetDown(true);
  EXPECT_FALSE(lone->Down());
  lone->Style = bsCheck;
  Press(lone, 10, 10);
  Release(lone, 10, 10);
  EXPECT_TRUE(lone->Down());
  Press(lone, 10, 10);
  Release(lone, 10, 10);
  EXPECT_FALSE(lone->Down());
  Press(lone, 10, 10);
  Move(lone, -20, -20);
  Release(lone, -20, -20);
  EXPECT_FALSE(lone->Down());
}

TEST_F(GlowButtonTest, ALinkedActionGivesItsTextStateAndGroupAndRunsOnClick) {
  TGlowButton* b = Make(10, 10);
  auto action = std::make_unique<TAction>();
  action->SetCaption(L"Restore");
  action->SetGroupIndex(3);
  action->AutoCheck = true;
  int runs = 0;
  action->OnExecute = [&](TAction&) { ++runs; };
  b->SetAction(action.get());
  EXPECT_EQ(b->Caption(), L"Restore");
  EXPECT_EQ(b->GroupIndex(), 3) << "a button without a group takes the action's";
  b->SetAllowAllUp(true);
  action->SetEnabled(false);
  EXPECT_FALSE(b->Enabled());
  action->SetEnabled(true);
  EXPECT_TRUE(b->Enabled());

  // A click runs the action; its check decides Down, not the press.
  Press(b, 20, 20);
  Release(b, 20, 20);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(action->Checked());
  EXPECT_TRUE(b->Down());
  action->SetChecked(false);
  EXPECT_FALSE(b->Down()) << "Down follows Checked while the two agree";

  // The group index follows only while the two agree.
  action->SetGroupIndex(6);
  EXPECT_EQ(b->GroupIndex(), 6);
  b->SetGroupIndex(5);
  action->SetGroupIndex(4);
  EXPECT_EQ(b->GroupIndex(), 5);

  // An OnClick of the button's own goes first; a freed action unlinks.
  int clicks = 0;
  b->OnClick = [&](TControl&) { ++clicks; };
  Press(b, 20, 20);
  Release(b, 20, 20);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(runs, 1);
  action.reset();
  EXPECT_EQ(b->Action(), nullptr);
  b->OnClick = nullptr;
  Press(b, 20, 20);
  Release(b, 20, 20);
  EXPECT_EQ(runs, 1);
}

int Channel(COLORREF c) { return GetGValue(c); }

TEST_F(GlowButtonTest, FaceShowsTheStretchedMirrorAndTheBorder) {
  TGlowButton* b = Make(10, 10);
  b->SetCaption(L"");
  testkit::ShotOnFailure shot(b->Handle(), L"face");
  const testkit::Pixels p = testkit::PrintClient(b->Handle());
  ASSERT_EQ(p.width, 100);
  ASSERT_EQ(p.height, 41);
  // Upper half: face to face-to, both white.
  EXPECT_EQ(p.At(50, 5), RGB(255, 255, 255));
  // Lower half: its gradient is twice as tall as the half, so the bottom
  // row is only about half way from the white mirror-to to the grey
  // mirror (0xC0), not at the mirror colour.
  const int bottom = Channel(p.At(50, 39));
  EXPECT_GT(bottom, 0xC8);
  EXPECT_LT(bottom, 0xF4);
  EXPECT_LT(Channel(p.At(50, 39)), Channel(p.At(50, 25)));
  // The outline in the border colour (0xC0C0C0) at the top edge.
  EXPECT_LE(Channel(p.At(50, 0)), 0xD0);
  // The rounded corner leaves the parent's colour showing.
  EXPECT_EQ(p.At(0, 0), static_cast<COLORREF>(0x336699));
}

bool AnyPixel(const testkit::Pixels& p, int l, int t, int r, int b, bool (*pred)(COLORREF)) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      if (pred(p.At(x, y))) return true;
  return false;
}

TEST_F(GlowButtonTest, DisabledCaptionIsGreyOnBothTextPaths) {
  for (TAntiAlias aa : {aaClearType, aaNone}) {
    SCOPED_TRACE(aa);
    TGlowButton* b = Make(10, 10);
    b->SetCaption(L"MMMMMM");
    b->AntiAlias = aa;
    b->SetEnabled(false);
    testkit::ShotOnFailure shot(b->Handle(), aa == aaNone ? L"disabled_gdi" : L"disabled_gdip");
    const testkit::Pixels p = testkit::PrintClient(b->Handle());
    // Some caption ink, none of it black.
    EXPECT_TRUE(AnyPixel(p, 10, 8, 90, 34, [](COLORREF c) { return GetGValue(c) <= 0xB0; }));
    EXPECT_FALSE(AnyPixel(p, 10, 8, 90, 34, [](COLORREF c) { return GetGValue(c) < 0x60; }));
    b->SetEnabled(true);
    const testkit::Pixels q = testkit::PrintClient(b->Handle());
    EXPECT_TRUE(AnyPixel(q, 10, 8, 90, 34, [](COLORREF c) { return GetGValue(c) < 0x60; }));
  }
}

TEST_F(GlowButtonTest, TransparentButtonShowsTheParentUntilTheMouseEnters) {
  TGlowButton* b = Make(10, 10);
  b->SetCaption(L"");
  b->Transparent = true;
  testkit::ShotOnFailure shot(b->Handle(), L"transparent");
  testkit::Pixels p = testkit::PrintClient(b->Handle());
  EXPECT_EQ(p.At(50, 5), static_cast<COLORREF>(0x336699));
  EXPECT_EQ(p.At(50, 35), static_cast<COLORREF>(0x336699));
  ::SendMessageW(b->Handle(), WM_MOUSEMOVE, 0, At(20, 20));
  p = testkit::PrintClient(b->Handle());
  EXPECT_NE(p.At(50, 5), static_cast<COLORREF>(0x336699));
}

// The compact size states with AutoSize: a label state draws the 32-pixel
// image at 16 with the glyph left and the drop-down right; the glyph state
// drops the caption; the minimum raises the state; back at large the layout
// and the size return.
TEST_F(GlowButtonTest, SizeStatesShrinkTheButtonAndLargeRestoresIt) {
  TImageList images(32, 32);
  TBitmap glyph(32, 32);
  glyph.Canvas().Brush().SetColor(0x2040C0);
  glyph.Canvas().FillRect({0, 0, 32, 32});
  ASSERT_EQ(images.AddMasked(glyph, static_cast<TColor>(0xFF00FF)), 0);
  TGlowButton* b = Make(10, 10);
  b->Images = &images;
  b->ImageIndex = 0;
  b->Layout = blGlyphTop;
  b->DropDownButton = true;
  b->DropDownPosition = dpBottom;
  b->SetAutoSize(true);
  const SIZE large{b->Width(), b->Height()};

  b->SetMaxButtonSizeState(bsLabel);
  EXPECT_EQ(b->ButtonSizeState(), bsLabel);
  EXPECT_EQ(b->Layout, blGlyphLeft);
  EXPECT_EQ(b->DropDownPosition, dpRight);
  const SIZE label{b->Width(), b->Height()};
  EXPECT_LT(label.cy, large.cy);

  b->SetMaxButtonSizeState(bsGlyph);
  EXPECT_EQ(b->ButtonSizeState(), bsGlyph);
  EXPECT_LT(b->Width(), label.cx) << "the caption still takes room";
  b->SetMinButtonSizeState(bsLabel);
  EXPECT_EQ(b->ButtonSizeState(), bsLabel);
  EXPECT_EQ(b->Width(), label.cx);

  b->SetMaxButtonSizeState(bsLarge);
  EXPECT_EQ(b->ButtonSizeState(), bsLarge);
  EXPECT_EQ(b->Layout, blGlyphTop);
  EXPECT_EQ(b->DropDownPosition, dpBottom);
  EXPECT_EQ(b->Width(), large.cx);
  EXPECT_EQ(b->Height(), large.cy);
}

// The preset colour styles, a few rows of each kind.
TEST_F(GlowButtonTest, ComponentStylesLoadTheirColours) {
  TGlowButton* b = Make(10, 10);
  const TGlowButtonAppearance defaults;
  b->SetComponentStyle(8);
  EXPECT_EQ(b->Appearance.Color, defaults.Color) << "style 8 changes nothing";
  EXPECT_EQ(b->Appearance.BorderColor, defaults.BorderColor);
  b->SetComponentStyle(2);
  EXPECT_EQ(b->Appearance.Color, 0xCFF0EAu);
  EXPECT_EQ(b->Appearance.ColorMirrorTo, 0x8CC0B1u);
  EXPECT_EQ(b->Appearance.ColorHot, 0xEBFDFFu);
  EXPECT_EQ(b->Appearance.BorderColorDown, 0x45667Bu);
  EXPECT_EQ(b->Appearance.BorderColorChecked, defaults.BorderColorChecked) << "only 4, 5 and 9 set it";
  b->SetComponentStyle(9);
  EXPECT_EQ(b->Appearance.BorderColor, 0xCCCAC9u);
  EXPECT_EQ(b->Appearance.BorderColorChecked, 0x45667Bu);
  b->SetComponentStyle(6);
  EXPECT_EQ(b->Appearance.ColorHotTo, 0xEFD3C6u);
  EXPECT_EQ(b->Appearance.ColorDown, 0xB59284u);
  EXPECT_EQ(b->Appearance.BorderColorChecked, 0x000000u);
}

TEST_F(GlowButtonTest, AppearanceDefaultsAndSystemFont) {
  TGlowButtonAppearance a;
  EXPECT_EQ(a.ColorDown, 0xF5D8CAu);
  EXPECT_EQ(a.ColorDownTo, 0xF9BDA0u);
  EXPECT_EQ(a.ColorMirrorDown, 0xF5B49Cu);
  EXPECT_EQ(a.ColorMirrorDownTo, 0xFFDFDCu);
  EXPECT_EQ(a.ColorChecked, a.ColorDown);
  EXPECT_EQ(a.ColorDisabled, 0xF2F2F2u);
  EXPECT_EQ(a.ColorMirrorDisabled, 0xB6B6B6u);
  EXPECT_EQ(TGlowButton::GetVersionNr(), 0x01080201u);
  // The system's probe: Wine's kernel32 exports GetLocaleInfoEx.
  EXPECT_TRUE(IsVistaOrLater());
}

}  // namespace

namespace {
int otherTicks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++otherTicks; }
}  // namespace

// The cases driven by the real pointer, on a desktop and display of their
// own: no other test's window is activated meanwhile and no other test moves
// the pointer.
class GlowButtonRealInputTest : public GlowButtonTest {
 protected:
  void SetUp() override {
    testkit::UseOwnDesktop();
    GlowButtonTest::SetUp();
    // The capture lasts only while the form is in the foreground.
    ::SetForegroundWindow(form_.Handle());
    ASSERT_TRUE(testkit::PumpUntil([&] { return ::GetForegroundWindow() == form_.Handle(); }, 3000))
        << "the form never came to the foreground of its own desktop";
  }
};

// A held button keeps the mouse captured for as long as it repeats, and a
// window of another program activated meanwhile takes the capture (as it
// does on Windows).
class GlowButtonHeldTest : public GlowButtonRealInputTest {};

// The hot fade follows the real pointer: a mouse move made by a message
// leaves the pointer wherever it is, and the leave tracking the move starts,
// or a move the system delivers later (a window shown under a pointer that
// another test left on the button), undoes or redoes the fade meanwhile.
class GlowButtonHoverTest : public GlowButtonRealInputTest {};

TEST_F(GlowButtonHoverTest, HotFadeRunsToHotColoursAndBack) {
  TGlowButton* b = Make(10, 10);
  testkit::ShotOnFailure shot(b->Handle(), L"fade");
  // Whether the fade's timer runs as the pointer comes and goes.
  int enters = 0, leaves = 0;
  bool timerAtEnter = false, timerAtLeave = false;
  b->OnMouseEnter = [&](TControl&) {
    ++enters;
    timerAtEnter = b->GlowTimerRunning();
  };
  b->OnMouseLeave = [&](TControl&) {
    ++leaves;
    timerAtLeave = b->GlowTimerRunning();
  };
  const POINT on = testkit::ClientToScreenPoint(b->Handle(), 20, 20);
  ASSERT_EQ(testkit::ReachProblemAt(b->Handle(), on), "");
  testkit::MouseMoveTo(on);
  ASSERT_TRUE(testkit::PumpUntil([&] { return enters > 0; }, 10000)) << "the pointer never reached the button";
  EXPECT_TRUE(b->Hot());
  EXPECT_TRUE(timerAtEnter);
  ASSERT_TRUE(testkit::PumpUntil([&] { return !b->GlowTimerRunning(); }, 3000));
  EXPECT_EQ(b->HotAmount(), 100);
  EXPECT_EQ(leaves, 0) << "the button was left with the pointer on it";
  testkit::PrintClient(b->Handle());
  EXPECT_EQ(b->PaintedColours().face, b->Appearance.ColorHot);
  EXPECT_EQ(b->PaintedColours().border, b->Appearance.BorderColorHot);

  // Leaving (onto the form beside it) fades back to the normal colours.
  const POINT off = testkit::ClientToScreenPoint(b->Handle(), -5, -5);
  ASSERT_EQ(testkit::ReachProblemAt(form_.Client().Handle(), off), "");
  testkit::MouseMoveTo(off);
  ASSERT_TRUE(testkit::PumpUntil([&] { return leaves > 0; }, 10000)) << "the button never saw the pointer leave";
  EXPECT_FALSE(b->Hot());
  EXPECT_TRUE(timerAtLeave);
  ASSERT_TRUE(testkit::PumpUntil([&] { return !b->GlowTimerRunning(); }, 3000));
  EXPECT_EQ(b->HotAmount(), 0);
  EXPECT_EQ(enters, 1) << "the button was entered again with the pointer off it";
  testkit::PrintClient(b->Handle());
  EXPECT_EQ(b->PaintedColours().face, b->Appearance.Color);
}

// A held RepeatClick button clicks again and again; a click that throws
// stops the repeating and the error reaches the application's handler.
// Held with the real button and pointer: a press made by a message leaves
// the pointer wherever it was, and any mouse move the system then delivers
// (a window shown under the pointer, late on a loaded machine) tells the
// captured button that the press left it, which rightly stops the repeats.
TEST_F(GlowButtonHeldTest, RepeatClicksWhileHeldAndStopOnAnError) {
  TGlowButton* b = Make(10, 10);
  testkit::ShotOnFailure shot(b->Handle(), L"repeat");
  b->RepeatClick = true;
  b->InitRepeatPause = 40;
  b->RepeatPause = 20;
  int clicks = 0;
  bool fail = false;
  b->OnClick = [&](TControl&) {
    ++clicks;
    if (fail) throw std::runtime_error("repeat failed");
  };
  std::vector<std::wstring> reported;
  auto old = Application().SetExceptionHook([&](const std::wstring& m, std::exception_ptr) { reported.push_back(m); });
  const POINT at = testkit::ClientToScreenPoint(b->Handle(), 20, 20);
  const auto hold = [&] {
    ASSERT_EQ(testkit::ReachProblemAt(b->Handle(), at), "");
    testkit::MousePressAt(at);
    ASSERT_TRUE(testkit::PumpUntil([&] { return ::GetCapture() == b->Handle(); }, 10000))
        << "the press did not capture the mouse";
  };
  const auto letGo = [&] {
    testkit::MouseReleaseAt(at);
    EXPECT_TRUE(testkit::PumpUntil([&] { return ::GetCapture() != b->Handle(); }, 10000)) << "the release never came";
  };
  hold();
  EXPECT_TRUE(testkit::PumpUntil([&] { return clicks >= 3; }, 3000))
      << (::GetCapture() == b->Handle() ? "the capture held" : "the capture was lost")
      << (b->Pressed() ? "" : ", the button no longer pressed");
  letGo();  // the release's own click
  const int afterRelease = clicks;
  const UINT_PTR t = ::SetTimer(nullptr, 0, 20, CountTick);
  otherTicks = 0;
  EXPECT_TRUE(testkit::PumpUntil([] { return otherTicks >= 6; }, 3000));
  EXPECT_EQ(clicks, afterRelease);

  fail = true;
  clicks = 0;
  hold();
  EXPECT_TRUE(testkit::PumpUntil([&] { return clicks >= 1; }, 3000));
  otherTicks = 0;
  EXPECT_TRUE(testkit::PumpUntil([] { return otherTicks >= 6; }, 3000));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(reported.size(), 1u);
  ::KillTimer(nullptr, t);
  fail = false;
  letGo();
  Application().SetExceptionHook(old);
}
