/*
 * Keeps a job's times, progress values and pump hook, with a steady clock as the default time
 * source. Start and SetClock restart both stored times together, since readings of different
 * clocks cannot be compared. Pump, SleepAndPump and PumpEvery all rest on CanPump's thread test.
 */
#include "base/job_context.h"

#include <chrono>
#include <stdexcept>

namespace base {

namespace {

class SteadyClock final : public TJobClock {
 public:
  uint64_t NowMs() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

TJobClock& SteadyJobClock() {
  static SteadyClock clock;
  return clock;
}

void TManualClock::Set(uint64_t ms) {
  uint64_t now = now_.load();
  do {
    // A failed exchange reloads now, so this test runs again against whatever another thread has
    // stored meanwhile.
    if (ms < now) throw std::invalid_argument("a monotonic clock cannot be set back");
  } while (!now_.compare_exchange_weak(now, ms));
}

TJobContext::TJobContext() : cancel_(&ownCancel_), clock_(&SteadyJobClock()) {
  startMs_ = lastPumpMs_ = clock_->NowMs();
}

TJobContext::TJobContext(TCancelFlag& cancel) : cancel_(&cancel), clock_(&SteadyJobClock()) {
  startMs_ = lastPumpMs_ = clock_->NowMs();
}

void TJobContext::Start() {
  cancel_->Clear();
  done_.store(0, std::memory_order_relaxed);
  total_.store(kUnknownTotal, std::memory_order_relaxed);
  startMs_ = lastPumpMs_ = clock_->NowMs();
}

void TJobContext::SetPump(PumpHook hook) {
  pump_ = std::move(hook);
  // An empty hook also resets the thread id, so no thread is left recorded as the pump's.
  pumpThread_ = pump_ ? std::this_thread::get_id() : std::thread::id();
  lastPumpMs_ = clock_->NowMs();
}

bool TJobContext::CanPump() const { return pump_ && pumpThread_ == std::this_thread::get_id(); }

void TJobContext::Pump() {
  if (!CanPump()) return;
  // Taken before the hook runs, so the time the hook itself needs counts towards the next
  // interval.
  lastPumpMs_ = clock_->NowMs();
  pump_();
}

void TJobContext::SleepAndPump(uint32_t ms) {
  clock_->Sleep(ms);
  Pump();
}

bool TJobContext::PumpEvery(uint32_t intervalMs) {
  if (!CanPump()) return false;
  // With an interval of 50 and the last pump at 1000, a call at 1049 returns false and one at 1050
  // pumps.
  if (clock_->NowMs() - lastPumpMs_ < intervalMs) return false;
  Pump();
  return true;
}

void TJobContext::Progress(int64_t done, int64_t total) {
  done_.store(done, std::memory_order_relaxed);
  total_.store(total, std::memory_order_relaxed);
  if (sink_) sink_(done, total);
}

void TJobContext::SetClock(TJobClock& clock) {
  clock_ = &clock;
  startMs_ = lastPumpMs_ = clock_->NowMs();
}

}  // namespace base
