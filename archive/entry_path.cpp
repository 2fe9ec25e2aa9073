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

bool IsSafeSegment(const std::wstring& segment) {
  if (segment.empty() || segment == L"." || segment == L"..") return false;
  if (segment.back() == L'.' || segment.back() == L' ') return false;
  for (wchar_t c : segment)
    if (c < 0x20 || c == 0x7F || c == L':' || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' ||
        c == L'*' || IsSep(c))
      return false;
  return !IsDeviceName(segment);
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
  } else if (n >= 2 && stored[1] == L':' && Up(stored[0]) >= L'A' && Up(stored[0]) <= L'Z' &&
             (n == 2 || IsSep(stored[2]))) {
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
    if (!IsSafeSegment(seg)) return false;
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
    seg.push_back(c);
  }
  if (!close() || segments.empty()) {
    segments.clear();
    return false;
  }
  return true;
}

std::wstring TTargetPath::Join(wchar_t separator) const {
  std::wstring p = root;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) p += separator;
    p += segments[i];
  }
  return p;
}

namespace {
// Splits off an absolute path's root; `at` is where the rest begins. An
// empty root with true means a relative path.
bool SplitRoot(const std::wstring& t, wchar_t sep, std::wstring& root, size_t& at) {
  root.clear();
  at = 0;
  const size_t n = t.size();
  if (n >= 2 && IsSep(t[0]) && IsSep(t[1])) {
    size_t i = 2;
    std::wstring parts[2];
    for (auto& part : parts) {
      while (i < n && !IsSep(t[i])) part.push_back(t[i++]);
      while (i < n && IsSep(t[i])) ++i;
    }
    // "//?/" and "//./" reach devices and raw volumes, not folders.
    if (!IsSafeSegment(parts[0]) || !IsSafeSegment(parts[1])) return false;
    root = std::wstring(2, sep) + parts[0] + sep + parts[1] + sep;
    at = i;
    return true;
  }
  if (n >= 2 && t[1] == L':') {
    // "C:x" hangs on the drive's current folder.
    if (!(Up(t[0]) >= L'A' && Up(t[0]) <= L'Z') || (n > 2 && !IsSep(t[2]))) return false;
    root = std::wstring(1, t[0]) + L':' + sep;
    at = 2;
    return true;
  }
  if (n >= 1 && IsSep(t[0])) {
    // Windows roots such a path on whatever drive is current.
    if (sep == L'\\') return false;
    root = std::wstring(1, sep);
    at = 1;
  }
  return true;
}

bool AddSegments(const std::wstring& t, size_t at, std::vector<std::wstring>& segs) {
  std::wstring seg;
  for (size_t i = at; i <= t.size(); ++i) {
    if (i < t.size() && !IsSep(t[i])) {
      seg.push_back(t[i]);
      continue;
    }
    if (seg == L"..") {
      if (segs.empty()) return false;
      segs.pop_back();
    } else if (!seg.empty() && seg != L".") {
      if (!IsSafeSegment(seg)) return false;
      segs.push_back(seg);
    }
    seg.clear();
  }
  return true;
}
}  // namespace

bool CanonicalTargetPath(const std::wstring& path, wchar_t separator, TTargetPath& out, bool folder) {
  out = TTargetPath();
  size_t at = 0;
  bool ok = path.find(L'\0') == std::wstring::npos && SplitRoot(path, separator, out.root, at) &&
            AddSegments(path, at, out.segments);
  // A file answer names a file: a trailing separator or nothing is no name.
  if (ok && !folder) ok = !out.segments.empty() && !IsSep(path.back());
  if (ok && folder) ok = !out.root.empty() || !out.segments.empty();
  if (!ok) out = TTargetPath();
  return ok;
}

}  // namespace arc
