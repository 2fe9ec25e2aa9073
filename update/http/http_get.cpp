#include "update/http/http_get.h"

#include "base/job_context.h"
#include "framework/application.h"
#include "update/http/http_fetch.h"
#include "update/http/kept_threads.h"
using namespace base;

namespace update {

// One request of a THTTPGet, run on a kept thread (a thread of its own
// would cost more to start than a small request takes).
class THTTPGetThread {
 public:
  THTTPGetThread(THTTPGet& owner, bool toFile, uint64_t serial)
      : toFile_(toFile),
        serial_(serial),
        owner_(owner),
        fileName_(owner.FileName),
        renameWhenDone_(owner.RenameWhenDone),
        fetch_(job_) {
    request_.URL = owner.URL;
    request_.AcceptTypes = owner.AcceptTypes;
    request_.Agent = owner.Agent;
    request_.UseCache = owner.UseCache;
    request_.UserName = owner.UserName;
    request_.Password = owner.Password;
    request_.PostQuery = owner.PostQuery;
    request_.Referer = owner.Referer;
    request_.DeadlineMs = owner.DeadlineMs;
  }

  void Abort() {
    job_.Cancel();
    terminated_ = true;
    fetch_.Abort();
  }

  // Runs the request on a kept thread; its end reaches `owner` on the GUI
  // thread. With no thread to be had it ends at once, failed.
  void Start() {
    THTTPGet* owner = &owner_;
    const uint64_t serial = serial_;
    std::weak_ptr<void> target = owner_.life_.Target();
    auto tellEnd = [this, owner, serial, target] {
      fw::Queue([owner, serial] { owner->WorkerEnded(serial); }, target);
      // The owner may free this object once it sees the event: touch
      // nothing after it.
      ::SetEvent(finished_.Get());
    };
    if (finished_ && TKeptThreads::Post([this, tellEnd] {
          Execute();
          tellEnd();
        }))
      return;
    error = L"no thread could be started for the download";
    tellEnd();
  }
  // Waits for the end of the request, servicing synchronised calls on the
  // GUI thread.
  void WaitFor() {
    if (finished_) fw::WaitServicing(finished_.Get());
  }

  std::atomic<int64_t> total{-1}, readed{0};
  std::atomic<bool> progressPending{false};
  int64_t told = -1;  // the last figure the GUI thread was given
  bool success = false;
  int status = 0;
  int64_t fileSize = 0;
  std::wstring error;
  std::string text;
  const bool toFile_;
  const uint64_t serial_;
  // Its end was handled (by the queued call or by WaitFor, whichever came
  // first).
  bool endHandled = false;

 private:
  void Execute() {
    auto progress = [this](int64_t t, int64_t r) { ReportProgress(t, r); };
    try {
      const THttpOutcome got = toFile_ ? fetch_.GetFile(request_, fileName_, renameWhenDone_, progress)
                                       : fetch_.GetString(request_, text, progress);
      success = got.ok && !terminated_;
      status = got.status;
      fileSize = got.fileSize;
      error = success ? L"" : (got.error.empty() ? L"aborted" : got.error);
    } catch (const std::bad_alloc&) {
      success = false;
      error = L"out of memory";
    }
  }

  void ReportProgress(int64_t t, int64_t r) {
    total = t;
    readed = r;
    // The GUI thread hears at most every kProgressMs; the last figures
    // reach it with the end in any case.
    const ULONGLONG now = ::GetTickCount64();
    if (now - lastQueued_ < kProgressMs) return;
    if (!progressPending.exchange(true)) {
      lastQueued_ = now;
      THTTPGet* owner = &owner_;
      const uint64_t serial = serial_;
      fw::Queue([owner, serial] { owner->DeliverProgress(serial); }, owner_.life_.Target());
    }
  }

  static constexpr ULONGLONG kProgressMs = 20;
  ULONGLONG lastQueued_ = 0;
  THTTPGet& owner_;
  THttpRequest request_;
  const std::wstring fileName_;
  const bool renameWhenDone_;
  TJobContext job_;
  THttpFetch fetch_;
  std::atomic<bool> terminated_{false};
  fw::Handle finished_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

THTTPGet::THTTPGet() = default;

THTTPGet::~THTTPGet() {
  // Nobody listens any more: the events' owners may be gone already.
  OnProgress = nullptr;
  OnDoneFile = nullptr;
  OnDoneString = nullptr;
  OnError = nullptr;
  Abort();
  WaitFor();
}

void THTTPGet::GetFile() { Start(true); }
void THTTPGet::GetString() { Start(false); }

void THTTPGet::Start(bool toFile) {
  THTTPGetThread* started = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (working_) return;
    // The previous worker may still be inside its end event on the GUI
    // thread; it is freed there, at the end of the next one.
    if (worker_) ended_.push_back(std::move(worker_));
    result_.clear();
    errorText_.clear();
    success_ = false;
    status_ = 0;
    // The end comes through the GUI thread's queue, which needs one.
    fw::InitSynchronize();
    worker_ = std::make_unique<THTTPGetThread>(*this, toFile, ++serial_);
    started = worker_.get();
    working_ = true;
  }
  // Outside the lock: a request that cannot start ends at once, and its
  // end, told on the GUI thread, takes the lock.
  started->Start();
  if (WaitThread) {
    while (working_) {
      if (fw::IsGuiThread())
        SleepAndPump(nullptr, 1);
      else
        ::Sleep(1);
    }
  }
}

void THTTPGet::Abort() {
  std::lock_guard<std::mutex> hold(lock_);
  if (worker_ && working_) worker_->Abort();
}

void THTTPGet::WaitFor() {
  THTTPGetThread* w = nullptr;
  uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    w = worker_.get();
    if (w) serial = w->serial_;
  }
  if (!w) return;
  w->WaitFor();
  // The end event may still wait in the queue: it runs now, so the caller
  // sees it done when WaitFor returns.
  if (fw::IsGuiThread()) WorkerEnded(serial);
}

void THTTPGet::WorkerEnded(uint64_t serial) {
  THTTPGetThread* w = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (worker_ && worker_->serial_ == serial) w = worker_.get();
    if (!w || w->endHandled) return;
    w->endHandled = true;
  }
  ThreadDone(*w);
}

void THTTPGet::DeliverProgress(uint64_t serial) {
  int64_t total = 0, readed = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    THTTPGetThread* w = worker_.get();
    if (!w || w->serial_ != serial || !w->progressPending.exchange(false)) return;
    total = w->total;
    readed = w->readed;
    w->told = readed;
  }
  if (working_ && OnProgress) OnProgress(*this, total, readed);
}

void THTTPGet::ThreadDone(THTTPGetThread& worker) {
  // Figures not told yet arrive before the end.
  worker.progressPending = false;
  if (worker.readed != worker.told && OnProgress) OnProgress(*this, worker.total, worker.readed);
  {
    std::lock_guard<std::mutex> hold(lock_);
    ended_.clear();
  }
  success_ = worker.success;
  status_ = worker.status;
  errorText_ = worker.error;
  if (!worker.toFile_) result_ = std::move(worker.text);
  const bool ok = worker.success;
  const std::wstring fileName = FileName;
  working_ = false;
  if (ok) {
    if (worker.toFile_) {
      if (OnDoneFile) OnDoneFile(*this, fileName, worker.fileSize);
    } else if (OnDoneString) {
      OnDoneString(*this, result_);
    }
  } else if (OnError) {
    OnError(*this);
  }
}

}  // namespace update
