#pragma once
// Fixtures of the complete uninstall's Windows tests: a running hold_open,
// which keeps a file open until its release file appears and stands for any
// running program (copies of it under other names and folders); the UI
// script seam set to a script of the test's for its lifetime.
#include <windows.h>

#include <string>

#include "framework/handles.h"
#include "testkit/scratch_dir.h"
#include "ui/ui_script.h"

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

struct ScriptSeam {
  ScriptSeam(const testkit::ScratchDir& dir, const std::string& script) : log(dir / L"ui.log") {
    const std::wstring file = dir / L"script.txt";
    testkit::WriteFileBytes(file, script);
    ::SetEnvironmentVariableW(L"TU_UI_SCRIPT", file.c_str());
    ::SetEnvironmentVariableW(L"TU_UI_LOG", log.c_str());
    ResetUiScript();
  }
  ~ScriptSeam() {
    ::SetEnvironmentVariableW(L"TU_UI_SCRIPT", nullptr);
    ::SetEnvironmentVariableW(L"TU_UI_LOG", nullptr);
    ResetUiScript();
  }
  std::string Log() const {
    try {
      return testkit::ReadFileBytes(log);
    } catch (...) {
      return {};
    }
  }
  std::wstring log;
};
