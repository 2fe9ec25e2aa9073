/*
 * Drives a TBasicScanTask against a FakeHost whose clock, timer and message pump the test
 * controls, so no test waits for real time. StartScan or StartClean takes a callback, router calls
 * then report the items, and FinishScan runs the remaining progress out with a callback of its
 * own. A router call can notify the callback and can pump messages, and the tests pin down when
 * each happens.
 */
#include "shell/scan_task.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/shell/fake_scan_host.h"
using namespace shell;

namespace {

// Overrides the virtual TimerTick, so a test can see that the handler the host was given ends up
// in the task.
class TickCountingTask : public TBasicScanTask {
 public:
  using TBasicScanTask::TBasicScanTask;
  void TimerTick() override { ++ticks; }
  int ticks = 0;
};

TEST(ScanTaskTest, CreationSetsOwnerTimerAndInterval) {
  FakeHost host;
  TickCountingTask task(host, 0x1234);
  EXPECT_EQ(task.OwnerHandle, 0x1234u);
  EXPECT_EQ(host.timerOwner, 0x1234u);
  EXPECT_EQ(host.timerInterval, 50u);
  ASSERT_NE(host.timer, nullptr);
  EXPECT_FALSE(host.timer->Enabled());
  EXPECT_EQ(task.InteractInterval, 75);
  EXPECT_FALSE(task.Running);
  host.tickHandler();
  EXPECT_EQ(task.ticks, 1);
}

TEST(ScanTaskTest, UnforcedCallsWithinTheIntervalNeverNotify) {
  FakeHost host;
  TBasicScanTask task(host, 0);
  int notes = 0;
  task.StartScan([&](TBasicScanTask&) { ++notes; });
  EXPECT_TRUE(host.timer->Enabled());
  const uint32_t start = host.Tick();
  for (int i = 0; i < 1000; ++i) {
    // Integer division gives offsets from 0 to 69 (999 * 70 / 1000 = 69), so no call gets as far
    // as the 75 ms interval.
    host.SetTick(start + static_cast<uint32_t>(i * 70 / 1000));
    EXPECT_FALSE(task.ScanInterActRouter(L"item", false));
  }
  EXPECT_EQ(notes, 0);
  EXPECT_EQ(host.pumps, 0);
  EXPECT_EQ(task.ProgressCount, 1000);
  EXPECT_EQ(task.ItemText, L"item");

  const uint32_t at = host.Tick();
  task.ScanInterActRouter(L"forced", true);
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(host.pumps, 1);
  // 1 ms before the pump and 1 ms after it, on the task's clock.
  EXPECT_EQ(host.clock.Sleeps(), 2);
  EXPECT_EQ(host.Tick(), at + 2);
  // The report is stamped with the tick before its sleeps, so those 2 ms already count towards the
  // next interval.
  EXPECT_EQ(task.LastInteractTick, at);
}

TEST(ScanTaskTest, NotifiesOnceTheIntervalHasPassed) {
  FakeHost host;
  TBasicScanTask task(host, 0);
  int notes = 0;
  task.StartScan([&](TBasicScanTask&) { ++notes; });
  const uint32_t start = host.Tick();
  host.SetTick(start + 74);
  task.ScanInterActRouter(L"a", false);
  EXPECT_EQ(notes, 0);
  host.SetTick(start + 75);
  task.ScanInterActRouter(L"b", false);
  EXPECT_EQ(notes, 1);
  // The next window starts at the report, not at the scan's start.
  host.SetTick(start + 149);
  task.ScanInterActRouter(L"c", false);
  EXPECT_EQ(notes, 1);
  // The last report was at start + 75, and 150 - 75 = 75 is enough: the interval is met at
  // equality.
  host.SetTick(start + 150);
  task.ScanInterActRouter(L"d", false);
  EXPECT_EQ(notes, 2);
}

TEST(ScanTaskTest, IntervalIsMeasuredAcrossTheTickWrap) {
  FakeHost host;
  // The wrap comes 16 ms after this tick. Unsigned 32-bit subtraction still gives the true
  // distance: 0x3B - 0xFFFFFFF0 is 0x4B, or 75.
  host.SetTick(0xFFFFFFF0u);
  TBasicScanTask task(host, 0);
  int notes = 0;
  task.StartScan([&](TBasicScanTask&) { ++notes; });
  host.SetTick(0x20);  // 48 ms later, after the wrap
  task.ScanInterActRouter(L"a", false);
  EXPECT_EQ(notes, 0);
  host.SetTick(0x3B);  // 75 ms later
  task.ScanInterActRouter(L"b", false);
  EXPECT_EQ(notes, 1);
}

TEST(ScanTaskTest, CleaningNotifiesEveryCallWithoutPumping) {
  FakeHost host;
  TBasicScanTask task(host, 0);
  task.StartScan(nullptr);
  task.FoundCount = 7;
  task.FinishScan(nullptr);
  int notes = 0;
  task.StartClean([&](TBasicScanTask&) { ++notes; }, -1);
  EXPECT_EQ(task.Mode, 1);
  EXPECT_EQ(task.FoundCount, 7);  // a clean keeps the scan's counters
  // Five unforced calls at one and the same tick: the callback runs for each, while the pump still
  // waits for the interval. ItemResult keeps the last code passed, 4 + 1 = 5.
  for (int i = 0; i < 5; ++i) task.DeleteInterActRouter(static_cast<uint8_t>(i + 1), L"x", false);
  EXPECT_EQ(notes, 5);
  EXPECT_EQ(host.pumps, 0);
  EXPECT_EQ(task.ItemResult, 5);
}

TEST(ScanTaskTest, StopRequestedInsideTheCallbackIsReturnedByTheNextCall) {
  FakeHost host;
  TBasicScanTask task(host, 0);
  task.StartScan([&](TBasicScanTask& t) { t.RequestStop(); });
  EXPECT_FALSE(task.ScanInterActRouter(L"a", true));
  EXPECT_TRUE(task.StopRequested);
  // Unforced and inside the interval, yet it returns the stop: the check does not depend on a
  // notice being due.
  EXPECT_TRUE(task.ScanInterActRouter(L"b", false));

  // A stop pressed while the router pumps messages is also seen one item later.
  TBasicScanTask other(host, 0);
  other.StartScan(nullptr);
  host.onPump = [&] { other.RequestStop(); };
  EXPECT_FALSE(other.ScanInterActRouter(L"a", true));
  host.onPump = nullptr;
  EXPECT_TRUE(other.ScanInterActRouter(L"b", false));
}

TEST(ScanTaskTest, StartCleanClearsStopAndStartScanResetsCounters) {
  FakeHost host;
  TBasicScanTask task(host, 0);
  task.StartScan(nullptr);
  task.FoundCount = 3;
  task.FoundSize = 4;
  task.ProgressTotal = 9;
  task.LastFoundText = L"x";
  task.ScanInterActRouter(L"a", false);
  task.RequestStop();
  task.StartClean(nullptr, -1);
  EXPECT_FALSE(task.StopRequested);
  // StartClean has already cleared the first stop, so a second one is needed to show that
  // StartScan clears it too.
  task.RequestStop();
  task.StartScan(nullptr);
  EXPECT_FALSE(task.StopRequested);
  EXPECT_EQ(task.FoundCount, 0);
  EXPECT_EQ(task.FoundSize, 0);
  EXPECT_EQ(task.ProgressTotal, 0);
  EXPECT_EQ(task.ProgressCount, 0);
  EXPECT_EQ(task.Mode, 0);
  EXPECT_TRUE(task.ItemText.empty());
  EXPECT_TRUE(task.LastFoundText.empty());
  EXPECT_EQ(task.StartTime, 46000.5);
}

// The run-out step is (total - count) / 15, rounded. Each round sends a notice and adds one step
// until the remainder would be negative, so the count ends past the total: 1500 / 15 = 100 gives
// 16 notices and 60 + 1600 = 1660. A step of 0 must skip the run-out, as the count would never
// move.
TEST(ScanTaskTest, RunOutProgressTable) {
  struct Case {
    int64_t total, count;
    int notes;
    int64_t finalCount;
  };
  const Case cases[] = {
      {150, 60, 16, 156},  // step 6: remaining 90, 84, ..., 6, 0
      {60, 60, 0, 60},     // nothing left
      {67, 60, 0, 60},     // 7/15 rounds to a step of 0
      {68, 60, 9, 69},     // 8/15 rounds to 1
      {50, 60, 0, 60},     // estimate too low: no extra notifications
      {1560, 60, 16, 1660},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << "/" << c.count);
    FakeHost host;
    TBasicScanTask task(host, 0);
    std::vector<int64_t> seen;
    task.StartScan(nullptr);
    task.ProgressTotal = c.total;
    task.ProgressCount = c.count;
    task.FinishScan([&](TBasicScanTask& t) { seen.push_back(t.ProgressCount); });
    EXPECT_EQ(static_cast<int>(seen.size()), c.notes);
    EXPECT_EQ(task.ProgressCount, c.finalCount);
    // Two notices are needed to measure a step, and a row with none would divide by zero here.
    if (c.notes > 1) {
      EXPECT_EQ(seen[1] - seen[0], (c.finalCount - c.count) / c.notes);
    }
  }
}

TEST(ScanTaskTest, RunOutSwallowsACallbackThatThrows) {
  FakeHost host;
  TBasicScanTask task(host, 0);
  task.StartScan(nullptr);
  // Without the throw these numbers give 16 notices; the first exception ends the run-out, and
  // FinishScan still completes.
  task.ProgressTotal = 150;
  task.ProgressCount = 60;
  int calls = 0;
  EXPECT_NO_THROW(task.FinishScan([&](TBasicScanTask&) {
    ++calls;
    throw std::runtime_error("window gone");
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(task.Running);
}

TEST(ScanTaskTest, FinishScanLeavesTheDurationAndStopsTheTimer) {
  FakeHost host;
  host.SetTick(0xFFFFFF00u);  // the scan spans the tick wrap
  TBasicScanTask task(host, 0);
  task.StartScan(nullptr);
  EXPECT_TRUE(task.Running);
  EXPECT_TRUE(host.timer->Enabled());
  host.clock.Advance(1234);
  task.FinishScan(nullptr);
  EXPECT_FALSE(task.Running);
  EXPECT_FALSE(host.timer->Enabled());
  // After FinishScan this field holds the elapsed milliseconds and no longer a tick: 256 ms up to
  // the wrap and 978 after it.
  EXPECT_EQ(task.StartTick, 1234u);
}

TEST(ScanTaskTest, ItemsThatTakeTimeOnTheTasksClockArePumpedAtTheReportInterval) {
  // Each removal takes 40 ms on the task's clock: 75 ms pass at every second
  // one, and the report's own sleeps (2 ms) count as time too.
  FakeHost host;
  TBasicScanTask task(host, 0);
  task.StartClean(nullptr, -1);
  std::vector<int> pumpedAt;
  for (int i = 1; i <= 8; ++i) {
    host.clock.Advance(40);
    const int before = host.pumps;
    task.DeleteInterActRouter(1, L"item", false);
    if (host.pumps != before) pumpedAt.push_back(i);
  }
  // Counted from the start, the second call finds 80 ms gone and reports; its sleeps end at 82.
  // The third sees 122 - 80 = 42 ms, the fourth 162 - 80 = 82, and so on.
  EXPECT_EQ(pumpedAt, (std::vector<int>{2, 4, 6, 8}));
  EXPECT_EQ(task.Job().ElapsedMs(), 8u * 40u + 4u * 2u);
}

TEST(ScanTaskTest, ProgressBeyondFourGibibytesReachesTheJob) {
  // The junk scanner counts bytes: an estimate of 6 GiB with 5 GiB examined.
  FakeHost host;
  TBasicScanTask task(host, 0);
  std::vector<std::pair<int64_t, int64_t>> seen;
  task.Job().SetProgressSink([&](int64_t done, int64_t total) { seen.emplace_back(done, total); });
  task.StartScan(nullptr);
  const int64_t gib = int64_t{1} << 30;
  task.ProgressTotal = 6 * gib;
  // The router call adds the missing one, which makes exactly 5 GiB. Cut to 32 bits, that would
  // arrive as 1 GiB.
  task.ProgressCount = 5 * gib - 1;
  task.ScanInterActRouter(L"big", true);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(5 * gib, 6 * gib));
  task.FinishScan(nullptr);
  EXPECT_EQ(task.Job().ProgressTotal(), 6 * gib);
  EXPECT_GT(task.Job().ProgressDone(), 6 * gib - gib / 15);
  // The first notice came from the forced call. FinishScan got no callback here, so the sink is
  // fed independently of it.
  EXPECT_EQ(seen.size(), 17u);  // the run-out's 16 notices
}

}  // namespace
