/*
 * Turns a script text into a queue of answers and formats the log lines for the boxes that use
 * them up. The constructor fills two parallel lists, lowered lines for comparing and written ones
 * for arguments, and one cursor steps through both.
 */
#include "ui/core/ui_script.h"

#include <algorithm>

#include "base/text.h"
using namespace base;

namespace ui {

TUiScript::TUiScript(std::string_view utf8) {
  if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  const std::wstring text = Utf8ToWide(utf8);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring raw = Trim(std::wstring_view(text).substr(start, end - start));
    if (!raw.empty()) {
      lines_.push_back(AsciiLower(raw));
      raw_.push_back(std::move(raw));
    }
    start = end + 1;
  }
}

std::wstring TUiScript::Next(const std::vector<std::wstring>& offered) {
  if (next_ >= lines_.size()) return {};
  const std::wstring& line = lines_[next_++];
  return std::find(offered.begin(), offered.end(), line) != offered.end() ? line : std::wstring();
}

std::wstring TUiScript::NextArgument(std::wstring_view word) {
  if (next_ >= lines_.size()) return {};
  // The cursor moves before the line is checked, so a mismatch uses it up too.
  const size_t i = next_++;
  const std::wstring& line = lines_[i];
  // With the word "open", the line "opened x" fails because its fifth character is no blank. The
  // word must come in lower case, since it is compared with the lowered line.
  if (line.size() <= word.size() + 1 || std::wstring_view(line).substr(0, word.size()) != word ||
      (line[word.size()] != L' ' && line[word.size()] != L'\t'))
    return {};
  // The offset was found in the lowered line, so both lists must agree in index and length.
  return Trim(std::wstring_view(raw_[i]).substr(word.size() + 1));
}

std::string UiScriptLogLine(std::wstring_view kind, std::wstring_view caption, std::wstring_view text,
                            std::wstring_view answer) {
  // One line a box: every line break of the text becomes the two
  // characters \ and n, and a bar stays a bar.
  std::wstring flat;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      flat += L"\\n";
      // A CR LF pair counts as one line break, so its LF is skipped here.
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      flat += c;
    }
  }
  return WideToUtf8(std::wstring(kind) + L" " + std::wstring(caption) + L"|" + flat + L"|" +
                    (answer.empty() ? std::wstring(L"mismatch") : std::wstring(answer)));
}

}  // namespace ui
