#pragma once
// The one exception type of the project. The registry, archive and tree-list
// errors derive from it; handlers at window, timer and thread edges catch it
// (and std::exception) and report the message.
#include <exception>
#include <string>

namespace base {

class Exception : public std::exception {
 public:
  explicit Exception(std::wstring message);
  Exception(std::wstring message, int code);

  const std::wstring& Message() const noexcept { return message_; }
  // 0 unless the thrower gave an error code (tree-list 2001.., archive 25xxx..).
  int Code() const noexcept { return code_; }
  // The message as UTF-8, for logs, gtest output and console drivers.
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::wstring message_;
  std::string utf8_;
  int code_ = 0;
};

// The system's text for an error code (Win32 codes on Windows, errno values
// elsewhere), without a trailing line break; "error N" when it has none.
std::wstring SystemErrorText(unsigned long code);

}  // namespace base
