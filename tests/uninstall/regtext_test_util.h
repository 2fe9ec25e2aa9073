#pragma once
// Helpers of the .reg text tests: files in both forms from readable UTF-8,
// and raw registry data built from text.
#include <string>
#include <string_view>

#include "base/text.h"
#include "shell/registry/utf16_units.h"

// UTF-16LE file bytes with FF FE from UTF-8 text.
inline std::string Utf16File(std::string_view utf8) {
  return "\xFF\xFE" + shell::Utf16UnitsToBytes(shell::ToUtf16Units(base::Utf8ToWide(utf8)));
}

// UTF-8 text of UTF-16LE file bytes after the BOM (the BOM must be there).
inline std::string TextOfUtf16File(std::string_view bytes) {
  if (bytes.substr(0, 2) != "\xFF\xFE") return "<no BOM>";
  return base::WideToUtf8(shell::FromUtf16Units(shell::Utf16UnitsFromBytes(bytes.substr(2))));
}

// REG_SZ data: the text's UTF-16LE units and a terminating NUL.
inline std::string SzData(std::wstring_view text) {
  return shell::Utf16UnitsToBytes(shell::ToUtf16Units(text)) + std::string(2, '\0');
}

inline std::string Bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}
