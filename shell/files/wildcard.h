#pragma once
// Name matching of the file walkers and the junk scanner. Portable.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The whole text against the whole pattern: "*" any run (also none), "?"
// exactly one character, anything else itself; letters compared upper-cased
// on both sides. Work is linear in the text for a fixed pattern: only the
// last star is ever backtracked. `steps`, when given, receives the number of
// comparisons made.
bool WildcardMatch(std::wstring_view pattern, std::wstring_view text, uint64_t* steps = nullptr);
// The first pattern that matches wins; an empty list matches nothing.
bool MatchesAnyWildcard(std::wstring_view name, const std::vector<std::wstring>& patterns);
// True when the mask is 0 or shares a bit with the attributes.
inline bool MatchAttrMask(uint32_t attributes, uint32_t mask) { return mask == 0 || (attributes & mask) != 0; }
// The simple upper-case form the matcher compares: ASCII, Latin-1, Greek and
// Cyrillic letters; every other character as it is (the same on both builds).
wchar_t WildcardUpper(wchar_t c);

}  // namespace shell
