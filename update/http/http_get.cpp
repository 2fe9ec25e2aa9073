#include "update/http/http_get.h"

#include "base/job_context.h"
#include "framework/application.h"
#include "update/http/http_fetch.h"

class THTTPGetThread : public fw::TThread {
 public:
  THTTPGetThread(THTTPGet& owner, bool toFile, uint64_t serial)
      : fw::TThread(true), toFile_(toFile), serial_(serial), owner_(owner), fileName_(owner.FileName),
        renameWhenDone_(owner.RenameWhenDone), fetch_(job_) {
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
    Terminate();
    fetch_.Abort();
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

 protected:
  void Execute() override {
    auto progress = [this](int64_t t, int64_t r) { ReportProgress(t, r); };
    const THttpOutcome got =
        toFile_ ? fetch_.GetFile(request_, fileName_, renameWhenDone_, progress) : fetch_.GetString(request_, text, progress);
    success = got.ok && !Terminated();
    status = got.status;
    fileSize = got.fileSize;
    error = success ? L"" : (got.error.empty() ? L"aborted" : got.error);
  }

 private:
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
    worker_ = std::make_unique<THTTPGetThread>(*this, toFile, ++serial_);
    started = worker_.get();
    started->OnTerminate = [this](fw::TThread& t) { ThreadDone(static_cast<THTTPGetThread&>(t)); };
    working_ = true;
    started->Start();
  }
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
  {
    std::lock_guard<std::mutex> hold(lock_);
    w = worker_.get();
  }
  if (w) w->WaitFor();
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
