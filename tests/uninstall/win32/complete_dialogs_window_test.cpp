// The complete uninstall's dialogs under Xvfb: the wizard's choices by
// target class, Cancel and the close box giving -1; the delete settings'
// defaults and the compress rule; the in-use warning's rows and its two
// answers; and the runners the page calls, answered through their windows.
#include <windows.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "base/text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "framework/timer.h"
#include "testkit/audit_shot.h"
#include "testkit/box_windows.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "testkit/ui_text_cells.h"
#include "tests/uninstall/win32/complete_fixtures.h"
#include "tools/remover/win32/in_use_search.h"
#include "treeview/win/string_tree_list.h"
#include "ui/glow_button.h"
#include "uninstall/forms/del_using_file_warn_frm.h"
#include "uninstall/forms/smart_delete_setting_frm.h"
#include "uninstall/forms/uninstall_wizard_frm.h"
using namespace base;
using namespace ui;
using namespace treeview;
using namespace uninstall;

namespace {

// Runs `act` once the modal loop of `form` is under way.
TModalResult ShowModalThen(TForm& form, std::function<void()> act) {
  TTimer timer;
  timer.SetInterval(30);
  timer.SetOnTimer([&](TTimer& t) {
    if (!form.Modal()) return;
    t.SetEnabled(false);
    act();
  });
  timer.SetEnabled(true);
  return form.ShowModal();
}

// Presses with real input at the control's place on the screen, and waits
// until `done` (what the press does) is seen.
void Press(
    TWinControl& control, const std::function<bool()>& done = [] { return true; }) {
  EXPECT_EQ(testkit::ClickControl(control.Handle()), "");
  EXPECT_TRUE(testkit::PumpUntil(done, 5000)) << WideToUtf8(control.Name());
}

// A control without a window of its own, pressed at its place on its parent.
void PressGraphic(TControl& control, const std::function<bool()>& done) {
  const RECT r = control.BoundsRect();
  EXPECT_EQ(testkit::ClickClientPoint(control.Parent()->Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2), "");
  EXPECT_TRUE(testkit::PumpUntil(done, 5000)) << WideToUtf8(control.Name());
}

}  // namespace

TEST(UninstallWizardWindow, RunChoicesNeedAnEntryCloseAndCancelGiveMinusOne) {
  testkit::UseOwnDesktop();
  const TWizardInput noEntry{L"fake", L"EXE File\r\nC:\\Apps\\fake.exe", {1}};
  {
    Tfrm_UninstallWizard wizard(noEntry);
    EXPECT_FALSE(wizard.btn_ScanBySelf->Enabled());
    EXPECT_FALSE(wizard.btn_ScanByTUAndSelf->Enabled());
    EXPECT_TRUE(wizard.btn_ScanByTU->Enabled());
    // Its second line in grey, which reads on the button's silver face.
    EXPECT_EQ(wizard.btn_ScanBySelf->NotesFont.Color(), static_cast<TColor>(0x808080));
    EXPECT_EQ(wizard.btn_ScanByTU->Caption(), L"Uninstall \"fake\" by");
    // A button's notes are drawn as they stand (no "&&" for one "&").
    EXPECT_EQ(wizard.btn_ScanByTUAndSelf->Notes.Text(), L"It's Default Uninstaller & Tarnwell Uninstaller\r\n");
    ShowModalThen(wizard, [&] {
      testkit::KeepWindowShot(wizard.Handle(), L"uninstall_wizard_no_entry");
      // A disabled choice cannot be taken; Alt+F4 chooses nothing.
      testkit::MouseClickAt(testkit::ScreenCentre(wizard.btn_ScanBySelf->Handle()));
      testkit::PumpUntil([] { return false; }, 300);
      EXPECT_TRUE(wizard.Modal()) << "a press on the disabled choice ended the wizard";
      EXPECT_EQ(wizard.Choice, -1);
      testkit::KeyPress(VK_F4, false, false, true);
    });
    EXPECT_EQ(wizard.Choice, -1);
  }
  {
    Tfrm_UninstallWizard wizard(noEntry);
    ShowModalThen(wizard, [&] { Press(*wizard.btn_Restore); });
    EXPECT_EQ(wizard.Choice, -1);
  }
  {
    Tfrm_UninstallWizard wizard(TWizardInput{L"fake", L"", {0, 1, 2}});
    EXPECT_TRUE(wizard.btn_ScanBySelf->Enabled());
    EXPECT_EQ(ShowModalThen(wizard, [&] { Press(*wizard.btn_ScanByTUAndSelf); }), mrOk);
    EXPECT_EQ(wizard.Choice, 2);
  }
}

TEST(SmartDeleteSettingWindow, DefaultsAndCompressOnlyWithFileBackup) {
  testkit::UseOwnDesktop();
  Tfrm_SmartDeleteSetting form(L"fake");
  EXPECT_EQ(form.lb_Title->Caption(), L"Start uninstall program \"fake\"");
  bool defaults = false, zipOn = false, zipOffWithoutFiles = false, labelIgnored = false;
  const TModalResult result = ShowModalThen(form, [&] {
    defaults = form.ck_BkReg->Checked() && form.ck_BkFile->Checked() && !form.ck_ZipFile->Checked() &&
               form.ck_ZipFile->Enabled() && !form.Settings().CompressBackup();
    // Each check box's text is pressed: it ticks its box.
    PressGraphic(*form.lb_ZipFile, [&] { return form.ck_ZipFile->Checked(); });
    zipOn = form.ck_ZipFile->Checked() && form.Settings().CompressBackup();
    PressGraphic(*form.lb_BkFile, [&] { return !form.ck_BkFile->Checked(); });
    zipOffWithoutFiles =
        !form.ck_ZipFile->Enabled() && !form.Settings().BackupFiles() && !form.Settings().CompressBackup();
    // The compress text is greyed with its box: a press on it does nothing.
    const RECT zip = form.lb_ZipFile->BoundsRect();
    testkit::MouseClickAt(testkit::ClientToScreenPoint(form.lb_ZipFile->Parent()->Handle(), (zip.left + zip.right) / 2,
                                                       (zip.top + zip.bottom) / 2));
    testkit::PumpUntil([] { return false; }, 300);
    labelIgnored = form.ck_ZipFile->Checked();
    PressGraphic(*form.lb_BkReg, [&] { return !form.ck_BkReg->Checked(); });
    testkit::KeepWindowShot(form.Handle(), L"smart_delete_setting");
    Press(*form.btn_SmartCleaner);
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_TRUE(defaults);
  EXPECT_TRUE(zipOn);
  EXPECT_TRUE(zipOffWithoutFiles);
  EXPECT_TRUE(labelIgnored);
  EXPECT_FALSE(form.Settings().BackupRegistry());
  EXPECT_FALSE(form.Settings().BackupFiles());
  EXPECT_FALSE(form.Settings().CompressBackup());
}

TEST(InUseWarningWindow, RowsAndContinueAnywayEndNothing) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  testkit::WriteFileBytes(dir / L"data.bin", std::string(1234, 'x'));
  const std::vector<std::wstring> paths = {dir / L"data.bin", dir / L"gone.exe"};
  Tfrm_DelUsingFileWarn form(paths);
  EXPECT_EQ(form.btn_CloseFiles->Caption(), L"Close Open files && Continue");
  EXPECT_EQ(form.tlv_InUseFileLst->GetRootNodeCount(), 2u);
  std::wstring item, size, date = L"?";
  const TModalResult result = ShowModalThen(form, [&] {
    PTreeNode first = form.tlv_InUseFileLst->GetFirstNode();
    item = form.tlv_InUseFileLst->GetNodeText(first, 0);
    size = form.tlv_InUseFileLst->GetNodeText(first, 1);
    date = form.tlv_InUseFileLst->GetNodeText(first, 2);
    testkit::KeepWindowShot(form.Handle(), L"in_use_warning");
    Press(*form.btn_Cancel);
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_EQ(item, paths[0]);
  EXPECT_EQ(size, L"1234");
  EXPECT_EQ(date.size(), 16u) << "the file's date and time: " << WideToUtf8(date);
}

// A program outside the target's folder holds a file of it, and a
// csrss.exe of the system folder holds another: the list names both
// holders; the button closes the outside holder's handle (the program
// runs on, the file can go) and leaves the system's process alone, named
// as the reason its file is kept.
TEST(InUseWarningWindow, RowsNameTheHoldersAndCloseFreesTheirFilesButNeverASystemProcess) {
  testkit::UseOwnDesktop();
  tools::UseForceDeleteHolderSearch();
  testkit::ScratchDir dir;
  ::CreateDirectoryW((dir / L"App").c_str(), nullptr);
  const std::wstring target = dir / L"App\\data.bin", guarded = dir / L"App\\guarded.bin";
  testkit::WriteFileBytes(target, "target");
  testkit::WriteFileBytes(guarded, "guarded");
  Holder outside(testkit::BinFolder() + L"uninstall_test_hold_open.exe", target, dir / L"ready1", dir / L"release");
  ASSERT_TRUE(outside.WaitReady());
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring csrss = std::wstring(system) + L"\\csrss.exe";
  ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open.exe").c_str(), csrss.c_str(), TRUE));
  struct Removed {
    std::wstring path;
    ~Removed() { ::DeleteFileW(path.c_str()); }
  } copy{csrss};
  std::unique_ptr<Holder> system32;
  system32 = std::make_unique<Holder>(csrss, guarded, dir / L"ready2", dir / L"release");
  ASSERT_TRUE(system32->WaitReady());
  // Both files stay while they are held.
  ASSERT_FALSE(::DeleteFileW(target.c_str()));

  const std::vector<std::wstring> paths = {target, guarded};
  Tfrm_DelUsingFileWarn form(paths);
  std::wstring usedBy[2];
  const TModalResult result = ShowModalThen(form, [&] {
    PTreeNode row = form.tlv_InUseFileLst->GetFirstNode();
    usedBy[0] = form.tlv_InUseFileLst->GetNodeText(row, 3);
    usedBy[1] = form.tlv_InUseFileLst->GetNodeText(form.tlv_InUseFileLst->GetNextNode(row), 3);
    testkit::KeepWindowShot(form.Handle(), L"in_use_warning_holders");
    Press(*form.btn_CloseFiles);
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(usedBy[0], L"uninstall_test_hold_open.exe (pid " + std::to_wstring(outside.Pid()) + L")");
  EXPECT_EQ(usedBy[1], L"csrss.exe (pid " + std::to_wstring(system32->Pid()) + L")");
  // The outside holder let go and runs on; the file goes.
  EXPECT_TRUE(outside.Running());
  EXPECT_TRUE(::DeleteFileW(target.c_str()));
  EXPECT_EQ(::GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
  // The system's process kept its handle, and is the reason given.
  EXPECT_TRUE(system32->Running());
  EXPECT_FALSE(::DeleteFileW(guarded.c_str()));
  ASSERT_EQ(form.Kept.size(), 1u);
  EXPECT_EQ(form.Kept[0].Path, guarded);
  EXPECT_EQ(form.Kept[0].Why, L"csrss.exe (pid " + std::to_wstring(system32->Pid()) +
                                  L"): the system cannot run without this process; no handle inside it is closed");
  system32.reset();
}

// A program folder deep in the profile and a holder with a long name, as
// a user meets them: every cell of the list shows whole, or whole in the
// list's hint where the mouse rests on it (the audit rests the real mouse
// on each cut cell), and the date is the file's own.
TEST(InUseWarningWindow, EveryCellShowsWholeOrInItsHintAndTheDateIsTheFilesOwn) {
  testkit::UseOwnDesktop();
  tools::UseForceDeleteHolderSearch();
  testkit::ScratchDir dir;
  const std::wstring folder = dir / L"Program Files\\Orlandine\\Tasks 3";
  ASSERT_TRUE(fw::ForceDirectories(folder));
  const std::wstring held = folder + L"\\OrlCalendarSynchronisation.dat", runner = folder + L"\\OrlTasksBackground.exe";
  testkit::WriteFileBytes(held, std::string(4321, 'c'));
  ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open.exe").c_str(), runner.c_str(), FALSE));
  // The file's date, set to a known one of the user's local time.
  SYSTEMTIME local{2021, 3, 0, 14, 15, 9, 26, 0}, utc{};
  ASSERT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
  FILETIME written{};
  ASSERT_TRUE(::SystemTimeToFileTime(&utc, &written));
  {
    fw::Handle h(
        ::CreateFileW(held.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h && ::SetFileTime(h.Get(), nullptr, nullptr, &written));
  }
  Holder holder(runner, held, dir / L"ready", dir / L"release");
  ASSERT_TRUE(holder.WaitReady());

  Tfrm_DelUsingFileWarn form({held});
  form.Show();
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(form.Handle()) != FALSE; }));
  PTreeNode row = form.tlv_InUseFileLst->GetFirstNode();
  EXPECT_EQ(form.tlv_InUseFileLst->GetNodeText(row, 0), held);
  EXPECT_EQ(form.tlv_InUseFileLst->GetNodeText(row, 1), L"4321");
  EXPECT_EQ(form.tlv_InUseFileLst->GetNodeText(row, 2), L"2021-03-14 15:09");
  EXPECT_EQ(form.tlv_InUseFileLst->GetNodeText(row, 3),
            L"OrlTasksBackground.exe (pid " + std::to_wstring(holder.Pid()) + L")");
  const std::vector<std::string> faults = testkit::AuditKeepingShot(form, "in-use warning", testkit::UiAuditOptions());
  EXPECT_TRUE(faults.empty()) << testkit::JoinLines(faults);
  // The screen has room for these: every cell shows whole, no hint needed.
  for (TColumnIndex c = 0; c < 4; ++c) {
    int left = 0, right = 0;
    form.tlv_InUseFileLst->Header().Columns().GetColumnBounds(c, left, right);
    EXPECT_LE(form.tlv_InUseFileLst->GetCellTextRect(row, c).right,
              std::min(right, form.tlv_InUseFileLst->ClientWidth()))
        << "column " << c << " cuts " << WideToUtf8(form.tlv_InUseFileLst->GetNodeText(row, c));
  }
  testkit::KeepWindowShot(form.Handle(), L"in_use_warning_long");
  testkit::WriteFileBytes(dir / L"release", "");
  EXPECT_TRUE(holder.WaitEnded());
}

// The runners the page calls, each answered through its window as a user
// does: the wizard closed with its close box and then given a choice, the
// settings changed by their texts and left with Cancel, the in-use warning
// continued, closed and left with its close box.
TEST(InUseWarningWindow, TheRunnersAreAnsweredThroughTheirWindowsAndCloseEndsTheHolder) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring sleeper = dir / L"sleeper.exe";
  ASSERT_TRUE(::CopyFileW((testkit::BinFolder() + L"uninstall_test_hold_open.exe").c_str(), sleeper.c_str(), FALSE));
  testkit::WriteFileBytes(dir / L"held.dat", "x");
  Holder holder(sleeper, dir / L"held.dat", dir / L"ready", dir / L"release");
  ASSERT_TRUE(holder.WaitReady());

  const std::wstring wizard = L"Uninstall Wizard", settingsBox = L"Confirm File Delete",
                     inUse = L"Warning: Files are in use";
  bool onlyScanOffered = false;
  testkit::BoxWindows windows({
      {wizard, testkit::BoxWindows::AltF4},
      {wizard,
       [&](HWND w) {
         // Without an Uninstall entry only the scan is offered.
         HWND own = nullptr, scan = nullptr;
         RECT r{};
         onlyScanOffered = testkit::FindControl(w, L"btn_ScanBySelf", own, r) &&
                           testkit::FindControl(w, L"btn_ScanByTU", scan, r) && !::IsWindowEnabled(own) &&
                           ::IsWindowEnabled(scan);
         return testkit::PressControl(w, L"btn_ScanByTU");
       }},
      // The compress box is ticked while it may be, then the file backup
      // unticked, which turns compression off with it.
      {settingsBox, {L"Compress backup files", L"Back up all related files", L"Uninstall"}},
      {settingsBox, {L"Cancel"}},
      {inUse, {L"Continue Anyway"}},
      {inUse, {L"Close Open files"}},
      {inUse, testkit::BoxWindows::AltF4},
  });
  EXPECT_EQ(RunUninstallWizard(TWizardInput{L"fake", L"", {1}}), -1);
  EXPECT_EQ(RunUninstallWizard(TWizardInput{L"fake", L"", {1}}), 1);
  EXPECT_TRUE(onlyScanOffered);
  TSmartDeleteSettings settings;
  ASSERT_TRUE(RunSmartDeleteSetting(L"fake", settings));
  EXPECT_TRUE(settings.BackupRegistry());
  EXPECT_FALSE(settings.BackupFiles());
  EXPECT_FALSE(settings.CompressBackup());
  EXPECT_FALSE(RunSmartDeleteSetting(L"fake", settings));
  EXPECT_FALSE(RunInUseWarning({sleeper}));
  EXPECT_TRUE(holder.Running());
  EXPECT_TRUE(RunInUseWarning({sleeper}));
  EXPECT_TRUE(holder.WaitEnded());
  EXPECT_FALSE(RunInUseWarning({sleeper}));

  EXPECT_EQ(windows.Problems(), "");
  EXPECT_EQ(windows.Pending(), 0u);
  std::vector<std::wstring> captions;
  for (const auto& w : windows.Windows()) captions.push_back(w.caption);
  EXPECT_EQ(captions, (std::vector<std::wstring>{wizard, wizard, settingsBox, settingsBox, inUse, inUse, inUse}));
}
