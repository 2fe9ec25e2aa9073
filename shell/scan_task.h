#pragma once
// TBasicScanTask: the base of every scanner and cleaner. A task is not a
// thread: its scan and clean run on the GUI thread inside the owning window's
// handler, and ScanInterActRouter is where they let the window breathe. The
// task runs on a job context of its own (Job()): its clock, sleeps and
// message pump, its progress values, and StopRequested as its cancel flag, so
// the engines a scanner calls with Job() stop on the same Stop button. The
// host binds that context and makes the timer, so that the throttling can be
// tested with a manual clock; the Win32 host is Win32ScanTaskHost()
// (shell/win32/scan_task_host.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/job_context.h"

namespace shell {

// Process-wide intervals: a scan reports at most every 75 ms; the task's
// timer ticks every 50 ms.
constexpr int32_t kScanReportInterval = 75;
constexpr uint32_t kScanTimerInterval = 50;

class TScanTimer {
 public:
  virtual ~TScanTimer() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
};

class TScanTaskHost {
 public:
  virtual ~TScanTaskHost() = default;
  // Gives a task's job its clock and, on the GUI thread, the pump that
  // dispatches the thread's pending messages (all windows).
  virtual void BindJob(base::TJobContext& job) = 0;
  // Wall-clock time as a date-time value (days since 1899-12-30).
  virtual double Now() = 0;
  // A disabled timer owned by the window `owner`, calling `onTick`.
  virtual std::unique_ptr<TScanTimer> CreateTimer(uintptr_t owner, uint32_t intervalMs,
                                                  std::function<void()> onTick) = 0;
};

class TBasicScanTask {
 public:
  using TProgressProc = std::function<void(TBasicScanTask& task)>;

  // `owner` is the owning window's handle; the host must outlive the task.
  TBasicScanTask(TScanTaskHost& host, uintptr_t owner);
  virtual ~TBasicScanTask();
  TBasicScanTask(const TBasicScanTask&) = delete;
  TBasicScanTask& operator=(const TBasicScanTask&) = delete;

  virtual void StartScan(TProgressProc onProgress);
  virtual void FinishScan(TProgressProc onProgress);
  // `category` -1 means all. The counters are kept from the scan.
  virtual void StartClean(TProgressProc onProgress, int category);
  virtual int CheckedCount();
  virtual void SetAllChecked(bool checked);
  virtual void ClearResults(int category);
  virtual void TimerTick();
  // Counts one item and notifies when the report interval has passed, when
  // forced, or (while cleaning) always. Returns the stop flag as it stood on
  // entry: a stop pressed during this call's pump is seen by the next call.
  virtual bool ScanInterActRouter(const std::wstring& itemText, bool force);
  virtual bool DeleteInterActRouter(uint8_t result, const std::wstring& itemText, bool force);

  void ResetStats();
  void RequestStop() { StopRequested = true; }
  // The context the task runs on; a scanner hands it to the engines it calls.
  // Its progress values follow ProgressCount / ProgressTotal at each notice.
  base::TJobContext& Job() { return job_; }
  // Lets the gauge reach its end when the estimate exceeded the steps done.
  void RunOutProgress();
  // Frees every item of a list of owned items, then empties it.
  template <typename T>
  static void FreeItemList(std::vector<T>& list) {
    std::vector<T>().swap(list);
  }

  std::wstring CategoryCaption;
  std::wstring ItemText;
  std::wstring LastFoundText;
  uint8_t ItemResult = 0;
  bool Running = false;
  // The cancel flag of Job(): assign and test it as a Boolean.
  base::TCancelFlag StopRequested;
  int32_t FoundCount = 0;
  int64_t FoundSize = 0;
  int64_t RemovedSize = 0;
  int32_t RemovedCount = 0;
  uint32_t StartTick = 0;
  uintptr_t OwnerHandle = 0;
  double StartTime = 0;
  int64_t ProgressTotal = 0;
  int64_t ProgressCount = 0;
  uint8_t CategoryIndex = 255;
  int32_t InteractInterval = kScanReportInterval;
  uint8_t Mode = 0;
  uint32_t LastInteractTick = 0;
  std::unique_ptr<TScanTimer> Timer;
  TProgressProc OnProgress;

 protected:
  TScanTaskHost& Host() { return host_; }
  void Notify();
  // The tick count of the task's clock: milliseconds, wrapping at 32 bits.
  uint32_t TickCount() const { return static_cast<uint32_t>(job_.NowMs()); }

 private:
  TScanTaskHost& host_;
  base::TJobContext job_{StopRequested};
};

}  // namespace shell
