#pragma once
// Text: std::wstring inside; UTF-8, UTF-16LE bytes and 8-bit code pages at the
// edges. The UTF-16LE functions produce the same bytes natively (32-bit
// wchar_t, surrogate pairs made explicitly) and on Windows (16-bit wchar_t).
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

std::string WideToUtf8(std::wstring_view text);
// One code point as UTF-8; a surrogate or a value past U+10FFFF becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
// Invalid sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
// Well-formed UTF-8: no overlong forms, surrogates or code points past
// U+10FFFF, no sequence cut short.
bool IsValidUtf8(std::string_view utf8);

// UTF-16LE bytes, without BOM. Decoding an odd byte count ignores the last byte.
// Unpaired surrogates are kept as they are on both sides (a name Windows can
// hold must come back byte for byte); only UTF-8 output turns them into U+FFFD.
std::string EncodeUtf16LE(std::wstring_view text);
std::wstring DecodeUtf16LE(std::string_view bytes);

// 8-bit code pages of the stored formats. 1252 (Windows Western), 437 (the
// OEM page of ZIP names), 65001 (UTF-8) and 28591 (Latin-1) are built in on both
// sides; on Windows any installed code page works. Characters a page cannot
// hold become '?'. 0 means the system's ANSI code page (1252 natively).
std::wstring CodePageToWide(std::string_view bytes, unsigned codePage = 0);
std::string WideToCodePage(std::wstring_view text, unsigned codePage = 0);
// True when every character of `text` survives the trip through the page.
bool FitsCodePage(std::wstring_view text, unsigned codePage = 0);

// ASCII-only case change and comparison (as product keys and version texts
// are compared); other characters are left alone.
std::wstring AsciiUpper(std::wstring_view text);
std::wstring AsciiLower(std::wstring_view text);
int AsciiCompareText(std::wstring_view a, std::wstring_view b);  // <0, 0, >0
bool AsciiSameText(std::wstring_view a, std::wstring_view b);

std::wstring Trim(std::wstring_view text);  // blanks and control characters

// Encodings of whole text files (string lists, INI files).
enum class TTextEncoding {
  CodePage,  // 8-bit in a code page, no BOM
  Utf16LE,   // with BOM
  Utf8,      // with BOM
};
// A UTF-16LE or UTF-8 BOM selects that encoding (the BOM is dropped);
// otherwise the bytes are read in `codePage`. `found` receives the choice.
std::wstring DecodeText(std::string_view bytes, unsigned codePage = 0, TTextEncoding* found = nullptr);
// The bytes of `text` in `encoding`, BOM included.
std::string EncodeText(std::wstring_view text, TTextEncoding encoding, unsigned codePage = 0);

// At most `limit` bytes of UTF-8 text for a message, cut before a whole
// character and followed by "..." when cut, so a hostile input is never
// echoed whole.
std::string Excerpt(std::string_view utf8, size_t limit = 200);

}  // namespace base
