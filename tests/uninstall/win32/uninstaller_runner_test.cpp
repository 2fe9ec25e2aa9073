// The standard uninstall's command before it starts: %NAME% references
// expanded however long the command is, and commands that cannot start
// reported without starting anything.
#include "uninstall/win32/uninstaller_runner.h"

#include <windows.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "base/job_context.h"
using namespace base;
using namespace uninstall;

namespace {

// Checks how a command's %NAME% references are expanded, as plain text in and text out, then runs
// commands through a runner built over a job context: some that cannot start, and one real command
// interpreter whose exit code is read back. The variables live in the environment of the whole
// test process, so each is held by a guard that deletes it on leaving the test. The guard deletes
// and does not restore an earlier value, so it needs names nothing else uses.
struct EnvVar {
  EnvVar(const wchar_t* name, const wchar_t* value) : name_(name) { ::SetEnvironmentVariableW(name, value); }
  ~EnvVar() { ::SetEnvironmentVariableW(name_, nullptr); }
  // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
  const wchar_t* name_;
};

TEST(ProgramPageRunner, ExpandsKnownNamesAndKeepsTheRest) {
  EnvVar a(L"TW_RUNNER_A", L"C:\\Tools");
  EnvVar e(L"TW_RUNNER_EMPTY", L"");
  const std::wstring tail(40000, L'x');
  // An unknown name stays as written, and its closing % can still open the next name: in
  // %UNDEFINED_TW%TW_RUNNER_A% the second % starts TW_RUNNER_A. A variable set to empty text
  // counts as known and expands to nothing.
  struct Case {
    std::wstring in, out;
  } cases[] = {
      {L"%TW_RUNNER_A%\\un.exe /S", L"C:\\Tools\\un.exe /S"},
      {L"%tw_runner_a%\\un.exe", L"C:\\Tools\\un.exe"},  // names are case-insensitive
      {L"%UNDEFINED_TW%\\x.exe", L"%UNDEFINED_TW%\\x.exe"},
      {L"100% %TW_RUNNER_A%", L"100% C:\\Tools"},  // a lone % does not swallow the next name
      {L"%UNDEFINED_TW%TW_RUNNER_A%", L"%UNDEFINED_TWC:\\Tools"},
      {L"a%%b %", L"a%%b %"},
      {L"[%TW_RUNNER_EMPTY%]", L"[]"},
      // Longer than the system's expansion takes: nothing is cut.
      {L"un.exe " + tail + L" %TW_RUNNER_A%", L"un.exe " + tail + L" C:\\Tools"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UninstallerRunner::ExpandCommand(c.in), c.out)
        << std::string(c.in.begin(), c.in.begin() + std::min<size_t>(c.in.size(), 40));
}

TEST(ProgramPageRunner, CommandsThatCannotStartAreReported) {
  TJobContext job;
  UninstallerRunner runner(job);
  runner.ShowWindow = SW_SHOWMINNOACTIVE;
  // The last command names a real program, but Windows limits a command line to 32,767 characters,
  // so its 40,000 make the start fail.
  const std::wstring cases[] = {
      L"   ",
      L"C:\\no such folder\\un.exe /S",
      L"%UNDEFINED_TW%\\x.exe",
      L"C:\\windows\\system32\\cmd.exe /c exit " + std::wstring(40000, L'x'),
  };
  for (const std::wstring& command : cases) {
    const TUninstallRun run = runner.Run(command);
    EXPECT_FALSE(run.Started) << command.size();
    EXPECT_FALSE(run.ErrorText.empty()) << command.size();
    EXPECT_NE(run.Error, 0u) << command.size();
  }
}

TEST(ProgramPageRunner, WaitsForTheProcessAndItsExitCode) {
  TJobContext job;
  UninstallerRunner runner(job);
  runner.ShowWindow = SW_SHOWMINNOACTIVE;
  // The reference to ComSpec shows that Run expands the command itself before starting it.
  const TUninstallRun run = runner.Run(L"%ComSpec% /c exit 7");
  ASSERT_TRUE(run.Started) << std::string(run.ErrorText.begin(), run.ErrorText.end());
  EXPECT_TRUE(run.Ended);
  EXPECT_EQ(run.ExitCode, 7u);
}

}  // namespace
