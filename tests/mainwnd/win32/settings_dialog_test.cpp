// The settings dialog under Wine: what opening reads, what "&Ok" writes to
// "Set.ini" (read back by the system's profile functions) and to the Run
// value in the registry, and that Cancel and Esc change nothing. The Run
// value goes to a key of the test's own, so the prefix's Run key is never
// touched here (the program's own test does that on a prefix of its own).
#include <windows.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/app_folder.h"
#include "framework/timer.h"
#include "mainwnd/run_key_store.h"
#include "mainwnd/tu_settings_frm.h"
#include "mainwnd/window_log.h"
#include "testkit/box_windows.h"
#include "testkit/gui_driver.h"
#include "testkit/posted_clicks.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"
#include "ui/glow_button.h"
#include "ui/message_box.h"
using namespace base;
using namespace shell;
using namespace ui;
using namespace mainwnd;

namespace {

using mwtest::PumpUntil;

// Gives "<missing>" when the file, section or key is absent, so an absent key can be told from one
// with an empty value.
std::wstring Profile(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t buffer[256] = {};
  ::GetPrivateProfileStringW(section, key, L"<missing>", buffer, 256, file.c_str());
  return buffer;
}

// The system fills the buffer with names that each end in a null, and one more null closes the
// list. Each step skips a name and its null: "General" moves the pointer by 7 + 1 = 8. A missing
// file yields an empty list.
std::vector<std::wstring> ProfileSections(const std::wstring& file) {
  wchar_t buffer[4096] = {};
  const DWORD n = ::GetPrivateProfileSectionNamesW(buffer, 4096, file.c_str());
  std::vector<std::wstring> names;
  for (const wchar_t* p = buffer; p < buffer + n && *p; p += wcslen(p) + 1) names.emplace_back(p);
  return names;
}

// If the file can't be queried, the time stays zero.
FILETIME WriteTime(const std::wstring& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

// Each test prepares the ini file and the Run value, opens the dialog through Run, and then
// compares the file, the registry, the log and settings_ with what the dialog should have left.
// The dialog works on the fixture's own objects, so the results can still be read after it is
// gone.
class SettingsDialog : public testing::Test {
 protected:
  void SetUp() override {
    // A key left behind by an earlier run with the same process id would spoil the tests that
    // start without one.
    DeleteRunKey();
    SetWindowLogPath(scratch_ / L"settings.log");
  }
  void TearDown() override {
    DeleteRunKey();
    // The log path is set outside the fixture, so it is changed back before the scratch folder
    // member is destroyed.
    SetWindowLogPath(L"");
  }
  void DeleteRunKey() { ::RegDeleteTreeW(HKEY_CURRENT_USER, runKey_.c_str()); }
  bool RunKeyExists() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, runKey_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
  }
  // Creates the key if it is missing. The registry counts bytes and wants the closing null
  // included, hence size + 1 times the character size.
  void SetRunValue(const std::wstring& value) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, runKey_.c_str(), kRunValueName, REG_SZ, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  // The value's text, or "<none>".
  std::wstring RunValue() {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer);
    if (::RegGetValueW(HKEY_CURRENT_USER, runKey_.c_str(), kRunValueName, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
      return L"<none>";
    return buffer;
  }

  // Shows the dialog modally; `drive` runs once it is on the screen.
  TModalResult Run(const std::function<void(Tfrm_TUSettings&)>& drive) {
    Tfrm_TUSettings::Options o;
    // The path is taken at each call, so a test may point ini_ elsewhere before it calls Run.
    o.iniPath = ini_;
    o.run = &run_;
    o.exePath = exe_;
    o.settings = &settings_;
    o.checkForUpdate = [this] { ++updateChecks_; };
    Tfrm_TUSettings dialog(std::move(o));
    // Declared after the dialog and so destroyed before it, while the window handle it was given
    // still belongs to a living dialog.
    mwtest::ShotOnFailure shot(dialog.Handle(), L"settings_dialog");
    return mwtest::ShowModalDriven(dialog, [&] { drive(dialog); });
  }
  static void ClickTab(Tfrm_TUSettings& d, int index) {
    // The tab is a paint box, so the click is posted to the page control's window, at the middle
    // of the box.
    TPaintBox& tab = *d.tabs[static_cast<size_t>(index)];
    testkit::PostClick(d.PageControl->Handle(), tab.Left() + tab.Width() / 2, tab.Top() + tab.Height() / 2);
  }
  std::vector<std::string> Log() { return mwtest::ReadLines(scratch_ / L"settings.log"); }

  // Members are initialised in this order: scratch_ must come before ini_, and runKey_ before
  // run_, because the later ones are built from them.
  testkit::ScratchDir scratch_;
  std::wstring ini_ = scratch_ / L"Set.ini";
  std::wstring exe_ = L"C:\\Program Files\\Tarnwell Uninstaller\\TarnwellUninstaller.exe";
  // The process id keeps test programs that run at the same time out of each other's key.
  std::wstring runKey_ = L"Software\\TarnwellTests\\Run" + std::to_wstring(::GetCurrentProcessId());
  TRunKeyStore run_{runKey_};
  TUserSettings settings_;
  int updateChecks_ = 0;
};

TEST_F(SettingsDialog, WithoutFileOrRunKeyOkWritesTheSixDefaultsAndMakesTheKey) {
  const TModalResult r = Run([&](Tfrm_TUSettings& d) {
    EXPECT_EQ(d.cb_TuRmDispMode->ItemIndex(), 1);
    EXPECT_EQ(d.cb_Theme->ItemIndex(), 0);
    EXPECT_FALSE(d.ck_AutoStart->Checked());
    EXPECT_FALSE(d.ck_AutoUpdate->Checked());
    EXPECT_FALSE(d.ck_PlaySound->Checked());
    // Real presses, in a lane: a posted click's button-up is ignored when
    // another test's window takes the focus or the capture after its down.
    ASSERT_EQ(testkit::ClickControl(d.ck_AutoStart->Handle()), "");
    // Ok is pressed only once the check mark has arrived; otherwise the dialog could save the old
    // state.
    ASSERT_TRUE(PumpUntil([&] { return d.ck_AutoStart->Checked(); }));
    EXPECT_EQ(testkit::ClickControl(d.btn_Ok->Handle()), "");
  });
  EXPECT_EQ(r, mrOk);
  EXPECT_EQ(ProfileSections(ini_), std::vector<std::wstring>{L"General"});
  const std::pair<const wchar_t*, const wchar_t*> expected[] = {
      {L"TuRmDispMode", L"1"}, {L"AutoChkUpdate", L"0"},           {L"Themes", L"0"},
      {L"PlaySound", L"0"},    {L"SoftUninstallHideUpdate", L"1"}, {L"SoftUninstallHideBadItem", L"1"},
  };
  for (auto [key, value] : expected) EXPECT_EQ(Profile(ini_, L"General", key), value) << WideToUtf8(key);
  EXPECT_TRUE(RunKeyExists());
  // The path contains spaces, so it is stored in quotes.
  EXPECT_EQ(RunValue(), L"\"" + exe_ + L"\"");
  EXPECT_TRUE(settings_.AutoStart);
  const auto log = Log();
  bool shown = false, closed = false;
  for (const auto& l : log) {
    // A search that must match at position 0 is a test for a prefix. The form line must also carry
    // the size, 497 by 349.
    shown = shown || (l.rfind("form class=Tfrm_TUSettings ", 0) == 0 && l.find(" w=497 h=349") != std::string::npos);
    closed = closed || l.rfind("form-closed class=Tfrm_TUSettings ms=", 0) == 0;
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(closed);
}

TEST_F(SettingsDialog, OpeningReloadsAndOkWithAutostartOffDeletesTheValue) {
  testkit::WriteFileBytes(ini_,
                          "[Special]\r\nStatus=1\r\nProgramName=Tool 2.0\r\n"
                          "[General]\r\nTuRmDispMode=2\r\nThemes=1\r\nPlaySound=1\r\nSoftUninstallHideUpdate=0\r\n");
  // The value carries an argument after the quoted path and must still count as autostart on.
  SetRunValue(L"\"" + exe_ + L"\" /min");
  // Changes a menu made in memory only.
  settings_.TuRmDispMode = 3;
  settings_.SoftUninstallHideUpdate = true;
  const TModalResult r = Run([&](Tfrm_TUSettings& d) {
    // `drive` runs when the dialog is already on the screen, so the file's 2 must have replaced
    // the 3 in memory before any control is touched.
    EXPECT_EQ(settings_.TuRmDispMode, 2);
    EXPECT_FALSE(settings_.SoftUninstallHideUpdate);
    EXPECT_EQ(d.cb_TuRmDispMode->ItemIndex(), 2);
    EXPECT_EQ(d.cb_Theme->ItemIndex(), 1);
    EXPECT_TRUE(d.ck_PlaySound->Checked());
    EXPECT_TRUE(d.ck_AutoStart->Checked());
    // Real presses at their places, in a lane: between a posted button-down
    // and button-up another test's window could take the focus or the
    // capture, and the check box, whose press ends with either, ignored the up.
    ASSERT_EQ(testkit::ClickControl(d.ck_AutoStart->Handle()), "");
    ASSERT_TRUE(PumpUntil([&] { return !d.ck_AutoStart->Checked(); }));
    EXPECT_EQ(testkit::ClickControl(d.btn_Ok->Handle()), "");
  });
  EXPECT_EQ(r, mrOk);
  EXPECT_EQ(RunValue(), L"<none>");
  // Turning autostart off removes the value but leaves its key in place.
  EXPECT_TRUE(RunKeyExists());
  EXPECT_FALSE(settings_.AutoStart);
  EXPECT_EQ(Profile(ini_, L"General", L"TuRmDispMode"), L"2");
  EXPECT_EQ(Profile(ini_, L"General", L"SoftUninstallHideUpdate"), L"0");
  EXPECT_EQ(Profile(ini_, L"General", L"Themes"), L"1");
  // Saving rewrites keys in [General] and must leave other sections of the same file alone.
  EXPECT_EQ(Profile(ini_, L"Special", L"Status"), L"1");
  EXPECT_EQ(Profile(ini_, L"Special", L"ProgramName"), L"Tool 2.0");

  // Another copy's value reads as off, and an "off" save removes it.
  SetRunValue(L"\"D:\\Old\\TarnwellUninstaller.exe\"");
  Run([&](Tfrm_TUSettings& d) {
    EXPECT_FALSE(d.ck_AutoStart->Checked());
    EXPECT_EQ(testkit::ClickControl(d.btn_Ok->Handle()), "");
  });
  EXPECT_EQ(RunValue(), L"<none>");
}

TEST_F(SettingsDialog, CancelAndEscLeaveTheFileAndTheRegistryAsTheyWere) {
  const std::string bytes = "[General]\r\nThemes=1\r\nPlaySound=0\r\n[Special]\r\nStatus=0\r\n";
  testkit::WriteFileBytes(ini_, bytes);
  SetRunValue(L"\"" + exe_ + L"\"");
  // The time is compared as well as the bytes, because a save that wrote identical content would
  // show only there.
  const FILETIME before = WriteTime(ini_);
  struct Way {
    const char* name;
    std::function<void(Tfrm_TUSettings&)> close;
  };
  const Way ways[] = {
      {"Cancel", [](Tfrm_TUSettings& d) { EXPECT_EQ(testkit::ClickControl(d.btn_Cancel->Handle()), ""); }},
      {"Esc", [](Tfrm_TUSettings& d) { testkit::PostKey(d.Handle(), VK_ESCAPE); }},
  };
  // Both ways run on the same file and Run value, so the second pass also depends on the first
  // having changed nothing.
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    settings_.PlaySound = true;  // as if a menu had changed it
    const TModalResult r = Run([&](Tfrm_TUSettings& d) {
      // Real presses, in a lane, as in the cases above.
      ASSERT_EQ(testkit::ClickControl(d.ck_AutoStart->Handle()), "");
      ASSERT_EQ(testkit::ClickControl(d.ck_AutoUpdate->Handle()), "");
      d.cb_Theme->SetItemIndex(0);
      // Autostart opens checked because of the Run value, and auto-update opens unchecked because
      // the file has no key for it. One click each reverses them, and both must have changed
      // before the dialog is closed, or there would be nothing to discard.
      ASSERT_TRUE(PumpUntil([&] { return !d.ck_AutoStart->Checked() && d.ck_AutoUpdate->Checked(); }));
      way.close(d);
    });
    EXPECT_EQ(r, mrCancel);
    EXPECT_EQ(testkit::ReadFileBytes(ini_), bytes);
    const FILETIME after = WriteTime(ini_);
    EXPECT_EQ(::CompareFileTime(&before, &after), 0);
    EXPECT_EQ(RunValue(), L"\"" + exe_ + L"\"");
    // Opening read the file again; nothing the dialog showed was taken.
    EXPECT_FALSE(settings_.PlaySound);
    // The dialog showed theme 0 when it closed, but the file's 1 is what remains.
    EXPECT_EQ(settings_.Themes, 1);
    EXPECT_TRUE(settings_.AutoStart);
  }
}

TEST_F(SettingsDialog, AFailedSaveNamesSetIniAndTheValuesStillApply) {
  ini_ = scratch_ / L"folder\\Set.ini";
  ::CreateDirectoryW((scratch_ / L"folder").c_str(), nullptr);
  ::CreateDirectoryW(ini_.c_str(), nullptr);  // no file can be written there
  std::vector<std::wstring> boxTexts;
  // The watch must exist before Run, since the box appears while the dialog is still modal. It
  // gathers the captions of the box's controls and posts Esc, which is handled only after this
  // callback has returned.
  testkit::SkinnedBoxWatch watch([&](TForm& box) {
    std::wstring all;
    for (int i = 0; i < box.Client().ControlCount(); ++i) all += box.Client().Controls(i)->Caption() + L"\n";
    boxTexts.push_back(all);
    ::PostMessageW(box.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  const TModalResult r = Run([&](Tfrm_TUSettings& d) {
    ASSERT_EQ(testkit::ClickControl(d.ck_AutoUpdate->Handle()), "");
    ASSERT_TRUE(PumpUntil([&] { return d.ck_AutoUpdate->Checked(); }));
    EXPECT_EQ(testkit::ClickControl(d.btn_Ok->Handle()), "");
  });
  // A failed save is reported in one box, yet the dialog still ends with Ok and the settings in
  // memory keep the new value.
  EXPECT_EQ(r, mrOk);
  ASSERT_EQ(boxTexts.size(), 1u);
  EXPECT_NE(boxTexts[0].find(L"\"Set.ini\""), std::wstring::npos) << WideToUtf8(boxTexts[0]);
  EXPECT_TRUE(settings_.AutoChkUpdate);
  EXPECT_TRUE(mwtest::HasLine(Log(), "settings save failed file=Set.ini"));
}

TEST_F(SettingsDialog, TabsShowTheirControlsAndCheckForUpdateKeepsTheDialogOpen) {
  int step = 0;
  // Posted clicks take effect only after `drive` has returned, so a timer carries the test on. It
  // lives outside the lambda to outlast it.
  TTimer stepper;
  const TModalResult r = Run([&](Tfrm_TUSettings& d) {
    EXPECT_EQ(d.ActivePage(), 0);
    EXPECT_TRUE(d.cb_TuRmDispMode->Showing());
    EXPECT_FALSE(d.cb_Theme->Showing());
    EXPECT_EQ(d.tabs[0]->Width(), Tfrm_TUSettings::kTabWidth);
    EXPECT_EQ(d.tabs[1]->Height(), Tfrm_TUSettings::kTabHeight);
    ClickTab(d, 1);
    stepper.SetInterval(30);
    stepper.SetOnTimer([&](TTimer& t) {
      // Each tick performs at most one step, and only when the previous click has shown its
      // effect. Moving `step` on right after posting keeps a click from being posted twice.
      if (step == 0 && d.ActivePage() == 1) {
        EXPECT_TRUE(d.cb_Theme->Showing());
        EXPECT_FALSE(d.ck_AutoStart->Showing());
        ClickTab(d, 0);
        step = 1;
      } else if (step == 1 && d.ActivePage() == 0) {
        testkit::PostClickAt(*d.btn_ChkUpdate);
        step = 2;
      } else if (step == 2 && updateChecks_ > 0) {
        // The check has been requested by now, and the dialog must still be open.
        EXPECT_TRUE(::IsWindowVisible(d.Handle()));
        // Stopped first, so that later ticks don't post Esc again while the dialog is closing.
        t.SetEnabled(false);
        testkit::PostKey(d.Handle(), VK_ESCAPE);
      }
    });
  });
  EXPECT_EQ(r, mrCancel);
  EXPECT_EQ(updateChecks_, 1);
  const auto log = Log();
  // The prefixes end in a space so that a longer control name can't match.
  auto has = [&](const std::string& prefix) {
    for (const auto& l : log)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("control form=Tfrm_TUSettings name=cb_TuRmDispMode "));
  EXPECT_TRUE(has("control form=Tfrm_TUSettings name=cb_Theme "));
  EXPECT_TRUE(has("control form=Tfrm_TUSettings name=btn_Ok "));
}

}  // namespace
