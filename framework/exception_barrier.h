#pragma once
// No C++ exception may cross a window procedure, a timer callback, a thread
// entry or a COM method: the system code between us and the next handler
// cannot unwind it. Every such edge runs its body through Guarded, which
// hands whatever is thrown to Application().HandleException.
#include <exception>
#include <utility>

#include "framework/application.h"

namespace fw {

template <typename F>
void Guarded(F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
    Application().HandleException(std::current_exception());
  }
}

// As above, for an edge that must return a value: `fallback` when the body
// threw (e.g. E_UNEXPECTED from a COM method, 0 from a thread).
template <typename R, typename F>
R Guarded(R fallback, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    Application().HandleException(std::current_exception());
    return fallback;
  }
}

}  // namespace fw
