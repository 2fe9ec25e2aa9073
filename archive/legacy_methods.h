#pragma once
// The old ZIP methods the extractor reads besides stored, deflate and
// deflate64: 1 shrink, 2-5 reduce, 6 implode.
#include <cstdint>
#include <functional>

#include "base/stream.h"

namespace arc {

inline bool IsLegacyMethod(uint16_t method) { return method >= 1 && method <= 6; }

// Decodes `packed` bytes of `source` (from its position) into at most
// `unpacked` bytes handed to `output`. 0, kLegacyWriteStopped (the output
// refused), or the code of bad data.
int DecodeLegacyMethod(base::TStream& source, uint16_t method, uint16_t flags, int64_t packed, int64_t unpacked,
                       const std::function<bool(const uint8_t*, size_t)>& output);

}  // namespace arc
