#pragma once
// Path text only (no file system): the folder, name and extension of a path.
// '\' is the separator; '/' is accepted wherever a path is split. A root
// ("\", "C:\", "\\server\share\", "\\?\C:\") keeps its trailing separator,
// because "C:" alone means the current folder of drive C.
#include <string>
#include <string_view>

namespace base {

bool IsPathDelimiter(wchar_t c);
// Length of the root part of `path` ("C:\" 3, "\\server\share\" 15...), 0
// for a relative path.
size_t PathRootLength(std::wstring_view path);
// True when `path` is nothing but a root.
bool IsRootPath(std::wstring_view path);

std::wstring ExtractFilePath(std::wstring_view path);  // folder with its separator
std::wstring ExtractFileDir(std::wstring_view path);   // folder without it, roots keep it
std::wstring ExtractFileName(std::wstring_view path);
std::wstring ExtractFileExt(std::wstring_view path);   // with the dot, "" when none
std::wstring ChangeFileExt(std::wstring_view path, std::wstring_view ext);
// An empty path stays empty: adding a separator to it would make "\", the
// root of the current drive, out of nothing.
std::wstring IncludeTrailingPathDelimiter(std::wstring_view path);
std::wstring ExcludeTrailingPathDelimiter(std::wstring_view path);

}  // namespace base
