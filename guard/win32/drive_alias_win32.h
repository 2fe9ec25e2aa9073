#pragma once
// Under Wine a drive of the prefix may be mapped onto any folder of another
// drive, and the system then names everything below that folder by the
// drive ("X:\sub" for "C:\windows\twx\sub"): the final path goes no
// further, and the folder the drive stands for shows nowhere on it. Where
// that folder is one a judge knows, or lies below one, only a search by
// file identity finds it. (Elsewhere final paths name the volume's own
// drive, and this finds nothing.)
#include <string>
#include <vector>

namespace guard {

// The folder among `roots` and the folders below them (links not entered)
// that is the root of `drive` ("X:\..."; its first three characters count),
// found by file identity; "" when it is none of them, when `drive` is no
// drive path, or off Wine. Roots on `drive` itself are left out. Each
// answer is kept for the process, by the drive root's identity and the
// roots searched.
std::wstring AliasedDriveFolder(const std::wstring& drive, const std::vector<std::wstring>& roots);

}  // namespace guard
