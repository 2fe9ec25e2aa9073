/*
 * Checks how worker threads hand calls to the GUI thread and how they end. A worker blocks in
 * Synchronize until the GUI thread services its call, whether from SleepAndPump, PumpUntil or
 * WaitFor, so each test keeps one of these running. InitSynchronize comes first in every case, on
 * the thread that is to run the calls.
 */
#include "framework/threads.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

#include "framework/application.h"
#include "framework/utility_window.h"
#include "gui_test_util.h"

namespace {

using fwtest::PumpUntil;

// Runs a given function as the thread's body and makes Synchronize callable from it. The tests
// create it suspended, so fields such as OnTerminate are set before Start lets the body run.
class LambdaThread : public fw::TThread {
 public:
  explicit LambdaThread(std::function<void(LambdaThread&)> body, bool suspended = true)
      : TThread(suspended), body_(std::move(body)) {}
  using TThread::Synchronize;
  // Points to a flag outside the object, which can still be read once the thread has deleted
  // itself.
  std::atomic<bool>* destroyed = nullptr;
  ~LambdaThread() override {
    if (destroyed) *destroyed = true;
  }

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(LambdaThread&)> body_;
};

struct Target {
  fw::LifeToken life;
  int calls = 0;
};

TEST(Threads, SynchronizedCallRunsOnTheGuiThreadWhileItSitsInSleepAndPump) {
  fw::InitSynchronize();
  const DWORD gui = ::GetCurrentThreadId();
  auto target = std::make_unique<Target>();
  std::atomic<DWORD> ranOn{0};
  // -1 is the test's own mark for no answer yet; Synchronize gives 1 when the call ran and 0 when
  // it was dropped.
  std::atomic<int> ran{-1};
  LambdaThread worker([&](LambdaThread& self) {
    ran = self.Synchronize(
        [&] {
          ranOn = ::GetCurrentThreadId();
          ++target->calls;
        },
        target->life.Target());
  });
  worker.Start();
  // SleepAndPump limited to another window: the call still runs, through
  // the pump hook.
  HWND other = fw::UtilityWindow();
  const ULONGLONG end = ::GetTickCount64() + 5000;
  while (ran.load() == -1 && ::GetTickCount64() < end) SleepAndPump(other, 1);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(ranOn.load(), gui);
  EXPECT_EQ(target->calls, 1);
  worker.WaitFor();
}

TEST(Threads, CallAimedAtAFreedTargetIsDroppedAndTheWorkerReleased) {
  fw::InitSynchronize();
  auto target = std::make_unique<Target>();
  bool called = false;
  fw::TEvent queued;
  std::atomic<int> ran{-1};
  LambdaThread worker([&](LambdaThread& self) {
    queued.SetEvent();
    ran = self.Synchronize(
        [&] {
          called = true;
          ++target->calls;
        },
        target->life.Target());
  });
  worker.Start();
  // The event is set just before Synchronize, so it shows only that the worker is about to queue
  // its call. The sleep gives it time to read target, which must happen before the reset.
  ASSERT_EQ(queued.WaitFor(5000), fw::TWaitResult::wrSignaled);
  ::Sleep(50);     // the call is in the queue, not yet serviced
  target.reset();  // the form goes away first
  ASSERT_TRUE(PumpUntil([&] { return ran.load() != -1; }));
  EXPECT_EQ(ran.load(), 0);
  EXPECT_FALSE(called);
  worker.WaitFor();
}

TEST(Threads, WaitForOnTheGuiThreadServicesCallsInsteadOfDeadlocking) {
  fw::InitSynchronize();
  int sum = 0;
  LambdaThread worker([&](LambdaThread& self) {
    // Synchronize returns only after its call is done, so the additions never overlap and sum
    // needs no lock: 1 + 2 + 3 + 4 + 5 = 15.
    for (int i = 1; i <= 5; ++i) self.Synchronize([&, i] { sum += i; });
    self.ReturnValue = 7;
  });
  worker.Start();
  EXPECT_EQ(worker.WaitFor(), 7);  // no pump of our own: WaitFor must service
  EXPECT_EQ(sum, 15);
}

TEST(Threads, EndEventRunsOnTheGuiThreadAndSelfFreeingThreadsGo) {
  fw::InitSynchronize();
  fwtest::ExceptionRecorder errors;
  const DWORD gui = ::GetCurrentThreadId();
  std::atomic<bool> destroyed{false};
  DWORD endOn = 0;
  auto* worker = new LambdaThread([](LambdaThread&) { throw std::runtime_error("worker failed"); });
  // The object deletes itself when it ends, so after Start the test looks only at its own locals,
  // never at worker.
  worker->FreeOnTerminate = true;
  worker->destroyed = &destroyed;
  worker->OnTerminate = [&](fw::TThread&) { endOn = ::GetCurrentThreadId(); };
  worker->Start();
  ASSERT_TRUE(PumpUntil([&] { return destroyed.load(); }));
  EXPECT_EQ(endOn, gui);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_EQ(errors.messages[0], L"worker failed");
  EXPECT_EQ(errors.threads[0], gui);
}

TEST(Threads, TerminateRequestAndLocksHoldAcrossWorkers) {
  fw::InitSynchronize();
  fw::TThreadList<int> list;
  fw::TCriticalSection lock;
  long counter = 0;
  auto body = [&](LambdaThread& self) {
    for (int i = 0; i < 20000; ++i) {
      std::lock_guard<fw::TCriticalSection> hold(lock);
      ++counter;
    }
    // Added only after the counting loop: two entries mean both workers are done counting and
    // merely wait for Terminate, so neither can be finished yet.
    list.Add(1);
    while (!self.Terminated()) ::Sleep(1);
  };
  LambdaThread a(body), b(body);
  a.Start();
  b.Start();
  ASSERT_TRUE(PumpUntil([&] { return list.LockList()->size() == 2; }));
  EXPECT_FALSE(a.Finished());
  a.Terminate();
  b.Terminate();
  a.WaitFor();
  b.WaitFor();
  EXPECT_TRUE(a.Finished());
  // Two workers with 20000 steps each; a lower sum would mean that the lock let two increments
  // overlap.
  EXPECT_EQ(counter, 40000);
}

}  // namespace
