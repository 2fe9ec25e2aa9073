/*
 * Holds the arithmetic, naming and deletion helpers the archive components share, and the base
 * class's handling of errors, progress and cancelling. ResetPass opens a pass; from then on errors
 * are collected and passed to OnError, and progress goes to the job context before the percent
 * callback. The job's cancel flag ties these together, since it changes the code of errors
 * reported while it is set.
 */
#include "archive/zip_common.h"

#include <cmath>

#include "archive/messages.h"
using namespace base;

namespace arc {

uint32_t MaskWin32Attributes(uint32_t a) { return a & (0x80 | 0x20 | 0x01 | 0x02 | 0x08 | 0x04 | 0x10 | 0x4000); }

int PercentOf(int64_t part, int64_t whole) {
  if (whole <= 0) return 0;
  // In the default rounding mode, 1 of 200 (0.5) gives 0 and 3 of 200 (1.5) gives 2.
  double v = std::nearbyint(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
  if (v < 0) return 0;
  if (v > 100) return 100;
  return static_cast<int>(v);
}

int CompressionRatio(int64_t packed, int64_t unpacked) {
  if (unpacked <= 0 || packed >= unpacked) return 0;
  // 30 bytes packed from 120 save 90, so the ratio is 75.
  return PercentOf(unpacked - packed, unpacked);
}

std::wstring MethodName(uint16_t method, uint16_t flags, uint32_t externalAttr) {
  static const wchar_t* kDeflate[] = {L"DeflateN", L"DeflateX", L"DeflateF", L"DeflateS"};
  static const wchar_t* kDeflate64[] = {L"Def-64N", L"Def-64X", L"Def-64F", L"Def-64S"};
  static const wchar_t* kOld[] = {L"Stored",   L"Shrunk",   L"Reduce-1", L"Reduce-2",
                                  L"Reduce-3", L"Reduce-4", L"Imploded", L"Tokened"};
  // Odd flag words and values above 6 name the normal level.
  size_t level = (flags & 1) || flags > 6 ? 0 : flags / 2;
  if (method < 8) return kOld[method];
  // Flag values 0, 2, 4 and 6 pick N, X, F and S in turn.
  if (method == 8) return kDeflate[level];
  if (method == 9) return kDeflate64[level];
  if (method == 10) return L"DCL-implode";
  if (externalAttr & 0x10) return L"<Dir>";
  return L"Unsupported";
}

void TZipCommon::SetCancel(bool value) {
  // Set before the report, so that a handler asking IsCancelled already sees it.
  job_.CancelFlag() = value;
  if (value) ReportError(std::wstring(), std::wstring(), kUserCanceled);
}

void TZipCommon::ReportError(const std::wstring& fileName, const std::wstring& extended, int code) {
  // After a cancel, follow-up failures are reported as the cancellation, whatever code the caller
  // passed.
  if (Cancelled()) code = kUserCanceled;
  // Recorded before the handler runs, so Errors() already holds it there and keeps it if the
  // handler throws.
  errors_.push_back({code, fileName, extended});
  if (OnError) OnError(fileName, extended, code);
}

void TZipCommon::ResetPass() {
  job_.Start();
  errors_.clear();
}

void TZipCommon::Progress(int64_t fileDone, int64_t fileTotal, int64_t passDone, int64_t passTotal) {
  job_.Progress(passDone, passTotal);
  job_.Pump();
  if (OnProgress) OnProgress(PercentOf(fileDone, fileTotal), PercentOf(passDone, passTotal));
}

bool DeleteFileByOptions(TArchiveFS& fs, const std::wstring& fileName, TDeleteOptions option) {
  TFsInfo info = fs.Info(fileName);
  if (!info.exists || (info.attributes & kAttrDirectory)) return false;
  // The second look at the file catches a call that reports success but leaves it in place.
  if (option == doAllowUndo) return fs.Recycle(fileName) && !fs.Info(fileName).exists;
  return fs.DeleteFile(fileName) && !fs.Info(fileName).exists;
}

TDiskPrompts TZipCommon::DiskPrompts() const {
  TDiskPrompts p;
  p.OnGetZipLastDisk = OnGetZipLastDisk;
  p.OnGetZipFirstDisk = OnGetZipFirstDisk;
  p.OnGetZipNextDisk = OnGetZipNextDisk;
  return p;
}

}  // namespace arc
