#pragma once
// A scan-task host for tests: the task's job on a manual clock (time moves
// when set or slept on) with a pump that counts, and a timer that only
// records its state.
#include <cstdint>
#include <functional>
#include <memory>

#include "base/job_context.h"
#include "shell/scan_task.h"

class FakeTimer : public shell::TScanTimer {
 public:
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool Enabled() const override { return enabled_; }

 private:
  bool enabled_ = true;  // a real timer starts enabled: the task must turn it off
};

class FakeHost : public shell::TScanTaskHost {
 public:
  void BindJob(base::TJobContext& job) override {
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
  std::unique_ptr<shell::TScanTimer> CreateTimer(uintptr_t owner, uint32_t intervalMs,
                                                 std::function<void()> onTick) override {
    timerOwner = owner;
    timerInterval = intervalMs;
    tickHandler = std::move(onTick);
    auto t = std::make_unique<FakeTimer>();
    timer = t.get();
    return t;
  }

  base::TManualClock clock{1000};
  int pumps = 0;
  std::function<void()> onPump;
  uintptr_t timerOwner = 0;
  uint32_t timerInterval = 0;
  std::function<void()> tickHandler;
  FakeTimer* timer = nullptr;
};
