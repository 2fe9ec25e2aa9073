// The pictures the complete uninstall's dialogs show of their program,
// under Xvfb: the wizard's file button, the delete settings' program
// picture and the in-use list's icons each show the file's icon: the
// window painted with a file differs, where the picture goes, from the
// window painted without one.
#include <windows.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "framework/timer.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "uninstall/forms/del_using_file_warn_frm.h"
#include "uninstall/forms/smart_delete_setting_frm.h"
#include "uninstall/forms/uninstall_wizard_frm.h"
using namespace treeview;
using namespace uninstall;

namespace {

// A program file with an icon of its own.
std::wstring ProgramWithIcon() { return testkit::BinFolder() + L"TarnwellUninstaller.exe"; }

// The window `wnd` of `form` as the screen shows it, the form shown
// modally (as the program shows it) on the test's own desktop.
testkit::Pixels Painted(TForm& form, const std::function<HWND()>& wnd) {
  testkit::Pixels shown;
  TTimer timer;
  timer.SetInterval(30);
  timer.SetOnTimer([&](TTimer& t) {
    if (!form.Modal() || !::IsWindowVisible(form.Handle())) return;
    t.SetEnabled(false);
    // Faded in and painted.
    testkit::PumpUntil([] { return false; }, 400);
    ::RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    shown = testkit::ScreenPixels(wnd());
    form.ModalResult = mrCancel;
  });
  timer.SetEnabled(true);
  form.ShowModal();
  return shown;
}

// Pixels of `r` (in the pictures' coordinates) that differ.
int Differing(const testkit::Pixels& a, const testkit::Pixels& b, RECT r) {
  int n = 0;
  for (int y = std::max<int>(r.top, 0); y < std::min<int>({r.bottom, a.height, b.height}); ++y)
    for (int x = std::max<int>(r.left, 0); x < std::min<int>({r.right, a.width, b.width}); ++x)
      if (a.At(x, y) != b.At(x, y)) ++n;
  return n;
}

}  // namespace

TEST(DialogPictures, TheWizardsFileButtonShowsTheTargetsIcon) {
  testkit::UseOwnDesktop();
  TWizardInput input{L"Harrowgate Sketch", L"EXE File\r\n" + ProgramWithIcon(), {0, 1, 2}};
  testkit::Pixels without, with;
  {
    Tfrm_UninstallWizard plain(input);
    without = Painted(plain, [&] { return plain.btn_FileDetails->Handle(); });
  }
  input.IconPath = ProgramWithIcon();
  Tfrm_UninstallWizard wizard(input);
  with = Painted(wizard, [&] { return wizard.btn_FileDetails->Handle(); });
  EXPECT_GE(wizard.btn_FileDetails->ImageIndex, 0);
  EXPECT_GT(Differing(with, without, RECT{0, 0, 60, with.height}), 100) << "no icon on the file button";
  testkit::SaveScreenshotAs(with, L"uninstall_wizard_file_button");
}

TEST(DialogPictures, TheDeleteSettingsShowTheProgramsPicture) {
  testkit::UseOwnDesktop();
  Tfrm_SmartDeleteSetting plain(L"Harrowgate Sketch");
  const testkit::Pixels without = Painted(plain, [&] { return plain.Client().Handle(); });
  Tfrm_SmartDeleteSetting form(L"Harrowgate Sketch", ProgramWithIcon());
  const testkit::Pixels with = Painted(form, [&] { return form.Client().Handle(); });
  ASSERT_NE(form.img_Software, nullptr);
  EXPECT_GE(form.SoftwareIcon(), 0);
  const RECT picture = form.img_Software->BoundsRect();
  EXPECT_GT(Differing(with, without, picture), 100) << "no program picture";
  // The title stands beside the picture, not under it.
  EXPECT_GE(form.lb_Title->Left(), picture.right);
  testkit::SaveScreenshotAs(with, L"smart_delete_setting_icon");
}

TEST(DialogPictures, TheInUseListShowsEachFilesIcon) {
  testkit::UseOwnDesktop();
  Tfrm_DelUsingFileWarn form({ProgramWithIcon()});
  TStringTreeList& list = *form.tlv_InUseFileLst;
  const testkit::Pixels client = Painted(form, [&] { return list.Handle(); });
  PTreeNode row = list.GetFirstNode();
  ASSERT_NE(row, nullptr);
  const RECT text = list.GetCellTextRect(row, 0);
  EXPECT_GE(text.left, 18) << "no room taken by an icon";
  // The icon's pixels before the text: not the row's plain white.
  const RECT r = list.GetNodeDisplayRect(row, 0, false);
  int coloured = 0;
  for (int y = r.top; y < std::min<int>(r.bottom, client.height); ++y)
    for (int x = 0; x < std::min<int>(text.left, client.width); ++x)
      if (client.At(x, y) != RGB(255, 255, 255)) ++coloured;
  EXPECT_GT(coloured, 40) << "no icon before the path";
}
