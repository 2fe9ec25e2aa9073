// Entry point of TarnwellUninstaller.exe: selects the product profile, then
// runs the main window until the application ends.
//
// The program has no options of its own; three serve the tests and unknown
// ones are ignored:
//   --log=<file>  appends the window's geometry, page, update and exit lines there
//   --selftest    clicks through the menu, closes, exits 0 when every page
//                 came up (1 otherwise); no splash is shown
//   --update-url=<url>  the address of the update description in place of
//                 the product's
//   --complete-uninstall=<path>  once the window shows, what an uninstall
//                 request for <path> does (the complete-uninstall page, its
//                 wizard and scan); after a scan with findings one click on
//                 "Uninstall".
//   --exit-when-done  with --complete-uninstall: exits 0 once the page is
//                 back on its start page or shows the removal's summary
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <string>
#include <string_view>

#include "framework/application.h"
#include "framework/gdiplus.h"
#include "framework/late_bound.h"
#include "framework/timer.h"
#include "mainwnd/self_test.h"
#include "mainwnd/smart_uninstall_frm.h"
#include "mainwnd/splasher_frm.h"
#include "mainwnd/window_log.h"
#include "shell/startup/product_profile.h"
#include "tools/remover/win32/in_use_search.h"
#include "ui/page_form.h"
#include "uninstall/forms/rorir_ezuveruzeri_frm.h"
#include "uninstall/scan/ai_scan_task.h"
using namespace shell;
using namespace ui;
using namespace uninstall;
using namespace mainwnd;

namespace {

struct CommandLine {
  std::wstring logPath;
  std::wstring updateUrl;
  std::wstring completeUninstall;
  bool exitWhenDone = false;
  bool selfTest = false;
};

CommandLine ParseCommandLine() {
  CommandLine result;
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv) return result;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg = argv[i];
    if (arg.starts_with(L"--log=") && arg.size() > 6) {
      result.logPath = std::wstring(arg.substr(6));
    } else if (arg.starts_with(L"--update-url=") && arg.size() > 13) {
      result.updateUrl = std::wstring(arg.substr(13));
    } else if (arg == L"--selftest") {
      result.selfTest = true;
    } else if (arg.starts_with(L"--complete-uninstall=") && arg.size() > 21) {
      result.completeUninstall = std::wstring(arg.substr(21));
    } else if (arg == L"--exit-when-done") {
      result.exitWhenDone = true;
    }
  }
  ::LocalFree(argv);
  return result;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  fw::UseSafeDllSearch();
  const CommandLine options = ParseCommandLine();
  SelectProductProfile(L"TarnwellUninstaller");
  // The in-use warning finds a file's holders as the force delete does.
  tools::UseForceDeleteHolderSearch();

  const HRESULT ole = ::OleInitialize(nullptr);
  TApplication& app = Application();
  app.Initialize();
  app.Title = CurrentProduct.ProductKey;
  fw::GdiplusSession gdiplus;

  // The splash comes first and closes itself; the self-test has no use
  // for it.
  SetWindowLogPath(options.logPath);
  if (!options.selfTest) Tfrm_Splasher::Run();

  int code = 0;
  {
    Tfrm_SmartUninstall::Options formOptions;
    formOptions.logPath = options.logPath;
    formOptions.updateUrl = options.updateUrl;
    Tfrm_SmartUninstall form(std::move(formOptions));
    app.SetMainForm(&form);

    int selfTestResult = 0;
    TTimer selfTest;
    selfTest.SetEnabled(false);
    if (options.selfTest) {
      selfTest.SetInterval(50);
      selfTest.SetOnTimer([&](TTimer& sender) {
        sender.SetEnabled(false);
        std::wstring failure;
        selfTestResult = RunMainWindowSelfTest(form, failure);
        if (selfTestResult != 0) form.Log(L"selftest failed: " + failure);
        form.Close();
      });
      selfTest.SetEnabled(true);
    }
    TTimer completeUninstall;
    completeUninstall.SetEnabled(false);
    if (!options.completeUninstall.empty() && !options.selfTest) {
      completeUninstall.SetInterval(100);
      completeUninstall.SetOnTimer([&](TTimer& sender) {
        sender.SetEnabled(false);
        SendUninstallProgram(form.Handle(), options.completeUninstall);
        Tfrm_RorirEzuveruzeri* page = RorirEzuveruzeriPage;
        if (page && page->ntbk_SmartMain->PageIndex() == 1) {
          if (!page->Task().FileItems.empty() || !page->Task().RegistryItems.empty())
            page->btn_UninstallClick();
          else if (options.exitWhenDone)
            page->btn_RescanClick();
        }
        if (options.exitWhenDone && (!page || page->ntbk_SmartMain->PageIndex() == 0 || page->ShowingSummary()))
          form.Close();
      });
      completeUninstall.SetEnabled(true);
    }
    app.Run();
    code = app.ExitCode();
    if (code == 0) code = selfTestResult;
    form.Log(L"exit code=" + std::to_wstring(code));
  }
  if (SUCCEEDED(ole)) ::OleUninitialize();
  return code;
}
