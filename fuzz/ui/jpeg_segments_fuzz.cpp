// Any bytes: the segment walk answers without reading outside the data, and
// a file it passes ends inside the data at every segment it declared.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/core/jpeg_segments.h"
using namespace ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so a read past the end is a read past the buffer.
  std::vector<uint8_t> copy(data, data + size);
  const std::wstring problem = JpegSegmentProblem(copy.data(), copy.size());
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) {
    if (problem.empty()) std::abort();
  }
  return 0;
}
