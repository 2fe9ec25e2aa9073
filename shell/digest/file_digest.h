#pragma once
// Digests of whole files, read in chunks through ordinary reads: a mapped
// view faults when another process truncates the file under it.
#include <cstdint>
#include <string>

// 32 lower-case hex digits; "" for a missing, empty or unreadable file or a
// folder (also when a read fails part way).
std::string FileMD5Hex(const std::wstring& path);
// CRC-32 of the file's bytes; 0 where FileMD5Hex gives "".
uint32_t FileCRC32(const std::wstring& path);
// The same, telling a readable file (true) from one FileMD5Hex gives "" for.
bool FileCRC32Checked(const std::wstring& path, uint32_t& crc);
