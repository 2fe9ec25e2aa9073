// The unshrink decoder on any bytes: it ends with 0 or a code, never writes past
// the declared size, and never takes long (an input over 2 s is a finding).
#include "archive/unshrink.h"
#include "fuzz/archive/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzarc::RunLegacyDecoder<arc::TUnshrink>(
      data, size, [](arc::TUnshrink& d, const uint8_t* packed, size_t n, int64_t unpacked, uint8_t parameter) {
        (void)parameter;
        return d.Run(packed, n, unpacked);
      });
}
