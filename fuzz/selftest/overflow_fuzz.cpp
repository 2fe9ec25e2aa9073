// Exists only to prove the fuzzing set-up: one family of inputs ("OVF"
// followed by a byte above 'z') overflows a signed int, and the fuzzer must
// stop there and keep that input. The corpus holds a near miss, so a few
// mutations reach it.
#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || data[0] != 'O' || data[1] != 'V' || data[2] != 'F') return 0;
  volatile int headroom = INT_MAX - 'z';
  int sum = headroom;
  sum += data[3];  // deliberate: overflows for data[3] > 'z'
  return sum == 0 ? 1 : 0;
}
