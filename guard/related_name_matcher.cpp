#include "guard/related_name_matcher.h"

#include "base/path_text.h"

namespace guard {

using base::ScanFold;

namespace {

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }

// Letters and digits as a name's neighbours: ASCII ones, the Latin, Greek
// and Cyrillic letters, and everything from the kana on.
bool IsWordChar(wchar_t c) {
  if ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return true;
  if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) return true;
  if (c >= 0x370 && c <= 0x52F) return true;
  return c >= 0x3040;  // CJK and beyond: letters, never path punctuation
}

}  // namespace

RelatedNameMatcher::RelatedNameMatcher(const std::vector<std::wstring>& names, const std::vector<bool>& isFile)
    : original_(names) {
  names_.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    names_.push_back(ScanFold(names[i]));
    isFile_.push_back(i < isFile.size() && isFile[i]);
  }
}

bool RelatedNameMatcher::EndsOnBoundary(size_t index, std::wstring_view text, size_t end) const {
  if (end == text.size()) return true;
  const wchar_t next = text[end];
  if (IsSep(next) || next == L'"' || IsSep(names_[index].back())) return true;
  return isFile_[index] && (next == L' ' || next == L',');
}

bool RelatedNameMatcher::MatchesFolded(size_t index, std::wstring_view text) const {
  const std::wstring& name = names_[index];
  if (name.empty()) return false;
  for (size_t at = text.find(name); at != std::wstring_view::npos; at = text.find(name, at + 1)) {
    if (at > 0 && IsWordChar(text[at - 1])) continue;
    if (EndsOnBoundary(index, text, at + name.size())) return true;
  }
  return false;
}

bool RelatedNameMatcher::BeginsFolded(size_t index, std::wstring_view text) const {
  const std::wstring& name = names_[index];
  return !name.empty() && text.substr(0, name.size()) == name && EndsOnBoundary(index, text, name.size());
}

int RelatedNameMatcher::FirstBeginning(std::wstring_view path) const {
  if (names_.empty()) return -1;
  const std::wstring folded = ScanFold(path);
  for (size_t i = 0; i < names_.size(); ++i)
    if (BeginsFolded(i, folded)) return static_cast<int>(i);
  return -1;
}

int RelatedNameMatcher::FirstMatch(std::wstring_view text) const {
  if (names_.empty()) return -1;
  const std::wstring folded = ScanFold(text);
  for (size_t i = 0; i < names_.size(); ++i)
    if (MatchesFolded(i, folded)) return static_cast<int>(i);
  return -1;
}

}  // namespace guard
