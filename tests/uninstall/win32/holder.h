#pragma once
// A running hold_open fixture for the complete uninstall's tests: it keeps
// a file open until its release file appears, and stands for any running
// program (copies of it under other names and folders).
#include <windows.h>

#include <string>

#include "framework/handles.h"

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
