#pragma once
// Scripted answers for the program's message boxes and modal dialogs, so
// that a test can drive a whole action from outside: a script holds one
// answer a line ("ok", "cancel", "yes", "no"; the words of further dialogs
// as they define them), taken in turn by each box or dialog that comes up.
// A box for which the script has no line left, or whose next line is no
// answer it offers, gets its cancel result and is logged as a mismatch.
// Each box or dialog is logged as one line:
//   box <caption>|<text, each line break as \n>|<answer>
// Portable; ui/ui_script.h reads the script and writes the log on Windows.
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class TUiScript {
 public:
  TUiScript() = default;
  // UTF-8 text (a BOM is skipped), one answer a line; blank lines and the
  // blanks around an answer are ignored, letters compare in any case.
  explicit TUiScript(std::string_view utf8);

  // The next line for a box that offers `offered` answers (lower case):
  // that answer, or "" (a mismatch) when no line is left or it is not
  // offered. The line is used up either way.
  std::wstring Next(const std::vector<std::wstring>& offered);
  // The next line when it is `word`, a blank and an argument (a path keeps
  // its letter case): the argument; empty (a mismatch) otherwise. The line
  // is used up either way.
  std::wstring NextArgument(std::wstring_view word);
  size_t Remaining() const { return lines_.size() - next_; }

 private:
  std::vector<std::wstring> lines_;  // lower case
  std::vector<std::wstring> raw_;    // as written
  size_t next_ = 0;
};

// One line of the log, without its line end, as UTF-8. `kind` is "box" for
// message boxes; `answer` "" is written as "mismatch".
std::string UiScriptLogLine(std::wstring_view kind, std::wstring_view caption, std::wstring_view text,
                            std::wstring_view answer);

}  // namespace ui
