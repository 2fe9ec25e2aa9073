#pragma once
// Fixtures of the complete uninstall's Windows tests: a running hold_open,
// which keeps a file open until its release file appears and stands for any
// running program (copies of it under other names and folders).
#include <windows.h>
#include <string>

#include "framework/handles.h"
#include "testkit/scratch_dir.h"

class Holder {
 public:
  Holder(const std::wstring& exe, const std::wstring& held, const std::wstring& ready, const std::wstring& release)
      : ready_(ready) {
    std::wstring command = L"\"" + exe + L"\" \"" + held + L"\" \"" + ready + L"\" \"" + release + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    ::CloseHandle(pi.hThread);
    process_.Reset(pi.hProcess);
    pid_ = pi.dwProcessId;
  }
  ~Holder() {
    if (process_ && Running()) {
      ::TerminateProcess(process_.Get(), 1);
      ::WaitForSingleObject(process_.Get(), 5000);
    }
  }
  bool WaitReady() {
    for (int i = 0; i < 1200; ++i) {
      if (::GetFileAttributesW(ready_.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
      if (!Running()) return false;
      ::Sleep(25);
    }
    return false;
  }
  bool Running() const { return process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }
  bool WaitEnded() const { return process_ && ::WaitForSingleObject(process_.Get(), 10000) == WAIT_OBJECT_0; }
  DWORD Pid() const { return pid_; }

 private:
  std::wstring ready_;
  fw::Handle process_;
  DWORD pid_ = 0;
};

// A service of the test's own, created with `imagePath` as its stored
// image path and started; stopped and deleted at the end.
class RunningService {
 public:
  RunningService(const std::wstring& name, const std::wstring& imagePath)
      : manager_(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
    if (!manager_) return;
    service_.Reset(::CreateServiceW(manager_.Get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                    imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service_) return;
    const wchar_t* args[] = {L"stoppable"};
    if (!::StartServiceW(service_.Get(), 1, args)) return;
    SERVICE_STATUS status{};
    for (int i = 0;
         i < 400 && ::QueryServiceStatus(service_.Get(), &status) && status.dwCurrentState != SERVICE_RUNNING; ++i)
      ::Sleep(25);
    running_ = status.dwCurrentState == SERVICE_RUNNING;
  }
  ~RunningService() {
    if (!service_) return;
    SERVICE_STATUS status{};
    ::ControlService(service_.Get(), SERVICE_CONTROL_STOP, &status);
    ::DeleteService(service_.Get());
  }
  bool Running() const { return running_; }

 private:
  fw::ServiceHandle manager_;
  fw::ServiceHandle service_;
  bool running_ = false;
};
