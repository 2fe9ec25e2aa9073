/*
 * Matches names against "*" and "?" patterns without recursion, folding both sides through a fixed
 * upper-case table so that the result does not depend on the locale.
 */
#include "shell/files/wildcard.h"

namespace shell {

wchar_t WildcardUpper(wchar_t c) {
  if (c >= L'a' && c <= L'z') return wchar_t(c - 32);
  if (c < 0xE0) return c;
  // 0xF7 is the division sign; subtracting 32 would turn it into the multiplication sign 0xD7.
  if (c <= 0xFE && c != 0xF7) return wchar_t(c - 32);
  if (c == 0xFF) return wchar_t(0x178);
  // Final sigma 0x3C2 is left out because 0x3A2, 32 below it, is no character.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return wchar_t(c - 32);
  if (c >= 0x430 && c <= 0x44F) return wchar_t(c - 32);
  if (c >= 0x450 && c <= 0x45F) return wchar_t(c - 80);
  return c;
}

bool WildcardMatch(std::wstring_view pattern, std::wstring_view text, uint64_t* steps) {
  size_t p = 0, t = 0;
  size_t starP = std::wstring_view::npos, starT = 0;
  uint64_t count = 0;
  bool matched;
  for (;;) {
    ++count;
    if (p < pattern.size() && pattern[p] == L'*') {
      // Runs of stars act as one; remember where to resume on a mismatch.
      while (p < pattern.size() && pattern[p] == L'*') ++p;
      if (p == pattern.size()) {
        matched = true;
        break;
      }
      starP = p;
      starT = t;
      continue;
    }
    if (t == text.size()) {
      matched = p == pattern.size();
      break;
    }
    if (p < pattern.size() && (pattern[p] == L'?' || WildcardUpper(pattern[p]) == WildcardUpper(text[t]))) {
      ++p;
      ++t;
      continue;
    }
    if (starP == std::wstring_view::npos) {
      matched = false;
      break;
    }
    // Let the last star swallow one more character and try again from there.
    p = starP;
    // For "*ab" on "aab" the "b" fails at t = 1; p returns to 1, t restarts at 1, and "ab" then
    // matches to the end.
    t = ++starT;
  }
  if (steps) *steps = count;
  return matched;
}

bool MatchesAnyWildcard(std::wstring_view name, const std::vector<std::wstring>& patterns) {
  for (const auto& pattern : patterns)
    if (WildcardMatch(pattern, name)) return true;
  return false;
}

}  // namespace shell
