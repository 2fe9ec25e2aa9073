#pragma once
// The update run on a thread of its own: RunUpdate (update/core/update_run.h)
// over the real network, disk and "UpdateInfo.ini". Each item is fetched
// synchronously on this thread, so the run needs nothing of the GUI thread
// but the one message at its end: a window that waits for it to stop cannot
// deadlock it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/job_context.h"
#include "framework/threads.h"
#include "update/core/update_run.h"

namespace update {

class THttpFetch;

// An item's download ends within this time plus its size at the least
// rate below: a server that trickles its bytes cannot keep a run waiting.
constexpr uint32_t kItemDeadlineMs = 60000;
constexpr uint32_t kItemMinBytesPerSecond = 4096;

// Items over WinInet, through THttpFetch.
class TWinInetItemDownloader : public TItemDownloader {
 public:
  TWinInetItemDownloader(uint32_t deadlineMs = kItemDeadlineMs, uint32_t minBytesPerSecond = kItemMinBytesPerSecond)
      : deadlineMs_(deadlineMs), minBytesPerSecond_(minBytesPerSecond) {}
  TOutcome Download(base::TJobContext& job, const std::wstring& url, const std::wstring& target,
                    const ProgressFn& progress) override;
  // The folder (final path) every download's part file lies in, with no
  // link on the way (THttpRequest::Within); "" for none.
  void SetWithin(std::wstring folder) { within_ = std::move(folder); }
  // From any thread: the download in hand ends at once, and no later one
  // starts.
  void Abort();

 private:
  const uint32_t deadlineMs_;
  const uint32_t minBytesPerSecond_;
  std::wstring within_;
  std::mutex lock_;
  bool aborted_ = false;
  THttpFetch* current_ = nullptr;
};

// The run over `record`; a run that finished calls `onFinished` on the GUI
// thread while `owner` (the record's life) is alive.
class TCheckToUpdate : public fw::TThread {
 public:
  TCheckToUpdate(TUpdateRecord& record, const std::wstring& localIniPath, std::function<void()> onFinished,
                 std::weak_ptr<void> owner);
  // Stops and joins the run: its job and downloader must outlive it.
  ~TCheckToUpdate() override;
  // From any thread: the run stops where it is, leaving the item in hand
  // as it was.
  void Stop();
  // The run's context: cancel flag, and the bytes of the whole run as its
  // progress.
  base::TJobContext& Job() { return job_; }

 protected:
  void Execute() override;

 private:
  TUpdateRecord& record_;
  std::wstring localIniPath_;
  std::function<void()> onFinished_;
  std::weak_ptr<void> owner_;
  base::TJobContext job_;
  TWinInetItemDownloader downloader_;
};

}  // namespace update
