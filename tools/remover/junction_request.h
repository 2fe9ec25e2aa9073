#pragma once
// The request that turns an empty folder into a directory junction: a
// mount-point reparse buffer for FSCTL_SET_REPARSE_POINT, little-endian.
//
//   0  tag 0xA0000003 (mount point)     4  data length 2n + 12
//   6  reserved 0                       8  substitute name offset 0
//  10  substitute name length 2n       12  print name offset 2n + 2
//  14  print name length 0             16  substitute name, UTF-16, its zero
//  18 + 2n  the empty print name's zero
//
// The substitute name is "\??\" and the target's full path (a trailing "\"
// dropped unless it follows the drive's ":"), n its UTF-16 units; the
// request is 2n + 20 bytes. Portable: the same bytes natively.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

constexpr uint32_t kFsctlSetReparsePoint = 0x000900A4u;
constexpr uint32_t kReparseTagMountPoint = 0xA0000003u;
// The largest reparse buffer the file systems accept.
constexpr size_t kMaxReparseRequest = 16384;

// "\??\C:\Target" for a full drive path; "" for anything else (a relative
// or share path: a junction can only lead to a local drive's folder).
std::wstring JunctionSubstituteName(std::wstring_view fullTarget);
// The request bytes; empty when the target is no full drive path or the
// request would exceed kMaxReparseRequest.
std::vector<uint8_t> BuildJunctionRequest(std::wstring_view fullTarget);

}  // namespace tools
