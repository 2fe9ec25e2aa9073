// Every control of the updater's two windows a user can reach: the checking
// window while it checks and with its panel when the server cannot be
// reached, and the list of updates; inside its parent and on the screen,
// reached by a click at its centre and by Tab, its one-line text whole
// (testkit/form_audit.h). The description comes from a server of the
// test's own on 127.0.0.1.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/gdiplus.h"
#include "testkit/audit_shot.h"
#include "testkit/form_audit.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "testkit/scratch_dir.h"
#include "testkit/ui_text_cells.h"
#include "tests/update/win32/loopback_server.h"
#include "update/ui/live_update_frm.h"
#include "update/ui/update_frm.h"

using namespace update;

namespace {

void ExpectUsable(TForm& form, const std::string& name) {
  const std::vector<std::string> faults = testkit::AuditKeepingShot(form, name, testkit::UiAuditOptions());
  EXPECT_TRUE(faults.empty()) << testkit::JoinLines(faults);
}

std::string HttpOk(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

struct Updater {
  fw::GdiplusSession gdiplus;
  testkit::ScratchDir dir;
  explicit Updater(const std::wstring& url) {
    testkit::UseOwnDesktop();
    testkit::WriteFileBytes(dir / L"UpdateInfo.ini",
                            "[Common Version]\r\nTotalVersion=1.0\r\n[a.bin]\r\nVersion=1.0\r\n");
    Tfrm_Update::Options o;
    o.appFolder = dir.Path() + L"\\";
    o.updateUrl = url;
    form = std::make_unique<Tfrm_Update>(std::move(o));
    form->Handle();
  }
  ~Updater() {
    form->Close();
    testkit::PumpUntil([] { return false; }, 200);
    form.reset();
    Application().ResetTerminated();
  }
  std::unique_ptr<Tfrm_Update> form;
};

}  // namespace

TEST(UpdaterWindowsAudit, CheckingWindowWhileItChecksAndWithItsErrorPanel) {
  {
    // A server that takes the request and never answers: the check runs.
    LoopbackServer silent("", true);
    Updater updater(silent.Url(L"/UpdateInfo.txt"));
    ASSERT_TRUE(testkit::PumpUntil([] { return LiveUpdateForm && ::IsWindowVisible(LiveUpdateForm->Handle()); }));
    ExpectUsable(*LiveUpdateForm, "checking window, checking");
  }
  // Nobody listens on the port of a server that is gone.
  int port = 0;
  {
    LoopbackServer gone("", false);
    port = gone.Port();
  }
  Updater updater(L"http://127.0.0.1:" + std::to_wstring(port) + L"/UpdateInfo.txt");
  ASSERT_TRUE(testkit::PumpUntil(
      [] {
        return LiveUpdateForm && LiveUpdateForm->pl_NoUpdateMsg->Visible() && LiveUpdateForm->pl_NoUpdateMsg->Showing();
      },
      30000));
  ExpectUsable(*LiveUpdateForm, "checking window, server not reached");
}

TEST(UpdaterWindowsAudit, ListOfUpdates) {
  LoopbackServer server("", false);
  const std::string description =
      "[Common Version]\r\nTotalVersion=2.0\r\n[UpdateItems]\r\nItem0=a.bin\r\n[a.bin]\r\n"
      "ItemPath=http://127.0.0.1:" +
      std::to_string(server.Port()) +
      "/a.bin\r\nSavePath=a.bin\r\nVersion=2.0\r\nMD5=00000000000000000000000000000000\r\n"
      "ItemType=FileType\r\n";
  LoopbackServer describing(HttpOk(description), false);
  Updater updater(describing.Url(L"/UpdateInfo.txt"));
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(updater.form->Handle()) != FALSE; }, 30000));
  ExpectUsable(*updater.form, "list of updates");
}
