#pragma once
// The one route by which an exception caught at a window procedure, timer
// callback, thread entry or COM method reaches the user. The application
// installs its HandleException here; until it does, the text goes to a plain
// message box. Tests install a handler that records what arrived.
#include <exception>
#include <functional>
#include <string>

namespace fw {

using GuiExceptionHandler = std::function<void(std::exception_ptr)>;

// Returns the handler that was in place before.
GuiExceptionHandler SetGuiExceptionHandler(GuiExceptionHandler handler);

// Hands `error` to the installed handler. Never throws: a handler that
// throws is ignored, because the caller sits on an edge nothing may cross.
void ReportGuiException(std::exception_ptr error) noexcept;

// The message of an exception (wide text of our Exception, the UTF-8 of a
// std::exception, "Unknown error" otherwise).
std::wstring ExceptionMessage(std::exception_ptr error);

// Runs `f` and reports whatever it throws; returns `fallback` then.
template <typename R, typename F>
R CallGuarded(R fallback, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    ReportGuiException(std::current_exception());
    return fallback;
  }
}

template <typename F>
void CallGuarded(F&& f) noexcept {
  try {
    f();
  } catch (...) {
    ReportGuiException(std::current_exception());
  }
}

}  // namespace fw
