#pragma once
// Path text only (no file system): the folder, name and extension of a path.
// '\' is the separator; '/' is accepted wherever a path is split. A root
// ("\", "C:\", "\\server\share\", "\\?\C:\") keeps its trailing separator,
// because "C:" alone means the current folder of drive C.
#include <string>
#include <string_view>
#include <vector>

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
std::wstring ExtractFileExt(std::wstring_view path);  // with the dot, "" when none
std::wstring ChangeFileExt(std::wstring_view path, std::wstring_view ext);
// An empty path stays empty: adding a separator to it would make "\", the
// root of the current drive, out of nothing.
std::wstring IncludeTrailingPathDelimiter(std::wstring_view path);
std::wstring ExcludeTrailingPathDelimiter(std::wstring_view path);
// Whether a text of three characters or fewer keeps its last backslash.
enum class TRootBackslash { Keep, Drop };
// `text` without the backslashes at its end. With Keep (file paths)
// nothing is taken from its first three characters, so a drive root keeps
// its own, in the API form too: "C:\dir\\" gives "C:\dir", "C:\\" gives "C:\",
// "\\?\C:\\" gives "\\?\C:\" (a share root
// loses it: "\\server\share\" gives "\\server\share"). With Drop
// (registry keys, names) every one goes: "Key\\" gives "Key", "\" gives "".
// '/' is text here: in a registry key it is part of a name.
std::wstring StripTrailingBackslashes(std::wstring_view text, TRootBackslash root);
// Every name between the backslashes of `text`, empty ones included
// ("a\\b\" gives "a", "", "b" and ""), as views into `text`: a caller that
// must tell "C:\x\" from "C:\x" or find an empty name can.
std::vector<std::wstring_view> SplitAtBackslashes(std::wstring_view text);
// `path` without the last extension of its name; a dot in a folder's name
// is no extension.
std::wstring WithoutExtension(std::wstring_view path);
// folder + "\" + name with exactly one separator between them: the folder's
// trailing separators and the name's leading ones fold into one, a root
// ("\", "C:\") keeps its own, and an empty folder gives the name alone.
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);

// Names compared as a volume compares them: each UTF-16 code unit upper-
// cased one to one by the system's upcase table, whatever the locale, with
// no normalisation ("Élodie" and "élodie" are one name; "ß" and "SS", "é"
// and "e" + a combining accent are two). The same answer natively, where
// wchar_t is 32 bits (a unit beyond the BMP keeps itself), as in Windows.
wchar_t ScanFoldChar(wchar_t c);
std::wstring ScanFold(std::wstring_view text);
bool SameScanText(std::wstring_view a, std::wstring_view b);

// The one rule for "is this path that folder or inside it": `path` is
// `folder` or lies below it, names compared as SameScanText compares them,
// "\" and "/" alike, on name boundaries ("C:\Foo" never holds "C:\Foobar").
// Separators at the end of either side do not count; a root ("C:\",
// "\\server\share") holds everything on it; an empty folder holds nothing.
// The system's "\\?\" and "\\.\" forms of a drive path and "\\?\UNC\" of
// a share's are read as the plain path, so either side may be an API path.
// Otherwise the text is compared as it stands: "." and ".." segments, short
// names and links are the caller's to resolve first (canonical forms, final
// paths).
bool PathHasPrefix(std::wstring_view path, std::wstring_view folder);
// `path` lies inside `folder` and is not the folder itself.
bool PathIsBelow(std::wstring_view path, std::wstring_view folder);

// Parts of a canonical path as the scanner keeps it, where a share root has
// no trailing separator ("\\server\share"): the folder ("C:\" for a file
// in a drive root, "\\server\share" for one in a share root), the last
// name, the last name's extension with its dot ("" when none).
std::wstring ScanFileDir(std::wstring_view path);
std::wstring ScanFileName(std::wstring_view path);
std::wstring ScanFileExt(std::wstring_view path);

// A canonical drive root ("C:\") or share root ("\\server\share").
bool IsScanRootPath(std::wstring_view canonical);

}  // namespace base
