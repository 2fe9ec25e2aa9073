// The 64 KiB-window decoder on any bytes: it ends with a result, never reads
// or writes outside its buffers, never claims more input than it had, and
// never takes long. The seeds named slow-* are its slowest inputs (made by
// tests/archive/deflate64_streams.h): this decoder takes milliseconds on
// them, one that rebuilds tables of 2^15 entries per block takes seconds,
// which the default time limit of decoder_fuzz.h reports as a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/inflate64.h"
#include "fuzz/archive/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  arc::TInflate64 d;
  size_t produced = 0;
  d.output = [&](const uint8_t* p, size_t n) {
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < n; i += 4096) sink = static_cast<uint8_t>(sink ^ p[i]);
    produced += n;
    return produced < (64u << 20);  // a bomb stops here
  };
  int r = d.Run(data, size);
  if (r > 0 || r < -5) abort();
  if (d.bytesConsumed < 0 || static_cast<size_t>(d.bytesConsumed) > size) abort();
  if (r == arc::kInflateOk && static_cast<size_t>(d.bytesProduced) != produced) abort();
  return 0;
}
