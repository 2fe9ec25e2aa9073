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

std::wstring StripTrailingBackslashes(std::wstring_view text, TRootBackslash root) {
  const size_t floor = root == TRootBackslash::Keep ? 3 : 0;
  while (text.size() > floor && text.back() == L'\\') text.remove_suffix(1);
  return std::wstring(text);
}

std::vector<std::wstring_view> SplitAtBackslashes(std::wstring_view text) {
  std::vector<std::wstring_view> names;
  for (size_t at = 0;;) {
    const size_t slash = text.find(L'\\', at);
    names.push_back(text.substr(at, slash == std::wstring_view::npos ? std::wstring_view::npos : slash - at));
    if (slash == std::wstring_view::npos) return names;
    at = slash + 1;
  }
}

std::wstring WithoutExtension(std::wstring_view path) { return ChangeFileExt(path, {}); }

std::wstring JoinPath(std::wstring_view folder, std::wstring_view name) {
  while (!name.empty() && IsPathDelimiter(name.front())) name.remove_prefix(1);
  const size_t root = PathRootLength(folder);
  while (folder.size() > root && IsPathDelimiter(folder.back())) folder.remove_suffix(1);
  std::wstring out(folder);
  if (!out.empty() && !IsPathDelimiter(out.back())) out.push_back(L'\\');
  out.append(name);
  return out;
}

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
  return path.size() == prefix.size() || IsPathDelimiter(prefix.back()) || IsPathDelimiter(path[prefix.size()]);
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

}  // namespace base
