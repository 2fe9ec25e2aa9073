/*
 * Carries a scan or a clean from start to finish, counting items and reporting progress. StartScan
 * resets the counters and StartClean keeps them. The work then passes each item to a router
 * method, which counts it, pumps messages once the interval has passed, and calls OnProgress
 * through Notify. FinishScan plays the remaining progress out and turns StartTick from a start
 * time into the elapsed milliseconds.
 */
#include "shell/scan_task.h"

#include <cmath>

namespace shell {

TBasicScanTask::TBasicScanTask(TScanTaskHost& host, uintptr_t owner) : host_(host) {
  host_.BindJob(job_);
  ResetStats();
  StartTick = 0;
  LastInteractTick = 0;
  StartTime = 0;
  Running = false;
  InteractInterval = kScanReportInterval;
  OwnerHandle = owner;
  // The handler makes a virtual call, so a derived task's TimerTick runs. The host may return
  // null, which is why the timer is tested before use.
  Timer = host_.CreateTimer(owner, kScanTimerInterval, [this] { TimerTick(); });
  if (Timer) Timer->SetEnabled(false);
}

TBasicScanTask::~TBasicScanTask() {
  // The timer's handler points at this task: stop it before the members go.
  if (Timer) Timer->SetEnabled(false);
  Timer.reset();
}

void TBasicScanTask::ResetStats() {
  StopRequested = false;
  FoundCount = 0;
  FoundSize = 0;
  RemovedSize = 0;
  RemovedCount = 0;
  ProgressTotal = 0;
  ProgressCount = 0;
  ItemText.clear();
  Mode = 0;
  LastInteractTick = StartTick;
}

void TBasicScanTask::StartScan(TProgressProc onProgress) {
  ResetStats();
  Running = true;
  LastFoundText.clear();
  job_.Start();
  StartTick = LastInteractTick = TickCount();
  StartTime = host_.Now();
  OnProgress = std::move(onProgress);
  if (Timer) Timer->SetEnabled(true);
}

void TBasicScanTask::FinishScan(TProgressProc onProgress) {
  // The new callback is set before the run-out, so the closing notices go to it and not to the one
  // given to StartScan.
  OnProgress = std::move(onProgress);
  Running = false;
  if (Timer) Timer->SetEnabled(false);
  RunOutProgress();
  // Unsigned difference: right across the 49.7-day wrap of the tick count.
  StartTick = TickCount() - StartTick;
}

void TBasicScanTask::StartClean(TProgressProc onProgress, int /*category*/) {
  Running = true;
  StopRequested = false;
  // Mode 1 makes ScanInterActRouter notify for every item, even between two pumps.
  Mode = 1;
  LastInteractTick = TickCount();
  OnProgress = std::move(onProgress);
}

int TBasicScanTask::CheckedCount() { return 0; }

void TBasicScanTask::SetAllChecked(bool /*checked*/) {}

void TBasicScanTask::ClearResults(int /*category*/) { ResetStats(); }

void TBasicScanTask::TimerTick() {}

void TBasicScanTask::Notify() {
  job_.Progress(ProgressCount, ProgressTotal);
  if (OnProgress) OnProgress(*this);
}

bool TBasicScanTask::ScanInterActRouter(const std::wstring& itemText, bool force) {
  const bool stop = StopRequested;
  const uint32_t now = TickCount();
  ++ProgressCount;
  ItemText = itemText;
  if (InteractInterval != kScanReportInterval) InteractInterval = kScanReportInterval;
  // The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x40 is 0x50, or 80
  // ms, which passes the 75 ms limit.
  if (force || now - LastInteractTick >= static_cast<uint32_t>(InteractInterval)) {
    job_.SleepAndPump(1);
    // Takes the time read before the pump, so time spent in message handlers counts towards the
    // next interval.
    LastInteractTick = now;
    job_.Sleep(1);
    Notify();
  } else if (Mode == 1) {
    Notify();
  }
  return stop;
}

bool TBasicScanTask::DeleteInterActRouter(uint8_t result, const std::wstring& itemText, bool force) {
  // Stored before the router runs, so a callback made for this item already sees its result.
  ItemResult = result;
  return ScanInterActRouter(itemText, force);
}

void TBasicScanTask::RunOutProgress() {
  try {
    int64_t remaining = ProgressTotal - ProgressCount;
    // Halves round to even, as the gauge's step always did.
    const int64_t step = static_cast<int64_t>(std::nearbyint(static_cast<double>(remaining) / 15.0));
    // A remainder of 7 or less rounds to step 0, which would never end the loop.
    if (step == 0) return;
    // With total 100 and count 40 the step is 4: 16 notices show 40, 44 and so on up to 100, and
    // ProgressCount is left at 104. A negative remainder skips the loop.
    while (remaining >= 0) {
      job_.Sleep(1);
      remaining -= step;
      Notify();
      ProgressCount += step;
    }
  } catch (...) {
    // The run-out is cosmetic: a failing callback must not fail the scan.
  }
}

}  // namespace shell
