#pragma once
// Helpers the GUI tests share: a pump that dispatches the thread's messages
// until a condition holds, and a recorder of reported exceptions.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

#include "framework/application.h"
#include "testkit/gui_wait.h"

namespace fwtest {

// The test kit's pump (waits on a condition, dispatching messages).
using testkit::PumpUntil;

inline void PumpFor(DWORD ms) {
  const ULONGLONG end = ::GetTickCount64() + ms;
  PumpUntil([&] { return ::GetTickCount64() >= end; }, ms + 1000);
}

// Captures what reaches the framework's exception route while alive.
class ExceptionRecorder {
 public:
  ExceptionRecorder() {
    previous_ = Application().SetExceptionHook([this](const std::wstring& text, std::exception_ptr) {
      messages.push_back(text);
      threads.push_back(::GetCurrentThreadId());
    });
  }
  ~ExceptionRecorder() { Application().SetExceptionHook(previous_); }
  std::vector<std::wstring> messages;
  std::vector<DWORD> threads;

 private:
  TApplication::ExceptionHook previous_;
};

}  // namespace fwtest
