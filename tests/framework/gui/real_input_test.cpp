// The test kit's real input: a click at a control's place reaches it only
// when nothing covers it, keys go to the focused control, and a press on a
// covered, hidden or off-parent control is refused with the reason.
#include "testkit/real_input.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>

#include "framework/form.h"
#include "framework/std_controls.h"
#include "gui_test_util.h"
#include "testkit/gui_driver.h"

namespace {

using fwtest::PumpFor;
using fwtest::PumpUntil;

struct TwoButtons {
  TForm form;
  TButton* a;
  TButton* b;
  TEdit* edit;
  TPanel* cover;
  int clicksA = 0, clicksB = 0;

  TwoButtons() {
    testkit::UseOwnDesktop();
    form.SetCaption(L"Real input");
    form.SetBounds(40, 40, 360, 240);
    a = new TButton(&form.Client());
    a->SetParent(&form.Client());
    a->SetParent(&form.Client());
    a->SetBounds(10, 10, 100, 30);
    a->SetCaption(L"A");
    a->OnClick = [this](TControl&) { ++clicksA; };
    b = new TButton(&form.Client());
    b->SetParent(&form.Client());
    b->SetBounds(10, 60, 100, 30);
    b->SetCaption(L"B");
    b->OnClick = [this](TControl&) { ++clicksB; };
    edit = new TEdit(&form.Client());
    edit->SetParent(&form.Client());
    edit->SetBounds(10, 110, 200, 24);
    // A panel laid over part of B: a click at B's centre reaches the panel.
    cover = new TPanel(&form.Client());
    cover->SetParent(&form.Client());
    cover->SetBounds(40, 50, 200, 50);
    form.Show();
    ::SetForegroundWindow(form.Handle());
    PumpFor(100);
  }
};

TEST(RealInput, AClickReachesOnlyAControlThatIsNotCovered) {
  TwoButtons f;
  ::SetWindowPos(f.cover->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(testkit::ClickControl(f.a->Handle()), "");
  EXPECT_TRUE(PumpUntil([&] { return f.clicksA == 1; }, 3000));
  const std::string covered = testkit::ClickControl(f.b->Handle());
  EXPECT_NE(covered.find("reaches"), std::string::npos) << covered;
  PumpFor(200);
  EXPECT_EQ(f.clicksB, 0);

  // Off its parent's client area and hidden: refused as well.
  f.cover->Hide();
  f.b->SetBounds(10, 400, 100, 30);
  EXPECT_NE(testkit::ReachProblem(f.b->Handle()), "");
  f.b->SetBounds(10, 60, 100, 30);
  EXPECT_EQ(testkit::ClickControl(f.b->Handle()), "");
  EXPECT_TRUE(PumpUntil([&] { return f.clicksB == 1; }, 3000));
  f.b->Hide();
  EXPECT_NE(testkit::ReachProblem(f.b->Handle()).find("hidden"), std::string::npos);
}

TEST(RealInput, TypedKeysReachTheControlWithTheFocus) {
  TwoButtons f;
  f.cover->Hide();
  ASSERT_EQ(testkit::ClickControl(f.edit->Handle()), "");
  ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == f.edit->Handle(); }, 3000));
  testkit::TypeText(L"h\u00e9llo");
  EXPECT_TRUE(PumpUntil([&] { return f.edit->Text() == L"h\u00e9llo"; }, 3000)) << f.edit->Text().size();
  // Tab moves the focus on; Space presses the focused button.
  f.a->SetFocus();
  testkit::KeyPress(VK_SPACE);
  EXPECT_TRUE(PumpUntil([&] { return f.clicksA == 1; }, 3000));
}

TEST(RealInput, InputFromAnotherThreadReachesAModalLoop) {
  TwoButtons f;
  f.cover->Hide();
  bool done = false;
  // The pressing thread is moved onto the test's desktop by its press.
  std::thread presser([&] {
    ::Sleep(200);
    testkit::ClickControl(f.b->Handle());
  });
  // The thread's own loop stands in for a modal dialog's.
  PumpUntil([&] { return f.clicksB == 1; }, 5000);
  done = f.clicksB == 1;
  presser.join();
  EXPECT_TRUE(done);
}

// The system tells a double click by the times of its two presses. A
// loaded machine takes the events of a press in late, one after another:
// the second press, taken in more than the double-click time after the
// first, still makes a double click.
TEST(RealInput, ADoubleClickTakenInLateIsStillADoubleClick) {
  TwoButtons f;
  int doubleClicks = 0, clicks = 0;
  f.cover->OnDblClick = [&](TControl&) { ++doubleClicks; };
  f.cover->OnClick = [&](TControl&) { ++clicks; };
  ::SetWindowPos(f.cover->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Down, up, down: the second down comes two gaps after the first.
  testkit::SetInputDeliveryGap(::GetDoubleClickTime() / 2 + 100);
  const std::string problem = testkit::ClickControl(f.cover->Handle(), testkit::MouseButton::Left, true);
  testkit::SetInputDeliveryGap(0);
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(PumpUntil([&] { return doubleClicks == 1; }, 5000)) << clicks << " single clicks";
}

TEST(RealInput, AProgramStartedByTheTestOpensItsWindowOnTheTestsDesktop) {
  testkit::UseOwnDesktop();
  // The updater waits on a port where nobody listens, its window open.
  testkit::Process p = testkit::Process::Start(
      L"Sundrel.exe", L"/ProgramName=TarnwellUninstaller --update-url=http://127.0.0.1:9/UpdateInfo.ini");
  HWND wnd = testkit::WaitForWindow(L"TarnwellUninstaller Live Update", 60000, p.Id());
  ASSERT_NE(wnd, nullptr);
  struct Look {
    HWND wanted;
    bool found = false;
  } look{wnd};
  ::EnumDesktopWindows(
      ::GetThreadDesktop(::GetCurrentThreadId()),
      [](HWND w, LPARAM lp) -> BOOL {
        auto* l = reinterpret_cast<Look*>(lp);
        if (w == l->wanted) l->found = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&look));
  EXPECT_TRUE(look.found);
  EXPECT_EQ(testkit::ReachProblem(wnd), "");
  EXPECT_TRUE(testkit::CloseAndWait(wnd, 60000));
}

TEST(RealInput, APressBeforeTheTestHasItsOwnDesktopIsRefused) {
  // CTest runs each case in a process of its own; run together, an earlier
  // case has already taken the desktop.
  if (!testkit::OwnDesktopName().empty()) GTEST_SKIP() << "this process already has its own desktop";
  TForm form;
  form.SetBounds(40, 40, 200, 100);
  form.Show();
  EXPECT_NE(testkit::ClickControl(form.Handle()).find("UseOwnDesktop"), std::string::npos);
}

// Under scripts/wine-ctest a case that holds a real-input lane draws on the
// lane's own X display, and starts on a desktop of its process's own, made
// by the tests' main before anything else.
TEST(RealInput, ALaneCaseHasItsLanesDisplayAndADesktopOfItsOwn) {
  const char* lane = std::getenv("CTEST_RESOURCE_GROUP_0_REAL_INPUT");
  const char* displays = std::getenv("TW_LANE_DISPLAYS");
  if (!lane || !displays) GTEST_SKIP() << "not run in a real-input lane (scripts/wine-ctest)";
  // CTest names the lane "id:<n>,slots:1"; the lanes' displays are listed in order.
  const std::string id = lane;
  ASSERT_EQ(id.rfind("id:", 0), 0u) << id;
  const int n = std::stoi(id.substr(3));
  std::istringstream list(displays);
  std::string laneDisplay;
  for (int i = 0; i <= n; ++i) ASSERT_TRUE(list >> laneDisplay) << "lane " << n << " of " << displays;
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(std::string(display), laneDisplay);

  wchar_t name[256] = {};
  DWORD size = 0;
  ASSERT_TRUE(
      ::GetUserObjectInformationW(::GetThreadDesktop(::GetCurrentThreadId()), UOI_NAME, name, sizeof name, &size));
  EXPECT_EQ(std::wstring(name), L"TwLane" + std::to_wstring(::GetCurrentProcessId()));
}

}  // namespace
