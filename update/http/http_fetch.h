#pragma once
// THttpFetch: one URL over HTTP (WinInet), synchronously on the calling
// thread, into a file or into memory, on a job context.
//
// File requests resume across runs: F + ".hlf" holds the data so far and
// F + ".cfg" the Last-Modified text of the answer that produced it. A resumed
// request sends "Range: bytes=<present>-" with that text as If-Range; what
// the answer allows is decided in update/core/http_answer.h. A request
// succeeds only when the answer was 200 (206 on resume) and exactly
// Content-Length bytes arrived; an error answer writes nothing, and the
// finished file gets its own name only on success, so a broken transfer
// never lies under it half written.
//
// Redirects are followed here, not by WinInet, at most kMaxRedirects of
// them: a server that redirects to itself ends the request with an error
// instead of keeping it busy. A request may also carry a deadline for the
// whole of it, redirects included.
//
// Progress comes in steps at fixed points of the body, whatever sizes
// WinInet's reads come in: its start, every 64 KB, its end. They go to the
// request's ProgressFn, or else to the job (progress and pump).
//
// Stopping: the job's cancel is seen at each step and between blocks; a
// request stopped at any step, its last included, ends as cancelled and
// its part never becomes F (an old F stays as it was). Abort, from any
// thread, also closes the connection, so a call that waits on a silent
// server returns at once; the deadline does the same when it passes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/job_context.h"

namespace update {

struct THttpRequest {
  std::wstring URL;
  std::wstring AcceptTypes = L"*/*";
  // Empty means the WinInet default.
  std::wstring Agent = L"Velloran HTTPGet";
  bool UseCache = false;
  std::wstring UserName, Password;
  // Not empty: a POST with this body.
  std::wstring PostQuery;
  std::wstring Referer;
  // For the whole request, redirects included; 0 for none.
  uint32_t DeadlineMs = 0;
  // With a deadline: once the answer's length is known, the deadline grows
  // by that many bytes at this rate (bytes a second; 0: it does not grow).
  uint32_t MinBytesPerSecond = 0;
  // A text answer larger than this is refused before it is read.
  int64_t MaxTextBytes = 64ll << 20;
  // A file request's part file, resume note and finished file lie at or
  // below this folder (its final path) with no link or drive alias on the
  // way: they are made, written, renamed and deleted through the guarded
  // door, so none is written where a link in the folder leads. "" for a
  // file the caller names outright.
  std::wstring Within;
};

// The most a deadline grows for a large answer.
constexpr uint64_t kMaxDeadlineExtensionS = 24 * 3600;

struct THttpOutcome {
  bool ok = false;
  bool cancelled = false;  // Abort or the job's cancel
  bool timedOut = false;   // the request's deadline passed
  int status = 0;          // of the last answer, 0 when none came
  int64_t fileSize = 0;    // size of the finished file or text
  int redirects = 0;
  std::wstring error;  // why it failed
};

class THttpFetch {
 public:
  // `total` is -1 while the size is unknown; `present` counts a resumed
  // part. Runs on the fetching thread at every step.
  using ProgressFn = std::function<void(int64_t total, int64_t present)>;

  explicit THttpFetch(base::TJobContext& job);
  ~THttpFetch();
  THttpFetch(const THttpFetch&) = delete;
  THttpFetch& operator=(const THttpFetch&) = delete;

  // Into F + ".hlf"; with `renameWhenDone` the finished part becomes F when
  // F does not exist yet, and F + ".cfg" goes.
  THttpOutcome GetFile(const THttpRequest& request, const std::wstring& fileName, bool renameWhenDone,
                       const ProgressFn& progress = {});
  // The answer's body into `text`.
  THttpOutcome GetString(const THttpRequest& request, std::string& text, const ProgressFn& progress = {});

  // From any thread: the running request (and any started later on this
  // object) ends as cancelled.
  void Abort();
  bool Aborted() const { return aborted_; }

 private:
  class Connection;
  class Run;
  base::TJobContext& job_;
  std::atomic<bool> aborted_{false};
  std::mutex lock_;  // running_ is set by the fetching thread and closed by Abort's
  std::shared_ptr<Connection> running_;
};

}  // namespace update
