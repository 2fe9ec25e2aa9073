/*
 * Gives a job the system tick as its clock and chooses its pump by comparing the calling thread
 * with the GUI thread.
 */
#include "framework/ui_job.h"

#include <windows.h>

#include "framework/application.h"
using namespace base;

namespace fw {

namespace {

class TickClock final : public TJobClock {
 public:
  uint64_t NowMs() override { return ::GetTickCount64(); }
  void Sleep(uint32_t ms) override { ::Sleep(ms); }
};

}  // namespace

TJobClock& SystemTickClock() {
  static TickClock clock;
  return clock;
}

void BindJobToThread(TJobContext& job) {
  job.SetClock(SystemTickClock());
  // Both branches set the pump, so binding again replaces an earlier choice.
  if (::GetCurrentThreadId() == Application().GuiThreadId())
    job.SetPump([] { Application().ProcessMessages(); });
  else
    job.SetPump(nullptr);
}

}  // namespace fw
