/*
 * Turns bytes into base64 text and back, three bytes against four characters. The encoder looks up
 * 6-bit values in the alphabet table; the decoder reverses this with range tests that must agree
 * with that table. Neither keeps state between calls.
 */
#include "shell/mail/base64.h"

#include <cstdint>

namespace shell {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Base64Encode(std::string_view bytes, size_t lineLength) {
  const size_t groupsPerLine = lineLength / 4;
  std::string out;
  // With lines of 76, 19 groups carry 57 bytes each: 100 bytes need 34 * 4 = 136 characters plus
  // (100 / 57 + 1) * 2 = 4 for line ends.
  out.reserve((bytes.size() + 2) / 3 * 4 + (groupsPerLine ? (bytes.size() / (groupsPerLine * 3) + 1) * 2 : 0));
  size_t groups = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const uint32_t b0 = static_cast<uint8_t>(bytes[i]);
    const uint32_t b1 = left > 1 ? static_cast<uint8_t>(bytes[i + 1]) : 0;
    const uint32_t b2 = left > 2 ? static_cast<uint8_t>(bytes[i + 2]) : 0;
    const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[v & 63] : '=';
    if (groupsPerLine && ++groups == groupsPerLine) {
      out += "\r\n";
      groups = 0;
    }
  }
  // Ends a partly filled last line; a full one got its line end in the loop, which set `groups`
  // back to 0.
  if (groupsPerLine && groups) out += "\r\n";
  return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
  // Collected apart from `out`, which therefore keeps its old value whenever false is returned.
  std::string bytes;
  uint32_t acc = 0;
  int count = 0, padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' && count == 0) {
      ++i;
      continue;
    }
    if (c == '=') {
      if (count < 2) return false;
      ++padding;
      // Padding counts as six zero bits, so the shifts match a full group: "TQ==" gives 19, 16, 0,
      // 0 and yields the single byte 77, 'M'.
      acc <<= 6;
      if (++count == 4) {
        bytes += static_cast<char>((acc >> 16) & 0xFF);
        if (padding == 1) bytes += static_cast<char>((acc >> 8) & 0xFF);
        // Only line ends may follow the padding.
        for (size_t j = i + 1; j < text.size(); ++j)
          if (text[j] != '\r' && text[j] != '\n') return false;
        out = std::move(bytes);
        return true;
      }
      continue;
    }
    if (padding) return false;
    const int v = Value(c);
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      bytes += static_cast<char>((acc >> 16) & 0xFF);
      bytes += static_cast<char>((acc >> 8) & 0xFF);
      bytes += static_cast<char>(acc & 0xFF);
      acc = 0;
      count = 0;
    }
  }
  // Text that stops inside a group is refused, while empty text passes and gives no bytes.
  if (count != 0) return false;
  out = std::move(bytes);
  return true;
}

}  // namespace shell
