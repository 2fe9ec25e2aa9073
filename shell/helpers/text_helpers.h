#pragma once
// Text helpers of the shell layer. Portable.
#include <string>
#include <string_view>

namespace shell {

std::wstring ReplaceChar(std::wstring_view text, wchar_t what, wchar_t with);
// "1024 Byte", "1.5 KB", "1023. KB", "12.34 MB", "1.5 GB": up to 1024 the
// number itself, above it the first five characters of the scaled number.
std::wstring FormatByteSize(double size);
// 38 characters, "{" ... "}", hex digits (either case) and hyphens exactly at
// the positions 10, 15, 20 and 25 (counted from 1).
bool IsGuidString(std::wstring_view text);
// Joins a date and a time text into a stamp usable in a file name: every
// character a file name cannot hold (\ / : * ? " < > | and controls) becomes
// "-".
std::wstring MakeFileStamp(std::wstring_view date, std::wstring_view time);

}  // namespace shell
