#pragma once
#include <cstddef>
#include <cstdint>

namespace shell {

// CRC-32 (IEEE 802.3) of a block; 0 for length 0. zlib's crc32 does the work,
// the same function the archive code calls, so both give equal values.
uint32_t BufferCRC32(const void* data, size_t length);
// Continues a CRC over a further block (start with 0).
uint32_t UpdateCRC32(uint32_t crc, const void* data, size_t length);

}  // namespace shell
