#include "base/text.h"
// placeholder until the text module lands
std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  for (wchar_t c : text) out.push_back(static_cast<char>(c));
  return out;
}
