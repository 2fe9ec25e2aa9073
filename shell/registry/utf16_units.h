#pragma once
// UTF-16 code units of registry text. Registry names and string data are
// UTF-16 on every side; natively wchar_t is 32 bits, so the units are made
// explicitly. Unpaired surrogates stay what they are in both directions, so a
// name the registry can hold survives the trip unchanged.
#include <string>
#include <string_view>

namespace shell {

std::u16string ToUtf16Units(std::wstring_view text);
std::wstring FromUtf16Units(std::u16string_view units);
// Little-endian bytes <-> units (an odd last byte is not part of any unit).
std::u16string Utf16UnitsFromBytes(std::string_view bytes);
std::string Utf16UnitsToBytes(std::u16string_view units);

}  // namespace shell
