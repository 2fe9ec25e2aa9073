/*
 * Keeps one process-wide handler behind a mutex and passes caught exceptions to it, or shows their
 * text in a message box while none is set.
 */
#include "framework/gui_errors.h"

#include <windows.h>

#include <mutex>
#include <utility>

#include "base/exception.h"
#include "base/text.h"

namespace fw {
namespace {

std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}

GuiExceptionHandler& Handler() {
  static GuiExceptionHandler handler;
  return handler;
}

}  // namespace

GuiExceptionHandler SetGuiExceptionHandler(GuiExceptionHandler handler) {
  std::lock_guard<std::mutex> hold(HandlerLock());
  return std::exchange(Handler(), std::move(handler));
}

std::wstring ExceptionMessage(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined, so it is answered here.
  if (!error) return L"";
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return Utf8ToWide(e.what());
  } catch (...) {
  }
  return L"Unknown error";
}

void ReportGuiException(std::exception_ptr error) noexcept {
  try {
    GuiExceptionHandler handler;
    {
      // The handler is copied under the lock and called outside it, so it may itself call
      // SetGuiExceptionHandler without deadlocking.
      std::lock_guard<std::mutex> hold(HandlerLock());
      handler = Handler();
    }
    if (handler) {
      handler(error);
    } else {
      std::wstring text = ExceptionMessage(error);
      ::MessageBoxW(nullptr, text.c_str(), L"Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    }
  } catch (...) {
  }
}

}  // namespace fw
