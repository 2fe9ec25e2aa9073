// The splash and the about box under Wine: the splash refuses every close
// request until the second tick of its timer and then closes itself; the
// about box shows the selected product's texts inside its grey frame and
// closes on Esc and on its button.
#include <windows.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "base/text.h"
#include "framework/timer.h"
#include "mainwnd/splasher_frm.h"
#include "mainwnd/tu_about_frm.h"
#include "mainwnd/window_log.h"
#include "shell/startup/product_profile.h"
#include "testkit/gui_driver.h"
#include "testkit/scratch_dir.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"
#include "ui/aa_label.h"
#include "ui/glow_button.h"
using namespace shell;
using namespace ui;
using namespace mainwnd;

namespace {

// While an object of this class lives, the window log goes to its own scratch folder. Create it
// before the form under test, or the lines the form writes early are lost. The destructor's body
// runs before dir_ is destroyed, so logging has left the folder by the time it is removed.
class LogFile {
 public:
  LogFile() { SetWindowLogPath(dir_ / L"windows.log"); }
  ~LogFile() { SetWindowLogPath(L""); }
  // The file is read again on each call, so a test sees lines written since the last one.
  std::vector<std::string> Lines() const { return mwtest::ReadLines(dir_ / L"windows.log"); }
  // The first line starting with `prefix` (empty when none).
  std::string Find(const std::string& prefix) const {
    for (const auto& l : Lines())
      if (l.rfind(prefix, 0) == 0) return l;
    return "";
  }

 private:
  testkit::ScratchDir dir_;
};

// Every way of asking a window to close, as a user or another program might.
void AskToClose(HWND wnd) {
  ::PostMessageW(wnd, WM_CLOSE, 0, 0);
  ::PostMessageW(wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  // Alt+F4 as the keyboard sends it.
  ::PostMessageW(wnd, WM_SYSKEYDOWN, VK_F4, 0x20000001);
  ::PostMessageW(wnd, WM_SYSKEYUP, VK_F4, 0xE0000001);
  // The requests are posted rather than sent, so the caller returns at once and the window's own
  // message loop deals with them between timer ticks.
  testkit::PostKey(wnd, VK_ESCAPE);
}

TEST(Splash, RefusesEveryCloseUntilItsTimerEndsIt) {
  LogFile log;
  Tfrm_Splasher splash;
  // The constructor itself sets the global pointer, before the splash is shown.
  EXPECT_EQ(frm_Splasher, &splash);
  int asks = 0;
  TTimer pester;
  pester.SetInterval(150);
  // This timer fires inside the loop that ShowModal runs. It may tick before the splash is
  // visible, and after the second tick the splash is closing by itself, so neither moment counts
  // as a request.
  pester.SetOnTimer([&](TTimer&) {
    if (!::IsWindowVisible(splash.Handle())) return;
    if (splash.Ticks() > 1) return;
    ++asks;
    AskToClose(splash.Handle());
  });
  const ULONGLONG start = ::GetTickCount64();
  splash.ShowModal();
  const ULONGLONG shown = ::GetTickCount64() - start;
  pester.SetEnabled(false);
  // At one round each 150 milliseconds several fit into the splash's time. The lower bound makes
  // sure that requests were really made before the refusals are compared.
  EXPECT_GE(asks, 3);
  // Each round posts several messages, so the splash may count more refusals than rounds but never
  // fewer.
  EXPECT_GE(splash.Refused(), asks) << "each request was refused";
  EXPECT_EQ(splash.Ticks(), 2);
  // The lower bound shows that no request cut the splash short; the upper one is wide and only
  // catches a splash that hangs.
  EXPECT_GE(shown, 1150u);
  EXPECT_LT(shown, 10000u);
  EXPECT_FALSE(::IsWindowVisible(splash.Handle()));

  const std::string line = log.Find("form class=Tfrm_Splasher ");
  EXPECT_NE(line.find(" w=456 h=263"), std::string::npos) << line;
  // No frame: the client area is the whole window.
  RECT w{};
  ::GetWindowRect(splash.Handle(), &w);
  EXPECT_EQ(w.right - w.left, 456);
  EXPECT_NE(::GetWindowLongPtrW(splash.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST(Splash, RunShowsItClosesItAndFreesIt) {
  LogFile log;
  const ULONGLONG start = ::GetTickCount64();
  Tfrm_Splasher::Run();
  EXPECT_GE(::GetTickCount64() - start, 1150u);
  EXPECT_EQ(frm_Splasher, nullptr);
  const std::string closed = log.Find("form-closed class=Tfrm_Splasher ms=");
  ASSERT_FALSE(closed.empty());
  // Adding 3 skips the "ms=" itself, and stoi stops at the first character that is not a digit.
  EXPECT_GE(std::stoi(closed.substr(closed.find("ms=") + 3)), 1100);
}

TEST(Splash, TextsFollowTheSelectedProduct) {
  // Selecting a profile overwrites the global product data, so a copy is kept and put back for the
  // tests that follow.
  const tAG_ProductData saved = CurrentProduct;
  for (int row = 0; row < kProductCount; ++row) {
    if (row == kUnselectableProductRow) continue;
    ASSERT_TRUE(SelectProductProfile(ProductTable()[static_cast<size_t>(row)].ProductKey));
    // A new splash is built for each product after the selection, because the texts are checked as
    // the constructor leaves them; the form is never shown here.
    Tfrm_Splasher splash;
    EXPECT_EQ(splash.lb_VerShow->Caption(), L"V" + CurrentProduct.ShortVersion);
    EXPECT_NE(splash.lb_CopyRight->Caption().find(CurrentProduct.CopyrightYears), std::wstring::npos);
    EXPECT_EQ(splash.lb_TarnwellUninstall->Caption(), L"TARNWELL UNINSTALLER");
    EXPECT_FALSE(splash.img_Splasher->Picture().Empty()) << "the linked picture";
    EXPECT_EQ(splash.img_Splasher->Picture().Width(), 456);
    EXPECT_EQ(splash.img_Logo->Picture().Height(), 30);
  }
  CurrentProduct = saved;
}

TEST(About, ShowsTheProductInsideAGreyFrameAndClosesOnEscAndOk) {
  LogFile log;
  Tfrm_TUAbout about;
  mwtest::ShotOnFailure shot(about.Handle(), L"about_box");
  std::vector<COLORREF> corners;
  // The callback runs while the box is open, since pixels can only be read then. Its last act is
  // to post Esc, without which ShowModal would not return.
  const TModalResult escaped = mwtest::ShowModalDriven(about, [&] {
    ::RedrawWindow(about.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rc{};
    ::GetClientRect(about.Handle(), &rc);
    HDC dc = ::GetDC(about.Client().Handle());
    // The right and bottom of the rectangle are exclusive, hence the - 1. Besides the four
    // corners, the middles of the top and left edges show that the frame is a line and not just
    // corner dots.
    for (POINT p : {POINT{0, 0}, POINT{rc.right - 1, 0}, POINT{0, rc.bottom - 1}, POINT{rc.right - 1, rc.bottom - 1},
                    POINT{rc.right / 2, 0}, POINT{0, rc.bottom / 2}})
      corners.push_back(::GetPixel(dc, p.x, p.y));
    ::ReleaseDC(about.Client().Handle(), dc);
    testkit::PostKey(about.Handle(), VK_ESCAPE);
  });
  EXPECT_EQ(escaped, mrCancel);
  for (COLORREF c : corners) EXPECT_EQ(c, RGB(128, 128, 128));
  RECT rc{};
  ::GetClientRect(about.Handle(), &rc);
  EXPECT_EQ(rc.right, 446);
  EXPECT_EQ(rc.bottom, 200);
  EXPECT_EQ(about.Caption(), L"Tarnwell Uninstaller");
  EXPECT_EQ(about.lb_VerShow->Caption(), L"Version  " + CurrentProduct.FullVersion);
  EXPECT_EQ(about.lb_WebSite->Caption(), CurrentProduct.HomePageUrl);
  EXPECT_NE(about.lb_CopyRight->Caption().find(CurrentProduct.CopyrightYears), std::wstring::npos);
  EXPECT_NE(about.lb_CopyRight->Caption().find(CurrentProduct.Domain), std::wstring::npos);
  EXPECT_EQ(about.lb_AppName->Caption(), L"Tarnwell Uninstaller");
  EXPECT_NE(log.Find("form class=Tfrm_TUAbout ").find(" w=446 h=200"), std::string::npos);
  // The space after the name keeps one control's name from matching a longer name that begins with
  // it.
  for (const char* name : {"Image1", "img_Logo", "lb_AppName", "lb_VerShow", "lb_WebSite", "lb_CopyRight", "btn_Ok"})
    EXPECT_FALSE(log.Find(std::string("control form=Tfrm_TUAbout name=") + name + " ").empty()) << name;
  EXPECT_FALSE(log.Find("form-closed class=Tfrm_TUAbout ms=").empty());

  // The same object is shown a second time, so closing with Esc must leave the form and its
  // controls usable.
  const TModalResult ok = mwtest::ShowModalDriven(about, [&] {
    testkit::PostClick(about.btn_Ok->Handle(), about.btn_Ok->Width() / 2, about.btn_Ok->Height() / 2);
  });
  EXPECT_EQ(ok, mrOk);
}

}  // namespace
