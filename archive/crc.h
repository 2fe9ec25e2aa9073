#pragma once
// CRC-32 of the ZIP format (zlib's crc32 underneath) and the ARC CRC-16.
// The Update functions take and return the raw register: a computation
// starts at 0xFFFFFFFF (CRC-32) or 0 (CRC-16), and whoever finishes it
// applies the final complement (CRC-32 only). No state is kept between calls.
#include <cstddef>
#include <cstdint>

namespace arc {

uint32_t Crc32Update(uint32_t reg, const void* data, size_t size);
inline uint32_t Crc32(const void* data, size_t size) { return Crc32Update(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu; }
uint16_t Crc16Update(uint16_t reg, const void* data, size_t size);

}  // namespace arc
