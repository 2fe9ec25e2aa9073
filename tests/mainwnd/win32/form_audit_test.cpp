// Every control of the main window's pages (in both skins), its settings
// dialog on each tab, the about box and the splash, as a user meets them:
// inside its parent and on the screen, reached by a click at its centre
// and by Tab, its one-line text whole (testkit/form_audit.h). Each fault is
// listed by form, control and rectangle.
#include "testkit/form_audit.h"

#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/graphic.h"
#include "mainwnd/layout/skin_table.h"
#include "mainwnd/smart_uninstall_frm.h"
#include "mainwnd/splasher_frm.h"
#include "mainwnd/tu_about_frm.h"
#include "mainwnd/tu_settings_frm.h"
#include "shell/settings/user_settings.h"
#include "testkit/audit_shot.h"
#include "testkit/gui_driver.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "testkit/ui_text_cells.h"
#include "tests/mainwnd/win32/build_skins.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"
#include "ui/page_form.h"
#include "uninstall/forms/mail_app_info_frm.h"
using namespace shell;
using namespace ui;
using namespace mainwnd;

namespace {

using mwtest::PumpUntil;

// The settings dialog draws its tabs' captions itself, the active one in
// bold, centred in the tab.
bool SettingsTabCells(TControl& c, std::vector<testkit::TextCell>& cells) {
  auto* tab = dynamic_cast<TPaintBox*>(&c);
  if (!tab || tab->Name().rfind(L"tab_", 0) != 0) return false;
  TFont bold;
  bold.Assign(tab->EffectiveFont());
  bold.SetStyle(fsBold);
  testkit::TextCell cell{tab->Caption(), nullptr, tab->Width() - 2, L"the bold caption"};
  cell.need = testkit::TextWidth(tab->Caption(), bold.Handle());
  cells.push_back(cell);
  return true;
}

std::vector<std::string> Audit(TForm& form, const std::string& name) {
  testkit::AuditOptions o = testkit::UiAuditOptions();
  o.textProbes.insert(o.textProbes.begin(), SettingsTabCells);
  return testkit::AuditKeepingShot(form, name, o);
}

class MainWndAudit : public testing::Test {
 protected:
  void SetUp() override {
    testkit::UseOwnDesktop();
    ASSERT_TRUE(mwtest::CopyBuildSkins(scratch_.Path()));
  }
  void TearDown() override {
    form_.reset();
    Application().SetMainForm(nullptr);
    Application().ResetTerminated();
  }
  void Open() {
    Tfrm_SmartUninstall::Options o;
    o.logPath = scratch_ / L"main.log";
    o.appFolder = scratch_.Path() + L"\\";
    o.runUpdateCheck = false;
    form_ = std::make_unique<Tfrm_SmartUninstall>(std::move(o));
    Application().SetMainForm(form_.get());
    form_->Show();
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(form_->Handle()) != FALSE; }));
  }
  std::vector<std::string> AuditEntry(int entry, const std::string& skin) {
    form_->SelectMenuEntry(entry);
    EXPECT_TRUE(PumpUntil([&] { return form_->CurrentEntry() == entry; }));
    return Audit(*form_, "main window, " + skin + ", entry " + std::to_string(entry));
  }

  testkit::ScratchDir scratch_;
  std::unique_ptr<Tfrm_SmartUninstall> form_;
};

}  // namespace

TEST_F(MainWndAudit, EveryPageInBothSkins) {
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int skin = 0; skin < kSkinCount; ++skin) {
    form_->SetSkin(skin);
    const std::string name = skin == 0 ? "default skin" : "optional skin";
    for (int entry : {0, 1, 2, 3, 4}) {
      const std::vector<std::string> faults = AuditEntry(entry, name);
      EXPECT_TRUE(faults.empty()) << testkit::JoinLines(faults);
    }
  }
}

TEST(FormAudit, SettingsDialogOnEachTab) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  TUserSettings settings;
  Tfrm_TUSettings::Options o;
  o.iniPath = dir / L"Set.ini";
  o.exePath = dir / L"TarnwellUninstaller.exe";
  o.settings = &settings;
  o.checkForUpdate = [] {};
  Tfrm_TUSettings dialog(std::move(o));
  mwtest::ShowModalDriven(dialog, [&] {
    for (int tab = 0; tab < 2; ++tab) {
      dialog.SetActivePage(tab);
      const std::vector<std::string> faults = Audit(dialog, "settings, tab " + std::to_string(tab));
      EXPECT_TRUE(faults.empty()) << testkit::JoinLines(faults);
    }
    dialog.ModalResult = mrCancel;
  });
}

TEST(FormAudit, AboutBox) {
  testkit::UseOwnDesktop();
  Tfrm_TUAbout about;
  mwtest::ShowModalDriven(about, [&] {
    const std::vector<std::string> faults = Audit(about, "about box");
    EXPECT_TRUE(faults.empty()) << testkit::JoinLines(faults);
    about.ModalResult = mrCancel;
  });
}

// A dialog has a close button and no minimise or maximise button: the
// system gives it no such box, and its caption band, asked point by point
// as the system asks it where the mouse is, answers with a close button
// and with neither of the others.
void ExpectCloseButtonOnly(TForm& form, const std::string& name) {
  mwtest::ShowModalDriven(form, [&] {
    RECT w{};
    ::GetWindowRect(form.Handle(), &w);
    POINT origin{0, 0};
    ::ClientToScreen(form.Handle(), &origin);
    std::vector<LRESULT> seen;
    for (LONG y = w.top; y < origin.y; ++y)
      for (LONG x = w.left; x < w.right; ++x) {
        const LRESULT hit = ::SendMessageW(form.Handle(), WM_NCHITTEST, 0, MAKELPARAM(x, y));
        if (std::find(seen.begin(), seen.end(), hit) == seen.end()) seen.push_back(hit);
      }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), HTMINBUTTON), 0) << name << " has a minimise button";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), HTMAXBUTTON), 0) << name << " has a maximise button";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), HTCLOSE), 1) << name << " has no close button";
    EXPECT_EQ(::GetWindowLongW(form.Handle(), GWL_STYLE) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0) << name;
    form.ModalResult = mrCancel;
  });
}

TEST(FormAudit, TheAboutBoxAndTheHelpRequestHaveACloseButtonOnly) {
  testkit::UseOwnDesktop();
  {
    Tfrm_TUAbout about;
    ExpectCloseButtonOnly(about, "the about box");
  }
  {
    uninstall::Tfrm_MailAppInfo request(uninstall::TSupportMailSettings{});
    ExpectCloseButtonOnly(request, "the help request");
  }
}

TEST(FormAudit, Splash) {
  testkit::UseOwnDesktop();
  Tfrm_Splasher splash;
  splash.Show();
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(splash.Handle()) != FALSE; }));
  const std::vector<std::string> faults = Audit(splash, "splash");
  EXPECT_TRUE(faults.empty()) << testkit::JoinLines(faults);
}

// The slogan is painted in white across the caption band's picture: the
// rows it takes must be dark in every skin (the optional skin's light strip
// once cut it in half).
TEST(FormAudit, TheSloganLiesOnTheDarkPartOfEachSkinsTitle) {
  for (int skin = 0; skin < kSkinCount; ++skin) {
    TBitmap title(1, 1);
    title.LoadFromFile(testkit::BinFolder() + L"User Interface\\UIPath_" + std::to_wstring(skin) +
                       L"\\Title_Bkgrd.bmp");
    title.SetPixelFormat(TPixelFormat::pf24bit);
    ASSERT_GT(title.Height(), 66) << skin;
    int light = 0;
    for (int y = 52; y <= 66; ++y) {
      const uint8_t* row = title.ScanLine(y);
      for (int x = 78; x < 330; ++x) {
        const uint8_t* p = row + x * 3;
        if (p[2] * 30 + p[1] * 59 + p[0] * 11 > 150 * 100) ++light;
      }
    }
    EXPECT_EQ(light, 0) << "skin " << skin << ": light pixels under the white slogan";
  }
}
