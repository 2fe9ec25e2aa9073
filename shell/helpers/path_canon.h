#pragma once
// One canonical form of Windows path text for every helper that walks or
// deletes: "/" becomes "\", doubled separators collapse, "." and ".." are
// resolved as GetFullPathNameW does (never above the root), the last name
// loses its trailing dots and blanks and a folder name one trailing dot (not
// for "\\?\" paths, which ask for names as written). The result names
// exactly that item when read literally, i.e. with the "\\?\" prefix:
// CanonicalPath(AddLongPathPrefix(c)) == c. Roots: "C:\" (keeps its separator), "\\server\share";
// "\\?\C:\", "\\?\UNC\server\share" (and "\\.\") are read as the same roots.
// The result carries no long-path prefix and no trailing separator except
// "C:\"; ToApiPath adds the prefix once, at the API. Portable.
#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// `currentDir` (absolute) resolves relative ("a\b"), rooted ("\a") and
// drive-relative ("C:a", "C:") paths; without it, or for malformed text
// (empty, NUL, "\\server" without share, other device paths), the result is "".
std::wstring CanonicalPath(std::wstring_view path, std::wstring_view currentDir = {});

// Characters of the root in a canonical path ("C:\" 3, "\\srv\sh" 8); 0 for
// text that is no canonical absolute path.
size_t CanonicalRootLength(std::wstring_view canonical);
// A drive root or a share root.
bool IsCanonicalRoot(std::wstring_view canonical);
// True for "C:\...", "\\server\share..." and "\\?\..." text: a path that
// needs no current folder.
bool IsAbsolutePathText(std::wstring_view path);

// "\\?\C:\a" or "\\?\UNC\server\share\a" for the canonical form of `path`;
// "" where CanonicalPath gives "".
std::wstring ToApiPath(std::wstring_view path, std::wstring_view currentDir = {});

// "\\?\" or "\\?\UNC\" before a path that is already canonical (no second
// canonicalisation, so literal names of "\\?\" input keep trailing dots).
std::wstring AddLongPathPrefix(std::wstring_view canonical);

// The text the system is handed for `path`, made once: text that already is
// canonical (what CanonicalPath or a walk gives) goes with AddLongPathPrefix
// alone, so "C:\d\report." names the file "report." and never "report";
// other absolute text ("C:/a/../b", "\\?\C:\x") is canonicalised first.
// "" for text that is no absolute path.
std::wstring ApiPathOf(std::wstring_view path);

}  // namespace shell
