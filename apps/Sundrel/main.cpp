// Entry point of Sundrel.exe, the live-update program: started as
// "Sundrel.exe /ProgramName=<product key>", it runs as one instance, checks
// for updates of that product and lists them for the user to install.
//
// Arguments starting with "--" are test options, and unknown ones are
// ignored:
//   --update-url=<url>  the address of the update description in place of
//                       the product's
//   --log=<file>        appends the windows' records there, one a line
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <string>
#include <vector>

#include "base/text.h"
#include "framework/app_folder.h"
#include "framework/application.h"
#include "framework/gdiplus.h"
#include "framework/handles.h"
#include "framework/late_bound.h"
#include "shell/startup/product_profile.h"
#include "update/core/updater_view.h"
#include "update/ui/update_frm.h"
#include "update/ui/updater_log.h"
using namespace base;
using namespace shell;

using namespace update;

namespace {

std::vector<std::wstring> Arguments() {
  std::vector<std::wstring> args;
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv) return args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  ::LocalFree(argv);
  return args;
}

int Exit(int code) {
  UpdaterLog({L"exit", std::to_wstring(code)});
  return code;
}

// A shown top-level window with exactly this title: the first instance
// keeps its list hidden while it checks, and a closed checking window may
// linger hidden for a moment.
HWND FindShownWindow(const std::wstring& title) {
  HWND wnd = nullptr;
  while ((wnd = ::FindWindowExW(nullptr, wnd, nullptr, title.c_str())) != nullptr)
    if (::IsWindowVisible(wnd) || ::IsIconic(wnd)) return wnd;
  return nullptr;
}

// Another instance runs: bring its window to the front, the checking
// window first, else the list.
void RaiseFirstInstance() {
  const std::wstring key = Trim(CurrentProduct.ProductKey);
  for (const std::wstring& title : {key + L" Live Update", key + L" Update"}) {
    HWND wnd = FindShownWindow(title);
    if (!wnd) continue;
    UpdaterLog({L"second-instance", key, title});
    if (::IsIconic(wnd)) ::ShowWindow(wnd, SW_RESTORE);
    ::SetForegroundWindow(wnd);
    return;
  }
  UpdaterLog({L"second-instance", key, L"-"});
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  fw::UseSafeDllSearch();
  const std::vector<std::wstring> args = Arguments();
  SetUpdaterLogPath(TestOptionValue(args, L"log"));
  const std::wstring key = ProductKeyFromArguments(args);
  // Nothing to update without a product: no window, no request.
  if (key.empty()) return Exit(0);
  // An unknown key keeps the built-in profile, as the window titles do.
  SelectProductProfile(key);

  fw::Handle mutex(::CreateMutexW(nullptr, TRUE, L"NORVALE_UPDATE"));
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    RaiseFirstInstance();
    return Exit(0);
  }

  const HRESULT ole = ::OleInitialize(nullptr);
  TApplication& app = Application();
  app.Initialize();
  app.Title = CurrentProduct.ProductKey;
  app.ShowMainForm = false;
  fw::GdiplusSession gdiplus;

  int code = 0;
  {
    Tfrm_Update::Options options;
    options.appFolder = AppFolder();
    options.updateUrl = TestOptionValue(args, L"update-url");
    Tfrm_Update form(std::move(options));
    app.SetMainForm(&form);
    app.Run();
    code = app.ExitCode();
  }
  if (SUCCEEDED(ole)) ::OleUninitialize();
  if (mutex) ::ReleaseMutex(mutex.Get());
  return Exit(code);
}
