#pragma once
// The Win32 side of the job context (base/job_context.h): the system tick as
// its clock and the GUI thread's message loop as its pump.
#include "base/job_context.h"

namespace fw {

// GetTickCount64 and Sleep.
base::TJobClock& SystemTickClock();

// Binds `job` to the calling thread: the system tick as its clock and, on
// the GUI thread only, a pump that dispatches the thread's waiting messages
// for every window (as SleepAndPump with no window does; a WM_QUIT met there
// sets the application's terminate flag). On any other thread the job gets
// no pump, and it never pumps on a thread other than the one bound here.
void BindJobToThread(base::TJobContext& job);

// A job context bound to the thread that makes it.
class ThreadJob : public base::TJobContext {
 public:
  ThreadJob() { BindJobToThread(*this); }
  explicit ThreadJob(base::TCancelFlag& cancel) : base::TJobContext(cancel) { BindJobToThread(*this); }
};

}  // namespace fw
