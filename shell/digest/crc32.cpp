#include "shell/digest/crc32.h"

#include <climits>
#include <zlib.h>

namespace shell {

uint32_t UpdateCRC32(uint32_t crc, const void* data, size_t length) {
  const Bytef* p = static_cast<const Bytef*>(data);
  uLong value = crc;
  // zlib takes an unsigned int length; slicing does not change the result.
  while (length > 0) {
    size_t slice = length > (UINT_MAX & ~size_t(0xFFFF)) ? (UINT_MAX & ~size_t(0xFFFF)) : length;
    value = crc32(value, p, static_cast<uInt>(slice));
    p += slice;
    length -= slice;
  }
  return static_cast<uint32_t>(value);
}

uint32_t BufferCRC32(const void* data, size_t length) {
  if (length == 0) return 0;
  return UpdateCRC32(0, data, length);
}

}  // namespace shell
