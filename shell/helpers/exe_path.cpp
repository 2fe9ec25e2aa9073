#include "shell/helpers/exe_path.h"

#include <vector>

#include "base/text.h"
using namespace base;

namespace shell {

namespace {

class Parser {
 public:
  Parser(const TExePathEnv& env, bool wow64) : env_(env), wow64_(wow64) {}

  uint32_t Attr(const std::wstring& path) const {
    uint32_t a = env_.Attributes ? env_.Attributes(path) : kNoFileAttributes;
    if (a == kNoFileAttributes && wow64_ && !env_.SystemFolder.empty() && !env_.SysWow64Folder.empty() &&
        path.size() >= env_.SystemFolder.size() &&
        AsciiSameText(std::wstring_view(path).substr(0, env_.SystemFolder.size()), env_.SystemFolder) &&
        (path.size() == env_.SystemFolder.size() || path[env_.SystemFolder.size()] == L'\\' ||
         path[env_.SystemFolder.size()] == L'/')) {
      a = env_.Attributes(env_.SysWow64Folder + path.substr(env_.SystemFolder.size()));
    }
    return a;
  }
  bool IsDir(const std::wstring& p) const {
    uint32_t a = Attr(p);
    return a != kNoFileAttributes && (a & kAttrDirectory);
  }
  bool IsFile(const std::wstring& p, bool tryExe) const {
    uint32_t a = Attr(p);
    if (a != kNoFileAttributes && !(a & kAttrDirectory)) return true;
    if (!tryExe) return false;
    a = Attr(p + L".Exe");
    return a != kNoFileAttributes && !(a & kAttrDirectory);
  }
  bool Exists(const std::wstring& p) const { return Attr(p) != kNoFileAttributes; }

 private:
  const TExePathEnv& env_;
  bool wow64_;
};

bool IsSlash(wchar_t c) { return c == L'/' || c == L'\\'; }

// 1-based character access; 0 outside the text.
wchar_t At(const std::wstring& s, int i) { return (i >= 1 && i <= static_cast<int>(s.size())) ? s[i - 1] : 0; }

std::wstring Sub(const std::wstring& s, int from, int to) {
  if (from < 1) from = 1;
  if (to > static_cast<int>(s.size())) to = static_cast<int>(s.size());
  if (to < from) return {};
  return s.substr(from - 1, to - from + 1);
}

}  // namespace

bool ExtractExePathWith(const TExePathEnv& env, std::wstring& text, int& first, int& last, bool allowSecondDrive,
                        bool wow64) {
  Parser probe(env, wow64);
  auto pos = [&](std::wstring_view what, int from) -> int {
    size_t p = text.find(what, from > 0 ? from - 1 : 0);
    return p == std::wstring::npos ? 0 : static_cast<int>(p) + 1;
  };
  first = pos(L":\\", 1);
  last = static_cast<int>(text.size());
  bool result = false;
  bool percent = false;
  // Where no path is located the positions say so (0, 0): a caller takes
  // the text from first to last as the path, and the ":" of a drive the
  // system lacks ("\"C:\x.exe\"" with no C:) must not become one.
  auto none = [&] {
    first = 0;
    last = 0;
    return false;
  };
  if (first == 0) {
    first = pos(L"%", 1);
    percent = first != 0;
  } else if (!allowSecondDrive && pos(L":\\", first + 2) != 0) {
    return none();
  }
  if (first == 0) return none();

  if (percent) {
    const auto& folders = wow64 ? env.SpecialFolders32 : env.SpecialFolders;
    bool found = false;
    for (const auto& [name, folder] : folders) {
      if (text.size() >= name.size() && AsciiSameText(std::wstring_view(text).substr(0, name.size()), name)) {
        text.replace(0, name.size(), folder);
        found = true;
        break;
      }
    }
    first = 1;
    if (!found) return false;
    // The replacement changed the length; the path may run to the new end.
    last = static_cast<int>(text.size());
  } else {
    if (first < 2 || env.DriveLetters.find(At(text, first - 1)) == std::wstring::npos || At(text, first - 1) == 0)
      return none();
    first -= 1;
  }

  int n = static_cast<int>(text.size());
  if (probe.Exists(Sub(text, first, n))) {
    static const std::wstring kTrail = L"\"*/:<>?\\|";
    while (last >= first && kTrail.find(At(text, last)) != std::wstring::npos) --last;
    return false;
  }

  // A folder followed by a blank ("C:\Program Files" in "C:\Program Files
  // (x86)\...") is remembered rather than taken at once: the scan goes on,
  // and only when it finds no program further on does the folder stand.
  int folderLast = 0;
  auto done = [&](bool invalid) {
    if (invalid && folderLast) {
      last = folderLast;
      return false;
    }
    return invalid;
  };
  for (int i = first + 2; i - first <= 260 && i <= static_cast<int>(text.size()); ++i) {
    n = static_cast<int>(text.size());
    last = i;
    bool atEnd = i >= first + 260 || i >= n;
    wchar_t c = At(text, i);
    if (IsSlash(c)) {
      if (IsSlash(At(text, i - 1))) continue;
      std::wstring p = Sub(text, first, i - 1);
      bool isDir = probe.IsDir(p);
      bool isFile = probe.IsFile(p, c == L'/');
      last = i - 1;
      result = !isDir && !isFile;
      if (isFile || atEnd || !isDir) return done(result);
    } else if (c == L'.') {
      if (IsSlash(At(text, i - 1)) && At(text, i + 1) == L'.' && IsSlash(At(text, i + 2))) {
        // "\..\" steps back over the part before it (never past the
        // drive's root), so "System32\..\..\Windows" reaches the Windows
        // folder; the scan goes on at the separator that now follows.
        int from = i - 1;  // the separator before ".."
        if (from > first + 2) {
          from = i - 2;
          while (from > first + 2 && !IsSlash(At(text, from))) --from;
        }
        text.erase(static_cast<size_t>(from - 1), static_cast<size_t>(i + 2 - from));
        i = from - 1;
        continue;
      }
    } else if (c == L'"' || c == L'*' || c == L':' || c == L'<' || c == L'>' || c == L'?' || c == L'|') {
      last = i - 1;
      break;
    } else if ((c == L' ' || c == L',') && At(text, i - 1) != c) {
      std::wstring p = Sub(text, first, i - 1);
      bool isFile = probe.IsFile(p, true);
      bool isDir = !isFile && probe.IsDir(p);
      last = i - 1;
      result = atEnd && !isFile && !isDir;
      if (isDir && !atEnd) {
        folderLast = last;
        continue;
      }
      if (isFile || atEnd || isDir) return done(result);
    }
  }
  std::wstring p = Sub(text, first, last);
  return done(!probe.IsDir(p) && !probe.IsFile(p, true));
}

namespace {

enum class TPathPart { NoPath, Present, Missing };

TPathPart JudgePathPart(const TExePathEnv& env, std::wstring_view text, bool wow64) {
  std::wstring part(text);
  // The parser knows a special folder's name only at the start.
  if (part.size() > 1 && part[0] == L'"' && part[1] == L'%') part.erase(0, 1);
  if (part.find(L":\\") == std::wstring::npos && part.find(L'%') == std::wstring::npos) return TPathPart::NoPath;
  int first = 0, last = 0;
  if (ExtractExePathWith(env, part, first, last, false, wow64)) return TPathPart::Missing;
  // A name the table does not know ("%MyTool%\x") stops at position 1:
  // nothing is known of it, so it is taken as there.
  return first == 0 ? TPathPart::NoPath : TPathPart::Present;
}

std::wstring_view TrimBlanks(std::wstring_view s) {
  const size_t from = s.find_first_not_of(L" \t");
  if (from == std::wstring_view::npos) return {};
  return s.substr(from, s.find_last_not_of(L" \t") - from + 1);
}

}  // namespace

bool NamesMissingPath(const TExePathEnv& env, std::wstring_view text, bool wow64) {
  if (text.find(L';') == std::wstring_view::npos)
    return JudgePathPart(env, TrimBlanks(text), wow64) == TPathPart::Missing;
  std::vector<std::wstring_view> parts;
  for (size_t start = 0;;) {
    const size_t cut = text.find(L';', start);
    const std::wstring_view part = TrimBlanks(text.substr(start, cut == std::wstring_view::npos ? cut : cut - start));
    if (!part.empty()) parts.push_back(part);
    if (cut == std::wstring_view::npos) break;
    start = cut + 1;
  }
  if (parts.empty()) return false;
  bool allPaths = true;
  for (const std::wstring_view part : parts) {
    const TPathPart judged = JudgePathPart(env, part, wow64);
    if (judged == TPathPart::Present) return false;
    allPaths = allPaths && judged == TPathPart::Missing;
  }
  if (allPaths) return true;
  return JudgePathPart(env, TrimBlanks(text), wow64) == TPathPart::Missing;
}

}  // namespace shell
