#pragma once
// Matching of registry and shortcut text against the program's related
// names. A name matches only on a path boundary: the character before it is
// the text's start or no letter or digit, the one after it is the text's end,
// "\", "/" or a double quote, or, for a name that is a file, a blank or ",".
// So "C:\Program Files\Foo" never matches "C:\Program Files\FooBar\x.exe".
// Case is ignored as base::ScanFold ignores it (base/path_text.h, where the
// path comparisons the scanner makes live too). Portable.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace guard {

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
  // Whether name `index` begins `foldedText` (ScanFold'ed) and ends on a
  // boundary there: the text is a path at or below that name, not one that
  // merely mentions it.
  bool BeginsFolded(size_t index, std::wstring_view foldedText) const;
  // The first name (in list order) that begins `path`; -1 when none.
  int FirstBeginning(std::wstring_view path) const;

 private:
  bool EndsOnBoundary(size_t index, std::wstring_view text, size_t end) const;

  std::vector<std::wstring> original_;
  std::vector<std::wstring> names_;  // folded
  std::vector<bool> isFile_;
};

}  // namespace guard
