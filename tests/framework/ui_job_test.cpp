// The Win32 side of the job context: the GUI thread's job pumps the message
// loop, a worker's never does, and the clock is the system tick.
#include "framework/ui_job.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "framework/application.h"
#include "framework/form.h"

namespace {

struct Probe : TForm {
  int received = 0;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_APP + 7) {
      ++received;
      return 0;
    }
    return TForm::WndProc(msg, wp, lp);
  }
};

bool Queued(UINT msg) {
  MSG m;
  return ::PeekMessageW(&m, nullptr, msg, msg, PM_NOREMOVE) != 0;
}

TEST(UiJob, TheGuiThreadsJobDispatchesWaitingMessagesAndAWorkerNeverDoes) {
  Application();  // the GUI thread is this one
  Probe probe;
  std::vector<DWORD> pumpedOn;
  const int hook = fw::AddPumpHook([&] { pumpedOn.push_back(::GetCurrentThreadId()); });

  fw::ThreadJob job;
  ASSERT_TRUE(job.CanPump());
  ::PostMessageW(probe.Handle(), WM_APP + 7, 0, 0);
  EXPECT_TRUE(job.Step(1));
  EXPECT_EQ(probe.received, 1);
  ASSERT_EQ(pumpedOn.size(), 1u);
  EXPECT_EQ(pumpedOn[0], ::GetCurrentThreadId());

  // The same job on a worker, and a job made there: neither pumps, both
  // still cancel.
  ::PostMessageW(probe.Handle(), WM_APP + 7, 0, 0);
  bool ownCouldPump = true, sharedCouldPump = true;
  int steps = 0;
  std::thread worker([&] {
    fw::ThreadJob own(job.CancelFlag());
    ownCouldPump = own.CanPump();
    sharedCouldPump = job.CanPump();
    while (own.Step(++steps) && job.Step(steps)) {
      job.SleepAndPump(1);
      own.SleepAndPump(1);
      if (steps == 5) job.Cancel();
    }
  });
  worker.join();
  EXPECT_FALSE(ownCouldPump);
  EXPECT_FALSE(sharedCouldPump);
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(pumpedOn.size(), 1u) << "the application's pump ran on a worker";
  EXPECT_TRUE(Queued(WM_APP + 7)) << "a worker took the GUI thread's message";
  job.Pump();
  EXPECT_EQ(probe.received, 2);
  fw::RemovePumpHook(hook);
}

TEST(UiJob, TheClockIsTheSystemTick) {
  fw::ThreadJob job;
  const ULONGLONG before = ::GetTickCount64();
  const uint64_t now = job.NowMs();
  const ULONGLONG after = ::GetTickCount64();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
  EXPECT_EQ(&job.Clock(), &fw::SystemTickClock());
  // A quit asked for while the job pumps is kept for the main loop.
  Application().ResetTerminated();
  ::PostQuitMessage(3);
  job.SleepAndPump(0);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(Application().ExitCode(), 3);
  Application().ResetTerminated();
}

}  // namespace
