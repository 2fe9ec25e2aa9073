// The estimate value as the registry may hold it: any type, any bytes. The
// first byte picks the type (REG_BINARY for even bytes). A value that
// decodes applies to the scanner's 17 names without a fault, and what those
// records then hold encodes and decodes back to the same counts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/number.h"
#include "base/reg_vocabulary.h"
#include "tools/cleaners/progress_estimate.h"
#include "tools/cleaners/reg_scan_task.h"
using namespace base;

using namespace tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  const uint32_t type = (data[0] & 1) ? kRegTypeSz : kRegTypeBinary;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::wstring> lines;
  if (!DecodeProgressEstimate(kEstimateSignature, type, bytes, lines)) {
    if (!lines.empty()) std::abort();
    return 0;
  }
  std::vector<int32_t> counts(kRegCategoryCount, 7);
  std::vector<TEstimateRecord> records;
  for (int i = 0; i < kRegCategoryCount; ++i) records.push_back({RegCategoryName(i), &counts[static_cast<size_t>(i)]});
  ApplyEstimateLines(lines, records);
  for (int32_t c : counts)
    if (c < 0) std::abort();
  std::vector<std::wstring> again;
  if (!DecodeProgressEstimate(kEstimateSignature, kRegTypeBinary, EncodeProgressEstimate(kEstimateSignature, records),
                              again) ||
      again.size() != records.size())
    std::abort();
  for (size_t i = 0; i < again.size(); ++i)
    if (again[i] != records[i].Name + L"=" + IntToStr(counts[i])) std::abort();
  return 0;
}
