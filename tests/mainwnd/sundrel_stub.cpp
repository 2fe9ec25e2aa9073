// Stands in for the updater in the main window's tests: appends its command
// line and working folder to "sundrel_stub.log" beside itself, so a test can
// see which copy was started, with what, and from where. Windows only (it is
// built in the Windows tree alone).
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/text.h"
using namespace base;

namespace {

const DriverInfo kDriver{"sundrel_stub",
                         "usage: sundrel_stub [ARGUMENTS...]\n"
                         "  appends 'cmdline=<command line>' and 'cwd=<working folder>' to\n"
                         "  sundrel_stub.log in its own folder\n"};

int Body(const std::vector<std::wstring>&) {
#ifdef _WIN32
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::wstring log = self.substr(0, self.rfind(L'\\') + 1) + L"sundrel_stub.log";
  std::wstring cwd(32768, L'\0');
  cwd.resize(::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
  FILE* f = _wfopen(log.c_str(), L"ab");
  if (!f) return ReportError(kDriver, L"writing " + log, L"cannot open the file");
  const std::string text = WideToUtf8(std::wstring(L"cmdline=") + ::GetCommandLineW() + L"\ncwd=" + cwd + L"\n");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return kExitDone;
#else
  return ReportError(kDriver, "starting", "the stub runs on Windows only");
#endif
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Body)
