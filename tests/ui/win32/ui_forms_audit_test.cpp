// Every control of the toolkit's own dialogs a user can reach: the
// processing dialog with its texts set, and the skinned message box with
// each set of buttons; inside its parent and on the screen, reached by a
// click at its centre and by Tab, its one-line text whole
// (testkit/form_audit.h).
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "testkit/audit_shot.h"
#include "testkit/box_windows.h"
#include "testkit/form_audit.h"
#include "testkit/real_input.h"
#include "testkit/ui_text_cells.h"
#include "ui/message_box.h"
#include "ui/processing_dialog.h"
using namespace base;
using namespace ui;

namespace {

std::vector<std::string> Audit(TForm& form, const std::string& name) {
  return testkit::AuditKeepingShot(form, name, testkit::UiAuditOptions());
}

}  // namespace

TEST(UiFormsAudit, ProcessingDialog) {
  testkit::UseOwnDesktop();
  TCancelFlag cancel;
  std::vector<std::string> faults;
  RunWithProgressDialog(
      L"data", 0,
      [&](TfrmDoPubPrgr& d, TTimer& t) {
        t.SetEnabled(false);
        d.SetPercent(40);
        faults = Audit(d, "processing dialog");
        d.ModalResult = mrOk;
      },
      cancel, L"Uninstall", L"Removing the program's leftovers", L"C:\\Program Files\\Fake\\fake.exe");
  EXPECT_TRUE(faults.empty()) << testkit::JoinLines(faults);
}

TEST(UiFormsAudit, MessageBoxWithEachSetOfButtons) {
  testkit::UseOwnDesktop();
  const TMsgButtons sets[] = {
      MsgButton(mbOk),
      MsgButton(mbYes) | MsgButton(mbNo),
      MsgButton(mbYes) | MsgButton(mbNo) | MsgButton(mbCancel),
      MsgButton(mbAbort) | MsgButton(mbRetry) | MsgButton(mbIgnore),
  };
  std::vector<std::string> faults;
  {
    testkit::SkinnedBoxWatch watch([&](TForm& box) {
      for (const std::string& f : Audit(box, "message box")) faults.push_back(f);
      box.ModalResult = mrCancel;
    });
    for (TMsgButtons set : sets)
      ShowSkinnedMessageBox(L"The selected items will be removed. Continue?", L"Confirm", set, set == sets[1]);
  }
  EXPECT_TRUE(faults.empty()) << testkit::JoinLines(faults);
}
