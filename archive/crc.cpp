/*
 * Folds a buffer into a CRC register that the caller passes in and gets back, CRC-32 through zlib
 * and CRC-16 through a table computed at compile time.
 */
#include "archive/crc.h"

#include <array>
#include <zlib.h>

namespace arc {

uint32_t Crc32Update(uint32_t reg, const void* data, size_t size) {
  // zlib works on the finished form; its size argument is 32-bit.
  uLong crc = reg ^ 0xFFFFFFFFu;
  auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    // One call takes at most 1 GiB, so a size_t length beyond the range of uInt is not cut short;
    // 2.5 GiB becomes calls of 1, 1 and 0.5 GiB.
    uInt n = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
    crc = crc32(crc, p, n);
    p += n;
    size -= n;
  }
  return static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
}

namespace {
constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    t[i] = static_cast<uint16_t>(c);
  }
  return t;
}
constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();
}  // namespace

uint16_t Crc16Update(uint16_t reg, const void* data, size_t size) {
  auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) reg = kCrc16Table[(reg ^ p[i]) & 0xFF] ^ (reg >> 8);
  return reg;
}

}  // namespace arc
