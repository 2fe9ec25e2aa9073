/*
 * Exercises TJobContext, through which a running job reports progress, learns that it is cancelled
 * and lets a pump callback run. Cancelling and reporting work from other threads, whereas the pump
 * is tied to the thread that set it. Start() begins a new run: it clears the cancel flag, the
 * elapsed time and the progress count. Time comes from a clock that can be replaced, so the timing
 * tests do not wait.
 */
#include "base/job_context.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>
using namespace base;

namespace {

TEST(JobContext, CancelFromAnotherThreadReachesTheEngineWithWhatWasWrittenBeforeIt) {
  TJobContext job;
  int64_t handedOver = 0;
  std::thread canceller([&] {
    handedOver = 42;  // published by the release of Cancel
    job.Cancel();
  });
  while (!job.Cancelled()) std::this_thread::yield();
  // Read before join() on purpose: join() would itself order the write before this read, and the
  // test would no longer depend on Cancel() and Cancelled() doing so.
  EXPECT_EQ(handedOver, 42);
  canceller.join();
  job.Start();
  EXPECT_FALSE(job.Cancelled());
}

TEST(JobContext, ASharedFlagCancelsEveryContextOnItAndStartClearsIt) {
  // The contexts refer to this flag and do not copy it, so it is declared before them and outlives
  // them.
  TCancelFlag stop;
  TJobContext first(stop), second(stop);
  EXPECT_EQ(&first.CancelFlag(), &stop);
  stop = true;  // a surface's Boolean field
  EXPECT_TRUE(first.Cancelled());
  EXPECT_TRUE(second.Cancelled());
  // Starting one job clears the flag for the others on it too, so a cancel that first has not yet
  // noticed is lost.
  second.Start();
  EXPECT_FALSE(stop);
  EXPECT_FALSE(first.Cancelled());
  first.Cancel();
  EXPECT_TRUE(stop.IsSet());

  // A context of its own shares nothing.
  TJobContext alone;
  EXPECT_FALSE(alone.Cancelled());
}

TEST(JobContext, PumpRunsOnlyOnTheThreadThatSetItAndStepsStillCancelElsewhere) {
  TJobContext job;
  std::vector<std::thread::id> pumpedOn;
  job.SetPump([&] { pumpedOn.push_back(std::this_thread::get_id()); });
  EXPECT_TRUE(job.CanPump());
  EXPECT_TRUE(job.Step(1));
  ASSERT_EQ(pumpedOn.size(), 1u);
  EXPECT_EQ(pumpedOn[0], std::this_thread::get_id());

  bool workerCouldPump = true;
  int workerSteps = 0;
  std::thread worker([&] {
    workerCouldPump = job.CanPump();
    // Each round tries every call that could pump. PumpEvery(0) has no interval to wait for, so
    // its false comes from being on the wrong thread. In round 3 the worker cancels the job
    // itself, Step(3) returns false and the loop ends.
    for (;;) {
      if (++workerSteps == 3) job.Cancel();
      job.Pump();
      job.SleepAndPump(0);
      if (job.PumpEvery(0)) break;  // must not pump either
      if (!job.Step(workerSteps)) break;
    }
  });
  worker.join();
  EXPECT_FALSE(workerCouldPump);
  EXPECT_EQ(workerSteps, 3);
  EXPECT_EQ(pumpedOn.size(), 1u) << "a worker ran the GUI pump";
  EXPECT_FALSE(job.Step(4));  // cancelled: still pumps here, and says stop
  EXPECT_EQ(pumpedOn.size(), 2u);

  // A null pump takes the callback away; Pump() is then a call without effect.
  job.SetPump(nullptr);
  EXPECT_FALSE(job.CanPump());
  job.Pump();
  EXPECT_EQ(pumpedOn.size(), 2u);
}

TEST(JobContext, TheInjectedClockDrivesSleepsElapsedTimeAndThrottledPumps) {
  TManualClock clock(5000);
  TJobContext job;
  job.SetClock(clock);
  int pumps = 0;
  job.SetPump([&] { ++pumps; });
  // The clock already reads 5000, but elapsed time counts from when the clock was set.
  EXPECT_EQ(job.ElapsedMs(), 0u);

  // The .reg exporter's rhythm: pump about every 40 ms of work.
  std::vector<uint64_t> pumpedAt;
  // The checks fall on multiples of 7, so the first one at or past 40 ms is at 42, and each pump
  // restarts the interval: 84, 126, 168. The next would be at 210, but after 29 rounds the clock
  // stands at 203.
  for (int ms = 0; ms < 200; ms += 7) {
    if (job.PumpEvery(40)) pumpedAt.push_back(job.ElapsedMs());
    clock.Advance(7);
  }
  EXPECT_EQ(pumpedAt, (std::vector<uint64_t>{42, 84, 126, 168}));
  EXPECT_EQ(pumps, 4);

  // Any pump restarts the interval; a sleep is time on the clock, not real.
  job.SleepAndPump(1000);
  EXPECT_EQ(clock.Sleeps(), 1);
  EXPECT_EQ(job.ElapsedMs(), 203u + 1000u);
  EXPECT_FALSE(job.PumpEvery(40));
  clock.Advance(40);
  EXPECT_TRUE(job.PumpEvery(40));

  job.Start();
  EXPECT_EQ(job.ElapsedMs(), 0u);
  clock.Set(clock.NowMs() + 0x100000000ull);  // past 2^32 ms: no 32-bit wrap
  EXPECT_EQ(job.ElapsedMs(), 0x100000000ull);
  // The manual clock refuses to go backwards, and 10 lies before its present reading.
  EXPECT_THROW(clock.Set(10), std::invalid_argument);
}

TEST(JobContext, ProgressIsSixtyFourBitAndReadableFromAnotherThread) {
  TJobContext job;
  EXPECT_EQ(job.ProgressDone(), 0);
  EXPECT_EQ(job.ProgressTotal(), TJobContext::kUnknownTotal);
  const int64_t total = (int64_t{5} << 30) + 7;  // 5 GiB and a bit
  std::vector<std::pair<int64_t, int64_t>> seen;
  job.SetProgressSink([&](int64_t done, int64_t all) { seen.emplace_back(done, all); });
  std::thread worker([&] {
    // The steps 0 to 5 GiB make six calls, as 6 GiB is past the total; the closing call makes
    // seven. The results are looked at only after join(), so the vector is not read while it
    // grows.
    for (int64_t done = 0; done <= total; done += int64_t{1} << 30) job.Progress(done, total);
    job.Progress(total, total);
  });
  worker.join();
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[5].first, int64_t{5} << 30);
  EXPECT_EQ(seen.back(), std::make_pair(total, total));
  EXPECT_EQ(job.ProgressDone(), total);
  EXPECT_EQ(job.ProgressTotal(), total);
  job.Progress(12);  // a job that does not know its size
  EXPECT_EQ(job.ProgressTotal(), TJobContext::kUnknownTotal);
  job.Start();
  EXPECT_EQ(job.ProgressDone(), 0);
}

}  // namespace
