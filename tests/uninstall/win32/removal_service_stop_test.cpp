// The removal's stop of a found service, against the real service manager
// under Wine: a service that stops is waited for; one that never stops
// holds the removal for the bounded wait only (measured on the job's
// clock, so the test takes no wall time for it), and not at all once the
// job is cancelled; a missing service is no wait.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>

#include "framework/handles.h"
#include "guard/win32/process_door_win32.h"
#include "shell/win32/shell_helpers.h"
#include "testkit/gui_driver.h"
using namespace base;
using namespace shell;

namespace {

// One service of the test's own, started with `argument`; killed and
// deleted when the object goes.
class TestService {
 public:
  TestService(const std::wstring& name, const wchar_t* argument) : name_(name) {
    const std::wstring exe = testkit::BinFolder() + L"uninstall_test_stuck_service.exe";
    manager_.Reset(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager_) return;
    service_.Reset(::CreateServiceW(manager_.Get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                    (L"\"" + exe + L"\"").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service_) return;
    const wchar_t* args[] = {argument};
    if (!::StartServiceW(service_.Get(), 1, args)) return;
    for (int i = 0; i < 400 && State() != SERVICE_RUNNING; ++i) ::Sleep(25);
  }
  ~TestService() {
    if (!service_) return;
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (::QueryServiceStatusEx(service_.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                               &needed) &&
        status.dwProcessId != 0) {
      fw::Handle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId));
      if (process) {
        ::TerminateProcess(process.Get(), 1);
        ::WaitForSingleObject(process.Get(), 5000);
      }
    }
    ::DeleteService(service_.Get());
  }
  DWORD State() {
    SERVICE_STATUS status{};
    return ::QueryServiceStatus(service_.Get(), &status) ? status.dwCurrentState : 0;
  }

 private:
  std::wstring name_;
  fw::ServiceHandle manager_;
  fw::ServiceHandle service_;
};

}  // namespace

TEST(RemovalServiceStop, WaitsForAStopAndNoLongerThanItsBound) {
  const std::wstring base = L"TwStuckSvc" + std::to_wstring(::GetCurrentProcessId());
  struct Case {
    const char* what;
    const wchar_t* argument;
    bool cancelled;
    bool stopped;
    uint64_t minWaitMs, maxWaitMs;
  } cases[] = {
      {"a service that stops", L"stoppable", false, true, 0, 0},
      {"a service that never stops", L"stuck", false, false, 10000, 10100},
      {"the same with the job cancelled", L"stuck", true, false, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    TestService service(base + L"_" + std::to_wstring(n++), c.argument);
    ASSERT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING)) << c.what;
    // A service that stops needs real time to get there; the others are
    // waited for on a clock where the sleeps take none.
    TManualClock clock(1000);
    TJobContext job;
    if (!c.stopped) job.SetClock(clock);
    if (c.cancelled) job.Cancel();
    EXPECT_EQ(guard::StopServiceAndWait(base + L"_" + std::to_wstring(n - 1), job, 10000), c.stopped) << c.what;
    const uint64_t waited = clock.NowMs() - 1000;
    EXPECT_GE(waited, c.minWaitMs) << c.what;
    EXPECT_LE(waited, c.maxWaitMs) << c.what;
    if (c.stopped)
      EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED)) << c.what;
    else
      EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOP_PENDING)) << c.what;
  }
  TJobContext job;
  EXPECT_FALSE(guard::StopServiceAndWait(base + L"_missing", job, 10000));
}
