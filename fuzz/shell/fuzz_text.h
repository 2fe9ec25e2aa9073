#pragma once
// Turns fuzzer bytes into path-like wide text: low bytes pick the characters
// that matter to path and pattern parsers, the rest stay ASCII.
#include <cstddef>
#include <cstdint>
#include <string>

inline std::wstring FuzzText(const uint8_t* data, size_t size) {
  static const wchar_t kSpecial[] = L"\\/.:?*%\" ,<>|C:\\..\\a\x0416\xD83D\xDE00 ~xyzAB";
  std::wstring out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    constexpr size_t kCount = sizeof(kSpecial) / sizeof(kSpecial[0]) - 1;
    out.push_back(b < 32 ? kSpecial[b % kCount] : static_cast<wchar_t>(b));
  }
  return out;
}
