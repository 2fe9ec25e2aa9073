/*
 * Holds an exception's message both wide and as UTF-8, and turns system error codes into text on
 * either platform.
 */
#include "base/exception.h"

#include <cstring>

#include "base/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace base {

Exception::Exception(std::wstring message) : Exception(std::move(message), 0) {}

// message_ is declared before utf8_, so it is already filled when the conversion reads it.
Exception::Exception(std::wstring message, int code)
    : message_(std::move(message)), utf8_(WideToUtf8(message_)), code_(code) {}

#ifdef _WIN32
std::wstring SystemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast; LocalFree must
  // release it.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) out.pop_back();
  return out;
}
#else
std::wstring SystemErrorText(unsigned long code) {
  const char* text = std::strerror(static_cast<int>(code));
  return text ? Utf8ToWide(text) : L"error " + std::to_wstring(code);
}
#endif

}  // namespace base
