#include "archive/zip_common.h"

#include <cmath>

#include "archive/messages.h"

namespace arc {

uint32_t MaskWin32Attributes(uint32_t a) { return a & (0x80 | 0x20 | 0x01 | 0x02 | 0x08 | 0x04 | 0x10 | 0x4000); }

int PercentOf(int64_t part, int64_t whole) {
  if (whole <= 0) return 0;
  double v = std::nearbyint(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
  if (v < 0) return 0;
  if (v > 100) return 100;
  return static_cast<int>(v);
}

void TZipCommon::SetCancel(bool value) {
  cancel_ = value;
  if (value) ReportError(std::wstring(), std::wstring(), kUserCanceled);
}

void TZipCommon::ReportError(const std::wstring& fileName, const std::wstring& extended, int code) {
  if (cancel_) code = kUserCanceled;
  errors_.push_back({code, fileName, extended});
  if (OnError) OnError(fileName, extended, code);
}

void TZipCommon::ResetPass() {
  cancel_ = false;
  errors_.clear();
}

void TZipCommon::Progress(int64_t fileDone, int64_t fileTotal, int64_t passDone, int64_t passTotal) {
  fs_.Pump();
  if (OnProgress) OnProgress(PercentOf(fileDone, fileTotal), PercentOf(passDone, passTotal));
}

}  // namespace arc
