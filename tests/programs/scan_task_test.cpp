#include "shell/scan_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class FakeTimer : public TScanTimer {
 public:
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool Enabled() const override { return enabled_; }

 private:
  bool enabled_ = true;  // a real timer starts enabled: the task must turn it off
};

// A task's job on a manual clock (time moves when set or slept on) with a
// pump that counts.
class FakeHost : public TScanTaskHost {
 public:
  void BindJob(TJobContext& job) override {
    job.SetClock(clock);
    job.SetPump([this] {
      ++pumps;
      if (onPump) onPump();
    });
  }
  // Moves the clock forward to the tick `t` (past a 32-bit wrap when `t` is
  // below the clock's low 32 bits).
  void SetTick(uint32_t t) {
    uint64_t now = clock.NowMs();
    uint64_t next = (now & ~uint64_t{0xFFFFFFFF}) | t;
    if (next < now) next += uint64_t{1} << 32;
    clock.Set(next);
  }
  uint32_t Tick() { return static_cast<uint32_t>(clock.NowMs()); }
  double Now() override { return 46000.5; }
  std::unique_ptr<TScanTimer> CreateTimer(uintptr_t owner, uint32_t intervalMs,
                                          std::function<void()> onTick) override {
    timerOwner = owner;
    timerInterval = intervalMs;
    tickHandler = std::move(onTick);
    auto t = std::make_unique<FakeTimer>();
    timer = t.get();
    return t;
  }

  TManualClock clock{1000};
  int pumps = 0;
  std::function<void()> onPump;
  uintptr_t timerOwner = 0;
  uint32_t timerInterval = 0;
  std::function<void()> tickHandler;
  FakeTimer* timer = nullptr;
};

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
  host.SetTick(start + 150);
  task.ScanInterActRouter(L"d", false);
  EXPECT_EQ(notes, 2);
}

TEST(ScanTaskTest, IntervalIsMeasuredAcrossTheTickWrap) {
  FakeHost host;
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
    if (c.notes > 1) {
      EXPECT_EQ(seen[1] - seen[0], (c.finalCount - c.count) / c.notes);
    }
  }
}

TEST(ScanTaskTest, RunOutSwallowsACallbackThatThrows) {
  FakeHost host;
  TBasicScanTask task(host, 0);
  task.StartScan(nullptr);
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
  EXPECT_EQ(task.StartTick, 1234u);
}

}  // namespace
