// The scan task on the Win32 host: the framework timer ticks TimerTick while
// a scan runs, the router's pump dispatches it, and the clocks are real.
#include <windows.h>
#include <cmath>
#include <gtest/gtest.h>
#include <oleauto.h>

#include "framework/application.h"
#include "shell/scan_task.h"
#include "shell/win32/scan_task_host.h"
#include "testkit/gui_wait.h"
using namespace shell;

namespace {

class TickingTask : public TBasicScanTask {
 public:
  using TBasicScanTask::TBasicScanTask;
  void TimerTick() override { ++ticks; }
  int ticks = 0;
};

TEST(ScanTaskWin32Test, TimerRunsOnlyWhileScanningAndTheRouterPumpsIt) {
  TScanTaskHost* host = Win32ScanTaskHost();
  ASSERT_NE(host, nullptr);
  TickingTask task(*host, 0);
  ASSERT_TRUE(task.Timer);
  EXPECT_FALSE(task.Timer->Enabled());

  const DWORD before = ::GetTickCount();
  task.StartScan(nullptr);
  EXPECT_TRUE(task.Timer->Enabled());
  ASSERT_TRUE(testkit::PumpUntil([&] { return task.ticks >= 2; }, 30000)) << "the scan timer never ticked";

  // A due tick is dispatched by a forced report's pump.
  const int ticks = task.ticks;
  ::Sleep(120);
  int notes = 0;
  task.OnProgress = [&](TBasicScanTask&) { ++notes; };
  task.ScanInterActRouter(L"item", true);
  EXPECT_EQ(notes, 1);
  EXPECT_GT(task.ticks, ticks);

  task.FinishScan(nullptr);
  const DWORD elapsed = ::GetTickCount() - before;
  EXPECT_FALSE(task.Timer->Enabled());
  EXPECT_LE(task.StartTick, elapsed);
  EXPECT_GE(task.StartTick + 2000, elapsed);  // a duration, not a tick count
  const int stopped = task.ticks;
  const ULONGLONG end = ::GetTickCount64() + 150;
  while (::GetTickCount64() < end) SleepAndPump(nullptr, 5);
  EXPECT_EQ(task.ticks, stopped);
}

TEST(ScanTaskWin32Test, StartTimeIsTheLocalDateTime) {
  TickingTask task(*Win32ScanTaskHost(), 0);
  task.StartScan(nullptr);
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  double expected = 0;
  ASSERT_TRUE(::SystemTimeToVariantTime(&now, &expected));
  EXPECT_LT(std::fabs(task.StartTime - expected), 2.0 / 86400.0);
  task.FinishScan(nullptr);
}

}  // namespace
