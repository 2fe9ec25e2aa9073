#pragma once
// Whole numbers from text with a default, as the stored INI values need:
// surrounding blanks, an optional sign, decimal digits, or "$"/"0x" hex.
// Anything else (empty, "12abc", "yes", overflow) gives the default.
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

int32_t StrToIntDef(std::wstring_view text, int32_t def);
int64_t StrToInt64Def(std::wstring_view text, int64_t def);
bool TryStrToInt64(std::wstring_view text, int64_t& value);
// Booleans stored as text: a number other than 0 is True, 0 is False,
// anything that is not a number gives the default.
bool StrToBoolDef(std::wstring_view text, bool def);

std::wstring IntToStr(int64_t value);
std::wstring UIntToStr(uint64_t value);
std::wstring IntToHex(uint64_t value, int digits);  // upper case, zero padded

// Floating point with up to 15 significant digits, '.' as separator, no
// trailing zeros ("0.1", "1E20" style as the runtime's FloatToStr gives).
std::wstring FloatToStr(double value);
double StrToFloatDef(std::wstring_view text, double def);

}  // namespace base
