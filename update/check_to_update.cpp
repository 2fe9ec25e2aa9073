/*
 * Runs an update on a worker thread and downloads its items over HTTP. Execute hands the ini
 * writer, the downloader and the file system to RunUpdate; Stop, called from another thread,
 * cancels the job and aborts the downloader. The downloader's mutex guards the pointer to the
 * running fetch and the abort flag, which is never reset.
 */
#include "update/check_to_update.h"

#include "base/exception.h"
#include "framework/ini_file.h"
#include "update/http/http_fetch.h"
#include "update/install_item.h"
using namespace base;

namespace update {

namespace {

class IniFileWriter : public TUpdateIniWriter {
 public:
  explicit IniFileWriter(const std::wstring& path) : ini_(path) {}
  void WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) override {
    ini_.WriteString(section, key, value);
  }

 private:
  TIniFile ini_;
};

}  // namespace

TItemDownloader::TOutcome TWinInetItemDownloader::Download(TJobContext& job, const std::wstring& url,
                                                           const std::wstring& target, const ProgressFn& progress) {
  THttpFetch fetch(job);
  {
    // Testing the flag and publishing the fetch under one lock leaves no gap: an Abort either
    // comes first and is seen here, or finds the fetch to end.
    std::lock_guard<std::mutex> hold(lock_);
    if (aborted_) return {TResult::Cancelled, L"aborted"};
    current_ = &fetch;
  }
  THttpRequest request;
  request.URL = url;
  request.DeadlineMs = deadlineMs_;
  request.MinBytesPerSecond = minBytesPerSecond_;
  request.Within = within_;
  // The part stays in ".hlf" until the installer has verified it.
  const THttpOutcome got = fetch.GetFile(request, target, false, progress);
  {
    std::lock_guard<std::mutex> hold(lock_);
    current_ = nullptr;
  }
  if (got.ok) return {TResult::Done, L""};
  if (got.cancelled) return {TResult::Cancelled, got.error};
  return {TResult::Failed, got.error};
}

void TWinInetItemDownloader::Abort() {
  std::lock_guard<std::mutex> hold(lock_);
  aborted_ = true;
  if (current_) current_->Abort();
}

TCheckToUpdate::TCheckToUpdate(TUpdateRecord& record, const std::wstring& localIniPath,
                               std::function<void()> onFinished, std::weak_ptr<void> owner)
    : fw::TThread(true),
      record_(record),
      localIniPath_(localIniPath),
      onFinished_(std::move(onFinished)),
      owner_(std::move(owner)) {}

TCheckToUpdate::~TCheckToUpdate() {
  // Without the stop, WaitFor would last until the run ended by itself.
  Stop();
  WaitFor();
}

void TCheckToUpdate::Stop() {
  job_.Cancel();
  downloader_.Abort();
}

void TCheckToUpdate::Execute() {
  IniFileWriter local(localIniPath_);
  Win32UpdateFs fs(record_.AppFolder);
  // Set before RunUpdate, because Download reads the folder without the lock.
  downloader_.SetWithin(fs.Root());
  try {
    RunUpdate(job_, record_, local, downloader_, fs);
  } catch (const Exception& e) {
    // The closing lines could not be written: the run ends without its
    // message, as a stopped one does.
    record_.ErrorText = e.Message();
    return;
  }
  // A run that ended in another state sends no message, so the owner must not wait for one after
  // Stop.
  if (record_.State != TUpdateState::Finished || !onFinished_) return;
  Synchronize(onFinished_, owner_);
}

}  // namespace update
