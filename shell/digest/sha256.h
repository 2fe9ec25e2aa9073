#pragma once
// SHA-256 (FIPS 180-4) of memory blocks, for comparing decoded pictures and
// other outputs with outside tools without a crypto library on either
// platform. Portable.
#include <cstddef>
#include <cstdint>
#include <string>

namespace shell {

struct TSHA256Context {
  uint32_t State[8];
  uint64_t Length;  // message length in bytes so far
  uint8_t Buffer[64];
  size_t Used;  // bytes waiting in Buffer
};

void SHA256Init(TSHA256Context& ctx);
void SHA256Update(TSHA256Context& ctx, const void* data, size_t length);
// Writes the 32 digest bytes and wipes the context.
void SHA256Final(TSHA256Context& ctx, uint8_t digest[32]);

// 64 lower-case hex digits.
std::string BufferSHA256Hex(const void* data, size_t length);

}  // namespace shell
