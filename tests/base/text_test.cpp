/*
 * Pins down the conversions between wide text and UTF-8, UTF-16LE and 8-bit code pages, the choice
 * of encoding by byte order mark, and the ASCII-only case and trim helpers. Most conversion tests
 * are tables run in both directions, or one way where the input is malformed or cannot be
 * represented. W builds the wide side and B the byte side, so that one table serves 16-bit and
 * 32-bit wchar_t alike. Bad input is expected to give replacement characters or question marks,
 * while a page that is not supported throws.
 */
#include "base/text.h"

#include <gtest/gtest.h>
#include <string>

#include "base/exception.h"
using namespace base;

namespace {

// Builds wide text from code points the same way on 16- and 32-bit wchar_t.
std::wstring W(std::u32string_view cps) {
  std::wstring out;
  for (char32_t c : cps) {
    if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
      // Splits a code point above 0xFFFF into a surrogate pair. For U+1F600 the rest is 0xF600:
      // 0xD800 + 0x3D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

// Takes ints because values above 0x7F may not narrow to char inside braces. The list carries its
// own length, so zero bytes are kept.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(Utf8, EncodesAndDecodesAllLengths) {
  // One character for each UTF-8 length, from one byte to four.
  const std::wstring text = W(U"A\u00E9\u20AC\U0001F600");
  const std::string bytes = B({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80});
  EXPECT_EQ(WideToUtf8(text), bytes);
  EXPECT_EQ(Utf8ToWide(bytes), text);
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  // A sequence cut short after a good start yields one U+FFFD, as E2 82 before 41 does. Where the
  // second byte is already not allowed, as A0 after ED, each byte is replaced by itself, giving
  // three. The byte that follows a bad sequence must still be decoded.
  struct Case {
    std::string in;
    std::u32string want;
  } cases[] = {
      {B({0x80}), U"\uFFFD"},                                      // stray continuation
      {B({0xC3}), U"\uFFFD"},                                      // truncated at the end
      {B({0xC3, 0x41}), U"\uFFFDA"},                               // truncated before ASCII
      {B({0xC0, 0xAF}), U"\uFFFD\uFFFD"},                          // overlong '/'
      {B({0xE0, 0x80, 0xAF}), U"\uFFFD\uFFFD\uFFFD"},              // overlong 3-byte
      {B({0xED, 0xA0, 0x80}), U"\uFFFD\uFFFD\uFFFD"},              // encoded surrogate
      {B({0xF4, 0x90, 0x80, 0x80}), U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {B({0xE2, 0x82, 0x41}), U"\uFFFDA"},                         // one U+FFFD for a cut sequence
      {B({0xFF, 0x41}), U"\uFFFDA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.in), W(c.want)) << "input size " << c.in.size();
    EXPECT_FALSE(IsValidUtf8(c.in)) << "input size " << c.in.size();
  }
  // Valid input at the borders of the refused ranges: U+D7FF just below the surrogates, U+10000 as
  // the smallest four-byte character and U+10FFFF as the largest. Empty input counts as valid.
  for (const std::string& valid : {std::string(), B({'a', 0xC3, 0xA9}), B({0xE2, 0x82, 0xAC}), B({0xED, 0x9F, 0xBF}),
                                   B({0xF0, 0x90, 0x80, 0x80}), B({0xF4, 0x8F, 0xBF, 0xBF})})
    EXPECT_TRUE(IsValidUtf8(valid)) << "input size " << valid.size();
}

TEST(Utf8, LoneSurrogateIsWrittenAsReplacement) {
  std::wstring lone(1, static_cast<wchar_t>(0xD800));
  // EF BF BD is U+FFFD. The 'x' must survive, so the encoder may not swallow the next unit as the
  // missing partner.
  EXPECT_EQ(WideToUtf8(lone + L"x"), B({0xEF, 0xBF, 0xBD, 'x'}));
}

TEST(Utf16LE, SameBytesOnBothSidesOutsideTheBmp) {
  const std::wstring text = W(U"a\u00E9\U0001F600\U0010FFFF");
  const std::string bytes = B({0x61, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0xFF, 0xDB, 0xFF, 0xDF});
  EXPECT_EQ(EncodeUtf16LE(text), bytes);
  EXPECT_EQ(DecodeUtf16LE(bytes), text);
}

TEST(Utf16LE, OddByteIsIgnoredAndLoneSurrogatesRoundTrip) {
  // 41 00 is a whole unit; the single 42 after it is dropped.
  EXPECT_EQ(DecodeUtf16LE(B({0x41, 0x00, 0x42})), L"A");
  // A high surrogate without its partner, then a low one alone: a name
  // Windows can hold, which must come back byte for byte.
  const std::string bytes = B({0x00, 0xD8, 0x41, 0x00, 0x00, 0xDC});
  const std::wstring text = DecodeUtf16LE(bytes);
  // Stops the test here on a wrong size, since text[0] is read next. Three units are expected for
  // either width of wchar_t.
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(static_cast<uint32_t>(text[0]), 0xD800u);
  EXPECT_EQ(EncodeUtf16LE(text), bytes);
}

TEST(CodePage, RoundTripsOfChosenCharacters) {
  // The same byte means different things by page: 0x80 is the euro sign in 1252, a capital C with
  // cedilla in 437 and U+0080 in 28591. Page 65001 is UTF-8, reached through the same functions.
  struct Case {
    unsigned page;
    std::u32string text;
    std::string bytes;
  } cases[] = {
      {1252, U"\u20AC\u201C\u0160\u00E9\u00FF", B({0x80, 0x93, 0x8A, 0xE9, 0xFF})},
      {437, U"\u00C7\u00E9\u00F1\u2591\u03B1\u00A0", B({0x80, 0x82, 0xA4, 0xB0, 0xE0, 0xFF})},
      {28591, U"\u0080\u00E9\u00FF", B({0x80, 0xE9, 0xFF})},
      {65001, U"\u00E9", B({0xC3, 0xA9})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToCodePage(W(c.text), c.page), c.bytes) << c.page;
    EXPECT_EQ(CodePageToWide(c.bytes, c.page), W(c.text)) << c.page;
    EXPECT_TRUE(FitsCodePage(W(c.text), c.page)) << c.page;
  }
}

TEST(CodePage, EveryByteOfTheBuiltInPagesRoundTrips) {
  // Includes the bytes to which 1252 assigns no printable character; they too must decode to
  // something that encodes back to the same byte.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (unsigned page : {1252u, 437u, 28591u}) EXPECT_EQ(WideToCodePage(CodePageToWide(all, page), page), all) << page;
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
  struct Case {
    unsigned page;
    std::u32string text;
    std::string bytes;
  } cases[] = {
      // No look-alikes: U+0100 must not turn into 'A'.
      {1252, U"a\u0100\u4E2D\U0001F600b", "a???b"},
      {437, U"\u20AC\u00C0x", "??x"},
      {28591, U"\u20AC", "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToCodePage(W(c.text), c.page), c.bytes) << c.page;
    EXPECT_FALSE(FitsCodePage(W(c.text), c.page)) << c.page;
  }
}

TEST(CodePage, DefaultPageIsWestern) {
#ifndef _WIN32
  EXPECT_EQ(WideToCodePage(L"\u20AC"), B({0x80}));
#endif
  EXPECT_EQ(CodePageToWide("abc"), L"abc");
}

TEST(CodePage, OtherPages) {
#ifdef _WIN32
  // Any installed page goes through the system, still without look-alikes.
  EXPECT_EQ(WideToCodePage(L"\u0416x\u00E9", 1251), B({0xC6, 'x', '?'}));
  EXPECT_EQ(CodePageToWide(B({0xC6}), 1251), L"\u0416");
  // In this double-byte page, two bytes make one character.
  EXPECT_EQ(CodePageToWide(B({0x82, 0xA0}), 932), L"\u3042");
  EXPECT_FALSE(FitsCodePage(L"\u00E9", 1251));
  EXPECT_TRUE(FitsCodePage(L"\u3042", 932));
#else
  // Here the page itself is refused, even for text that is plain ASCII.
  EXPECT_THROW(WideToCodePage(L"x", 1251), Exception);
  EXPECT_THROW(CodePageToWide("x", 932), Exception);
#endif
  EXPECT_THROW(CodePageToWide("x", 12345), Exception);
}

TEST(TextFile, ByteOrderMarksSelectTheEncoding) {
  struct Case {
    std::string bytes;
    TTextEncoding encoding;
    std::wstring text;
  } cases[] = {
      {B({0xFF, 0xFE, 'a', 0, 0xE9, 0}), TTextEncoding::Utf16LE, L"a\u00E9"},
      {B({0xEF, 0xBB, 0xBF, 0xC3, 0xA9}), TTextEncoding::Utf8, L"\u00E9"},
      {B({0xE9, 0x80}), TTextEncoding::CodePage, L"\u00E9\u20AC"},
      {B({0xFE, 0xFF, 0, 'a'}), TTextEncoding::CodePage,
       std::wstring(L"\u00FE\u00FF\u0000a", 4)},  // big endian is not read as such
      {"", TTextEncoding::CodePage, L""},
  };
  for (const auto& c : cases) {
    // Starts as Utf8, so a CodePage result shows that DecodeText wrote it.
    TTextEncoding found = TTextEncoding::Utf8;
    EXPECT_EQ(DecodeText(c.bytes, 1252, &found), c.text);
    EXPECT_EQ(found, c.encoding);
    if (!c.bytes.empty()) {
      // Encoding puts the mark back, so the bytes must match from the very first one.
      EXPECT_EQ(EncodeText(c.text, c.encoding, 1252), c.bytes);
    }
  }
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
  // '{' comes right after 'z', and '@' and '[' enclose 'A' to 'Z', so a range check that is off by
  // one would alter them.
  EXPECT_EQ(AsciiUpper(L"abz\u00E9{}"), L"ABZ\u00E9{}");
  EXPECT_EQ(AsciiLower(L"ABZ\u00C9@["), L"abz\u00C9@[");
  EXPECT_TRUE(AsciiSameText(L"Program Files", L"PROGRAM files"));
  EXPECT_FALSE(AsciiSameText(L"\u00E9", L"\u00C9"));
  EXPECT_FALSE(AsciiSameText(L"abc", L"abcd"));
}

TEST(AsciiCase, CompareOrdersLikeLowerCase) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int sign;
  } cases[] = {
      {L"abc", L"ABC", 0},  {L"a", L"B", -1}, {L"B", L"a", 1},
      {L"ab", L"abc", -1},  {L"", L"", 0},    {L"_", L"a", -1},  // '_' sorts before letters, as in lower case
      {L"\u00E9", L"z", 1},
  };
  for (const auto& c : cases) {
    int r = AsciiCompareText(c.a, c.b);
    // Only the sign of the result is promised, so it is reduced to -1, 0 or 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << "compare";
  }
}

TEST(TrimText, RemovesBlanksAndControlsAtBothEnds) {
  EXPECT_EQ(Trim(L" \t\r\n a b \x01"), L"a b");
  EXPECT_EQ(Trim(L"   "), L"");
  // A no-break space is neither a blank nor a control here and stays.
  EXPECT_EQ(Trim(L"\u00A0x"), L"\u00A0x");
}

}  // namespace
