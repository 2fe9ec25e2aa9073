#pragma once
// The one context every engine that can run long works on: walks, deletes,
// scans, archive passes, registry exports and imports, loads of lists.
//
//  - Cancel: a flag any thread may set; the engine reads it between steps.
//  - Pump: an optional hook that lets the user interface handle waiting
//    input between steps. It runs only on the thread that installed it, so
//    an engine handed a GUI job on a worker thread never pumps the GUI.
//  - Progress: a sink taking done/total as 64-bit numbers; the last values
//    also stay readable from any thread (a window's timer may poll them).
//  - Clock: a monotonic millisecond clock with a sleep, replaceable so that
//    tests drive every time-based behaviour without waiting.
//
// The Win32 side (framework/ui_job.h) binds a context to the GUI thread's
// message pump and the system tick. Engines take a `TJobContext&`; a
// component whose surface has its own stop flag or `Cancel` keeps that
// surface and runs on a context underneath.
//
// Engines never clear the cancel flag: several engines may run one after the
// other on one context, and a cancel meant for the whole job must not be
// undone by the next step. The job's owner clears it (`Start`).
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace base {

// A job's stop request. Release on set and acquire on read: whatever the
// canceller wrote before setting it is visible to the engine that sees it.
class TCancelFlag {
 public:
  TCancelFlag() = default;
  TCancelFlag(const TCancelFlag&) = delete;
  TCancelFlag& operator=(const TCancelFlag&) = delete;

  void Set() noexcept { set_.store(true, std::memory_order_release); }
  void Clear() noexcept { set_.store(false, std::memory_order_release); }
  bool IsSet() const noexcept { return set_.load(std::memory_order_acquire); }

  // Surfaces that expose their stop flag as a Boolean field keep that shape
  // (`task.StopRequested = true`, `if (task.StopRequested)`).
  TCancelFlag& operator=(bool set) noexcept {
    set ? Set() : Clear();
    return *this;
  }
  operator bool() const noexcept { return IsSet(); }

 private:
  std::atomic<bool> set_{false};
};

// A monotonic millisecond clock. Both calls may come from any thread.
class TJobClock {
 public:
  virtual ~TJobClock() = default;
  // Milliseconds since an arbitrary start; never goes back.
  virtual uint64_t NowMs() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// std::chrono::steady_clock and a real sleep: every context's clock until
// another is set.
TJobClock& SteadyJobClock();

// A clock that moves only when set, advanced or slept on.
class TManualClock final : public TJobClock {
 public:
  explicit TManualClock(uint64_t startMs = 0) : now_(startMs) {}
  uint64_t NowMs() override { return now_.load(); }
  // Time passes while the job sleeps, and nothing else happens.
  void Sleep(uint32_t ms) override {
    sleeps_.fetch_add(1);
    now_.fetch_add(ms);
  }
  void Advance(uint64_t ms) { now_.fetch_add(ms); }
  // Moves the clock to `ms`; throws std::invalid_argument for an earlier time
  // (a monotonic clock never goes back).
  void Set(uint64_t ms);
  int64_t Sleeps() const { return sleeps_.load(); }

 private:
  std::atomic<uint64_t> now_;
  std::atomic<int64_t> sleeps_{0};
};

class TJobContext {
 public:
  using PumpHook = std::function<void()>;
  using ProgressSink = std::function<void(int64_t done, int64_t total)>;
  static constexpr int64_t kUnknownTotal = -1;

  // A context with its own cancel flag.
  TJobContext();
  // A context whose cancel flag is owned elsewhere (a thread's stop flag, a
  // surface's field, another job): cancelling either cancels both.
  explicit TJobContext(TCancelFlag& cancel);
  TJobContext(const TJobContext&) = delete;
  TJobContext& operator=(const TJobContext&) = delete;

  // ---- Cancel (any thread)
  void Cancel() noexcept { cancel_->Set(); }
  bool Cancelled() const noexcept { return cancel_->IsSet(); }
  TCancelFlag& CancelFlag() const noexcept { return *cancel_; }

  // Starts (or starts again) a job on this context: clears the cancel flag
  // and the progress values and times from now. For the job's owner, never
  // for an engine.
  void Start();

  // ---- Pump. Set the hook on the thread it is to run on, before the job
  // starts; an empty hook removes it.
  void SetPump(PumpHook hook);
  // True when a hook is set and the caller is its thread.
  bool CanPump() const;
  // Runs the hook when CanPump(); otherwise nothing.
  void Pump();
  // Sleeps `ms` on the clock, then Pump(): the framework's SleepAndPump.
  void SleepAndPump(uint32_t ms);
  // Pump() when at least `intervalMs` passed on the clock since the last
  // pump (or since Start, SetPump, SetClock); true when it pumped.
  bool PumpEvery(uint32_t intervalMs);

  // ---- Progress. The sink runs on the engine's thread; one that shows
  // the values in a window from a worker must hand them over itself.
  void SetProgressSink(ProgressSink sink) { sink_ = std::move(sink); }
  // `total` kUnknownTotal: the size of the job is not known.
  void Progress(int64_t done, int64_t total = kUnknownTotal);
  // The last values reported (0 and kUnknownTotal before any); any thread,
  // each value on its own.
  int64_t ProgressDone() const noexcept { return done_.load(std::memory_order_relaxed); }
  int64_t ProgressTotal() const noexcept { return total_.load(std::memory_order_relaxed); }

  // One step of an engine done: reports progress, pumps, and tells whether
  // to go on (false once cancelled).
  bool Step(int64_t done, int64_t total = kUnknownTotal) {
    Progress(done, total);
    Pump();
    return !Cancelled();
  }

  // ---- Clock. The clock must outlive the context; set it before the job
  // starts.
  void SetClock(TJobClock& clock);
  TJobClock& Clock() const noexcept { return *clock_; }
  uint64_t NowMs() const { return clock_->NowMs(); }
  void Sleep(uint32_t ms) const { clock_->Sleep(ms); }
  // Milliseconds since Start (or since the context was made or its clock set).
  uint64_t ElapsedMs() const { return clock_->NowMs() - startMs_; }

 private:
  TCancelFlag ownCancel_;
  TCancelFlag* cancel_;
  TJobClock* clock_;
  PumpHook pump_;
  std::thread::id pumpThread_;
  uint64_t startMs_ = 0;
  uint64_t lastPumpMs_ = 0;
  ProgressSink sink_;
  std::atomic<int64_t> done_{0};
  std::atomic<int64_t> total_{kUnknownTotal};
};

}  // namespace base
