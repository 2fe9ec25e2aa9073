// What the decoder fuzz targets share: a default time limit per input, and
// the run of one old-method decoder against its declared size.
//
// Include this header once per fuzz target: it defines the target's
// LLVMFuzzerInitialize.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/messages.h"

// libFuzzer reads its flags after this call: unless the command line sets
// its own, an input that runs over 2 s is a finding (libFuzzer's default is
// 20 minutes).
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

namespace fuzzarc {

// The first two bytes give the declared unpacked size (up to 64 KiB x 16),
// the third the method's parameter for `run`(decoder, packed, size, unpacked,
// parameter byte). The decoder ends with 0 or a code, never writes past the
// declared size, and counts what it wrote.
template <class Decoder, class RunFn>
int RunLegacyDecoder(const uint8_t* data, size_t size, RunFn run) {
  if (size < 3) return 0;
  const int64_t unpacked = static_cast<int64_t>(data[0] | (data[1] << 8)) * 16;
  Decoder d;
  int64_t produced = 0;
  d.output = [&](const uint8_t* p, size_t n) {
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < n; i += 512) sink = static_cast<uint8_t>(sink ^ p[i]);
    produced += static_cast<int64_t>(n);
    return true;
  };
  const int r = run(d, data + 3, size - 3, unpacked, data[2]);
  if (r != 0 && r != arc::kBadBlock && r != arc::kStackOverflow) abort();
  if (produced > unpacked || produced != d.bytesProduced) abort();
  if (r == 0 && produced != unpacked) abort();
  return 0;
}

}  // namespace fuzzarc
