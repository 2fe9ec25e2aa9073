/*
 * Converts registry text between wide strings, UTF-16 units and little-endian bytes, without
 * rejecting malformed input.
 */
#include "shell/registry/utf16_units.h"

#include <cstdint>

namespace shell {

std::u16string ToUtf16Units(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // U+1F600 leaves 0xF600 here; its top bits (0x3D) give 0xD83D and its low ten bits (0x200)
      // give 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::wstring FromUtf16Units(std::u16string_view units) {
  std::wstring out;
  out.reserve(units.size());
  if constexpr (sizeof(wchar_t) == 2) {
    for (char16_t u : units) out.push_back(static_cast<wchar_t>(u));
  } else {
    for (size_t i = 0; i < units.size(); ++i) {
      uint32_t c = units[i];
      // Joins a high surrogate only with a low one right after it; a lone one, or one at the very
      // end, is copied as it is.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      }
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

std::u16string Utf16UnitsFromBytes(std::string_view bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    // Without the uint8_t casts a byte of 0x80 or more could sign-extend and overwrite the high
    // half of the unit.
    out[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

std::string Utf16UnitsToBytes(std::u16string_view units) {
  std::string out(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    out[2 * i] = static_cast<char>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return out;
}

}  // namespace shell
