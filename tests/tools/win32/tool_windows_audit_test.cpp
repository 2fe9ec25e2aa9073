// Every control of the tool windows a user can reach, in each state their
// pages take: inside its parent and on the screen, reached by a click at
// its centre and by Tab, its one-line text whole (testkit/form_audit.h).
// Each fault is listed by window, control and rectangle.
#include <windows.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "framework/std_controls.h"
#include "framework/text_ink.h"
#include "testkit/audit_shot.h"
#include "testkit/form_audit.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "testkit/ui_text_cells.h"
#include "tools/cleaners/forms/system_cleaner_frm.h"
#include "tools/remover/forms/forcible_remover_frm.h"
#include "tools/remover/forms/program_moving_frm.h"
#include "tools/startup/forms/malware_cleaner_frm.h"
#include "tools/system/forms/service_manager_frm.h"
#include "treeview/win/string_tree_list.h"
#include "ui/skinned_page_control.h"
using namespace ui;
using namespace treeview;

using namespace tools;
using namespace shell;

namespace {

// Audits the form as it is now, keeping its picture when it fails.
void ExpectUsable(TForm& form, const std::string& state) {
  const std::vector<std::string> faults = testkit::AuditKeepingShot(form, state, testkit::UiAuditOptions());
  // EXPECT rather than ASSERT: a page with faults fails the test, but the loops in the tests below
  // go on, so one run reports the remaining pages too.
  EXPECT_TRUE(faults.empty()) << testkit::JoinLines(faults);
}

// Returns void because ASSERT_TRUE leaves a function by a bare return. That return ends only this
// helper, so a window that does not show fails the test without stopping its caller.
void ShowAndWait(TForm& form) {
  form.Show();
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(form.Handle()) != FALSE; }));
}

}  // namespace

TEST(ToolWindowsAudit, SystemCleanersOnEachPageBeforeAndAfterAScan) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring temp = dir / L"Temp";
  ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr));
  // GetTempPath looks at TMP before TEMP, so both are pointed at the scratch folder. They are set
  // before the window is built, and they hold for the whole process, not just this test.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TMP", temp.c_str()));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TEMP", temp.c_str()));
  testkit::WriteFileBytes(temp + L"\\tw-audit.tmp", "junk");

  auto window = std::make_unique<Tfrm_SystemCleaner>();
  ShowAndWait(*window);
  for (int page = 0; page < kCleanerPageCount; ++page) {
    window->pgctrl_SysCleaners->SetActivePageIndex(page);
    // The page switch is awaited by pumping messages, so the audit measures the page named in its
    // state text and not the one before it.
    ASSERT_TRUE(testkit::PumpUntil([&] { return window->ActivePage() == page; }));
    ExpectUsable(*window, "System Cleaners, page " + std::to_string(page) + " before a scan");
  }

  // The junk page scanned for the temporary files alone, with a row chosen
  // so the result list shows.
  window->pgctrl_SysCleaners->SetActivePageIndex(kCleanerPageJunk);
  TStringTreeList& tree = window->Tree(kCleanerPageJunk);
  for (int i = 0; i < kJunkCategoryCount; ++i)
    if (i != kJunkWindowsTemp) tree.SetNodeCheckState(window->CategoryNode(kCleanerPageJunk, i), csUncheckedNormal);
  window->btn_StartScan->Click();
  ASSERT_TRUE(
      testkit::PumpUntil([&] { return window->Page(kCleanerPageJunk).State() == TPageState::ScanDone; }, 60000));
  tree.SetNodeSelected(window->CategoryNode(kCleanerPageJunk, kJunkWindowsTemp), true);
  testkit::PumpUntil([&] { return window->tls_ScanResult->Visible(); }, 3000);
  ExpectUsable(*window, "System Cleaners, junk page after a scan");
  ::SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
}

TEST(ToolWindowsAudit, ForcibleRemoverOnEachPageAndTheMoverDialog) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  const std::wstring own = dir / L"own";
  ASSERT_TRUE(::CreateDirectoryW(own.c_str(), nullptr));
  testkit::WriteFileBytes(dir / L"listed.txt", "x");
  auto* form = new Tfrm_ForcibleRemover({own, own, [](TUnInstList&) {}, {}});
  std::unique_ptr<Tfrm_ForcibleRemover> window(form);
  ShowAndWait(*window);
  // The arrows the mover's splitter draws between its edge lines, from a
  // pixel inside the left one to a pixel before the right one.
  testkit::AuditOptions options = testkit::UiAuditOptions();
  int arrows = 0;
  // Answers false for any control but pb_MoverArrows, and true once the cells for both arrows are
  // added.
  options.textProbes.push_back([&](TControl& control, std::vector<testkit::TextCell>& cells) {
    if (control.Name() != L"pb_MoverArrows") return false;
    ++arrows;
    // Each arrow gets its own cell with the same room, the control's width less one pixel at
    // either side: a control 40 wide leaves 38 for the ink.
    for (const wchar_t* arrow : {L"<---", L"--->"})
      cells.emplace_back(arrow, control.EffectiveFont().Handle(), control.Width() - 2, L"arrow",
                         fw::TextInkWidth(control.EffectiveFont().Handle(), arrow, DT_SINGLELINE | DT_NOPREFIX));
    return true;
  });
  for (int page = 0; page < 3; ++page) {
    window->ShowPage(page);
    ASSERT_TRUE(testkit::PumpUntil([&] { return window->Page() == page; }));
    if (page < 2) window->AddPaths({dir / L"listed.txt"}, false);
    // ExpectUsable makes its own default options, which would leave the arrow probe out, so the
    // audit is called directly.
    const std::vector<std::string> faults =
        testkit::AuditKeepingShot(*window, "Forcible Remover, page " + std::to_string(page), options);
    EXPECT_TRUE(faults.empty()) << testkit::JoinLines(faults);
  }
  // Without this count a renamed or skipped control would let the test pass with its arrows
  // unmeasured. Exactly 1 means one visit over all three pages.
  EXPECT_EQ(arrows, 1) << "the mover's arrows were not looked at";
  {
    // The inner scope destroys the dialog before the window it was built on.
    Tfrm_ProgramMoving dialog(*window);
    ShowAndWait(dialog);
    ExpectUsable(dialog, "mover's status dialog");
  }
  window->MoverStatus.MoverState = 0;
}

TEST(ToolWindowsAudit, ManagerOnEachPage) {
  testkit::UseOwnDesktop();
  Tfrm_ServiceManager window;
  ShowAndWait(window);
  for (int page = 0; page < 3; ++page) {
    window.ShowPage(page);
    ASSERT_TRUE(testkit::PumpUntil([&] { return window.ActivePage() == page; }));
    ExpectUsable(window, "Manager, page " + std::to_string(page));
  }
}

TEST(ToolWindowsAudit, StartupAndThreatCleanerOnEachPage) {
  testkit::UseOwnDesktop();
  auto window = std::make_unique<Tfrm_MalwareCleaner>();
  ShowAndWait(*window);
  // Page 0 must have filled at least once and the startup refresh have reached state 3, within 30
  // seconds, before the loop starts switching pages.
  ASSERT_TRUE(testkit::PumpUntil([&] { return window->Fills(0) >= 1 && window->StartupRefreshState() == 3; }, 30000));
  for (int page = 0; page < window->pgctrl_ThreatScan->PageCount(); ++page) {
    window->pgctrl_ThreatScan->SetActivePageIndex(page);
    // Being active is not enough: a page must also have filled at least once, or the audit would
    // see it before its content arrived.
    ASSERT_TRUE(testkit::PumpUntil([&] { return window->ActivePage() == page && window->Fills(page) >= 1; }, 30000));
    ExpectUsable(*window, "Startup and threat cleaner, page " + std::to_string(page));
  }
}
