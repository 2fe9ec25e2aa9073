// The hint manager over real windows: synthetic mouse moves reach it
// through the windows' procedures, its timers run in the pump.
#include <gtest/gtest.h>
#include <memory>

#include "framework/form.h"
#include "framework/hint_manager.h"
#include "framework/std_controls.h"
#include "gui_test_util.h"

namespace {

using fwtest::PumpFor;
using fwtest::PumpUntil;

// A panel that records the questions it is asked and may change the answer.
class HintPanel : public TPanel {
 public:
  using TPanel::TPanel;
  int asked = 0;
  std::function<bool(THintInfo&)> answer;
  bool HintShow(THintInfo& info) override {
    ++asked;
    return answer ? answer(info) : true;
  }
};

struct HintForm {
  TForm form;
  HintPanel* a;
  HintPanel* b;
  HintForm() {
    form.SetCaption(L"Hints");
    form.SetBounds(100, 100, 100, 100);
    form.SetClientSize(300, 200);
    a = Panel(0, L"Alpha|The first panel");
    b = Panel(150, L"Beta");
    form.Show();
    THintManager& m = HintManager();
    m.CancelHint();
    m.HintPause = 150;
    m.HintShortPause = 20;
    m.HintHidePause = 400;
  }
  ~HintForm() { HintManager().CancelHint(); }
  HintPanel* Panel(int left, const wchar_t* hint) {
    auto* p = new HintPanel(&form.Client());
    p->SetParent(&form.Client());
    p->SetBounds(left, 0, 150, 200);
    p->Hint = hint;
    p->ShowHint = true;
    return p;
  }
  static void Move(TWinControl* c, int x, int y) { ::SendMessageW(c->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
  static THintWindow* Shown() { return HintManager().ActiveHintWindow(); }
};

TEST(HintManager, ShowsTheShortHintAfterThePauseThenHidesIt) {
  HintForm f;
  const ULONGLONG start = ::GetTickCount64();
  HintForm::Move(f.a, 20, 30);
  ASSERT_TRUE(PumpUntil([] { return HintForm::Shown() != nullptr; }, 10000));
  EXPECT_GE(::GetTickCount64() - start, 150u) << "the hint came before the pause";
  EXPECT_EQ(HintForm::Shown()->Text(), L"Alpha");
  // The form it speaks for owns it: above that form, out of the task bar.
  EXPECT_EQ(::GetWindow(HintForm::Shown()->Handle(), GW_OWNER), f.form.Handle());
  EXPECT_TRUE(::GetWindowLongPtrW(HintForm::Shown()->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // Below the mouse, inside the work area.
  RECT r;
  ::GetWindowRect(HintForm::Shown()->Handle(), &r);
  const POINT mouse = f.a->ClientToScreen({20, 30});
  EXPECT_GT(r.top, mouse.y);
  EXPECT_GT(r.right - r.left, 10);
  // Gone after the hide pause, and not back while the mouse rests.
  ASSERT_TRUE(PumpUntil([] { return HintForm::Shown() == nullptr; }, 10000));
  HintForm::Move(f.a, 25, 30);
  PumpFor(300);
  EXPECT_EQ(HintForm::Shown(), nullptr);
  EXPECT_EQ(f.a->asked, 1);
}

TEST(HintManager, ClickKeyAndLeavingEndTheHint) {
  HintForm f;
  struct Case {
    const char* name;
    UINT msg;
  } cases[] = {{"click", WM_LBUTTONDOWN}, {"key", WM_KEYDOWN}, {"leave", WM_MOUSELEAVE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HintManager().CancelHint();
    HintForm::Move(f.a, 10, 10);
    ASSERT_TRUE(PumpUntil([] { return HintForm::Shown() != nullptr; }, 10000));
    ::SendMessageW(f.a->Handle(), c.msg, 0, 0);
    EXPECT_EQ(HintForm::Shown(), nullptr);
    EXPECT_EQ(HintManager().HintControl(), nullptr);
  }
  // A click while the hint is pending drops it too.
  HintForm::Move(f.a, 10, 10);
  ::SendMessageW(f.a->Handle(), WM_LBUTTONDOWN, 0, 0);
  PumpFor(400);
  EXPECT_EQ(HintForm::Shown(), nullptr);
}

TEST(HintManager, TheControlDecidesTextRectangleAndWhether) {
  HintForm f;
  // Refused: no window, and no new question while the mouse stays.
  f.a->answer = [](THintInfo&) { return false; };
  HintForm::Move(f.a, 10, 10);
  PumpUntil([&] { return f.a->asked > 0; }, 10000);
  HintForm::Move(f.a, 12, 12);
  PumpFor(300);
  EXPECT_EQ(HintForm::Shown(), nullptr);
  EXPECT_EQ(f.a->asked, 1);

  // A hint per band of 50 pixels: leaving the band asks again.
  HintManager().CancelHint();
  f.a->asked = 0;
  f.a->answer = [](THintInfo& info) {
    const int band = info.CursorPos.y / 50;
    info.CursorRect = {0, band * 50, 150, band * 50 + 50};
    info.HintStr = L"Band " + std::to_wstring(band);
    return true;
  };
  HintForm::Move(f.a, 10, 10);
  ASSERT_TRUE(PumpUntil([] { return HintForm::Shown() != nullptr; }, 10000));
  EXPECT_EQ(HintForm::Shown()->Text(), L"Band 0");
  HintForm::Move(f.a, 10, 40);
  PumpFor(100);
  EXPECT_EQ(f.a->asked, 1) << "moving inside the rectangle asked again";
  HintForm::Move(f.a, 10, 60);
  ASSERT_TRUE(PumpUntil([] { return HintForm::Shown() && HintForm::Shown()->Text() == L"Band 1"; }, 10000));
  EXPECT_EQ(f.a->asked, 2);
}

TEST(HintManager, NextControlGetsItsOwnHintAndADestroyedOneNone) {
  HintForm f;
  HintForm::Move(f.a, 10, 10);
  ASSERT_TRUE(PumpUntil([] { return HintForm::Shown() != nullptr; }, 10000));
  HintForm::Move(f.b, 10, 10);
  ASSERT_TRUE(PumpUntil([] { return HintForm::Shown() && HintForm::Shown()->Text() == L"Beta"; }, 10000));

  // A control without ShowHint shows nothing; one destroyed while its hint
  // is pending leaves nothing behind.
  HintManager().CancelHint();
  f.b->ShowHint = false;
  HintForm::Move(f.b, 10, 10);
  PumpFor(300);
  EXPECT_EQ(HintForm::Shown(), nullptr);
  HintForm::Move(f.a, 10, 10);
  ASSERT_EQ(HintManager().HintControl(), f.a);
  delete f.a;
  f.a = nullptr;
  EXPECT_EQ(HintManager().HintControl(), nullptr);
  PumpFor(300);
  EXPECT_EQ(HintForm::Shown(), nullptr);
}

TEST(HintManager, HintStaysOnTheWorkArea) {
  HintForm f;
  const RECT work = Screen().WorkArea();
  f.a->answer = [&](THintInfo& info) {
    info.HintPos = {work.right - 5, work.bottom - 5};
    return true;
  };
  HintForm::Move(f.a, 10, 10);
  ASSERT_TRUE(PumpUntil([] { return HintForm::Shown() != nullptr; }, 10000));
  RECT r;
  ::GetWindowRect(HintForm::Shown()->Handle(), &r);
  EXPECT_LE(r.right, work.right);
  EXPECT_LE(r.bottom, work.bottom);
  EXPECT_GT(r.right - r.left, 5);
}

}  // namespace
