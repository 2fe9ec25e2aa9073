#include "apps/update-cli/bench_download.h"

#include <windows.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <wininet.h>

#include "base/job_context.h"
#include "base/number.h"
#include "framework/application.h"
#include "framework/files.h"
#include "update/http/http_fetch.h"
#include "update/http/http_get.h"
using namespace base;

using namespace update;

namespace apps {

namespace {

constexpr int kRounds = 5;

double Ms(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// The least a download can cost: one connection, 64 KB reads, into memory,
// or, given `out`, each block written there as it comes (what a download
// that keeps its data on disk cannot leave out).
bool BareLoop(const std::wstring& url, int64_t& bytes, HANDLE out = INVALID_HANDLE_VALUE) {
  HINTERNET s = ::InternetOpenW(L"bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!s) return false;
  HINTERNET r = ::InternetOpenUrlW(s, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
  bool ok = r != nullptr;
  std::vector<char> buf(64 * 1024);
  bytes = 0;
  DWORD n = 0;
  while (ok && ::InternetReadFile(r, buf.data(), static_cast<DWORD>(buf.size()), &n) && n) {
    DWORD put = 0;
    if (out != INVALID_HANDLE_VALUE) ok = ::WriteFile(out, buf.data(), n, &put, nullptr) && put == n;
    bytes += n;
  }
  if (r) ::InternetCloseHandle(r);
  ::InternetCloseHandle(s);
  return ok;
}

void RemoveTarget(const std::wstring& target) {
  for (const wchar_t* ext : {L"", L".hlf", L".cfg"}) fw::RemoveFile(target + ext);
}

// What writing the same number of bytes to a file in 64 KB blocks costs:
// the floor of any download that keeps its data on disk.
bool WriteLoop(const std::wstring& path, int64_t bytes) {
  HANDLE f = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::vector<char> buf(64 * 1024, 'x');
  bool ok = true;
  for (int64_t at = 0; ok && at < bytes; at += static_cast<int64_t>(buf.size())) {
    const DWORD n = static_cast<DWORD>(std::min<int64_t>(static_cast<int64_t>(buf.size()), bytes - at));
    DWORD put = 0;
    ok = ::WriteFile(f, buf.data(), n, &put, nullptr) && put == n;
  }
  ::CloseHandle(f);
  return ok;
}

std::wstring Fixed(double v) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%.2f", v);
  return text;
}

}  // namespace

int BenchDownload(const DriverInfo& driver, const std::wstring& url) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring target = std::wstring(temp) + L"update-cli-bench-" + IntToStr(::GetCurrentProcessId()) + L".bin";
  RemoveTarget(target);
  // Each way is timed once a round, in turn, and its best round counts:
  // what a busy machine adds falls on all of them alike.
  double bareMs = 1e300, writeMs = 1e300, bareFileMs = 1e300, fetchMs = 1e300, getMs = 1e300;
  int64_t bareBytes = 0, fileBytes = 0;
  uint64_t fetchBytes = 0, getBytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    if (!BareLoop(url, bareBytes))
      return ReportError(driver, "downloading through the bare loop", "the request failed");
    bareMs = std::min(bareMs, Ms(t0));

    t0 = std::chrono::steady_clock::now();
    if (!WriteLoop(target, bareBytes)) return ReportError(driver, "writing the file", "the write failed");
    writeMs = std::min(writeMs, Ms(t0));
    RemoveTarget(target);

    // Like with like for the two below: the bare loop into a file.
    t0 = std::chrono::steady_clock::now();
    HANDLE f = ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return ReportError(driver, "writing the file", "it could not be created");
    const bool fileOk = BareLoop(url, fileBytes, f);
    ::CloseHandle(f);
    if (!fileOk) return ReportError(driver, "downloading through the bare loop into a file", "the request failed");
    bareFileMs = std::min(bareFileMs, Ms(t0));
    RemoveTarget(target);

    // The download the update run makes: synchronous, into the part file.
    TJobContext job;
    THttpFetch fetch(job);
    THttpRequest request;
    request.URL = url;
    t0 = std::chrono::steady_clock::now();
    const THttpOutcome got = fetch.GetFile(request, target, true);
    const double ms = Ms(t0);
    if (!got.ok) return ReportError(driver, L"downloading through THttpFetch", got.error);
    fetchMs = std::min(fetchMs, ms);
    fw::GetFileSize64(target, fetchBytes);
    RemoveTarget(target);

    // THTTPGet over it: a worker thread, events on this one.
    THTTPGet get;
    get.URL = url;
    get.FileName = target;
    bool done = false;
    get.OnDoneFile = [&](THTTPGet&, const std::wstring&, int64_t) { done = true; };
    get.OnError = [&](THTTPGet&) { done = true; };
    t0 = std::chrono::steady_clock::now();
    get.GetFile();
    // Waiting serves the worker's calls to this thread as they come, as a
    // window's message loop does (not in 1 ms naps).
    get.WaitFor();
    while (!done) SleepAndPump(nullptr, 1);
    const double getTook = Ms(t0);
    if (!get.Success()) return ReportError(driver, L"downloading through THTTPGet", get.ErrorText());
    getMs = std::min(getMs, getTook);
    fw::GetFileSize64(target, getBytes);
    RemoveTarget(target);
  }
  if (fileBytes != bareBytes || static_cast<int64_t>(fetchBytes) != bareBytes ||
      static_cast<int64_t>(getBytes) != bareBytes)
    return ReportError(driver, "downloading", "the four ways fetched different sizes");
  ConsoleOut(L"bare\t" + IntToStr(bareBytes) + L"\t" + IntToStr(static_cast<int64_t>(bareMs)) + L"\n");
  ConsoleOut(L"write\t" + IntToStr(bareBytes) + L"\t" + IntToStr(static_cast<int64_t>(writeMs)) + L"\t" +
             Fixed(writeMs / bareMs) + L"\n");
  ConsoleOut(L"barefile\t" + IntToStr(bareBytes) + L"\t" + IntToStr(static_cast<int64_t>(bareFileMs)) + L"\t" +
             Fixed(bareFileMs / bareMs) + L"\n");
  ConsoleOut(L"fetch\t" + IntToStr(bareBytes) + L"\t" + IntToStr(static_cast<int64_t>(fetchMs)) + L"\t" +
             Fixed(fetchMs / bareMs) + L"\t" + Fixed(fetchMs / bareFileMs) + L"\n");
  ConsoleOut(L"thttpget\t" + IntToStr(bareBytes) + L"\t" + IntToStr(static_cast<int64_t>(getMs)) + L"\t" +
             Fixed(getMs / bareMs) + L"\t" + Fixed(getMs / bareFileMs) + L"\n");
  return kExitDone;
}

}  // namespace apps
