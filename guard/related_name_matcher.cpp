#include "guard/related_name_matcher.h"

namespace guard {

namespace {

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }

// Letters and digits as a name's neighbours: ASCII ones, and every letter of
// the ranges ScanFoldChar knows.
bool IsWordChar(wchar_t c) {
  if ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return true;
  if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) return true;
  if (c >= 0x370 && c <= 0x52F) return true;
  return c >= 0x3040;  // CJK and beyond: letters, never path punctuation
}

}  // namespace

wchar_t ScanFoldChar(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<wchar_t>(c - 32);
  if (c == 0xFF) return 0x178;
  // Latin Extended-A: upper and lower case alternate in pairs.
  if (c >= 0x100 && c <= 0x137) return static_cast<wchar_t>(c & ~1);
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c : static_cast<wchar_t>(c - 1);
  if (c >= 0x14A && c <= 0x177) return static_cast<wchar_t>(c & ~1);
  if (c == 0x17A || c == 0x17C || c == 0x17E) return static_cast<wchar_t>(c - 1);
  // Greek and Cyrillic.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<wchar_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<wchar_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 80);
  return c;
}

std::wstring ScanFold(std::wstring_view text) {
  std::wstring out(text);
  for (auto& c : out) c = ScanFoldChar(c);
  return out;
}

bool SameScanText(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ScanFoldChar(a[i]) != ScanFoldChar(b[i])) return false;
  return true;
}

bool PathHasPrefix(std::wstring_view path, std::wstring_view prefix) {
  if (prefix.empty() || path.size() < prefix.size()) return false;
  if (!SameScanText(path.substr(0, prefix.size()), prefix)) return false;
  return path.size() == prefix.size() || IsSep(prefix.back()) || IsSep(path[prefix.size()]);
}

std::wstring ScanFileDir(std::wstring_view path) {
  const size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring_view::npos) return {};
  // "C:\x" -> "C:\": the drive alone would mean its current folder.
  if (cut == 2 && path.size() > 1 && path[1] == L':') return std::wstring(path.substr(0, 3));
  return std::wstring(path.substr(0, cut));
}

bool IsScanRootPath(std::wstring_view c) {
  if (c.size() <= 3 && c.size() >= 2 && c[1] == L':') return true;
  if (c.size() > 2 && c[0] == L'\\' && c[1] == L'\\') {
    const size_t server = c.find(L'\\', 2);
    return server == std::wstring_view::npos || c.find(L'\\', server + 1) == std::wstring_view::npos;
  }
  return false;
}

std::wstring ScanFileName(std::wstring_view path) {
  const size_t cut = path.find_last_of(L"\\/:");
  return std::wstring(cut == std::wstring_view::npos ? path : path.substr(cut + 1));
}

std::wstring ScanFileExt(std::wstring_view path) {
  const std::wstring name = ScanFileName(path);
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

RelatedNameMatcher::RelatedNameMatcher(const std::vector<std::wstring>& names, const std::vector<bool>& isFile)
    : original_(names) {
  names_.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    names_.push_back(ScanFold(names[i]));
    isFile_.push_back(i < isFile.size() && isFile[i]);
  }
}

bool RelatedNameMatcher::MatchesFolded(size_t index, std::wstring_view text) const {
  const std::wstring& name = names_[index];
  if (name.empty()) return false;
  for (size_t at = text.find(name); at != std::wstring_view::npos; at = text.find(name, at + 1)) {
    if (at > 0 && IsWordChar(text[at - 1])) continue;
    const size_t end = at + name.size();
    if (end == text.size()) return true;
    const wchar_t next = text[end];
    if (IsSep(next) || next == L'"' || IsSep(name.back())) return true;
    if (isFile_[index] && (next == L' ' || next == L',')) return true;
  }
  return false;
}

int RelatedNameMatcher::FirstMatch(std::wstring_view text) const {
  if (names_.empty()) return -1;
  const std::wstring folded = ScanFold(text);
  for (size_t i = 0; i < names_.size(); ++i)
    if (MatchesFolded(i, folded)) return static_cast<int>(i);
  return -1;
}

}  // namespace guard
