#pragma once
// Helpers the GUI tests share: a pump that dispatches the thread's messages
// until a condition holds, and a recorder of reported exceptions.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/application.h"

namespace fwtest {

// Dispatches every waiting message of the thread, sleeping 1 ms between
// rounds, until `done` or `timeoutMs` passed. Returns done().
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (!done()) {
    if (::GetTickCount64() > end) return false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(1);
  }
  return true;
}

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
