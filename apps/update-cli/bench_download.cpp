#include "apps/update-cli/bench_download.h"

#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <vector>

#include "base/number.h"
#include "framework/application.h"
#include "framework/files.h"
#include "shell/http/http_get.h"

namespace {

double Ms(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// The least a download can cost: one connection, 64 KB reads, into memory.
bool BareLoop(const std::wstring& url, int64_t& bytes) {
  HINTERNET s = ::InternetOpenW(L"bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!s) return false;
  HINTERNET r = ::InternetOpenUrlW(s, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
  bool ok = r != nullptr;
  std::vector<char> buf(64 * 1024);
  bytes = 0;
  DWORD n = 0;
  while (ok && ::InternetReadFile(r, buf.data(), static_cast<DWORD>(buf.size()), &n) && n) bytes += n;
  if (r) ::InternetCloseHandle(r);
  ::InternetCloseHandle(s);
  return ok;
}

}  // namespace

int BenchDownload(const DriverInfo& driver, const std::wstring& url) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring target = std::wstring(temp) + L"update-cli-bench-" + IntToStr(::GetCurrentProcessId()) + L".bin";
  for (const wchar_t* ext : {L"", L".hlf", L".cfg"}) fw::RemoveFile(target + ext);
  THTTPGet get;
  get.URL = url;
  get.FileName = target;
  bool done = false;
  get.OnDoneFile = [&](THTTPGet&, const std::wstring&, int64_t) { done = true; };
  get.OnError = [&](THTTPGet&) { done = true; };
  auto t0 = std::chrono::steady_clock::now();
  get.GetFile();
  while (!done) SleepAndPump(nullptr, 1);
  const double httpGetMs = Ms(t0);
  const bool ok = get.Success();
  uint64_t size = 0;
  fw::GetFileSize64(target, size);
  for (const wchar_t* ext : {L"", L".hlf", L".cfg"}) fw::RemoveFile(target + ext);
  if (!ok) return ReportError(driver, L"downloading through THTTPGet", get.ErrorText());
  int64_t bytes = 0;
  t0 = std::chrono::steady_clock::now();
  if (!BareLoop(url, bytes)) return ReportError(driver, "downloading through the bare loop", "the request failed");
  const double bareMs = Ms(t0);
  ConsoleOut(L"thttpget\t" + IntToStr(static_cast<int64_t>(size)) + L"\t" + IntToStr(static_cast<int64_t>(httpGetMs)) +
             L"\n");
  ConsoleOut(L"bare\t" + IntToStr(bytes) + L"\t" + IntToStr(static_cast<int64_t>(bareMs)) + L"\n");
  return kExitDone;
}
