#include "shell/win32/scan_task_host.h"

#include <windows.h>

#include "framework/timer.h"
#include "framework/ui_job.h"
using namespace base;

namespace shell {

namespace {

class Win32ScanTimer : public TScanTimer {
 public:
  Win32ScanTimer(uint32_t intervalMs, std::function<void()> onTick) {
    timer_.SetEnabled(false);
    timer_.SetInterval(intervalMs);
    timer_.SetOnTimer([tick = std::move(onTick)](TTimer&) { tick(); });
  }
  void SetEnabled(bool enabled) override { timer_.SetEnabled(enabled); }
  bool Enabled() const override { return timer_.Enabled(); }

 private:
  TTimer timer_;
};

class Win32Host : public TScanTaskHost {
 public:
  void BindJob(TJobContext& job) override { fw::BindJobToThread(job); }
  double Now() override {
    FILETIME utc, local;
    ::GetSystemTimeAsFileTime(&utc);
    ::FileTimeToLocalFileTime(&utc, &local);
    const uint64_t t = (static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
    // FILETIME counts 100 ns from 1601-01-01, which is 109205 days before
    // the date-time origin 1899-12-30.
    return static_cast<double>(t) / 864000000000.0 - 109205.0;
  }
  std::unique_ptr<TScanTimer> CreateTimer(uintptr_t /*owner*/, uint32_t intervalMs,
                                          std::function<void()> onTick) override {
    // The framework's timers live on the GUI thread's utility window, so the
    // owner window needs no timer of its own.
    return std::make_unique<Win32ScanTimer>(intervalMs, std::move(onTick));
  }
};

}  // namespace

TScanTaskHost* Win32ScanTaskHost() {
  static Win32Host host;
  return &host;
}

}  // namespace shell
