#pragma once
// Portable part of MakeUniqueName: the existence test is passed in.
#include <functional>
#include <string>

namespace shell {

// Tells whether a file or folder of that full path exists.
using TPathExistsProbe = std::function<bool(const std::wstring& path)>;

// `folder` + the base name, or base + separator + 1, 2, ...: the first name
// for which nothing exists. "" for a base that is empty, "." or "..", or
// holds "\", "/" or ":" (it would name something outside the folder).
std::wstring MakeUniqueNameWith(const std::wstring& folder, const std::wstring& baseName, const std::wstring& separator,
                                const TPathExistsProbe& exists);

}  // namespace shell
