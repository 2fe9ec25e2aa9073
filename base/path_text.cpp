#include "base/path_text.h"

namespace base {

namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Index just past the separator that ends the component starting at `from`,
// or the path's length when the component is the last one.
size_t PastComponent(std::wstring_view p, size_t from) {
  while (from < p.size() && !IsPathDelimiter(p[from])) ++from;
  return from < p.size() ? from + 1 : p.size();
}

// Start of the name part: after the last separator or drive colon.
size_t NameStart(std::wstring_view p) {
  size_t i = p.size();
  while (i > 0 && !IsPathDelimiter(p[i - 1]) && p[i - 1] != L':') --i;
  return i;
}

}  // namespace

bool IsPathDelimiter(wchar_t c) { return c == L'\\' || c == L'/'; }

size_t PathRootLength(std::wstring_view p) {
  const size_t n = p.size();
  if (n >= 4 && IsPathDelimiter(p[0]) && IsPathDelimiter(p[1]) && (p[2] == L'?' || p[2] == L'.') &&
      IsPathDelimiter(p[3])) {
    // Extended form: \\?\C:\ or \\?\UNC\server\share\ or \\?\Volume{..}\.
    std::wstring_view rest = p.substr(4);
    if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == L':')
      return 4 + (rest.size() >= 3 && IsPathDelimiter(rest[2]) ? 3 : 2);
    if (rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') && (rest[1] == L'N' || rest[1] == L'n') &&
        (rest[2] == L'C' || rest[2] == L'c') && IsPathDelimiter(rest[3]))
      return PastComponent(p, PastComponent(p, 8));
    return PastComponent(p, 4);
  }
  if (n >= 2 && IsPathDelimiter(p[0]) && IsPathDelimiter(p[1])) return PastComponent(p, PastComponent(p, 2));
  if (n >= 2 && IsDriveLetter(p[0]) && p[1] == L':') return n >= 3 && IsPathDelimiter(p[2]) ? 3 : 2;
  if (n >= 1 && IsPathDelimiter(p[0])) return 1;
  return 0;
}

bool IsRootPath(std::wstring_view path) { return !path.empty() && path.size() <= PathRootLength(path); }

std::wstring ExtractFilePath(std::wstring_view path) { return std::wstring(path.substr(0, NameStart(path))); }

std::wstring ExtractFileDir(std::wstring_view path) { return ExcludeTrailingPathDelimiter(ExtractFilePath(path)); }

std::wstring ExtractFileName(std::wstring_view path) { return std::wstring(path.substr(NameStart(path))); }

std::wstring ExtractFileExt(std::wstring_view path) {
  const size_t start = NameStart(path);
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring_view::npos || dot < start) return {};
  return std::wstring(path.substr(dot));
}

std::wstring ChangeFileExt(std::wstring_view path, std::wstring_view ext) {
  const size_t start = NameStart(path);
  size_t dot = path.rfind(L'.');
  if (dot == std::wstring_view::npos || dot < start) dot = path.size();
  std::wstring out(path.substr(0, dot));
  out.append(ext);
  return out;
}

std::wstring IncludeTrailingPathDelimiter(std::wstring_view path) {
  std::wstring out(path);
  if (!out.empty() && !IsPathDelimiter(out.back())) out.push_back(L'\\');
  return out;
}

std::wstring ExcludeTrailingPathDelimiter(std::wstring_view path) {
  if (path.empty() || !IsPathDelimiter(path.back()) || path.size() <= PathRootLength(path)) return std::wstring(path);
  return std::wstring(path.substr(0, path.size() - 1));
}

}  // namespace base
