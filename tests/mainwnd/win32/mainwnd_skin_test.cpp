// The main window with its caption band and skins under Wine: the skin at
// start and from the "Skin" menu, the caption's links and buttons opening
// the settings dialog and the about box, and what the dialog's OK changes.
#include <windows.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "framework/app_folder.h"
#include "framework/application.h"
#include "framework/timer.h"
#include "mainwnd/run_key_store.h"
#include "mainwnd/smart_uninstall_frm.h"
#include "mainwnd/tu_about_frm.h"
#include "mainwnd/tu_settings_frm.h"
#include "shell/startup/product_profile.h"
#include "testkit/gui_driver.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "tests/mainwnd/win32/build_skins.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"
using namespace base;
using namespace shell;

using namespace mainwnd;

namespace {

using mwtest::PumpUntil;

class MainWndSkin : public testing::Test {
 protected:
  void SetUp() override {
    // The program folder of the test: the build's skins and a Set.ini.
    ASSERT_TRUE(mwtest::CopyBuildSkins(scratch_.Path()));
  }
  void Open(const std::string& setIni = "") {
    if (!setIni.empty()) testkit::WriteFileBytes(scratch_ / L"Set.ini", setIni);
    Tfrm_SmartUninstall::Options o;
    o.logPath = scratch_ / L"main.log";
    o.appFolder = scratch_.Path() + L"\\";
    o.runUpdateCheck = false;
    o.runStore = &run_;
    form_ = std::make_unique<Tfrm_SmartUninstall>(std::move(o));
    Application().SetMainForm(form_.get());
    form_->Show();
    shot_ = std::make_unique<mwtest::ShotOnFailure>(form_->Handle(), L"mainwnd_skin");
    ASSERT_TRUE(PumpUntil([&] { return HasPrefix("closebox "); })) << "the geometry lines never came";
  }
  void TearDown() override {
    shot_.reset();
    form_.reset();
    Application().SetMainForm(nullptr);
    Application().ResetTerminated();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, runKey_.c_str());
  }
  bool HasPrefix(const std::string& prefix) {
    for (const auto& l : mwtest::ReadLines(scratch_ / L"main.log"))
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  RECT Window() {
    RECT r{};
    ::GetWindowRect(form_->Handle(), &r);
    return r;
  }
  int ClientTop() {
    POINT p{0, 0};
    ::ClientToScreen(form_->Handle(), &p);
    return p.y - Window().top;
  }
  // A press and a release on a caption item, as the mouse sends them.
  void ClickItem(int item) {
    const RECT w = Window();
    const TLayoutBox r = CaptionItemRect(item, w.right - w.left, form_->CaptionBar().Sizes());
    const LPARAM at = MAKELPARAM(w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2);
    HWND wnd = form_->Handle();
    ::PostMessageW(wnd, WM_NCHITTEST, 0, at);
    ::PostMessageW(wnd, WM_NCLBUTTONDOWN, kCaptionItemHit, at);
    ::PostMessageW(wnd, WM_NCLBUTTONUP, kCaptionItemHit, at);
  }
  // Runs `drive` on the modal form of class `T` once it shows (from a timer:
  // the form's own loop runs inside the click that opened it); false when
  // none came or it stayed open.
  template <typename T>
  bool WhenShown(const std::function<void(T&)>& drive) {
    bool driven = false;
    bool closed = false;
    TTimer poll;
    poll.SetInterval(30);
    poll.SetOnTimer([&](TTimer& t) {
      for (int i = 0; i < Screen().FormCount(); ++i) {
        auto* f = dynamic_cast<T*>(Screen().Forms(i));
        if (!f || !f->Modal() || !::IsWindowVisible(f->Handle())) continue;
        if (!driven) {
          driven = true;
          drive(*f);
        }
        return;
      }
      if (driven) {
        closed = true;
        t.SetEnabled(false);
      }
    });
    const bool done = PumpUntil([&] { return closed; }, 20000);
    poll.SetEnabled(false);
    return done;
  }

  void SkinMenuMarksAndKeeps();

  testkit::ScratchDir scratch_;
  std::wstring runKey_ = L"Software\\TarnwellTests\\MainRun" + std::to_wstring(::GetCurrentProcessId());
  TRunKeyStore run_{runKey_};
  std::unique_ptr<Tfrm_SmartUninstall> form_;
  std::unique_ptr<mwtest::ShotOnFailure> shot_;
};

TEST_F(MainWndSkin, StartsInTheStoredSkinAndTheSkinMenuSwitches) {
  ASSERT_NO_FATAL_FAILURE(Open("[General]\r\nThemes=1\r\n"));
  EXPECT_EQ(form_->SkinIndex(), 1);
  EXPECT_EQ(Window().bottom - Window().top, 560);
  EXPECT_EQ(ClientTop(), 91);
  EXPECT_TRUE(form_->img_LeftBorder->Visible());
  EXPECT_TRUE(HasPrefix("skin index=1 folder=" + WideToUtf8(scratch_.Path()) +
                        "\\User Interface\\UIPath_1\\ files=26 height=560 band=90 border=0"));
  EXPECT_TRUE(HasPrefix("caption item=5 "));
  EXPECT_EQ(::GetWindowLongPtrW(form_->Handle(), GWL_STYLE) & WS_SYSMENU, 0);

  // "Skin" / "Default", as the function menu's item does it; kept.
  TMenuItem* skin = nullptr;
  for (int i = 0; i < form_->pop_AdvFun.Items().Count(); ++i)
    if (form_->pop_AdvFun.Items()[i].Caption == L"Skin") skin = &form_->pop_AdvFun.Items()[i];
  ASSERT_NE(skin, nullptr);
  (*skin)[0].Click();
  EXPECT_EQ(form_->SkinIndex(), 0);
  EXPECT_EQ(Window().bottom - Window().top, 580);
  EXPECT_EQ(ClientTop(), 88);
  EXPECT_FALSE(form_->img_LeftBorder->Visible());
  EXPECT_EQ(form_->homeButtons[0]->Font().Color(), static_cast<TColor>(0xC08000));
  EXPECT_EQ(::GetPrivateProfileIntW(L"General", L"Themes", -1, (scratch_ / L"Set.ini").c_str()), 0);

  // The menus offer the settings and the about box.
  std::vector<std::wstring> adv, tray;
  for (int i = 0; i < form_->pop_AdvFun.Items().Count(); ++i) adv.push_back(form_->pop_AdvFun.Items()[i].Caption);
  for (int i = 0; i < form_->pop_AppMenu.Items().Count(); ++i) tray.push_back(form_->pop_AppMenu.Items()[i].Caption);
  EXPECT_EQ(adv, (std::vector<std::wstring>{L"Settings", L"Help", L"About", L"Home", L"Skin", L"Stay on Top"}));
  EXPECT_EQ(tray, (std::vector<std::wstring>{L"TarnwellUninstaller", L"Settings", L"Update...", L"Close"}));
}

// The caption's function menu, opened with the mouse at its button: its
// "Skin" submenu marks the skin in use; "Default" chosen with the keys
// becomes the skin, the mark moves, and the next start takes it.
TEST_F(MainWndSkin, TheSkinMenuMarksTheSkinInUseAndTheChoiceIsKept) {
  // The test process has windows already: the presses come from a thread
  // of their own on a desktop of the test's own, which makes and ends the
  // window there.
  std::thread([&] {
    testkit::UseOwnDesktop();
    SkinMenuMarksAndKeeps();
    shot_.reset();
    form_.reset();
    Application().SetMainForm(nullptr);
  }).join();
}

void MainWndSkin::SkinMenuMarksAndKeeps() {
  ASSERT_NO_FATAL_FAILURE(Open("[General]\r\nThemes=1\r\n"));
  ::SetForegroundWindow(form_->Handle());
  // The marks of "Default" and "Optional" as the open menu shows them;
  // then `keys` pressed, from a timer of the thread (the menu's loop runs it).
  const auto marksThen = [&](std::vector<WORD> keys) {
    static std::string marks;
    static std::vector<WORD> pending;
    marks.clear();
    pending = std::move(keys);
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
      HWND menu = ::FindWindowW(L"#32768", nullptr);
      if (!menu || !::IsWindowVisible(menu) || !marks.empty()) return;
      HMENU items = reinterpret_cast<HMENU>(::SendMessageW(menu, 0x01E1 /*MN_GETHMENU*/, 0, 0));
      HMENU skins = items ? ::GetSubMenu(items, 4) : nullptr;
      if (!skins) return;
      for (int i = 0; i < 2; ++i) marks += (::GetMenuState(skins, i, MF_BYPOSITION) & MF_CHECKED) ? "x" : "-";
      ::KillTimer(nullptr, id);
      for (WORD key : pending) testkit::KeyPress(key);
    });
    const RECT w = Window();
    const TLayoutBox r = CaptionItemRect(ciAdvFunction, w.right - w.left, form_->CaptionBar().Sizes());
    testkit::MouseClickAt({w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2});
    PumpUntil([&] { return !marks.empty() && !::FindWindowW(L"#32768", nullptr); }, 10000);
    ::KillTimer(nullptr, timer);
    return marks;
  };
  // Down to "Skin" (the fifth item), into it, "Default".
  EXPECT_EQ(marksThen({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}), "-x");
  EXPECT_TRUE(PumpUntil([&] { return form_->SkinIndex() == 0; })) << "Default was not chosen";
  EXPECT_EQ(marksThen({VK_ESCAPE}), "x-");
  EXPECT_EQ(::GetPrivateProfileIntW(L"General", L"Themes", -1, (scratch_ / L"Set.ini").c_str()), 0);
}

TEST_F(MainWndSkin, TheSettingsLinkOpensTheDialogWhoseOkAppliesTheTheme) {
  ASSERT_NO_FATAL_FAILURE(Open("[General]\r\nThemes=0\r\n[Special]\r\nStatus=1\r\n"));
  ClickItem(ciSettings);
  ASSERT_TRUE(WhenShown<Tfrm_TUSettings>([&](Tfrm_TUSettings& d) {
    EXPECT_EQ(d.cb_Theme->ItemIndex(), 0);
    d.cb_Theme->SetItemIndex(1);
    // Real presses, in a lane: a posted click's button-up is ignored when
    // another test's window takes the focus or the capture after its down.
    ASSERT_EQ(testkit::ClickControl(d.ck_AutoStart->Handle()), "");
    ASSERT_TRUE(PumpUntil([&] { return d.ck_AutoStart->Checked(); })) << "the check box was not ticked";
    EXPECT_EQ(testkit::ClickControl(d.btn_Ok->Handle()), "");
  })) << "no settings dialog";
  ASSERT_TRUE(PumpUntil([&] { return form_->SkinIndex() == 1; }));
  EXPECT_EQ(Window().bottom - Window().top, 560);
  EXPECT_TRUE(form_->Settings().AutoStart);
  std::wstring value;
  ASSERT_TRUE(run_.Read(value));
  EXPECT_EQ(value, L"\"" + fw::ModuleFileName() + L"\"");
  const std::string ini = testkit::ReadFileBytes(scratch_ / L"Set.ini");
  EXPECT_NE(ini.find("Themes=1"), std::string::npos);
  EXPECT_NE(ini.find("[Special]\r\nStatus=1"), std::string::npos);
  EXPECT_TRUE(HasPrefix("caption action item=1"));
}

TEST_F(MainWndSkin, TheAboutLinkShowsTheAboutBoxAndTheCloseButtonEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ClickItem(ciAbout);
  ASSERT_TRUE(WhenShown<Tfrm_TUAbout>([&](Tfrm_TUAbout& about) {
    EXPECT_EQ(about.lb_VerShow->Caption(), L"Version  " + CurrentProduct.FullVersion);
    testkit::PostKey(about.Handle(), VK_ESCAPE);
  })) << "no about box";
  ASSERT_TRUE(PumpUntil([&] { return Screen().ActiveForm() == nullptr || !Screen().ActiveForm()->Modal(); }));
  EXPECT_FALSE(Application().Terminated());
  ClickItem(ciClose);
  EXPECT_TRUE(PumpUntil([&] { return Application().Terminated(); }));
  EXPECT_TRUE(HasPrefix("caption action item=0"));
  EXPECT_TRUE(HasPrefix("caption action item=5"));
}

}  // namespace
