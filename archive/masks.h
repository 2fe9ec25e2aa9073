#pragma once
// Wildcard masks of the archive library: "*" any run of characters (also
// across folders), "?" one character, everything else literal, compared
// without regard to ASCII case. A mask ending in "." also matches names
// without an extension.
#include <string>
#include <vector>

namespace arc {

class TInternalMask {
 public:
  explicit TInternalMask(const std::wstring& mask);
  bool Matches(const std::wstring& name) const;

 private:
  struct Element {
    bool starBefore;
    bool any;    // "?"
    wchar_t ch;  // upper case; 0 = end of name
  };
  std::vector<Element> elements_;
  bool trailingDot_ = false;
};

bool MaskMatches(const std::wstring& name, const std::wstring& mask);

// A set of masks a name is tested against; any one matching is enough.
using TMaskSet = std::vector<TInternalMask>;
// One mask per line; an empty line or "*.*" becomes "*", also in `lines`.
TMaskSet MaskSetFromList(std::vector<std::wstring>& lines);
// A comma-separated list ("*.txt, *.doc"): blanks in front of a mask are
// dropped, others kept; every piece closed by a comma counts, also an empty
// one, and the last piece counts when it holds more than blanks.
TMaskSet MaskSetFromText(const std::wstring& text);
bool MaskSetMatches(const TMaskSet& set, const std::wstring& name);
// Any mask of the list matches; an empty line or "*.*" counts as "*".
bool MaskListMatches(const std::wstring& name, const std::vector<std::wstring>& masks);

// Entry selection of the extractor and the directory reader. `name` is an
// entry name with "/" or "\" separators.
bool MatchesFileSpec(const std::wstring& name, const std::vector<std::wstring>& fileSpec, bool recurseDirs,
                     const std::vector<std::wstring>& excludeSpec);

}  // namespace arc
