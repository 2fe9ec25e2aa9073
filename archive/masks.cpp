/*
 * Compiles a wildcard mask into elements once, tests names against it, and builds entry selection
 * on top. A star is no element of its own but a mark on the element after it; Matches turns the
 * elements back into tokens and scans them with one point of return. MatchesFileSpec adds folders,
 * exclusions and names without a dot.
 */
#include "archive/masks.h"

namespace arc {

namespace {
// Folds a to z only; any other letter matches just itself.
wchar_t Up(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

std::wstring Slashes(std::wstring s) {
  for (auto& c : s)
    if (c == L'\\') c = L'/';
  return s;
}
std::wstring FolderPart(const std::wstring& s) {
  size_t p = s.rfind(L'/');
  return p == std::wstring::npos ? std::wstring() : s.substr(0, p + 1);
}
std::wstring FilePart(const std::wstring& s) {
  size_t p = s.rfind(L'/');
  return p == std::wstring::npos ? s : s.substr(p + 1);
}
bool SameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Up(a[i]) != Up(b[i])) return false;
  return true;
}
}  // namespace

TInternalMask::TInternalMask(const std::wstring& mask) {
  bool star = false;
  for (wchar_t c : mask) {
    if (c == L'*') {
      star = true;
    } else if (c == L'?') {
      if (star) continue;  // "*?" matches what "*" alone matches
      elements_.push_back({star, true, 0});
      star = false;
    } else {
      elements_.push_back({star, false, Up(c)});
      star = false;
    }
  }
  // The end element keeps a star that closes the mask: "a*" becomes the letter A and an end with
  // its star set.
  elements_.push_back({star, false, 0});
  trailingDot_ = !mask.empty() && mask.back() == L'.';
}

bool TInternalMask::Matches(const std::wstring& nameIn) const {
  std::wstring name = nameIn;
  if (trailingDot_ && name.find(L'.') == std::wstring::npos) name += L'.';
  // Tokens: -1 star, -2 any character, else the literal; the terminator
  // element only contributes its pending star.
  std::vector<long> tok;
  for (const Element& el : elements_) {
    if (el.starBefore) tok.push_back(-1);
    if (el.any)
      tok.push_back(-2);
    else if (el.ch != 0)
      tok.push_back(static_cast<long>(el.ch));
  }
  const size_t n = name.size(), P = tok.size();
  size_t p = 0, i = 0, starP = SIZE_MAX, starI = 0;
  while (i < n) {
    if (p < P && (tok[p] == -2 || (tok[p] >= 0 && static_cast<long>(Up(name[i])) == tok[p]))) {
      ++p;
      ++i;
    } else if (p < P && tok[p] == -1) {
      // The star first takes nothing, and its place is remembered. Each later mismatch lets it
      // take one character more: "a*b" on "axbb" steps over x, matches the first b, finds a
      // character left over and moves on to the last b.
      starP = p++;
      starI = i;
    } else if (starP != SIZE_MAX) {
      p = starP + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (p < P && tok[p] == -1) ++p;
  return p == P;
}

bool MaskMatches(const std::wstring& name, const std::wstring& mask) { return TInternalMask(mask).Matches(name); }

TMaskSet MaskSetFromList(std::vector<std::wstring>& lines) {
  TMaskSet set;
  set.reserve(lines.size());
  for (auto& line : lines) {
    if (line.empty() || line == L"*.*") line = L"*";
    set.emplace_back(line);
  }
  return set;
}

TMaskSet MaskSetFromText(const std::wstring& text) {
  TMaskSet set;
  std::wstring piece;
  for (wchar_t c : text) {
    if (c == L',') {
      // An empty piece gives a mask that matches only an empty name; it does not become "*" here.
      set.emplace_back(piece);
      piece.clear();
    } else if (c != L' ' || !piece.empty()) {
      piece += c;
    }
  }
  if (!piece.empty()) set.emplace_back(piece);
  return set;
}

bool MaskSetMatches(const TMaskSet& set, const std::wstring& name) {
  for (const auto& m : set)
    if (m.Matches(name)) return true;
  return false;
}

bool MaskListMatches(const std::wstring& name, const std::vector<std::wstring>& masks) {
  for (const auto& m : masks) {
    const std::wstring& mask = (m.empty() || m == L"*.*") ? std::wstring(L"*") : m;
    if (MaskMatches(name, mask)) return true;
  }
  return false;
}

bool MatchesFileSpec(const std::wstring& nameIn, const std::vector<std::wstring>& fileSpec, bool recurseDirs,
                     const std::vector<std::wstring>& excludeSpec) {
  const std::wstring name = Slashes(nameIn);
  const std::wstring nameDir = FolderPart(name);
  for (const auto& line : fileSpec) {
    if (line.empty()) continue;
    if (!excludeSpec.empty()) {
      // An exclusion outranks the spec lines, even one that equals the name.
      for (const auto& x : excludeSpec)
        if (!x.empty() && MaskMatches(name, Slashes(x))) return false;
    }
    std::wstring spec = Slashes(line);
    if (SameText(spec, name)) return true;
    std::wstring specDir = FolderPart(spec);
    std::wstring tested;
    if (!recurseDirs) {
      if (!SameText(nameDir, specDir)) continue;
      tested = name;
    } else {
      tested = specDir.empty() ? FilePart(name) : name;
    }
    if (MaskMatches(tested, spec)) return true;
    std::wstring t2 = tested, s2 = spec;
    // Second try with a dot added where the file part has none, so "*.*" also takes "readme".
    if (FilePart(t2).find(L'.') == std::wstring::npos) t2 += L'.';
    if (FilePart(s2).find(L'.') == std::wstring::npos) s2 += L'.';
    if (MaskMatches(t2, s2)) return true;
  }
  return false;
}

}  // namespace arc
