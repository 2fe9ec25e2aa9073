/*
 * Fits text to pixel widths through a measure the caller supplies, without touching a device
 * itself. Shortening finds its cut by halving, wrapping gathers blank-separated words into lines
 * and splits those that are too wide, and line splitting needs no measure at all. The functions
 * share no state and return new strings.
 */
#include "treeview/core/text_fit.h"

#include <algorithm>

namespace treeview {

namespace {
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
}  // namespace

std::wstring ShortenStringToWidth(std::wstring_view S, int Width, const TTextMeasure& Measure, int EllipsisWidth) {
  if (S.empty() || Width <= 0) return {};
  if (Measure(S) <= Width) return std::wstring(S);
  if (EllipsisWidth <= 0) EllipsisWidth = Measure(L"...");
  if (EllipsisWidth > Width) return {};
  // Largest L in 0..len-1 with Ellipsis + width(first L) <= Width.
  size_t lo = 0, hi = S.size() - 1;
  // The halving relies on longer beginnings not measuring narrower. Rounding mid up matters: with
  // lo 3 and hi 4, a mid of 3 that fits would leave lo unchanged and loop for ever.
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (Width < EllipsisWidth + Measure(S.substr(0, mid)))
      hi = mid - 1;
    else
      lo = mid;
  }
  // A cut right behind a high surrogate has lost the second half of the pair, so the first half
  // goes too.
  if (lo > 0 && IsHighSurrogate(S[lo - 1])) --lo;
  return std::wstring(S.substr(0, lo)) + L"...";
}

std::wstring WrapCaptionText(std::wstring_view Caption, int Width, const TTextMeasure& Measure, bool RightToLeft) {
  // Trim blanks at both ends; an empty caption has no lines.
  size_t b = Caption.find_first_not_of(L' ');
  if (b == std::wstring_view::npos) return {};
  size_t e = Caption.find_last_not_of(L' ');
  Caption = Caption.substr(b, e - b + 1);
  std::vector<std::wstring> words;
  size_t start = 0;
  for (;;) {
    size_t sp = Caption.find(L' ', start);
    // Two blanks in a row give an empty word, which keeps the extra blank when the line is joined
    // again.
    words.emplace_back(Caption.substr(start, sp == std::wstring_view::npos ? std::wstring_view::npos : sp - start));
    if (sp == std::wstring_view::npos) break;
    start = sp + 1;
  }
  // With room for two words, "one two three" becomes the lines "two three" and "one": words are
  // taken last to first, and each is put in front of the line.
  if (RightToLeft) std::reverse(words.begin(), words.end());
  std::vector<std::wstring> lines;
  std::wstring line;
  size_t i = 0;
  // Every pass places at least one character or ends a line that holds
  // some, so the loop ends.
  while (i < words.size()) {
    std::wstring& word = words[i];
    std::wstring candidate =
        RightToLeft ? word + (line.empty() ? L"" : L" ") + line : line + (line.empty() ? L"" : L" ") + word;
    if (Measure(candidate) <= Width) {
      line = std::move(candidate);
      ++i;
      continue;
    }
    // The word is not consumed here; the next pass tries it again on an empty line.
    if (!line.empty()) {
      lines.push_back(std::move(line));
      line.clear();
      continue;
    }
    if (word.size() <= 1) {  // one character is placed whole, overflowing
      lines.push_back(word);
      ++i;
      continue;
    }
    // Split: the longest part of at most size-1 characters (at least 1).
    size_t keep = 1;
    // If not even one character fits, keep stays 1. The rest of the word stays in words[i] and is
    // wrapped by the next passes.
    for (size_t n = word.size() - 1; n >= 1; --n) {
      std::wstring_view part =
          RightToLeft ? std::wstring_view(word).substr(word.size() - n) : std::wstring_view(word).substr(0, n);
      if (Measure(part) <= Width) {
        keep = n;
        break;
      }
    }
    if (RightToLeft) {
      lines.push_back(word.substr(word.size() - keep));
      word.resize(word.size() - keep);
    } else {
      lines.push_back(word.substr(0, keep));
      word.erase(0, keep);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  std::wstring out;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k) out += L'\n';
    out += lines[k];
  }
  return out;
}

std::vector<std::wstring> SplitTextLines(std::wstring_view Text) {
  std::vector<std::wstring> lines;
  size_t i = 0;
  const size_t n = Text.size();
  while (i < n && Text[i] != L'\0') {
    size_t j = i;
    while (j < n && Text[j] != L'\0' && Text[j] != L'\r' && Text[j] != L'\n' && Text[j] != 0x2028) ++j;
    lines.emplace_back(Text.substr(i, j - i));
    // The text "a", CR, LF, LF, "b" gives "a", an empty line and "b". A break at the very end adds
    // no empty line.
    if (j < n && (Text[j] == L'\r' || Text[j] == 0x2028)) ++j;
    if (j < n && Text[j] == L'\n') ++j;
    i = j;
  }
  return lines;
}

}  // namespace treeview
