#include "tests/mainwnd/win32/mainwnd_fixture.h"

#include <ole2.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

#include "framework/application.h"
#include "framework/form.h"
#include "framework/gdiplus.h"
#include "framework/timer.h"
#include "shell/startup/product_profile.h"
#include "testkit/gui_driver.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
using namespace shell;

namespace mwtest {
namespace {

class Environment : public testing::Environment {
 public:
  void SetUp() override {
    // The audits press with real input on a desktop of their own, which a
    // thread can move to only before it makes its first window (OLE and
    // the application make some below); the wheel case asks which window
    // lies under a point, where no other test's window may come; the
    // settings cases press their check boxes and buttons for real; the
    // boxes and the wizard of the uninstall request cases are answered
    // through their windows with real input. Each case
    // runs as a process of its own, named by the filter.
    const std::string filter = testing::GTEST_FLAG(filter);
    if (filter.rfind("MainWndAudit.", 0) == 0 || filter.rfind("FormAudit.", 0) == 0 ||
        filter == "MainWnd.WheelInputGoesOnceToTheWindowUnderTheCursor" ||
        filter == "MainWnd.UninstallRequestsAreTakenOnlyWhenSentFromTheWindowsThread" ||
        filter == "MainWnd.DroppedFilesRequestTheUninstallOfOneFileAndBeepOtherwise" ||
        filter == "MainWndSkin.TheSettingsLinkOpensTheDialogWhoseOkAppliesTheTheme" ||
        filter == "SettingsDialog.WithoutFileOrRunKeyOkWritesTheSixDefaultsAndMakesTheKey" ||
        filter == "SettingsDialog.OpeningReloadsAndOkWithAutostartOffDeletesTheValue" ||
        filter == "SettingsDialog.CancelAndEscLeaveTheFileAndTheRegistryAsTheyWere" ||
        filter == "SettingsDialog.AFailedSaveNamesSetIniAndTheValuesStillApply")
      testkit::UseOwnDesktop();
    ::OleInitialize(nullptr);
    Application().Initialize();
    gdiplus_ = std::make_unique<fw::GdiplusSession>();
    SelectProductProfile(L"TarnwellUninstaller");
  }
  void TearDown() override {
    gdiplus_.reset();
    ::OleUninitialize();
  }

 private:
  std::unique_ptr<fw::GdiplusSession> gdiplus_;
};

[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD ms) { return testkit::PumpUntil(done, ms); }

BeepRecorder::BeepRecorder() {
  previous_ = fw::SetBeepHook([this](UINT) { ++count; });
}
BeepRecorder::~BeepRecorder() { fw::SetBeepHook(std::move(previous_)); }

int ShowModalDriven(TForm& form, const std::function<void()>& drive, DWORD watchdogMs) {
  TTimer driver;
  driver.SetInterval(30);
  driver.SetOnTimer([&](TTimer& t) {
    if (!::IsWindowVisible(form.Handle())) return;
    t.SetEnabled(false);
    drive();
  });
  TTimer watchdog;
  watchdog.SetInterval(watchdogMs);
  watchdog.SetOnTimer([&](TTimer& t) {
    t.SetEnabled(false);
    ADD_FAILURE() << "the modal window was still open";
    form.ModalResult = mrCancel;
  });
  return form.ShowModal();
}

std::vector<std::string> ReadLines(const std::wstring& path) {
  std::vector<std::string> lines;
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

}  // namespace mwtest
