#include "archive/entry_path.h"

namespace arc {

namespace {
bool IsSep(wchar_t c) { return c == L'/' || c == L'\\'; }
wchar_t Up(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }
}  // namespace

bool IsDeviceName(const std::wstring& segment) {
  // The device is the part before the first dot, trailing blanks ignored.
  std::wstring base;
  for (wchar_t c : segment) {
    if (c == L'.') break;
    base.push_back(Up(c));
  }
  while (!base.empty() && base.back() == L' ') base.pop_back();
  static const wchar_t* kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
  for (const wchar_t* n : kNames)
    if (base == n) return true;
  if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
    wchar_t d = base[3];
    // Superscript digits count as device numbers too.
    if ((d >= L'1' && d <= L'9') || d == 0xB9 || d == 0xB2 || d == 0xB3) return true;
  }
  return false;
}

bool SanitizeEntryPath(const std::wstring& stored, std::vector<std::wstring>& segments) {
  segments.clear();
  size_t i = 0;
  const size_t n = stored.size();
  if (n >= 2 && IsSep(stored[0]) && IsSep(stored[1])) {
    // UNC: //server/share/ (also //?/ and //./ forms).
    i = 2;
    for (int part = 0; part < 2 && i < n; ++part) {
      while (i < n && !IsSep(stored[i])) ++i;
      while (i < n && IsSep(stored[i])) ++i;
    }
  } else if (n >= 2 && stored[1] == L':' && Up(stored[0]) >= L'A' && Up(stored[0]) <= L'Z' && (n == 2 || IsSep(stored[2]))) {
    // "C:/..." of an absolute backup name; a drive-relative "C:x" keeps its
    // colon and is refused like any other stream name.
    i = 2;
  }
  std::wstring seg;
  auto close = [&]() -> bool {
    if (seg.empty() || seg == L".") {
      seg.clear();
      return true;
    }
    if (seg == L"..") return false;
    if (seg.back() == L'.' || seg.back() == L' ') return false;
    if (IsDeviceName(seg)) return false;
    segments.push_back(seg);
    seg.clear();
    return true;
  };
  for (; i < n; ++i) {
    wchar_t c = stored[i];
    if (IsSep(c)) {
      if (!close()) {
        segments.clear();
        return false;
      }
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == L':' || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' ||
        c == L'*') {
      segments.clear();
      return false;
    }
    seg.push_back(c);
  }
  if (!close() || segments.empty()) {
    segments.clear();
    return false;
  }
  return true;
}

}  // namespace arc
