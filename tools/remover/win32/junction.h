#pragma once
// NTFS directory junctions and the drives the program mover may use.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Makes `link` a junction to the folder `target`: both made full, the
// target's drive NTFS, the link folder created (an existing empty folder
// is fine) and opened as itself, the request sent. 0 on success, -1 on
// failure; a link folder this call made is removed again when it fails.
// `unsupported` (when given) tells whether it failed because the link's
// disk cannot hold a junction: its file system has no reparse points, or
// refuses the request as a function it does not have. No message is shown.
int32_t CreateJunction(const std::wstring& target, const std::wstring& link, bool* unsupported = nullptr);

// Roots ("D:\") of the fixed drives formatted NTFS, other than the drive of
// the Windows folder, in drive order.
std::vector<std::wstring> GetNtfsDataDrives();
// Bytes free to the caller (`available`) or the drive's total bytes; -1 on
// failure.
int64_t GetDiskSpace(const std::wstring& root, bool available);

}  // namespace tools
