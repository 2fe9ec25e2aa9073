#pragma once
// MD5 (RFC 1321) of memory blocks and files, and CRC-32 (IEEE 802.3,
// reflected 0xEDB88320, zlib's crc32 underneath so the archive code and these
// checks agree). Portable.
#include <cstddef>
#include <cstdint>
#include <string>

namespace shell {

struct TMD5Context {
  uint32_t State[4];
  uint32_t Count[2];  // message length in bits, low word first
  uint8_t Buffer[64];
};

void MD5Init(TMD5Context& ctx);
void MD5Update(TMD5Context& ctx, const void* data, size_t length);
// Writes the 16 digest bytes and wipes the context.
void MD5Final(TMD5Context& ctx, uint8_t digest[16]);

// 32 lower-case hex digits, high nibble first.
std::string MD5DigestHex(const uint8_t digest[16]);
std::string BufferMD5Hex(const void* data, size_t length);

}  // namespace shell
