// Every control of the uninstall engine's windows a user can reach: the
// restore centre on each page and as the complete uninstall's dialog, the
// program search and repair windows, the help request form, the two
// pickers on each page, and the complete uninstall's dialogs; inside its
// parent and on the screen, reached by a click at its centre and by Tab,
// its one-line text whole (testkit/form_audit.h).
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "testkit/audit_shot.h"
#include "testkit/form_audit.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "testkit/ui_text_cells.h"
#include "tools/system/forms/service_manager_frm.h"
#include "ui/skinned_page_control.h"
#include "uninstall/forms/del_using_file_warn_frm.h"
#include "uninstall/forms/find_program_frm.h"
#include "uninstall/forms/fix_uninstall_problem_frm.h"
#include "uninstall/forms/get_program_open_frm.h"
#include "uninstall/forms/mail_app_info_frm.h"
#include "uninstall/forms/scan_clean_bkup_frm.h"
#include "uninstall/forms/sel_soft_in_prgrm_frm.h"
#include "uninstall/forms/smart_delete_setting_frm.h"
#include "uninstall/forms/uninstall_wizard_frm.h"
using namespace ui;
using namespace uninstall;

using namespace tools;

namespace {

std::vector<std::string> Audit(TForm& form, const std::string& name) {
  form.Show();
  testkit::PumpUntil([&] { return ::IsWindowVisible(form.Handle()) != FALSE; });
  return testkit::AuditKeepingShot(form, name, testkit::UiAuditOptions());
}

void ExpectUsable(TForm& form, const std::string& name) {
  const std::vector<std::string> faults = Audit(form, name);
  EXPECT_TRUE(faults.empty()) << testkit::JoinLines(faults);
}

}  // namespace

TEST(UninstallFormsAudit, RestoreCentreOnEachPageAndAsTheUninstallDialog) {
  testkit::UseOwnDesktop();
  testkit::ScratchDir dir;
  {
    Tfrm_ScanCleanBkup window({dir / L"BackUpDir"});
    for (int page = 0; page < window.PageControl->PageCount(); ++page) {
      window.PageControl->SetActivePageIndex(page);
      ExpectUsable(window, "restore centre, page " + std::to_string(page));
    }
  }
  Tfrm_ScanCleanBkup dialog({dir / L"BackUpDir", true});
  ExpectUsable(dialog, "restore centre as the uninstall dialog");
}

TEST(UninstallFormsAudit, ProgramSearchRepairAndHelpRequest) {
  testkit::UseOwnDesktop();
  {
    TFrm_FindDllProc search;
    ExpectUsable(search, "program search");
  }
  {
    Tfrm_FixUninstallProblem repair;
    ExpectUsable(repair, "repair window");
  }
  Tfrm_MailAppInfo request(TSupportMailSettings{});
  ExpectUsable(request, "help request");
}

TEST(UninstallFormsAudit, PickersOnEachPage) {
  testkit::UseOwnDesktop();
  std::wstring result;
  {
    Tfrm_SelSoftInPrgrm picker(result);
    ExpectUsable(picker, "Start-menu picker");
  }
  Tfrm_GetProgramOpen picker(result, AddServiceStateImages);
  for (int page = 0; page < picker.pgctrl_SelOpenItem->PageCount(); ++page) {
    picker.pgctrl_SelOpenItem->SetActivePageIndex(page);
    ExpectUsable(picker, "running-program picker, page " + std::to_string(page));
  }
}

TEST(UninstallFormsAudit, CompleteUninstallDialogs) {
  testkit::UseOwnDesktop();
  {
    Tfrm_UninstallWizard wizard(TWizardInput{L"fake", L"EXE File\r\nC:\\Apps\\fake.exe", {0, 1, 2}});
    ExpectUsable(wizard, "uninstall wizard");
  }
  {
    Tfrm_SmartDeleteSetting settings(L"fake");
    ExpectUsable(settings, "delete settings");
  }
  Tfrm_DelUsingFileWarn warning({L"C:\\Apps\\fake.exe", L"C:\\Apps\\fake.dll"});
  ExpectUsable(warning, "in-use warning");
}
