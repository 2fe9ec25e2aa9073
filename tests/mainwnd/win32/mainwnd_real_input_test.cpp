// The program itself pressed as a user presses it: real mouse and keys on
// a desktop of the test's own, at the places its --log gives.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "testkit/gui_driver.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"

namespace {

using mwtest::PumpUntil;

// The centre of the first "<prefix> x= y= w= h=" line of the log.
bool CentreOf(const std::vector<std::string>& lines, const std::string& prefix, POINT& centre) {
  for (const auto& l : lines) {
    if (l.rfind(prefix + " x=", 0) != 0) continue;
    long x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(l.c_str() + prefix.size(), " x=%ld y=%ld w=%ld h=%ld", &x, &y, &w, &h) != 4) return false;
    centre = POINT{x + w / 2, y + h / 2};
    return true;
  }
  return false;
}

// The program on the test's desktop, up to its painted main window. The
// test process made windows before any test ran (OLE, the application), so
// the presses come from a thread of their own, which can still move to a
// desktop of the test's own.
class MainWndRealInput : public testing::Test {
 protected:
  void OnOwnDesktop(const std::function<void()>& body) {
    std::thread([&] {
      testkit::UseOwnDesktop();
      body();
    }).join();
    if (HasFailure())
      for (const auto& l : Log()) std::printf("log: %s\n", l.c_str());
  }
  void Start(const std::wstring& extraArgs = L"") {
    log_ = scratch_ / L"run.log";
    process_ = testkit::Process::Start(L"TarnwellUninstaller.exe", L"\"--log=" + log_ + L"\" " + extraArgs);
    wnd_ = testkit::WaitForWindow(L"Rorir Ezuveruzeri", 60000, process_.Id());
    ASSERT_NE(wnd_, nullptr) << "the main window never came";
    shot_ = std::make_unique<mwtest::ShotOnFailure>(wnd_, L"mainwnd_real_input");
    ASSERT_TRUE(PumpUntil([&] { return CentreOf(Log(), "closebox", closeBox_) && CentreOf(Log(), "caption item=3", menuButton_); },
                          30000))
        << "the caption's geometry was never logged";
    // A first click on a window of a new desktop only activates it, and a
    // menu opened while the activation goes on is closed by it: the user
    // clicks into the window first (an empty spot of the notice board).
    POINT window{};
    ASSERT_TRUE(CentreOf(Log(), "window", window));
    testkit::MouseClickAt(POINT{window.x + 250, window.y - 200});  // the notice board
    ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == wnd_; }, 10000)) << "the window never came to the front";
  }
  std::vector<std::string> Log() const { return mwtest::ReadLines(log_); }
  bool Topmost() const { return (::GetWindowLongW(wnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
  // The caption's menu button, then the last item of its menu by keys.
  void ChooseStayOnTop() {
    const auto menuShown = [] {
      HWND menu = ::FindWindowW(L"#32768", nullptr);
      return menu && ::IsWindowVisible(menu);
    };
    testkit::MouseClickAt(menuButton_);
    ASSERT_TRUE(PumpUntil(menuShown, 10000)) << "the caption's menu did not open";
    testkit::KeyPress(VK_UP);
    testkit::KeyPress(VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return !menuShown(); }, 10000)) << "the menu stayed open";
  }

  void StayOnTopTwiceThenTheCloseBox();

  testkit::ScratchDir scratch_;
  std::wstring log_;
  testkit::Process process_;
  HWND wnd_ = nullptr;
  POINT closeBox_{}, menuButton_{};
  std::unique_ptr<mwtest::ShotOnFailure> shot_;
};

TEST_F(MainWndRealInput, StayOnTopTwiceThenTheCloseBoxEndsTheProgram) {
  OnOwnDesktop([&] { StayOnTopTwiceThenTheCloseBox(); });
}

void MainWndRealInput::StayOnTopTwiceThenTheCloseBox() {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_FALSE(Topmost());
  ASSERT_NO_FATAL_FAILURE(ChooseStayOnTop());
  EXPECT_TRUE(PumpUntil([&] { return Topmost(); }, 5000)) << "the window did not become topmost";
  ASSERT_NO_FATAL_FAILURE(ChooseStayOnTop());
  EXPECT_TRUE(PumpUntil([&] { return !Topmost(); }, 5000)) << "the window stayed topmost";
  // The window is still the one the user sees and can press.
  EXPECT_TRUE(::IsWindowVisible(wnd_));
  EXPECT_TRUE(::IsWindowEnabled(wnd_));
  EXPECT_EQ(testkit::ReachProblemAt(wnd_, closeBox_), "");
  DWORD code = 12345;
  for (int attempt = 0; attempt < 3 && !process_.Wait(0, &code); ++attempt) {
    testkit::MouseClickAt(closeBox_);
    process_.Wait(10000, &code);
  }
  ASSERT_TRUE(process_.Wait(0, &code)) << "the close box did not end the program";
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(mwtest::HasLine(Log(), "exit code=0"));
}

}  // namespace
