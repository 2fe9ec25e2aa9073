#pragma once
// Matching of registry and shortcut text against the program's related
// names, and the path-prefix tests the scanner makes. A name matches only on
// a path boundary: the character before it is the text's start or no letter
// or digit, the one after it is the text's end, "\", "/" or a double quote,
// or, for a name that is a file, a blank or ",". So "C:\Program Files\Foo"
// never matches "C:\Program Files\FooBar\x.exe". Case is ignored the way
// the system ignores it for names (ASCII and the common European letters),
// in UTF-16 throughout. Portable.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace guard {

// Upper case for comparing names.
wchar_t ScanFoldChar(wchar_t c);
std::wstring ScanFold(std::wstring_view text);
bool SameScanText(std::wstring_view a, std::wstring_view b);

// True when `path` is `prefix` or lies below it (ignoring case): the
// character after the prefix in `path` is "\" or "/", or the prefix ends
// with a separator.
bool PathHasPrefix(std::wstring_view path, std::wstring_view prefix);

// Parts of a canonical path: the folder ("C:\" for a file in a drive root),
// the last name, the last name's extension with its dot ("" when none).
std::wstring ScanFileDir(std::wstring_view path);
std::wstring ScanFileName(std::wstring_view path);
std::wstring ScanFileExt(std::wstring_view path);

// A canonical drive root ("C:\") or share root ("\\server\share").
bool IsScanRootPath(std::wstring_view canonical);

class RelatedNameMatcher {
 public:
  RelatedNameMatcher() = default;
  // `isFile` parallel to `names` (missing entries: folders). Empty names
  // match nothing.
  RelatedNameMatcher(const std::vector<std::wstring>& names, const std::vector<bool>& isFile);

  size_t Count() const { return names_.size(); }
  const std::wstring& Name(size_t index) const { return original_[index]; }

  // Whether name `index` occurs on a boundary in `foldedText` (ScanFold'ed).
  bool MatchesFolded(size_t index, std::wstring_view foldedText) const;
  // The first name (in list order) that matches `text`; -1 when none.
  int FirstMatch(std::wstring_view text) const;

 private:
  std::vector<std::wstring> original_;
  std::vector<std::wstring> names_;  // folded
  std::vector<bool> isFile_;
};

}  // namespace guard
