#pragma once
// A property a fuzz target holds: when it fails, the run stops at once so
// the fuzzer keeps the input that broke it.
#include <cstdlib>

inline void Check(bool ok) {
  if (!ok) std::abort();
}
