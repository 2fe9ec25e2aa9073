/*
 * Swaps characters in text, shortens byte sizes, tests the shape of a GUID and builds file name
 * stamps, in functions that share no state.
 */
#include "shell/helpers/text_helpers.h"

#include "base/number.h"
using namespace base;

namespace shell {

std::wstring ReplaceChar(std::wstring_view text, wchar_t what, wchar_t with) {
  std::wstring out(text);
  for (auto& c : out)
    if (c == what) c = with;
  return out;
}

std::wstring FormatByteSize(double size) {
  if (size <= 1024) return FloatToStr(size) + L" Byte";
  // The text is cut, not rounded: 1048575 / 1024 is 1023.999..., of which the first five
  // characters leave "1023." before the unit.
  if (size < 1048576.0) return FloatToStr(size / 1024).substr(0, 5) + L" KB";
  if (size < 1073741824.0) return FloatToStr(size / 1024 / 1024).substr(0, 5) + L" MB";
  return FloatToStr(size / 1024 / 1024 / 1024).substr(0, 5) + L" GB";
}

bool IsGuidString(std::wstring_view text) {
  if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
  // The size test above makes these fixed indexes valid; 0 and 37 are the braces already compared.
  for (size_t i = 1; i < 37; ++i) {
    wchar_t c = text[i];
    // Positions 10, 15, 20, 25 counted from 1.
    bool hyphenPlace = i == 9 || i == 14 || i == 19 || i == 24;
    if (hyphenPlace) {
      if (c != L'-') return false;
    } else if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) {
      return false;
    }
  }
  return true;
}

std::wstring MakeFileStamp(std::wstring_view date, std::wstring_view time) {
  std::wstring out(date);
  out.push_back(L' ');
  out.append(time);
  // The blank between the two parts survives, since only codes below 32 count as controls.
  for (auto& c : out)
    if (c < 32 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
        c == L'>' || c == L'|')
      c = L'-';
  return out;
}

}  // namespace shell
