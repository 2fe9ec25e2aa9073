/*
 * Turns path text into one canonical absolute form, by text alone and without touching the file
 * system, and adds the "\\?\" prefix for system calls. CanonicalPath splits the text into a root
 * and a rest, and Collapse rebuilds the rest segment by segment; relative text is first joined to
 * the current folder and sent through again. An empty result means the text was refused, and it
 * passes through the prefixing step still empty. The root and prefix helpers expect text that is
 * already canonical.
 */
#include "shell/helpers/path_canon.h"

#include <vector>

namespace shell {

namespace {

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
wchar_t UpperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c; }

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  return true;
}

// Reads "server\share" from the start of `text`; the root becomes
// "\\server\share" and `rest` what follows. False when either part is empty.
bool ParseShare(std::wstring_view text, std::wstring& root, std::wstring_view& rest) {
  size_t i = 0;
  while (i < text.size() && !IsSep(text[i])) ++i;
  // A server name with no separator after it has no share, so it is refused.
  if (i == 0 || i >= text.size()) return false;
  size_t serverEnd = i++;
  size_t shareStart = i;
  while (i < text.size() && !IsSep(text[i])) ++i;
  if (i == shareStart) return false;
  // "." and "?" as server names are the device namespaces ("\\.\", "\\?\"),
  // "." and ".." as share names would climb out of the share.
  std::wstring_view server = text.substr(0, serverEnd);
  std::wstring_view share = text.substr(shareStart, i - shareStart);
  if (server == L"." || server == L"?" || share == L"." || share == L"..") return false;
  root = L"\\\\";
  root.append(text.substr(0, serverEnd));
  root.push_back(L'\\');
  root.append(text.substr(shareStart, i - shareStart));
  // The rest is empty or starts with a separator; it views the caller's text, which must outlive
  // it.
  rest = text.substr(i);
  return true;
}

// Segments are kept as a stack: ".." pops one, and at the root it pops nothing, so the result
// never climbs above the root. With root "C:\", the rest "\a\..\..\b" gives "C:\b".
std::wstring Collapse(const std::wstring& root, std::wstring_view rest, bool trimLast) {
  std::vector<std::wstring_view> segments;
  size_t i = 0;
  // The bound includes rest.size() so that the text after the last separator is handled too; a
  // trailing separator only yields an empty segment, which is dropped.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    std::wstring_view seg = rest.substr(i, j - i);
    // As the system does: a folder name loses one trailing dot ("a.\b" is
    // "a\b"); a name left as "." or ".." is resolved, never kept.
    if (trimLast && j < rest.size() && seg.size() > 1 && seg.back() == L'.' && seg != L"..") seg.remove_suffix(1);
    if (seg == L"..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != L".") {
      segments.push_back(seg);
    }
    i = j + 1;
  }
  std::wstring last;
  if (trimLast && !segments.empty()) {
    // The last name loses all its trailing dots and blanks, so "b. ." becomes "b"; a name made of
    // nothing else disappears.
    std::wstring_view seg = segments.back();
    while (!seg.empty() && (seg.back() == L'.' || seg.back() == L' ')) seg.remove_suffix(1);
    segments.pop_back();
    if (!seg.empty()) segments.push_back(seg);
  }
  std::wstring out = root;
  for (auto seg : segments) {
    // A drive root already ends in a backslash and a share root does not, so one is added only
    // where it is lacking.
    if (!out.empty() && out.back() != L'\\') out.push_back(L'\\');
    out.append(seg);
  }
  return out;
}

}  // namespace

std::wstring CanonicalPath(std::wstring_view path, std::wstring_view currentDir) {
  // An embedded null would end the text early for a system call that takes a null-terminated
  // string.
  if (path.empty() || path.find(L'\0') != std::wstring_view::npos) return {};
  std::wstring root;
  std::wstring_view rest;
  bool trimLast = true;

  if (path.size() >= 4 && IsSep(path[0]) && IsSep(path[1]) && (path[2] == L'?' || path[2] == L'.') && IsSep(path[3])) {
    // Behind "\\?\" names are literal and keep trailing dots and blanks, though "." and ".." are
    // still resolved; behind "\\.\" they are trimmed.
    trimLast = path[2] != L'?';
    std::wstring_view body = path.substr(4);
    if (StartsWithNoCase(body, L"UNC") && body.size() > 3 && IsSep(body[3])) {
      if (!ParseShare(body.substr(4), root, rest)) return {};
    } else if (body.size() >= 2 && IsLetter(body[0]) && body[1] == L':' && (body.size() == 2 || IsSep(body[2]))) {
      root.assign(body.substr(0, 2));
      root.push_back(L'\\');
      rest = body.substr(2);
    } else {
      return {};
    }
  } else if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
    if (!ParseShare(path.substr(2), root, rest)) return {};
  } else if (path.size() >= 2 && IsLetter(path[0]) && path[1] == L':') {
    if (path.size() >= 3 && IsSep(path[2])) {
      root.assign(path.substr(0, 2));
      root.push_back(L'\\');
      rest = path.substr(2);
    } else {
      // "C:name" is relative to the current folder of that drive.
      std::wstring base = currentDir.empty() ? std::wstring() : CanonicalPath(currentDir);
      // With current folder "D:\w", "D:x" becomes "D:\w\x". If the current folder is on another
      // drive, that of D: is unknown and its root is taken, giving "D:\x".
      if (!base.empty() && base.size() >= 2 && base[1] == L':' && UpperAscii(base[0]) == UpperAscii(path[0])) {
        std::wstring joined = base + L"\\" + std::wstring(path.substr(2));
        return CanonicalPath(joined);
      }
      if (currentDir.empty()) return {};
      root.assign(path.substr(0, 2));
      root.push_back(L'\\');
      rest = path.substr(2);
    }
  } else {
    if (currentDir.empty()) return {};
    std::wstring base = CanonicalPath(currentDir);
    if (base.empty()) return {};
    if (IsSep(path[0])) {
      // A single leading separator means the root of the current drive or share: "\x" under
      // "\\s\h\w" becomes "\\s\h\x". The doubled separators of the join vanish in Collapse.
      std::wstring joined = base.substr(0, CanonicalRootLength(base)) + L"\\" + std::wstring(path);
      return CanonicalPath(joined);
    }
    // The joined text is absolute, so this second pass needs no current folder and goes no deeper.
    return CanonicalPath(base + L"\\" + std::wstring(path));
  }
  return Collapse(root, rest, trimLast);
}

// The length counts a drive's backslash but not the one after a share: 3 for "C:\a", 5 for
// "\\s\h\a". It is 0 where no full root is found.
size_t CanonicalRootLength(std::wstring_view canonical) {
  if (canonical.size() >= 3 && IsLetter(canonical[0]) && canonical[1] == L':' && canonical[2] == L'\\') return 3;
  if (canonical.size() >= 2 && canonical[0] == L'\\' && canonical[1] == L'\\') {
    size_t server = canonical.find(L'\\', 2);
    if (server == std::wstring_view::npos || server == 2) return 0;
    size_t share = canonical.find(L'\\', server + 1);
    if (share == std::wstring_view::npos) share = canonical.size();
    return share > server + 1 ? share : 0;
  }
  return 0;
}

bool IsCanonicalRoot(std::wstring_view canonical) {
  size_t n = CanonicalRootLength(canonical);
  return n != 0 && n == canonical.size();
}

bool IsAbsolutePathText(std::wstring_view path) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == L':' && IsSep(path[2])) return true;
  return path.size() >= 2 && IsSep(path[0]) && IsSep(path[1]);
}

std::wstring AddLongPathPrefix(std::wstring_view canonical) {
  if (canonical.empty()) return {};
  // The two leading backslashes give way to the prefix, so "\\s\h" becomes "\\?\UNC\s\h".
  if (canonical[0] == L'\\') return L"\\\\?\\UNC\\" + std::wstring(canonical.substr(2));
  return L"\\\\?\\" + std::wstring(canonical);
}

std::wstring ToApiPath(std::wstring_view path, std::wstring_view currentDir) {
  return AddLongPathPrefix(CanonicalPath(path, currentDir));
}

std::wstring ApiPathOf(std::wstring_view path) {
  if (!IsAbsolutePathText(path)) return {};
  // Canonical text reads back as itself when taken literally; canonicalising
  // it again would cut a last name's trailing dots and blanks.
  const std::wstring literal = AddLongPathPrefix(path);
  // "C:\a." passes this test and keeps its dot, while "C:/a" reads back as "C:\a" and takes the
  // normal route. Text already prefixed with "\\?\" fails it too, since "?" is refused as a server
  // name, and so does not get a second prefix.
  if (CanonicalPath(literal) == path) return literal;
  return ToApiPath(path);
}

}  // namespace shell
