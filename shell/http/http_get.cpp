/*
 * Runs one HTTP request at a time on a worker thread and hands its text or file back through
 * events. Start creates the worker, which copies the settings, opens session, connection and
 * request, lets DecideAnswer judge the answer and reads the body into memory or into a ".hlf" part
 * file. A ".cfg" file beside the part keeps the server's Last-Modified text, from which a later
 * run plans a resume. Progress comes back through a queued DeliverProgress and the end through
 * ThreadDone; lock_ guards the change of workers, and a serial number tells a late progress call
 * which worker it belongs to.
 */
#include "shell/http/http_get.h"

#include <wininet.h>

#include <vector>

#include "base/job_context.h"
#include "base/number.h"
#include "base/text.h"
#include "framework/application.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "update/core/http_answer.h"

namespace {

// Milliseconds, applied separately to connecting, sending and receiving; it is no limit for the
// whole request.
constexpr DWORD kTimeoutMs = 10000;
constexpr DWORD kBlock = 64 * 1024;
// A whole block read within this time means the data stream in.
constexpr ULONGLONG kStreamingMs = 20;

// The three WinInet handles of a request. Abort closes them from another
// thread: WinInet then fails the blocked call, which is how a read that
// waits on a silent server is ended.
class InetHandles {
 public:
  ~InetHandles() { CloseAll(); }
  // Stores a new handle unless CloseAll has already run. In that case the handle is closed here
  // and null returned, so one opened while Abort was running neither leaks nor lets the request go
  // on.
  HINTERNET Set(HINTERNET& slot, HINTERNET h) {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) {
      if (h) ::InternetCloseHandle(h);
      return nullptr;
    }
    slot = h;
    return h;
  }
  void CloseRequest() {
    std::lock_guard<std::mutex> hold(lock_);
    if (request) ::InternetCloseHandle(request);
    request = nullptr;
  }
  void CloseAll() {
    std::lock_guard<std::mutex> hold(lock_);
    // Stays set for good: each later Set fails, and a new request needs a new object.
    closed_ = true;
    // Children before their parents: the request belongs to the connection, the connection to the
    // session.
    for (HINTERNET* h : {&request, &connect, &session}) {
      if (*h) ::InternetCloseHandle(*h);
      *h = nullptr;
    }
  }
  HINTERNET session = nullptr, connect = nullptr, request = nullptr;

 private:
  std::mutex lock_;
  bool closed_ = false;
};

std::wstring LastErrorText(const wchar_t* what) {
  // Read before any string is built, as an allocation may change the thread's last error.
  const DWORD e = ::GetLastError();
  return std::wstring(what) + L" failed (error " + IntToStr(e) + L")";
}

// Reads one header as text; false with `out` empty when the answer lacks it. `size` counts bytes:
// after a buffer that was too small it holds the size needed, which the next try allocates, and
// after success the length without the terminator.
bool QueryText(HINTERNET request, DWORD info, std::wstring& out) {
  out.clear();
  DWORD size = 256 * sizeof(wchar_t);
  for (int tries = 0; tries < 4; ++tries) {
    std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1);
    DWORD index = 0;
    if (::HttpQueryInfoW(request, info, buf.data(), &size, &index)) {
      out.assign(buf.data(), size / sizeof(wchar_t));
      return true;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size > 64 * 1024) return false;
  }
  return false;
}

// Looks at no more than the first 512 bytes. A file that cannot be opened or read gives "", the
// same as an empty one.
std::wstring ReadFirstLine(const std::wstring& path) {
  fw::Handle f(::CreateFileW(fw::LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr));
  if (!f) return L"";
  char buf[512];
  DWORD got = 0;
  if (!::ReadFile(f.Get(), buf, sizeof buf, &got, nullptr)) return L"";
  std::string line(buf, got);
  size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.resize(end);
  return Trim(Utf8ToWide(line));
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  fw::Handle f(::CreateFileW(fw::LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  DWORD put = 0;
  // A short write counts as failure too, so true means that all the bytes were accepted.
  return ::WriteFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
}

}  // namespace

// The worker of one request. Its constructor copies the owner's settings, so changing them during
// the run does not affect it.
class THTTPGetThread : public fw::TThread {
 public:
  THTTPGetThread(THTTPGet& owner, bool toFile, uint64_t serial)
      : fw::TThread(true),
        toFile_(toFile),
        serial_(serial),
        owner_(owner),
        accept_(owner.AcceptTypes),
        agent_(owner.Agent),
        url_(owner.URL),
        useCache_(owner.UseCache),
        fileName_(owner.FileName),
        user_(owner.UserName),
        password_(owner.Password),
        post_(owner.PostQuery),
        referer_(owner.Referer),
        renameWhenDone_(owner.RenameWhenDone) {}

  // The stop flags are set before the handles close: the call that fails because of the closing
  // then finds Stopped() true and reports "aborted" instead of a WinInet error.
  void Abort() {
    job_.Cancel();
    Terminate();
    inet_.CloseAll();
  }

  // Written by the worker while DeliverProgress reads them, hence atomic. The plain fields below
  // are for ThreadDone to collect at the end.
  std::atomic<int64_t> total{-1}, readed{0};
  std::atomic<bool> progressPending{false};
  bool success = false;
  int status = 0;
  int64_t fileSize = 0;
  std::wstring error;
  std::string text;
  const bool toFile_;
  const uint64_t serial_;

 protected:
  void Execute() override {
    success = Run();
    inet_.CloseAll();
  }

 private:
  // Keeps the first reason given and returns false, so a caller can leave with "return Fail(...)".
  bool Fail(std::wstring why) {
    if (error.empty()) error = std::move(why);
    return false;
  }
  bool Stopped() { return job_.Cancelled() || Terminated(); }

  void ReportProgress(int64_t t, int64_t r) {
    total = t;
    readed = r;
    job_.Progress(r, t);
    // One queued call at most is outstanding. Three reports made while the GUI thread is busy lead
    // to one OnProgress with the figures of the third, because the figures are stored before the
    // flag is tested.
    if (!progressPending.exchange(true)) {
      THTTPGet* owner = &owner_;
      // The serial is captured instead of the worker, which may have been replaced by the time the
      // call runs.
      const uint64_t serial = serial_;
      fw::Queue([owner, serial] { owner->DeliverProgress(serial); }, owner_.life_.Target());
    }
  }

  bool Open(THttpUrl& url) {
    std::wstring why;
    if (!SplitHttpUrl(url_, url, why)) return Fail(why);
    HINTERNET s = ::InternetOpenW(agent_.empty() ? nullptr : agent_.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                  nullptr, 0);
    if (!inet_.Set(inet_.session, s)) return Fail(Stopped() ? L"aborted" : LastErrorText(L"InternetOpen"));
    DWORD timeout = kTimeoutMs;
    // Set on the session before connecting, because handles made from it take over its options.
    for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
      ::InternetSetOptionW(s, option, &timeout, sizeof timeout);
    HINTERNET c = ::InternetConnectW(s, url.host.c_str(), url.port, user_.empty() ? nullptr : user_.c_str(),
                                     password_.empty() ? nullptr : password_.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
    if (!inet_.Set(inet_.connect, c)) return Fail(Stopped() ? L"aborted" : LastErrorText(L"InternetConnect"));
    return true;
  }

  bool Send(const THttpUrl& url, const std::wstring& extraHeaders, THttpAnswer& answer) {
    // Run may send a second time over the same connection; the first request is closed before its
    // slot is filled again.
    inet_.CloseRequest();
    const wchar_t* accept[] = {accept_.c_str(), nullptr};
    DWORD flags = INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
    // Without the cache, the request goes to the server and the answer is not stored either.
    if (!useCache_) flags |= INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
    HINTERNET r = ::HttpOpenRequestW(inet_.connect, post_.empty() ? L"GET" : L"POST", url.object.c_str(), L"HTTP/1.1",
                                     referer_.empty() ? nullptr : referer_.c_str(), accept_.empty() ? nullptr : accept,
                                     flags, 0);
    if (!inet_.Set(inet_.request, r)) return Fail(Stopped() ? L"aborted" : LastErrorText(L"HttpOpenRequest"));
    std::wstring headers = extraHeaders;
    std::string body;
    if (!post_.empty()) {
      headers = L"Content-Type: application/x-www-form-urlencoded\r\n" + headers;
      body = WideToUtf8(post_);
    }
    if (!::HttpSendRequestW(r, headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()),
                            body.empty() ? nullptr : body.data(), static_cast<DWORD>(body.size())))
      return Fail(Stopped() ? L"aborted" : LastErrorText(L"connecting to the server"));
    DWORD code = 0, size = sizeof code, index = 0;
    if (!::HttpQueryInfoW(r, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, &index))
      return Fail(LastErrorText(L"reading the answer"));
    // Starts blank, so a second Send keeps nothing of the first answer.
    answer = {};
    answer.status = static_cast<int>(code);
    std::wstring length;
    if (QueryText(r, HTTP_QUERY_CONTENT_LENGTH, length)) {
      int64_t n = 0;
      // A missing, malformed or negative length leaves hasLength false.
      if (TryStrToInt64(Trim(length), n) && n >= 0) {
        answer.hasLength = true;
        answer.contentLength = n;
      }
    }
    QueryText(r, HTTP_QUERY_CONTENT_RANGE, answer.contentRange);
    QueryText(r, HTTP_QUERY_LAST_MODIFIED, answer.lastModified);
    answer.lastModified = Trim(answer.lastModified);
    status = answer.status;
    return true;
  }

  // Reads exactly `toRead` bytes into `out` (a file handle) or text_.
  bool ReadBody(HANDLE out, int64_t present, int64_t toRead, int64_t totalSize) {
    std::vector<char> buf(kBlock);
    int64_t got = 0;
    bool streaming = false;
    // Reported before the first byte, so a resumed download starts at the `present` bytes already
    // on disk, not at 0.
    ReportProgress(totalSize, present);
    for (;;) {
      if (Stopped()) return Fail(L"aborted");
      // A read waits until its whole buffer is full. While whole blocks
      // arrive at once the reads take them straight; otherwise the loop first
      // asks what has arrived and takes that, so a slow answer still shows
      // progress and Abort is not held up behind a half-filled block.
      DWORD want = kBlock, n = 0;
      if (!streaming) {
        DWORD avail = 0;
        if (!::InternetQueryDataAvailable(inet_.request, &avail, 0, 0))
          return Fail(Stopped() ? L"aborted" : LastErrorText(L"reading the data"));
        if (Stopped()) return Fail(L"aborted");
        // With nothing available one byte is still asked for: the read returning n == 0 is what
        // ends the loop. Otherwise no more is asked for than has arrived, up to one block.
        want = avail == 0 ? 1 : (avail > kBlock ? kBlock : avail);
      }
      const ULONGLONG started = ::GetTickCount64();
      if (!::InternetReadFile(inet_.request, buf.data(), want, &n))
        return Fail(Stopped() ? L"aborted" : LastErrorText(L"reading the data"));
      // Judged anew after each read. A full block of 65536 bytes within 20 ms skips the query next
      // time; a shorter or slower one brings it back.
      streaming = n == kBlock && ::GetTickCount64() - started <= kStreamingMs;
      if (n == 0) break;
      // Checked before writing, so the block that goes past the expected size is not stored.
      if (got + n > toRead) return Fail(L"the server sent more than its Content-Length");
      if (out) {
        DWORD put = 0;
        if (!::WriteFile(out, buf.data(), n, &put, nullptr) || put != n) return Fail(LastErrorText(L"writing the part file"));
      } else {
        text.append(buf.data(), n);
      }
      got += n;
      ReportProgress(totalSize, present + got);
    }
    // An early end is a failure, and for a file Run then returns before its renaming step: the
    // part and its note stay for a later resume.
    if (got != toRead)
      return Fail(L"the connection ended after " + IntToStr(got) + L" of " + IntToStr(toRead) + L" bytes");
    return true;
  }

  bool Run() {
    THttpUrl url;
    if (!Open(url)) return false;
    if (!toFile_) {
      THttpAnswer answer;
      if (!Send(url, L"", answer)) return false;
      // Text is never resumed: the plan is empty, and any decision but writing from the start
      // fails.
      TAnswerDecision d = DecideAnswer(TResumePlan{}, answer);
      if (d.action != TAnswerAction::WriteFromStart) return Fail(d.why);
      return ReadBody(nullptr, 0, d.toRead, d.total);
    }
    const std::wstring hlf = fileName_ + L".hlf", cfg = fileName_ + L".cfg";
    uint64_t partSize = 0;
    // A part whose size cannot be read counts as absent.
    const bool partExists = fw::FileExists(hlf) && fw::GetFileSize64(hlf, partSize);
    const std::wstring saved = fw::FileExists(cfg) ? ReadFirstLine(cfg) : L"";
    TResumePlan plan = PlanResume(saved, partExists, static_cast<int64_t>(partSize));
    THttpAnswer answer;
    if (!Send(url, ResumeHeaders(plan), answer)) return false;
    TAnswerDecision d = DecideAnswer(plan, answer);
    // The range could not be used, so the request is repeated once as a plain one. Asking for
    // another retry after that is treated as failure below, which rules out a loop.
    if (d.action == TAnswerAction::RetryWithoutRange) {
      plan = TResumePlan{};
      if (!Send(url, L"", answer)) return false;
      d = DecideAnswer(plan, answer);
    }
    if (d.action == TAnswerAction::Fail || d.action == TAnswerAction::RetryWithoutRange) return Fail(d.why);
    fileSize = d.total;
    if (d.action != TAnswerAction::Complete) {
      if (size_t sep = fileName_.find_last_of(L"\\/"); sep != std::wstring::npos && sep > 0)
        fw::ForceDirectories(fileName_.substr(0, sep));
      if (d.action == TAnswerAction::WriteFromStart) {
        // The note first: a part without a matching note is never resumed.
        fw::RemoveFile(cfg);
        // Without a Last-Modified header no note is written, and the next run reads "" as its
        // saved text.
        if (!answer.lastModified.empty() && !WriteWholeFile(cfg, WideToUtf8(answer.lastModified) + "\r\n"))
          return Fail(LastErrorText(L"writing the resume note"));
      }
      fw::Handle out(::CreateFileW(fw::LongPath(hlf).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!out) return Fail(LastErrorText(L"opening the part file"));
      LARGE_INTEGER at{};
      // OPEN_ALWAYS keeps the old bytes, so the end of the file is set here: at plan.from when
      // appending, which drops anything behind it, or at 0, which empties the part.
      at.QuadPart = d.action == TAnswerAction::Append ? plan.from : 0;
      if (!::SetFilePointerEx(out.Get(), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(out.Get()))
        return Fail(LastErrorText(L"preparing the part file"));
      if (!ReadBody(out.Get(), at.QuadPart, d.toRead, d.total)) return false;
    } else {
      ReportProgress(d.total, d.total);
    }
    // The note goes because the part is complete. An existing target is not replaced: the data
    // then stays in the ".hlf" file, and the run still counts as successful. Without
    // renameWhenDone_ both files stay as they are.
    if (renameWhenDone_) {
      fw::RemoveFile(cfg);
      if (!fw::FileExists(fileName_)) fw::RenameNoReplace(hlf, fileName_);
    }
    return true;
  }

  THTTPGet& owner_;
  const std::wstring accept_, agent_, url_;
  const bool useCache_;
  const std::wstring fileName_, user_, password_, post_, referer_;
  const bool renameWhenDone_;
  InetHandles inet_;
  TJobContext job_;
};

THTTPGet::THTTPGet() = default;

THTTPGet::~THTTPGet() {
  // Nobody listens any more: the events' owners may be gone already.
  OnProgress = nullptr;
  OnDoneFile = nullptr;
  OnDoneString = nullptr;
  OnError = nullptr;
  // Abort first, so that the wait does not last until the server answers or a timeout ends the
  // call.
  Abort();
  WaitFor();
}

void THTTPGet::GetFile() { Start(true); }
void THTTPGet::GetString() { Start(false); }

// Does nothing while a request is running. Otherwise it clears the last results, starts a new
// worker and, with WaitThread, returns only once ThreadDone has cleared working_.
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
    // Attached before the thread starts, so even a request that fails at once is reported.
    started->OnTerminate = [this](fw::TThread& t) { ThreadDone(static_cast<THTTPGetThread&>(t)); };
    working_ = true;
    started->Start();
  }
  if (WaitThread) {
    while (working_) {
      // The GUI thread has to keep pumping here: ThreadDone runs on it, and a plain Sleep would
      // keep working_ set forever.
      if (fw::IsGuiThread())
        SleepAndPump(nullptr, 1);
      else
        ::Sleep(1);
    }
  }
}

// Only asks for the end and returns; the worker still finishes through ThreadDone.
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
  // Waits without the lock, which ThreadDone needs; holding it here could block both sides.
  if (w) w->WaitFor();
}

void THTTPGet::DeliverProgress(uint64_t serial) {
  int64_t total = 0, readed = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    THTTPGetThread* w = worker_.get();
    // Drops calls from an earlier worker and those whose figures ThreadDone has already delivered.
    // The flag is cleared before the figures are read, so a report made in between queues a new
    // call.
    if (!w || w->serial_ != serial || !w->progressPending.exchange(false)) return;
    total = w->total;
    readed = w->readed;
  }
  // Called after the lock is released, so the handler may call Abort, which takes the same lock.
  if (working_ && OnProgress) OnProgress(*this, total, readed);
}

void THTTPGet::ThreadDone(THTTPGetThread& worker) {
  // Figures that were still on their way arrive before the end.
  if (worker.progressPending.exchange(false) && OnProgress) OnProgress(*this, worker.total, worker.readed);
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Frees the workers Start set aside. The one ending now is still in worker_ and lives on
    // through its own event.
    ended_.clear();
  }
  success_ = worker.success;
  status_ = worker.status;
  errorText_ = worker.error;
  if (!worker.toFile_) result_ = std::move(worker.text);
  const bool ok = worker.success;
  const std::wstring fileName = FileName;
  // Cleared after the results are stored and before the events, so a handler finds them complete
  // and may start the next request itself.
  working_ = false;
  if (ok) {
    if (worker.toFile_) {
      if (OnDoneFile) OnDoneFile(*this, fileName, worker.fileSize);
    } else if (OnDoneString) {
      OnDoneString(*this, result_);
    }
  } else if (OnError) {
    // An aborted run arrives here as well, with "aborted" as its error text.
    OnError(*this);
  }
}
