#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/form.h"
#include "testkit/gui_driver.h"

namespace {

TEST(Programs, EachOpensItsTitledWindowAndClosesCleanly) {
  struct Case {
    const wchar_t* exe;
    const wchar_t* args;
    const wchar_t* title;
    bool outer;  // the size is the window's own, frame and caption band included
    int width, height;
  };
  // The main window's caption band and frame are its non-client area: the
  // skin gives the whole window its size.
  const Case cases[] = {
      {L"TarnwellUninstaller.exe", L"", L"Rorir Ezuveruzeri", true, 795, 580},
      // The updater ends at once without a product; its check goes to a port
      // where nobody listens, so it stays on its checking window's panel.
      {L"Sundrel.exe", L"/ProgramName=TarnwellUninstaller --update-url=http://127.0.0.1:9/UpdateInfo.ini",
       L"TarnwellUninstaller Live Update", false, 394, 192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.exe)));
    testkit::Process p = testkit::Process::Start(c.exe, c.args);
    HWND wnd = testkit::WaitForWindow(c.title, 60000, p.Id());
    ASSERT_NE(wnd, nullptr) << "no window with the expected title";
    RECT client{};
    ASSERT_TRUE(::GetClientRect(wnd, &client));
    const RECT outer = testkit::WindowBounds(wnd);
    if (c.outer) {
      EXPECT_EQ(outer.right - outer.left, c.width);
      EXPECT_EQ(outer.bottom - outer.top, c.height);
      EXPECT_GT(client.right, 0);
      EXPECT_LT(client.bottom, c.height);
    } else {
      EXPECT_EQ(client.right, c.width);
      EXPECT_EQ(client.bottom, c.height);
      EXPECT_GE(outer.right - outer.left, c.width);
      EXPECT_GE(outer.bottom - outer.top, c.height);
    }

    DWORD code = 12345;
    ASSERT_TRUE(testkit::CloseAndWait(wnd, 60000, &code)) << "still running after WM_CLOSE";
    EXPECT_EQ(code, 0u);
  }
}

TEST(Programs, CrashGuardMakesACrashFail) {
  testkit::Process p = testkit::Process::Start(L"crash_probe.exe");
  DWORD code = 0;
  ASSERT_TRUE(p.Wait(60000, &code));
  EXPECT_EQ(code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

// The posting helpers deliver the messages a window expects from real input.
TEST(Testkit, PostedInputArrivesAsKeyCharAndMouseMessages) {
  struct Recorder : TForm {
    std::vector<UINT> seen;
    std::wstring text;
    POINT click{-1, -1};
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
      switch (msg) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
          seen.push_back(msg);
          if (msg == WM_LBUTTONDOWN) click = POINT{LOWORD(lp), HIWORD(lp)};
          break;
        case WM_CHAR: text.push_back(static_cast<wchar_t>(wp)); break;
      }
      return TForm::WndProc(msg, wp, lp);
    }
  } form;
  form.SetCaption(L"input probe");
  form.Show();
  testkit::PostKey(form.Handle(), VK_F5);
  testkit::PostText(form.Handle(), L"a\x00E9");
  testkit::PostClick(form.Handle(), 12, 34);
  testkit::PostClick(form.Handle(), 5, 5, true);
  SleepAndPump(nullptr, 0);
  EXPECT_EQ(form.seen, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN}));
  EXPECT_EQ(form.text, L"a\x00E9");
  EXPECT_EQ(form.click.x, 12);
  EXPECT_EQ(form.click.y, 34);
}

}  // namespace
