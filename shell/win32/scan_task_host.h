#pragma once
// The scan-task host of the Windows build: the system tick and the GUI
// thread's message loop for a task's job, and the framework's timer.
#include "shell/scan_task.h"

namespace shell {

// One host for the process; it lives as long as the process.
TScanTaskHost* Win32ScanTaskHost();

}  // namespace shell
