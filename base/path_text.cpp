/*
 * Splits, joins and compares Windows paths as text. PathRootLength marks the part that
 * ExcludeTrailingPathDelimiter and JoinPath must leave alone, while NameStart finds where the name
 * begins for the functions that extract or change a part. Names are compared through ScanFoldChar,
 * which looks a unit up in kUpcaseRuns; ScanFold, SameScanText and PathHasPrefix rest on it.
 * PathHasPrefix first reduces both paths to a TContainable, so that the plain and the API form of
 * one path meet in the same shape.
 */
#include "base/path_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace base {

namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Index just past the separator that ends the component starting at `from`,
// or the path's length when the component is the last one.
size_t PastComponent(std::wstring_view p, size_t from) {
  while (from < p.size() && !IsPathDelimiter(p[from])) ++from;
  // Two calls in a row step over server and share: in "\\server\share\x" a start of 2 gives 9, and
  // 9 gives 15.
  return from < p.size() ? from + 1 : p.size();
}

// Start of the name part: after the last separator or drive colon.
size_t NameStart(std::wstring_view p) {
  // The colon ends the search too, so "C:x.txt" splits into "C:" and "x.txt". A path that ends in
  // a separator has an empty name.
  size_t i = p.size();
  while (i > 0 && !IsPathDelimiter(p[i - 1]) && p[i - 1] != L':') --i;
  return i;
}

}  // namespace

bool IsPathDelimiter(wchar_t c) { return c == L'\\' || c == L'/'; }

// The order of the tests matters: "\\?\" also begins with two separators, and a share with one, so
// a more general test placed earlier would take the longer forms for itself. A share cut short,
// such as "\\server", is root as a whole.
size_t PathRootLength(std::wstring_view p) {
  const size_t n = p.size();
  if (n >= 4 && IsPathDelimiter(p[0]) && IsPathDelimiter(p[1]) && (p[2] == L'?' || p[2] == L'.') &&
      IsPathDelimiter(p[3])) {
    // Extended form: \\?\C:\ or \\?\UNC\server\share\ or \\?\Volume{..}\.
    std::wstring_view rest = p.substr(4);
    // "\\?\C:\dir" has a root of 7, the prefix of 4 plus "C:\"; "\\?\C:" has one of 6.
    if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == L':')
      return 4 + (rest.size() >= 3 && IsPathDelimiter(rest[2]) ? 3 : 2);
    // Index 8 is where the server's name starts, after the prefix of 4 and "UNC\".
    if (rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') && (rest[1] == L'N' || rest[1] == L'n') &&
        (rest[2] == L'C' || rest[2] == L'c') && IsPathDelimiter(rest[3]))
      return PastComponent(p, PastComponent(p, 8));
    return PastComponent(p, 4);
  }
  if (n >= 2 && IsPathDelimiter(p[0]) && IsPathDelimiter(p[1])) return PastComponent(p, PastComponent(p, 2));
  // "C:name" is relative to the drive's current folder, so its root is only the 2 characters "C:".
  if (n >= 2 && IsDriveLetter(p[0]) && p[1] == L':') return n >= 3 && IsPathDelimiter(p[2]) ? 3 : 2;
  if (n >= 1 && IsPathDelimiter(p[0])) return 1;
  return 0;
}

// The root is never longer than the path, so the test holds when both lengths are equal. An empty
// path has to be excluded, as its root length of 0 would match too.
bool IsRootPath(std::wstring_view path) { return !path.empty() && path.size() <= PathRootLength(path); }

std::wstring ExtractFilePath(std::wstring_view path) { return std::wstring(path.substr(0, NameStart(path))); }

// "C:\dir\a.txt" gives "C:\dir", but "C:\a.txt" gives "C:\", because the root keeps its separator.
std::wstring ExtractFileDir(std::wstring_view path) { return ExcludeTrailingPathDelimiter(ExtractFilePath(path)); }

std::wstring ExtractFileName(std::wstring_view path) { return std::wstring(path.substr(NameStart(path))); }

// The last dot counts only inside the name: in "C:\a.b\file" it lies before `start`, so the result
// is empty. A name such as ".cfg" is all extension.
std::wstring ExtractFileExt(std::wstring_view path) {
  const size_t start = NameStart(path);
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring_view::npos || dot < start) return {};
  return std::wstring(path.substr(dot));
}

// `ext` must bring its own dot, as none is added here. When the name has no extension, `dot` moves
// to the end of the path and `ext` is simply appended.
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

// Takes one separator at most, unlike StripTrailingBackslashes: "C:\dir\\" gives "C:\dir\".
std::wstring ExcludeTrailingPathDelimiter(std::wstring_view path) {
  if (path.empty() || !IsPathDelimiter(path.back()) || path.size() <= PathRootLength(path)) return std::wstring(path);
  return std::wstring(path.substr(0, path.size() - 1));
}

std::wstring StripTrailingBackslashes(std::wstring_view text, TRootBackslash root) {
  // A drive root keeps its backslash in the API form too: "\\?\C:\" without
  // it would name the drive's current folder.
  size_t floor = 0;
  if (root == TRootBackslash::Keep) {
    const bool apiDrive = text.size() >= 7 && text[0] == L'\\' && text[1] == L'\\' &&
                          (text[2] == L'?' || text[2] == L'.') && text[3] == L'\\' && IsDriveLetter(text[4]) &&
                          text[5] == L':' && text[6] == L'\\';
    // 7 covers "\\?\C:\" and 3 covers "C:\"; the loop below stops at that length even if a
    // backslash is still last.
    floor = apiDrive ? 7 : 3;
  }
  while (text.size() > floor && text.back() == L'\\') text.remove_suffix(1);
  return std::wstring(text);
}

std::vector<std::wstring_view> SplitAtBackslashes(std::wstring_view text) {
  std::vector<std::wstring_view> names;
  // The piece is pushed before the test for the end, so the result holds at least one name: an
  // empty text gives one empty name.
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
  // Measured before trimming, so that "C:\\" shrinks to "C:\" and no further.
  const size_t root = PathRootLength(folder);
  while (folder.size() > root && IsPathDelimiter(folder.back())) folder.remove_suffix(1);
  std::wstring out(folder);
  // A root such as "C:\" already ends in a separator. An empty folder gets none, since that would
  // turn a relative name into one at the root of the current drive.
  if (!out.empty() && !IsPathDelimiter(out.back())) out.push_back(L'\\');
  out.append(name);
  return out;
}

namespace {

// The system's upcase table, the one a volume's names are compared by, as
// runs of code units: from `first` to `last`, every `step`th unit is upper-
// cased by adding `delta`. It holds each lower-case letter of the BMP whose
// simple upper case turns back into it when lower-cased, and nothing else:
// no title-case letters, no compatibility forms ("µ", "ı", "ſ" and "ς" keep
// themselves), no letter outside the BMP (its surrogates keep themselves),
// no case mapping that takes more than one unit ("ß" stays "ß", never "SS").
// Taken from the system's RtlUpcaseUnicodeChar, with which a test under Wine
// compares every code unit.
struct TUpcaseRun {
  uint16_t first, last;
  // Needs more than 16 bits: 42319 and -38864 are outside the signed 16-bit range.
  int32_t delta;
  // 2 where capitals and small letters alternate, so that the capitals between `first` and `last`
  // are passed over.
  uint8_t step;
};
// The runs must stay in ascending order without overlaps, because ScanFoldChar finds its run by a
// binary search on `last`.
constexpr TUpcaseRun kUpcaseRuns[] = {
    {0x0061, 0x007A, -32, 1},    {0x00E0, 0x00F6, -32, 1},   {0x00F8, 0x00FE, -32, 1},    {0x00FF, 0x00FF, 121, 1},
    {0x0101, 0x012F, -1, 2},     {0x0133, 0x0137, -1, 2},    {0x013A, 0x0148, -1, 2},     {0x014B, 0x0177, -1, 2},
    {0x017A, 0x017E, -1, 2},     {0x0180, 0x0180, 195, 1},   {0x0183, 0x0185, -1, 2},     {0x0188, 0x0188, -1, 1},
    {0x018C, 0x018C, -1, 1},     {0x0192, 0x0192, -1, 1},    {0x0195, 0x0195, 97, 1},     {0x0199, 0x0199, -1, 1},
    {0x019A, 0x019A, 163, 1},    {0x019E, 0x019E, 130, 1},   {0x01A1, 0x01A5, -1, 2},     {0x01A8, 0x01A8, -1, 1},
    {0x01AD, 0x01AD, -1, 1},     {0x01B0, 0x01B0, -1, 1},    {0x01B4, 0x01B6, -1, 2},     {0x01B9, 0x01B9, -1, 1},
    {0x01BD, 0x01BD, -1, 1},     {0x01BF, 0x01BF, 56, 1},    {0x01C6, 0x01C6, -2, 1},     {0x01C9, 0x01C9, -2, 1},
    {0x01CC, 0x01CC, -2, 1},     {0x01CE, 0x01DC, -1, 2},    {0x01DD, 0x01DD, -79, 1},    {0x01DF, 0x01EF, -1, 2},
    {0x01F3, 0x01F3, -2, 1},     {0x01F5, 0x01F5, -1, 1},    {0x01F9, 0x021F, -1, 2},     {0x0223, 0x0233, -1, 2},
    {0x023C, 0x023C, -1, 1},     {0x023F, 0x0240, 10815, 1}, {0x0242, 0x0242, -1, 1},     {0x0247, 0x024F, -1, 2},
    {0x0250, 0x0250, 10783, 1},  {0x0251, 0x0251, 10780, 1}, {0x0252, 0x0252, 10782, 1},  {0x0253, 0x0253, -210, 1},
    {0x0254, 0x0254, -206, 1},   {0x0256, 0x0257, -205, 1},  {0x0259, 0x0259, -202, 1},   {0x025B, 0x025B, -203, 1},
    {0x025C, 0x025C, 42319, 1},  {0x0260, 0x0260, -205, 1},  {0x0261, 0x0261, 42315, 1},  {0x0263, 0x0263, -207, 1},
    {0x0265, 0x0265, 42280, 1},  {0x0266, 0x0266, 42308, 1}, {0x0268, 0x0268, -209, 1},   {0x0269, 0x0269, -211, 1},
    {0x026A, 0x026A, 42308, 1},  {0x026B, 0x026B, 10743, 1}, {0x026C, 0x026C, 42305, 1},  {0x026F, 0x026F, -211, 1},
    {0x0271, 0x0271, 10749, 1},  {0x0272, 0x0272, -213, 1},  {0x0275, 0x0275, -214, 1},   {0x027D, 0x027D, 10727, 1},
    {0x0280, 0x0280, -218, 1},   {0x0282, 0x0282, 42307, 1}, {0x0283, 0x0283, -218, 1},   {0x0287, 0x0287, 42282, 1},
    {0x0288, 0x0288, -218, 1},   {0x0289, 0x0289, -69, 1},   {0x028A, 0x028B, -217, 1},   {0x028C, 0x028C, -71, 1},
    {0x0292, 0x0292, -219, 1},   {0x029D, 0x029D, 42261, 1}, {0x029E, 0x029E, 42258, 1},  {0x0371, 0x0373, -1, 2},
    {0x0377, 0x0377, -1, 1},     {0x037B, 0x037D, 130, 1},   {0x03AC, 0x03AC, -38, 1},    {0x03AD, 0x03AF, -37, 1},
    {0x03B1, 0x03C1, -32, 1},    {0x03C3, 0x03CB, -32, 1},   {0x03CC, 0x03CC, -64, 1},    {0x03CD, 0x03CE, -63, 1},
    {0x03D7, 0x03D7, -8, 1},     {0x03D9, 0x03EF, -1, 2},    {0x03F2, 0x03F2, 7, 1},      {0x03F3, 0x03F3, -116, 1},
    {0x03F8, 0x03F8, -1, 1},     {0x03FB, 0x03FB, -1, 1},    {0x0430, 0x044F, -32, 1},    {0x0450, 0x045F, -80, 1},
    {0x0461, 0x0481, -1, 2},     {0x048B, 0x04BF, -1, 2},    {0x04C2, 0x04CE, -1, 2},     {0x04CF, 0x04CF, -15, 1},
    {0x04D1, 0x052F, -1, 2},     {0x0561, 0x0586, -48, 1},   {0x10D0, 0x10FA, 3008, 1},   {0x10FD, 0x10FF, 3008, 1},
    {0x13F8, 0x13FD, -8, 1},     {0x1D79, 0x1D79, 35332, 1}, {0x1D7D, 0x1D7D, 3814, 1},   {0x1D8E, 0x1D8E, 35384, 1},
    {0x1E01, 0x1E95, -1, 2},     {0x1EA1, 0x1EFF, -1, 2},    {0x1F00, 0x1F07, 8, 1},      {0x1F10, 0x1F15, 8, 1},
    {0x1F20, 0x1F27, 8, 1},      {0x1F30, 0x1F37, 8, 1},     {0x1F40, 0x1F45, 8, 1},      {0x1F51, 0x1F57, 8, 2},
    {0x1F60, 0x1F67, 8, 1},      {0x1F70, 0x1F71, 74, 1},    {0x1F72, 0x1F75, 86, 1},     {0x1F76, 0x1F77, 100, 1},
    {0x1F78, 0x1F79, 128, 1},    {0x1F7A, 0x1F7B, 112, 1},   {0x1F7C, 0x1F7D, 126, 1},    {0x1F80, 0x1F87, 8, 1},
    {0x1F90, 0x1F97, 8, 1},      {0x1FA0, 0x1FA7, 8, 1},     {0x1FB0, 0x1FB1, 8, 1},      {0x1FB3, 0x1FB3, 9, 1},
    {0x1FC3, 0x1FC3, 9, 1},      {0x1FD0, 0x1FD1, 8, 1},     {0x1FE0, 0x1FE1, 8, 1},      {0x1FE5, 0x1FE5, 7, 1},
    {0x1FF3, 0x1FF3, 9, 1},      {0x214E, 0x214E, -28, 1},   {0x2170, 0x217F, -16, 1},    {0x2184, 0x2184, -1, 1},
    {0x24D0, 0x24E9, -26, 1},    {0x2C30, 0x2C5F, -48, 1},   {0x2C61, 0x2C61, -1, 1},     {0x2C65, 0x2C65, -10795, 1},
    {0x2C66, 0x2C66, -10792, 1}, {0x2C68, 0x2C6C, -1, 2},    {0x2C73, 0x2C73, -1, 1},     {0x2C76, 0x2C76, -1, 1},
    {0x2C81, 0x2CE3, -1, 2},     {0x2CEC, 0x2CEE, -1, 2},    {0x2CF3, 0x2CF3, -1, 1},     {0x2D00, 0x2D25, -7264, 1},
    {0x2D27, 0x2D27, -7264, 1},  {0x2D2D, 0x2D2D, -7264, 1}, {0xA641, 0xA66D, -1, 2},     {0xA681, 0xA69B, -1, 2},
    {0xA723, 0xA72F, -1, 2},     {0xA733, 0xA76F, -1, 2},    {0xA77A, 0xA77C, -1, 2},     {0xA77F, 0xA787, -1, 2},
    {0xA78C, 0xA78C, -1, 1},     {0xA791, 0xA793, -1, 2},    {0xA794, 0xA794, 48, 1},     {0xA797, 0xA7A9, -1, 2},
    {0xA7B5, 0xA7C3, -1, 2},     {0xA7C8, 0xA7CA, -1, 2},    {0xA7D1, 0xA7D1, -1, 1},     {0xA7D7, 0xA7D9, -1, 2},
    {0xA7F6, 0xA7F6, -1, 1},     {0xAB53, 0xAB53, -928, 1},  {0xAB70, 0xABBF, -38864, 1}, {0xFF41, 0xFF5A, -32, 1},
};

}  // namespace

wchar_t ScanFoldChar(wchar_t c) {
  // Answers ASCII without the search; the first run of the table would give the same result.
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  // A unit beyond the BMP (natively, where wchar_t has 32 bits) lies past
  // the last run and keeps itself.
  const uint32_t u = static_cast<uint32_t>(c);
  // Finds the first run that does not end before u. No other run can hold u, but this one may
  // still start after it.
  const auto* run = std::lower_bound(std::begin(kUpcaseRuns), std::end(kUpcaseRuns), u,
                                     [](const TUpcaseRun& r, uint32_t v) { return r.last < v; });
  // 0x0101 is 0 units from the start of its run and becomes 0x0100. 0x0102 is 1 unit away, no
  // multiple of the step 2, and keeps itself.
  if (run == std::end(kUpcaseRuns) || u < run->first || (u - run->first) % run->step != 0) return c;
  return static_cast<wchar_t>(static_cast<int32_t>(u) + run->delta);
}

std::wstring ScanFold(std::wstring_view text) {
  std::wstring out(text);
  for (auto& c : out) c = ScanFoldChar(c);
  return out;
}

bool SameScanText(std::wstring_view a, std::wstring_view b) {
  // Folding replaces one unit by one unit, so texts of different lengths can't be the same.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ScanFoldChar(a[i]) != ScanFoldChar(b[i])) return false;
  return true;
}

namespace {

// A path as the containment rule reads it: a share's path ("\\server\share"
// or "\\?\UNC\server\share") marked and read from its server's name on, a
// drive path without its "\\?\" or "\\.\", other device paths as written,
// and no separator at the end but a drive root's own.
struct TContainable {
  // Tells "\\server\share" from the relative path "server\share", as both have the same body.
  bool share = false;
  // A view into the text given to Containable, which must outlive it.
  std::wstring_view body;
};

// "\\?\UNC\server\share\" loses its first 8 characters and "\\server\share" its first 2, and both
// end up as the body "server\share" with `share` set. "\\?\C:\dir" becomes "C:\dir".
TContainable Containable(std::wstring_view p) {
  TContainable c;
  const bool twoSeparators = p.size() >= 2 && IsPathDelimiter(p[0]) && IsPathDelimiter(p[1]);
  if (twoSeparators && p.size() >= 4 && (p[2] == L'?' || p[2] == L'.') && IsPathDelimiter(p[3])) {
    const std::wstring_view rest = p.substr(4);
    if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == L':') {
      p = rest;
    } else if (rest.size() >= 4 && SameScanText(rest.substr(0, 3), L"UNC") && IsPathDelimiter(rest[3])) {
      c.share = true;
      p = rest.substr(4);
    }
  } else if (twoSeparators) {
    c.share = true;
    p = p.substr(2);
  }
  // Stays 0 for a share, whose body starts at the server's name and needs no separator at its end.
  // A drive root gets 3, which keeps "C:\" from shrinking to "C:".
  size_t root = 0;
  if (!c.share && p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == L':')
    root = p.size() >= 3 && IsPathDelimiter(p[2]) ? 3 : 2;
  else if (!c.share && !p.empty() && IsPathDelimiter(p[0]))
    root = 1;
  while (p.size() > root && IsPathDelimiter(p.back())) p.remove_suffix(1);
  c.body = p;
  return c;
}

// Separators are tested before folding, because "\" and "/" are different units to ScanFoldChar.
bool SamePathUnit(wchar_t a, wchar_t b) {
  return IsPathDelimiter(a) ? IsPathDelimiter(b) : ScanFoldChar(a) == ScanFoldChar(b);
}

}  // namespace

bool PathHasPrefix(std::wstring_view path, std::wstring_view folder) {
  const TContainable p = Containable(path), f = Containable(folder);
  // The length test also keeps the loop and the last line within p.body.
  if (f.body.empty() || p.share != f.share || p.body.size() < f.body.size()) return false;
  for (size_t i = 0; i < f.body.size(); ++i)
    if (!SamePathUnit(p.body[i], f.body[i])) return false;
  // The match must end on a name boundary: both bodies have the same length, the folder is a root
  // that ends in its own separator, or the path goes on with a separator. For "C:\Foobar" in
  // "C:\Foo" the next unit is "b", so the answer is false.
  return p.body.size() == f.body.size() || IsPathDelimiter(f.body.back()) || IsPathDelimiter(p.body[f.body.size()]);
}

bool PathIsBelow(std::wstring_view path, std::wstring_view folder) {
  // If each path holds the other, they are the same folder.
  return PathHasPrefix(path, folder) && !PathHasPrefix(folder, path);
}

// Differs from ExtractFileDir at a share root: "\\server\share\a.txt" gives "\\server\share" here
// and "\\server\share\" there.
std::wstring ScanFileDir(std::wstring_view path) {
  const size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring_view::npos) return {};
  // "C:\x" -> "C:\": the drive alone would mean its current folder.
  if (cut == 2 && path.size() > 1 && path[1] == L':') return std::wstring(path.substr(0, 3));
  return std::wstring(path.substr(0, cut));
}

// Relies on the canonical form and looks for "\" only. After the server's name "\\server\share"
// has one more backslash and is a root; "\\server\share\dir" has two and is not.
bool IsScanRootPath(std::wstring_view c) {
  if (c.size() <= 3 && c.size() >= 2 && c[1] == L':') return true;
  if (c.size() > 2 && c[0] == L'\\' && c[1] == L'\\') {
    const size_t server = c.find(L'\\', 2);
    return server == std::wstring_view::npos || c.find(L'\\', server + 1) == std::wstring_view::npos;
  }
  return false;
}

// The colon counts as a cut too, so "C:a.txt" gives "a.txt".
std::wstring ScanFileName(std::wstring_view path) {
  const size_t cut = path.find_last_of(L"\\/:");
  return std::wstring(cut == std::wstring_view::npos ? path : path.substr(cut + 1));
}

std::wstring ScanFileExt(std::wstring_view path) {
  // Searching the name alone keeps a dot in a folder's name from being taken for an extension.
  const std::wstring name = ScanFileName(path);
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

}  // namespace base
