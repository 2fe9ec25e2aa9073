#pragma once
// UninstallerRunner: runs a program's own uninstall command visibly and
// waits it out. The command's %NAME% references are expanded, and it is
// started with CreateProcessW as it stands (the whole command line up to
// the system's limit of 32,767 characters, no
// captured output: an interactive uninstaller must be seen and answered)
// suspended inside a job object with a completion port, then resumed. The
// wait lasts until no process of the job is left, so an uninstaller that
// copies itself to the temporary folder, starts the copy and ends is
// waited for until the copy has ended too. Without a job object it waits
// for the one process. The wait runs on a job context: it pumps (on the
// GUI thread the windows stay alive) and a cancel ends the wait, leaving
// the uninstaller running.
#include <windows.h>
#include <cstdint>
#include <string>

#include "base/job_context.h"

namespace uninstall {

struct TUninstallRun {
  bool Started = false;
  // Every process of the uninstall ended (false: cancelled or timed out,
  // or not started).
  bool Ended = false;
  bool Cancelled = false;
  bool TimedOut = false;
  // The wait followed every process the uninstaller started (false: only
  // the first one could be followed).
  bool FollowedJob = false;
  DWORD ExitCode = 0;     // of the first process, once it ended
  uint64_t WaitedMs = 0;  // on the job's clock, from the start
  DWORD Error = 0;        // why it did not start
  std::wstring ErrorText;
};

class UninstallerRunner {
 public:
  explicit UninstallerRunner(base::TJobContext& job) : job_(job) {}

  // Gives up waiting after this many milliseconds of the job's clock
  // (0: waits as long as it takes).
  uint64_t TimeoutMs = 0;
  // How the window shows (SW_SHOWNORMAL; tests may start it minimised).
  WORD ShowWindow = SW_SHOWNORMAL;

  TUninstallRun Run(const std::wstring& command);

  // The command with its %NAME% references replaced; a name the
  // environment does not know stays as it is.
  static std::wstring ExpandCommand(const std::wstring& command);

 private:
  base::TJobContext& job_;
};

}  // namespace uninstall
