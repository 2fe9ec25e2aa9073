#pragma once
// THTTPGet: one URL over HTTP into a file or into memory, on a kept worker
// thread (update/http/kept_threads.h), reporting on the GUI thread. The
// transfer itself is THttpFetch (update/http/http_fetch.h), run
// synchronously on the worker: its resume rules, redirect cap and deadline
// hold here too.
//
// Progress is handed to the GUI thread without waiting and coalesced: a
// slow GUI sees the latest figures, never a backlog. Abort closes the
// connection, so a worker blocked in a read returns at once; the destructor
// aborts and waits for the worker's request to end, so none outlives its
// THTTPGet.
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/threads.h"

namespace update {

class THTTPGetThread;

class THTTPGet {
 public:
  THTTPGet();
  ~THTTPGet();
  THTTPGet(const THTTPGet&) = delete;
  THTTPGet& operator=(const THTTPGet&) = delete;

  bool Working() const { return working_; }
  std::wstring AcceptTypes = L"*/*";
  std::wstring Agent = L"Velloran HTTPGet";
  bool BinaryData = false;
  std::wstring URL;
  bool UseCache = false;
  std::wstring FileName;
  std::wstring UserName, Password;
  std::wstring PostQuery;
  std::wstring Referer;
  bool WaitThread = false;
  // A finished file download is renamed from F + ".hlf" to F (when F does
  // not exist yet). Off for update items: they stay in ".hlf" until the
  // installer has verified them.
  bool RenameWhenDone = true;
  // For the whole request, redirects included; 0 for none.
  uint32_t DeadlineMs = 0;

  // Sender, Content-Length (-1 when the answer has none), bytes present
  // including a resumed part.
  std::function<void(THTTPGet& sender, int64_t totalSize, int64_t readed)> OnProgress;
  std::function<void(THTTPGet& sender, const std::wstring& fileName, int64_t fileSize)> OnDoneFile;
  std::function<void(THTTPGet& sender, const std::string& result)> OnDoneString;
  std::function<void(THTTPGet& sender)> OnError;

  // Starts a request unless one runs. From any thread; the events come on
  // the GUI thread.
  void GetFile();
  void GetString();
  // Stops a running request; it ends with OnError.
  void Abort();
  // Waits until the worker has ended (servicing synchronised calls on the
  // GUI thread).
  void WaitFor();

  // Of the last request that ended.
  bool Success() const { return success_; }
  int StatusCode() const { return status_; }
  const std::wstring& ErrorText() const { return errorText_; }
  const std::string& Result() const { return result_; }

 private:
  friend class THTTPGetThread;
  void Start(bool toFile);
  void WorkerEnded(uint64_t serial);
  void ThreadDone(THTTPGetThread& worker);
  void DeliverProgress(uint64_t serial);

  std::atomic<bool> working_{false};
  std::atomic<bool> success_{false};
  std::atomic<int> status_{0};
  std::wstring errorText_;
  std::string result_;
  std::mutex lock_;  // worker_ may be started on one thread and aborted on another
  std::unique_ptr<THTTPGetThread> worker_;
  std::vector<std::unique_ptr<THTTPGetThread>> ended_;
  uint64_t serial_ = 0;
  fw::LifeToken life_;
};

}  // namespace update
