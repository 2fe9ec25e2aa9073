// The unreduce decoder on any bytes: the first two give the declared unpacked
// size (up to 64 KiB x 16), the third the method's parameter. It ends with
// 0 or a code, never writes past the declared size, and never takes long:
// an input over 2 s is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/unreduce.h"
#include "archive/legacy_bits.h"
#include "archive/messages.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-timeout=", 9) == 0) return 0;
  static std::vector<char*> args;
  static char timeout[] = "-timeout=2";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, timeout);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int64_t unpacked = static_cast<int64_t>(data[0] | (data[1] << 8)) * 16;
  arc::TUnreduce d;
  int64_t produced = 0;
  d.output = [&](const uint8_t* p, size_t n) {
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < n; i += 512) sink = static_cast<uint8_t>(sink ^ p[i]);
    produced += static_cast<int64_t>(n);
    return true;
  };
  const int r = d.Run(data + 3, size - 3, unpacked, 1 + (data[2] & 3));
  if (r != 0 && r != arc::kBadBlock && r != arc::kStackOverflow) abort();
  if (produced > unpacked || produced != d.bytesProduced) abort();
  if (r == 0 && produced != unpacked) abort();
  return 0;
}
