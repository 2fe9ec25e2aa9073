#include "uninstall/win32/uninstaller_runner.h"

#include <vector>

#include "base/text.h"
#include "framework/handles.h"
using namespace base;

namespace uninstall {

namespace {

std::wstring SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out = n && text ? std::wstring(text, n) : std::wstring();
  if (text) ::LocalFree(text);
  out = Trim(out);
  return out.empty() ? L"error " + std::to_wstring(code) : out;
}

bool JobIsEmpty(HANDLE jobObject) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (!::QueryInformationJobObject(jobObject, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr))
    return false;
  return info.ActiveProcesses == 0;
}

// The value of environment variable `name`; false when it is not set.
bool EnvironmentValue(const std::wstring& name, std::wstring& value) {
  if (name.empty() || name.find(L'=') != std::wstring::npos) return false;
  DWORD size = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) return false;  // not set
  for (int attempt = 0; attempt < 4; ++attempt) {
    value.assign(size, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name.c_str(), value.data(), size);
    if (n < size) {
      value.resize(n);
      return true;
    }
    size = n;  // grew in between
  }
  return false;
}

}  // namespace

// Expanded here rather than by ExpandEnvironmentStringsW, which cuts a
// text of more than 32,767 characters short without a word, so that an
// overlong command would start as its first few thousand characters.
std::wstring UninstallerRunner::ExpandCommand(const std::wstring& command) {
  std::wstring out;
  out.reserve(command.size());
  size_t i = 0;
  while (i < command.size()) {
    const size_t open = command.find(L'%', i);
    const size_t close = open == std::wstring::npos ? std::wstring::npos : command.find(L'%', open + 1);
    if (close == std::wstring::npos) {
      out.append(command, i, std::wstring::npos);
      break;
    }
    out.append(command, i, open - i);
    std::wstring value;
    if (EnvironmentValue(command.substr(open + 1, close - open - 1), value)) {
      out += value;
      i = close + 1;
    } else {
      // Unknown (or no name, as in "%%"): the first % stays as it is and
      // the second may open the next reference.
      out += L'%';
      i = open + 1;
    }
  }
  return out;
}

TUninstallRun UninstallerRunner::Run(const std::wstring& command) {
  TUninstallRun run;
  const uint64_t startMs = job_.NowMs();
  const std::wstring expanded = Trim(ExpandCommand(command));
  if (expanded.empty()) {
    run.Error = ERROR_INVALID_PARAMETER;
    run.ErrorText = L"the uninstall command is empty";
    return run;
  }

  // The system's own limit, checked here so that every system refuses alike.
  if (expanded.size() > 32766) {
    run.Error = ERROR_FILENAME_EXCED_RANGE;
    run.ErrorText = L"the uninstall command is longer than 32,767 characters";
    return run;
  }
  // CreateProcessW may write into the command line.
  std::vector<wchar_t> line(expanded.begin(), expanded.end());
  line.push_back(L'\0');
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = ShowWindow;
  PROCESS_INFORMATION pi{};
  // Out of a job of our own if we are in one, so that the uninstaller's
  // job holds exactly its own processes; where that is not allowed, the
  // job nests inside ours.
  BOOL created = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                                  CREATE_SUSPENDED | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &si, &pi);
  if (!created && ::GetLastError() == ERROR_ACCESS_DENIED) {
    line.assign(expanded.begin(), expanded.end());
    line.push_back(L'\0');
    created =
        ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi);
  }
  if (!created) {
    run.Error = ::GetLastError();
    run.ErrorText = SystemMessage(run.Error);
    return run;
  }
  fw::Handle process(pi.hProcess);
  fw::Handle thread(pi.hThread);
  run.Started = true;

  fw::Handle jobObject(::CreateJobObjectW(nullptr, nullptr));
  fw::Handle port(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (jobObject && port) {
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT port_info{};
    port_info.CompletionKey = jobObject.Get();
    port_info.CompletionPort = port.Get();
    run.FollowedJob = ::SetInformationJobObject(jobObject.Get(), JobObjectAssociateCompletionPortInformation,
                                                &port_info, sizeof port_info) &&
                      ::AssignProcessToJobObject(jobObject.Get(), process.Get());
  }
  ::ResumeThread(thread.Get());

  for (;;) {
    bool done = false;
    if (run.FollowedJob) {
      DWORD message = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED overlapped = nullptr;
      while (::GetQueuedCompletionStatus(port.Get(), &message, &key, &overlapped, 0))
        if (key == reinterpret_cast<ULONG_PTR>(jobObject.Get()) && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
          done = true;
      // The count itself, should a message be missed.
      done = done || JobIsEmpty(jobObject.Get());
    } else {
      done = ::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
    }
    if (done) {
      run.Ended = true;
      break;
    }
    if (job_.Cancelled()) {
      run.Cancelled = true;
      break;
    }
    if (TimeoutMs > 0 && job_.NowMs() - startMs >= TimeoutMs) {
      run.TimedOut = true;
      break;
    }
    job_.SleepAndPump(10);
  }
  DWORD code = 0;
  if (::GetExitCodeProcess(process.Get(), &code) && code != STILL_ACTIVE) run.ExitCode = code;
  run.WaitedMs = job_.NowMs() - startMs;
  return run;
}

}  // namespace uninstall
