// The alpha tool tip window: shown without taking the activation, ended
// early by presses in the program and by deactivation, the click action,
// and the bubble's painting for the stem above and below the body.
#include <windows.h>
#include <gtest/gtest.h>

#include "framework/form.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/shot_on_failure.h"
#include "ui/alpha_tool_tips.h"
using namespace ui;

namespace {

constexpr COLORREF kBubble = 0xB0FFFF;
constexpr COLORREF kWhite = 0xFFFFFF;

struct Clicked {
  int count = 0;
  void* data = nullptr;
};
void OnTipClicked(void* data) {
  auto* c = static_cast<Clicked*>(data);
  ++c->count;
  c->data = data;
}

// A form of the program that has the activation while the tip shows. The
// program losing the activation ends a tip, so the cases run on a desktop
// and display of their own, where no other test's window is activated.
class AlphaToolTipTest : public testing::Test {
 protected:
  void SetUp() override {
    testkit::UseOwnDesktop();
    form_.SetCaption(L"tip owner");
    form_.SetBounds(100, 100, 300, 200);
    form_.Show();
    ::SetForegroundWindow(form_.Handle());
    ::SetActiveWindow(form_.Handle());
    testkit::PumpUntil([&] { return ::GetActiveWindow() == form_.Handle(); }, 2000);
  }
  void TearDown() override {
    if (AlphaToolTip) {
      AlphaToolTip->StartFadeOut();
      testkit::PumpUntil([] { return !AlphaToolTip->Visible(); }, 3000);
    }
  }
  static bool TipHidden() { return AlphaToolTip && !AlphaToolTip->Visible(); }
  HWND TipClient() const { return AlphaToolTip->Client().Handle(); }

  TForm form_;
};

TEST_F(AlphaToolTipTest, ShowsWithoutActivationAndHidesAtTheEndOfItsLife) {
  ShowAlphaToolTip(POINT{200, 300}, L"Warm Prompt", L"short", 2, 200, 90, 0);
  ASSERT_NE(AlphaToolTip, nullptr);
  testkit::ShotOnFailure shot(TipClient(), L"tip");
  EXPECT_TRUE(AlphaToolTip->Visible());
  EXPECT_NE(::GetActiveWindow(), AlphaToolTip->Handle());
  EXPECT_NE(::GetForegroundWindow(), AlphaToolTip->Handle());
  const LONG_PTR ex = ::GetWindowLongPtrW(AlphaToolTip->Handle(), GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_LAYERED);
  EXPECT_FALSE(ex & WS_EX_APPWINDOW);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_EQ(AlphaToolTip->Caption(), L"Tool Tips Hint Form");
  // Placement 2: below the point, extending right.
  EXPECT_EQ(AlphaToolTip->TipLeft(), 200);
  EXPECT_EQ(AlphaToolTip->TipTop(), 300);
  RECT r{};
  ::GetWindowRect(AlphaToolTip->Handle(), &r);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 300);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 90);
  EXPECT_EQ(AlphaToolTip->TotalTicks(), 5);  // 0 seconds: the fades alone
  EXPECT_TRUE(testkit::PumpUntil(TipHidden, 5000));
  EXPECT_EQ(AlphaToolTip->TicksLeft(), 0);
}

// The tip belongs to the window it speaks for: above it however that window
// is raised (a stay-on-top dialog coming to the front included), and out of
// the task bar; the next tip for another window moves to that one.
TEST_F(AlphaToolTipTest, TheWindowItSpeaksForOwnsIt) {
  form_.SetStayOnTop(true);
  ShowAlphaToolTip(POINT{150, 150}, L"Warm Prompt", L"fill in the field", 2, 200, 90, 20);
  ASSERT_NE(AlphaToolTip, nullptr);
  const HWND tip = AlphaToolTip->Handle();
  EXPECT_EQ(::GetWindow(tip, GW_OWNER), form_.Handle());
  ::SetWindowPos(form_.Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetForegroundWindow(form_.Handle());
  testkit::PumpUntil([] { return false; }, 100);
  bool tipAbove = false;
  for (HWND w = ::GetWindow(tip, GW_HWNDNEXT); w; w = ::GetWindow(w, GW_HWNDNEXT))
    tipAbove = tipAbove || w == form_.Handle();
  EXPECT_TRUE(tipAbove) << "the form came over its tip";

  TForm other;
  other.SetCaption(L"other");
  other.SetBounds(450, 100, 200, 150);
  other.Show();
  ::SetForegroundWindow(other.Handle());
  ::SetActiveWindow(other.Handle());
  testkit::PumpUntil([&] { return ::GetActiveWindow() == other.Handle(); }, 2000);
  ShowAlphaToolTip(POINT{500, 150}, L"Warm Prompt", L"another", 2, 200, 90, 20);
  EXPECT_EQ(::GetWindow(tip, GW_OWNER), other.Handle());
  AlphaToolTip->StartFadeOut();
  testkit::PumpUntil([] { return !AlphaToolTip->Visible(); }, 3000);
}

// Presses that end a long tip early, and one that must not.
TEST_F(AlphaToolTipTest, PressesAndDeactivationStartTheFadeOut) {
  struct Case {
    const char* what;
    UINT msg;
    bool onTip;
    bool ends;
  } cases[] = {
      {"left press on another window", WM_LBUTTONDOWN, false, true},
      {"right press on another window", WM_RBUTTONDOWN, false, false},
      {"right press on the tip", WM_RBUTTONDOWN, true, true},
      {"the program loses the activation", WM_ACTIVATEAPP, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowAlphaToolTip(POINT{200, 300}, L"Title", L"text", 0, 200, 90, 20);
    testkit::ShotOnFailure shot(TipClient(), L"press");
    ASSERT_TRUE(AlphaToolTip->Visible());
    ASSERT_EQ(AlphaToolTip->TotalTicks(), 205);
    if (c.msg == WM_ACTIVATEAPP)
      ::PostMessageW(AlphaToolTip->Handle(), WM_ACTIVATEAPP, FALSE, 0);
    else
      ::PostMessageW(c.onTip ? TipClient() : form_.Client().Handle(), c.msg, MK_LBUTTON, MAKELPARAM(20, 20));
    if (c.ends) {
      EXPECT_TRUE(testkit::PumpUntil(TipHidden, 3000));
    } else {
      // A marker posted behind the press: once it arrives the press was
      // seen, and the tip must still be in its life (not fading out).
      bool marker = false;
      form_.Client().WindowProcHook = [&](TMessageEvent& e) {
        if (e.msg == WM_APP + 77) marker = true;
      };
      ::PostMessageW(form_.Client().Handle(), WM_APP + 77, 0, 0);
      EXPECT_TRUE(testkit::PumpUntil([&] { return marker; }, 3000));
      form_.Client().WindowProcHook = nullptr;
      EXPECT_TRUE(AlphaToolTip->Visible());
      EXPECT_GT(AlphaToolTip->TicksLeft(), AlphaToolTip->FadeTicks());
    }
  }
}

TEST_F(AlphaToolTipTest, PressOnTheTipRunsItsClickActionThenFades) {
  Clicked clicked;
  ShowAlphaToolTip(POINT{400, 400}, L"Title", L"click me", 3, 220, 90, 20, OnTipClicked, &clicked);
  testkit::ShotOnFailure shot(TipClient(), L"click");
  EXPECT_EQ(AlphaToolTip->FadeTicks(), 2);
  EXPECT_EQ(AlphaToolTip->Client().Cursor, crHandPoint);
  EXPECT_EQ(AlphaToolTip->TipLeft(), 400 - 220);
  ::PostMessageW(TipClient(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
  EXPECT_TRUE(testkit::PumpUntil(TipHidden, 3000));
  EXPECT_EQ(clicked.count, 1);
  EXPECT_EQ(clicked.data, &clicked);
  EXPECT_NE(::GetActiveWindow(), AlphaToolTip->Handle());

  // The next tip without an action forgets the old one.
  ShowAlphaToolTip(POINT{400, 400}, L"Title", L"plain", 3, 220, 90, 20);
  EXPECT_EQ(AlphaToolTip->FadeTicks(), 4);
  EXPECT_EQ(AlphaToolTip->Client().Cursor, crDefault);
  ::PostMessageW(TipClient(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
  EXPECT_TRUE(testkit::PumpUntil(TipHidden, 3000));
  EXPECT_EQ(clicked.count, 1);
}

bool HasDarkPixel(const testkit::Pixels& p, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom && y < p.height; ++y)
    for (int x = left; x < right && x < p.width; ++x) {
      const COLORREF c = p.At(x, y);
      if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) return true;
    }
  return false;
}

// The body, the stem and its joint, and both texts, for a stem under the
// body (placement 0) and over it (placement 2, everything 21 pixels lower).
TEST_F(AlphaToolTipTest, BubblePaintsTheStemOnTheRightSide) {
  constexpr int w = 240, h = 100;
  for (int placement : {0, 1, 2, 3}) {
    SCOPED_TRACE(placement);
    ShowAlphaToolTip(POINT{300, 300}, L"Title text", L"Body text that wraps", placement, w, h, 20);
    testkit::ShotOnFailure shot(TipClient(), L"bubble" + std::to_wstring(placement));
    const testkit::Pixels p = testkit::PrintClient(TipClient());
    ASSERT_EQ(p.width, w);
    ASSERT_EQ(p.height, h);
    const bool below = placement >= 2;
    const int dir = (placement == 1 || placement == 3) ? -1 : 1;
    const int sx = dir < 0 ? w - 17 : 17;
    const int bodyTop = below ? 21 : 0, bodyBottom = bodyTop + h - 21;
    const int stemTop = below ? 0 : h - 21;
    // Inside the stem, and on the joint where the body's outline was erased.
    EXPECT_EQ(p.At(sx + 4 * dir, stemTop + 10), kBubble);
    EXPECT_EQ(p.At(sx + 6 * dir, below ? 21 : h - 22), kBubble);
    // The stem's vertical edge is black.
    EXPECT_EQ(p.At(sx, stemTop + 10), 0u);
    // Body filled; the side of the stem away from it see-through.
    EXPECT_EQ(p.At(w / 2, bodyBottom - 5), kBubble);
    EXPECT_EQ(p.At(w / 2, below ? 5 : h - 5), kWhite);
    EXPECT_EQ(p.At(0, bodyTop), kWhite);  // outside the rounded corner
    // Title at (35, 8 + 21 x below), text from (12, 32 + 21 x below).
    EXPECT_TRUE(HasDarkPixel(p, 35, bodyTop + 8, w, bodyTop + 24));
    EXPECT_FALSE(HasDarkPixel(p, 35, bodyTop + 2, w - 20, bodyTop + 6));
    EXPECT_TRUE(HasDarkPixel(p, 12, bodyTop + 32, w - 12, bodyTop + 46));
  }
}

}  // namespace
