/*
 * Converts text between std::wstring, used inside the program, and the byte forms at its edges:
 * UTF-8, UTF-16LE and 8-bit code pages. Encoding to UTF-8 or a code page runs through ToCodePage,
 * which reads whole code points with NextCodePoint and reports loss through an optional flag;
 * CodePageToWide is its counterpart for decoding. Both resolve page 0 first, then try UTF-8, then
 * the built-in tables, and only then the Windows converter, or throw where there is none.
 * DecodeText and EncodeText add the handling of byte order marks on top. The functions share no
 * mutable state, and the differences in wchar_t width are dealt with where code points are split
 * or joined.
 */
#include "base/text.h"

#include <array>

#include "base/exception.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace base {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// True where a wchar_t is a UTF-16 unit, so code points above U+FFFF need two of them; with a
// 32-bit wchar_t one element holds any code point.
constexpr bool kWide16 = sizeof(wchar_t) == 2;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// With 16-bit wchar_t a code point above U+FFFF becomes a surrogate pair: for U+1F600, 0x1F600 -
// 0x10000 = 0xF600, whose upper ten bits 0x3D give 0xD83D and whose lower ten bits 0x200 give
// 0xDE00.
void AppendCodePoint(std::wstring& out, char32_t cp) {
  if (kWide16 && cp > 0xFFFF) {
    cp -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

// Reads one code point from wide text, combining a surrogate pair wherever
// one appears (on 16-bit wchar_t, and natively when pairs were kept as
// separate units). A lone surrogate comes back as itself.
char32_t NextCodePoint(std::wstring_view text, size_t& i) {
  // The caller must ensure i < text.size(). At least one unit is consumed on each call, so loops
  // driven by `i` end. The step through the unsigned type keeps a signed wchar_t from being
  // sign-extended.
  char32_t c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i++]));
  if (IsHighSurrogate(c) && i < text.size()) {
    char32_t d = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
    if (IsLowSurrogate(d)) {
      ++i;
      // The reverse of the split in AppendCodePoint: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600.
      return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
    }
  }
  return c;
}

// 0x80..0xFF of the Western page; the five holes map to the C1 controls of
// the same value, as Windows itself does, so every byte survives a round trip.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Indexed by the byte minus 0x80, so the position of an entry is its meaning: the order must not
// change.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// A built-in single-byte page: bytes below 0x80 are ASCII, `high` holds the
// rest starting at `highStart`, and the bytes between 0x80 and `highStart`
// map to themselves (the Latin-1 part of 1252).
struct SingleBytePage {
  const char16_t* high;
  unsigned highStart;
  unsigned highEnd;  // exclusive
};

// Fills `page` with pointers into the constant tables above, so nothing has to be freed. On false
// `page` is left unset and must not be read.
bool BuiltInPage(unsigned codePage, SingleBytePage& page) {
  switch (codePage) {
    case 1252: page = {kCp1252High.data(), 0x80, 0xA0}; return true;
    case 437: page = {kCp437High.data(), 0x80, 0x100}; return true;
    // Latin-1 needs no table: with highStart at 0x100 no byte falls in the table range, so the
    // null `high` is never indexed and each byte stands for its own value.
    case 28591: page = {nullptr, 0x100, 0x100}; return true;
    default: return false;
  }
}

// Bytes outside highStart..highEnd are their own code point: on page 1252, 0x80 goes through the
// table to U+20AC, while 0xE9 lies past highEnd and becomes U+00E9.
char32_t SingleByteToCodePoint(const SingleBytePage& page, uint8_t b) {
  if (b >= page.highStart && b < page.highEnd) return page.high[b - page.highStart];
  return b;
}

// Returns -1 when the page has no byte for `cp`.
int CodePointToSingleByte(const SingleBytePage& page, char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (page.high) {
    for (unsigned b = page.highStart; b < page.highEnd; ++b)
      if (page.high[b - page.highStart] == cp) return static_cast<int>(b);
  }
  // A code point up to U+00FF may stand for itself only if the table does not own that byte. On
  // 1252, U+00E9 gives 0xE9, but U+0080 gives -1 because byte 0x80 is already U+20AC. On 437 the
  // table covers the whole upper half, so nothing passes here.
  if (cp <= 0xFF && (cp < page.highStart || cp >= page.highEnd)) return static_cast<int>(cp);
  return -1;
}

// Must run before a page number is compared with 65001 or the built-in pages, since the system's
// ANSI page can be one of those itself.
unsigned ResolveCodePage(unsigned codePage) {
#ifdef _WIN32
  if (codePage == 0) return GetACP();
#else
  if (codePage == 0) return 1252;
#endif
  return codePage;
}

// Being noreturn lets the conversion functions end in this call without returning a value.
[[noreturn]] void UnsupportedPage(unsigned codePage) {
  throw Exception(L"Code page " + std::to_wstring(codePage) + L" is not supported");
}

#ifdef _WIN32
std::wstring SystemPageToWide(std::string_view bytes, unsigned codePage) {
  // MultiByteToWideChar treats a length of zero as an error, so empty input has to be answered
  // before the call.
  if (bytes.empty()) return {};
  // The Windows functions take the length as an int; a larger size would not survive the cast.
  if (bytes.size() > 0x7FFFFFFF) throw Exception(L"Text too long to convert");
  // The first call, without a buffer, only measures; the second fills a string of exactly that
  // size.
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) UnsupportedPage(codePage);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

// No best fit: a character the page cannot hold must become '?', not a
// look-alike that names a different file.
std::string WideToSystemPage(std::wstring_view text, unsigned codePage, bool* lossy) {
  if (lossy) *lossy = false;
  if (text.empty()) return {};
  if (text.size() > 0x7FFFFFFF) throw Exception(L"Text too long to convert");
  BOOL usedDefault = FALSE;
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char* defaultChar = "?";
  BOOL* usedDefaultPtr = &usedDefault;
  int n = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, defaultChar,
                              usedDefaultPtr);
  // The first attempt asks for exact conversion and a loss report. Only the two errors that mean
  // the page refuses those arguments lead to a second attempt; other failures go on to the
  // exception.
  if (n <= 0 && (GetLastError() == ERROR_INVALID_FLAGS || GetLastError() == ERROR_INVALID_PARAMETER)) {
    // Stateful and symbol pages take neither flags nor a default character.
    flags = 0;
    defaultChar = nullptr;
    usedDefaultPtr = nullptr;
    n = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  }
  if (n <= 0) UnsupportedPage(codePage);
  std::string out(static_cast<size_t>(n), '\0');
  // Takes the same flags and default character as the call that gave `n`; with others the length
  // could differ from the buffer.
  WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), out.data(), n, defaultChar,
                      usedDefaultPtr);
  if (lossy) {
    // Without the used-default report, a round trip tells whether text was lost.
    *lossy = usedDefaultPtr ? usedDefault != FALSE : SystemPageToWide(out, codePage) != text;
  }
  return out;
}
#endif

// Shared by WideToUtf8, WideToCodePage and FitsCodePage. `lossy` may be null; otherwise it is
// cleared first and set once a character had to be replaced. Built-in pages are tried before the
// Windows converter, so they give the same bytes on every platform.
std::string ToCodePage(std::wstring_view text, unsigned codePage, bool* lossy) {
  codePage = ResolveCodePage(codePage);
  if (lossy) *lossy = false;
  if (codePage == 65001) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
      char32_t cp = NextCodePoint(text, i);
      // NextCodePoint has already joined proper pairs, so a surrogate seen here is unpaired.
      // AppendUtf8 writes U+FFFD for it, which is the loss recorded here; a U+FFFD already in the
      // text does not count as one.
      if ((IsSurrogate(cp) || cp > 0x10FFFF) && lossy) *lossy = true;
      AppendUtf8(out, cp);
    }
    return out;
  }
  SingleBytePage page;
  if (BuiltInPage(codePage, page)) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
      // Because a surrogate pair is read as one code point, a character outside the page turns
      // into a single '?', not two.
      int b = CodePointToSingleByte(page, NextCodePoint(text, i));
      if (b < 0) {
        if (lossy) *lossy = true;
        b = '?';
      }
      out.push_back(static_cast<char>(b));
    }
    return out;
  }
#ifdef _WIN32
  return WideToSystemPage(text, codePage, lossy);
#else
  UnsupportedPage(codePage);
#endif
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so an invalid value goes through the three-byte branch
  // as EF BF BD.
  if (IsSurrogate(cp) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For U+20AC: 0xE0 | 0x2 = E2, then 0x80 | 0x02 = 82, then 0x80 | 0x2C = AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string WideToUtf8(std::wstring_view text) { return ToCodePage(text, 65001, nullptr); }

// Accepts the same sequences that Utf8ToWide decodes without a replacement, so the two must change
// together. Empty input is valid.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<uint8_t>(s[i]);
    // Number of continuation bytes the lead byte calls for; 9 marks a byte that cannot start a
    // sequence: a stray continuation byte, C0 and C1 (only overlong forms) or F5 and above (past
    // U+10FFFF).
    const size_t more = c < 0x80                   ? 0
                        : (c >= 0xC2 && c <= 0xDF) ? 1
                        : (c >> 4) == 0xE          ? 2
                        : (c >= 0xF0 && c <= 0xF4) ? 3
                                                   : 9;
    // Rejects a sequence cut off by the end, before the loop below reads its bytes: E2 82 alone
    // has i = 0 and more = 2, and 2 >= 2 fails. For ASCII the added 1 keeps the test from firing
    // on the last byte.
    if (more == 9 || i + more >= s.size() + (more == 0 ? 1 : 0)) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    // The shape alone is not enough: after these four lead bytes part of the second-byte range
    // means an overlong form (E0, F0), a surrogate (ED) or a value past U+10FFFF (F4).
    if (more >= 2) {
      const auto c1 = static_cast<uint8_t>(s[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
          (c == 0xF4 && c1 >= 0x90))
        return false;
    }
    i += more + 1;
  }
  return true;
}

// Never rejects input: malformed bytes turn into U+FFFD and decoding goes on after them.
std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    uint8_t b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    size_t len;
    char32_t cp;
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;  // overlong
      if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;  // overlong
      if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      AppendCodePoint(out, kReplacement);
      ++i;
      continue;
    }
    // One U+FFFD for the longest valid start of a sequence, as Windows and
    // the Unicode recommendation do.
    size_t k = 1;
    // Stops at the first byte that does not fit, without consuming it. For E2 82 41, k ends at 2,
    // one U+FFFD is written, and 41 is then read afresh as 'A'.
    for (; k < len && i + k < n; ++k) {
      uint8_t c = s[i + k];
      uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
      if (c < min || c > max) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (k == len) {
      AppendCodePoint(out, cp);
    } else {
      AppendCodePoint(out, kReplacement);
    }
    // k is at least 1, so the loop always moves forward, even when the lead byte stands alone.
    i += k;
  }
  return out;
}

std::string EncodeUtf16LE(std::wstring_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  // Low byte first, whatever the byte order of the machine.
  auto put = [&out](uint32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
  };
  for (wchar_t w : text) {
    uint32_t c = static_cast<uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(w));
    // This branch and the next can be taken only with a 32-bit wchar_t. A 16-bit one already holds
    // UTF-16 units, which are written as they stand.
    if (c > 0x10FFFF) {
      put(kReplacement);
    } else if (c > 0xFFFF) {
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      put(c);  // lone surrogates stay as they are, so names round-trip
    }
  }
  return out;
}

std::wstring DecodeUtf16LE(std::string_view bytes) {
  std::wstring out;
  // The division drops an odd last byte, which keeps the index 2 * k + 1 in range.
  const size_t units = bytes.size() / 2;
  out.reserve(units);
  auto unit = [&bytes](size_t k) -> char32_t {
    // Through uint8_t because char may be signed: a byte such as 0xE9 would otherwise spread its
    // sign over the upper bits.
    return static_cast<uint8_t>(bytes[2 * k]) | (static_cast<uint8_t>(bytes[2 * k + 1]) << 8);
  };
  for (size_t k = 0; k < units; ++k) {
    char32_t c = unit(k);
    // Pairs are joined only where wchar_t has room for the result; with 16-bit units both halves
    // are simply copied. The bound on k + 1 must be tested before that unit is read.
    if (!kWide16 && IsHighSurrogate(c) && k + 1 < units && IsLowSurrogate(unit(k + 1))) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (unit(k + 1) - 0xDC00)));
      ++k;
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

// Follows the same order of choices as ToCodePage, so that a page is decoded by the table that
// encoded it.
std::wstring CodePageToWide(std::string_view bytes, unsigned codePage) {
  codePage = ResolveCodePage(codePage);
  if (codePage == 65001) return Utf8ToWide(bytes);
  SingleBytePage page;
  if (BuiltInPage(codePage, page)) {
    std::wstring out;
    out.reserve(bytes.size());
    for (char b : bytes) AppendCodePoint(out, SingleByteToCodePoint(page, static_cast<uint8_t>(b)));
    return out;
  }
#ifdef _WIN32
  return SystemPageToWide(bytes, codePage);
#else
  UnsupportedPage(codePage);
#endif
}

std::string WideToCodePage(std::wstring_view text, unsigned codePage) { return ToCodePage(text, codePage, nullptr); }

// Runs the full conversion and throws its bytes away, so it costs as much as WideToCodePage and
// can throw the same exceptions.
bool FitsCodePage(std::wstring_view text, unsigned codePage) {
  bool lossy = false;
  ToCodePage(text, codePage, &lossy);
  return !lossy;
}

namespace {
// Independent of the locale: letters outside a-z, such as U+00E9, pass through unchanged.
wchar_t UpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }
wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }
}  // namespace

std::wstring AsciiUpper(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = UpperAscii(c);
  return out;
}

std::wstring AsciiLower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = LowerAscii(c);
  return out;
}

// Orders by the lower-case form, which matters for the characters between 'Z' and 'a': '_' (0x5F)
// comes before "A", compared as 0x61. When one text is the start of the other, the shorter comes
// first.
int AsciiCompareText(std::wstring_view a, std::wstring_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Unsigned so that the order is the same with 16- and 32-bit wchar_t.
    auto x = static_cast<uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(LowerAscii(a[i])));
    auto y = static_cast<uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(LowerAscii(b[i])));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool AsciiSameText(std::wstring_view a, std::wstring_view b) {
  // Texts of different length can never be equal, so the length test spares the comparison.
  return a.size() == b.size() && AsciiCompareText(a, b) == 0;
}

// Removes units up to U+0020 at both ends; wider blanks such as U+00A0 stay. Text made up only of
// blanks gives an empty string, since the second loop stops at `b`.
std::wstring Trim(std::wstring_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<uint32_t>(text[b]) <= L' ') ++b;
  while (e > b && static_cast<uint32_t>(text[e - 1]) <= L' ') --e;
  return std::wstring(text.substr(b, e - b));
}

// A BOM outranks `codePage`, which is then not even looked at, so an unsupported page throws only
// for bytes without one. UTF-8 without a BOM is read as UTF-8 only when the page resolves to
// 65001.
std::wstring DecodeText(std::string_view bytes, unsigned codePage, TTextEncoding* found) {
  TTextEncoding encoding = TTextEncoding::CodePage;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    encoding = TTextEncoding::Utf16LE;
  } else if (bytes.size() >= 3 && static_cast<uint8_t>(bytes[0]) == 0xEF && static_cast<uint8_t>(bytes[1]) == 0xBB &&
             static_cast<uint8_t>(bytes[2]) == 0xBF) {
    encoding = TTextEncoding::Utf8;
  }
  // Set before the conversion, so the caller learns the encoding even if the conversion throws.
  if (found) *found = encoding;
  switch (encoding) {
    case TTextEncoding::Utf16LE: return DecodeUtf16LE(bytes.substr(2));
    case TTextEncoding::Utf8: return Utf8ToWide(bytes.substr(3));
    case TTextEncoding::CodePage: break;
  }
  return CodePageToWide(bytes, codePage);
}

// Passing the encoding that DecodeText reported writes a file back in its own form. `codePage`
// matters only for CodePage, where characters the page lacks become '?' without notice.
std::string EncodeText(std::wstring_view text, TTextEncoding encoding, unsigned codePage) {
  std::string out;
  switch (encoding) {
    case TTextEncoding::CodePage: out = WideToCodePage(text, codePage); break;
    // append() with a plain literal stops at a zero byte; neither BOM contains one.
    case TTextEncoding::Utf16LE: out.append("\xFF\xFE").append(EncodeUtf16LE(text)); break;
    case TTextEncoding::Utf8: out.append("\xEF\xBB\xBF").append(WideToUtf8(text)); break;
  }
  return out;
}

// The three dots come on top of `limit`, so a shortened result can be up to limit + 3 bytes long.
std::string Excerpt(std::string_view utf8, size_t limit) {
  if (utf8.size() <= limit) return std::string(utf8);
  // The text is longer than `limit` here, so utf8[cut] exists. With limit 4, "abc" followed by E2
  // 82 AC and "d" has a continuation byte at 4; the cut moves back to 3 and the result is
  // "abc...".
  size_t cut = limit;
  // Never split a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  return std::string(utf8.substr(0, cut)) + "...";
}

}  // namespace base
