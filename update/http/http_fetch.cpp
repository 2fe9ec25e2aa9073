#include "update/http/http_fetch.h"

#include <windows.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>
#include <wininet.h>

#include "base/number.h"
#include "base/path_text.h"
#include "base/text.h"
#include "framework/files.h"
#include "framework/handles.h"
#include "guard/win32/door_win32.h"
#include "update/core/http_answer.h"
#include "update/http/kept_threads.h"
using namespace base;

namespace update {

namespace {

constexpr DWORD kTimeoutMs = 10000;
constexpr DWORD kBlock = 64 * 1024;
// Whole blocks double up to this while each is read within kStreamingMs:
// fewer, larger reads and writes cost less per byte than 64 KB ones.
constexpr DWORD kMaxBlock = 1024 * 1024;
// A whole block read within this time means the data stream in.
constexpr ULONGLONG kStreamingMs = 20;
// A body's progress steps: one at its start, one each time this much more
// of it has come, and one at its end.
constexpr int64_t kStepBytes = kBlock;

std::wstring LastErrorText(const wchar_t* what) {
  const DWORD e = ::GetLastError();
  return std::wstring(what) + L" failed (error " + IntToStr(e) + L")";
}

// The header's `index`-th occurrence (0 the first).
bool QueryText(HINTERNET request, DWORD info, std::wstring& out, DWORD index = 0) {
  out.clear();
  DWORD size = 256 * sizeof(wchar_t);
  for (int tries = 0; tries < 4; ++tries) {
    std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1);
    DWORD at = index;
    if (::HttpQueryInfoW(request, info, buf.data(), &size, &at)) {
      out.assign(buf.data(), size / sizeof(wchar_t));
      return true;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size > 64 * 1024) return false;
  }
  return false;
}

// Every occurrence of a header, in the answer's order.
std::vector<std::wstring> QueryAll(HINTERNET request, DWORD info) {
  std::vector<std::wstring> all;
  std::wstring one;
  // An answer with more than a few of one header is refused anyway.
  for (DWORD index = 0; index < 16 && QueryText(request, info, one, index); ++index) all.push_back(one);
  return all;
}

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

// Removes the file `f` was opened on (with DELETE access) and closes it.
// The download's own part file and resume note are a stream's temporary
// files, made and dropped by this fetch alone: they are not the door's.
bool RemoveByHandle(fw::Handle& f) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool ok = ::SetFileInformationByHandle(f.Get(), FileDispositionInfo, &disposition, sizeof disposition);
  f.Reset();
  return ok;
}

// The download's own files by name: where a request names the folder they
// must lie in (THttpRequest::Within), through the guarded door, with that
// folder's final path as the allowed root and no link or drive alias on
// the way: nothing is made, written, renamed or deleted where a link in
// the program's folder leads. Otherwise plainly, as a file the caller
// names outright.
class TPartFiles {
 public:
  explicit TPartFiles(const std::wstring& within) : within_(within) {
    if (!within_.empty())
      door_.emplace(guard::TDoorRules{
          .DenyList = &guard::SystemFoldersDenyList(), .AllowedRoot = within_, .RefuseLinkOnTheWay = true});
  }
  // The folders of `file`'s folder, made where missing; "" when they
  // stand, else why not.
  std::wstring MakeFolders(const std::wstring& file, const std::wstring& folder) {
    if (!door_) return fw::ForceDirectories(folder) ? L"" : LastErrorText(L"making its folder");
    if (std::wstring why = guard::PlaceWithinRefusal(file, within_); !why.empty()) return why;
    return guard::MakeFoldersWithin(folder, within_) ? L""
                                                     : L"its folder " + folder + L" cannot be made inside " + within_;
  }
  // Opened for writing, never truncated by the open; `why` when it is not.
  fw::Handle Open(const std::wstring& path, DWORD flags, std::wstring& why) {
    fw::Handle f;
    if (door_) {
      const guard::TDoorResult r = door_->OpenForWriting(path, flags, f);
      if (!r.Done()) why = r.Why;
      return f;
    }
    f.Reset(::CreateFileW(fw::LongPath(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | flags, nullptr));
    if (!f) why = LastErrorText(L"opening it");
    return f;
  }
  bool Remove(const std::wstring& path) { return door_ ? door_->Delete(path).Gone() : fw::RemoveFile(path); }
  bool Rename(const std::wstring& from, const std::wstring& to) {
    return door_ ? door_->Move(from, to).Done() : fw::RenameNoReplace(from, to);
  }

 private:
  std::wstring within_;
  std::optional<guard::TFileDoor> door_;
};

// The note stays open for the run, so that the run can remove the very file
// it wrote through its handle when the download is done: a removal by name
// has to make sure first that the name is no link, and that costs more
// than a small download.
fw::Handle WriteNote(TPartFiles& files, const std::wstring& path, const std::string& bytes, std::wstring& why) {
  fw::Handle f = files.Open(path, 0, why);
  if (!f) return f;
  if (!::SetEndOfFile(f.Get())) {
    why = LastErrorText(L"emptying it");
    RemoveByHandle(f);
    return f;
  }
  DWORD put = 0;
  if (!::WriteFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) || put != bytes.size()) {
    const DWORD e = ::GetLastError();
    RemoveByHandle(f);
    ::SetLastError(e ? e : ERROR_WRITE_FAULT);
    why = LastErrorText(L"writing it");
  }
  return f;
}

// What a call that waits on the network hands back. Owned jointly by the
// request and the call thread, so a call left to end by itself writes into
// memory that is still there.
struct Io {
  BOOL ok = FALSE;
  DWORD error = 0;
};

// An answer's body as the call thread reads it, into the part file or into
// memory, owned in the same way. The reading thread never waits for the
// fetching one: it only tells it, through `progress`, how far it has come.
struct Body {
  HINTERNET request = nullptr;
  fw::Handle out;  // the part file; none for a text
  std::string text;
  int64_t toRead = 0;
  std::atomic<int64_t> got{0};
  // `progress` is set and not yet seen: the reader signals no more until it
  // is, so a busy fetching thread is never sent a backlog; and it signals at
  // most every kSignalMs while blocks stream in, so a fast transfer does not
  // wake that thread for each of them.
  std::atomic<bool> told{false};
  // The request has gone: read and write no more. Set, and tested before
  // each write, under `lock`: once the request has set it and closed the
  // part file, nothing is written to that file, so a later request may take
  // the part over while the reader still waits on the network.
  std::mutex lock;
  bool stop = false;
  fw::Handle progress{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  bool ok = false;
  std::wstring why;  // a failure of its own
  DWORD error = 0;   // or of a WinInet call
};

// While this much waits to be read, the data come faster than they are
// taken: whole blocks are read at once. A whole block that takes longer
// than kStreamingMs goes back to taking what has come (and to 64 KB whole
// blocks), so a slow answer still shows progress block by block.
constexpr DWORD kPilingUp = 4096;
constexpr ULONGLONG kSignalMs = 10;

// Read blocks outlive their requests: mapping a fresh megabyte for each
// one costs more than a small download takes. A few are kept, one for each
// download running at once.
class KeptBlock {
 public:
  KeptBlock() {
    Shelf& s = TheShelf();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.blocks.empty()) {
      block_ = std::move(s.blocks.back());
      s.blocks.pop_back();
    }
  }
  ~KeptBlock() {
    if (!block_) return;
    Shelf& s = TheShelf();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.blocks.size() < kKept) s.blocks.push_back(std::move(block_));
  }
  KeptBlock(const KeptBlock&) = delete;
  KeptBlock& operator=(const KeptBlock&) = delete;
  // Null when no memory could be had.
  char* Get() {
    if (!block_) block_.reset(new (std::nothrow) char[kMaxBlock]);
    return block_.get();
  }

 private:
  static constexpr size_t kKept = 2;
  struct Shelf {
    Shelf() { blocks.reserve(kKept); }  // giving one back never allocates
    std::mutex lock;
    std::vector<std::unique_ptr<char[]>> blocks;
  };
  // Never destroyed: a reader left on a silent server may give its block
  // back while the process ends.
  static Shelf& TheShelf() {
    static Shelf* shelf = new Shelf;
    return *shelf;
  }
  std::unique_ptr<char[]> block_;
};

void ReadInto(Body& b) {
  KeptBlock kept;
  char* const buf = kept.Get();
  if (!buf) {
    b.why = L"out of memory";
    return;
  }
  bool whole = false;
  DWORD block = kBlock;  // the next whole block's size
  int64_t got = 0;
  ULONGLONG signalled = 0;
  for (;;) {
    DWORD want = block, avail = 0;
    if (!whole) {
      if (!::InternetQueryDataAvailable(b.request, &avail, 0, 0)) {
        b.error = ::GetLastError();
        return;
      }
      want = avail == 0 ? 1 : (avail > kBlock ? kBlock : avail);
    }
    const ULONGLONG started = ::GetTickCount64();
    DWORD n = 0;
    if (!::InternetReadFile(b.request, buf, want, &n)) {
      b.error = ::GetLastError();
      return;
    }
    whole = whole ? ::GetTickCount64() - started <= kStreamingMs : avail >= kPilingUp;
    block = whole && want == block ? std::min(block * 2, kMaxBlock) : kBlock;
    if (n == 0) break;
    if (got + n > b.toRead) {
      b.why = L"the server sent more than its Content-Length";
      return;
    }
    {
      std::lock_guard<std::mutex> hold(b.lock);
      if (b.stop) return;
      if (b.out) {
        DWORD put = 0;
        if (!::WriteFile(b.out.Get(), buf, n, &put, nullptr) || put != n) {
          b.why = LastErrorText(L"writing the part file");
          return;
        }
      } else {
        b.text.append(buf, n);
      }
    }
    got += n;
    b.got = got;
    const ULONGLONG now = ::GetTickCount64();
    if (now - signalled >= kSignalMs && !b.told.exchange(true)) {
      signalled = now;
      ::SetEvent(b.progress.Get());
    }
  }
  if (got != b.toRead) {
    b.why = L"the connection ended after " + IntToStr(got) + L" of " + IntToStr(b.toRead) + L" bytes";
    return;
  }
  b.ok = true;
}

// Runs the calls of one request that wait on the network on a kept thread,
// so that the fetching thread can stop waiting for one: WinInet does not
// reliably end a call that waits on a silent server when its handles are
// closed from another thread (Wine's waits for the time-out). A call that
// was left behind ends by itself at the handle's time-out, and gives its
// thread back then.
class CallThread {
 public:
  CallThread() : done_(std::make_shared<fw::Handle>(::CreateEventW(nullptr, FALSE, FALSE, nullptr))) {}
  CallThread(const CallThread&) = delete;
  CallThread& operator=(const CallThread&) = delete;

  // Runs `call` there and waits for it, or for `stop`; each time `progress`
  // is set meanwhile, `onProgress` runs here, and its false ends the wait as
  // `stop` does. False when the wait was ended before the call, and from
  // then on for every call. With no thread to be had the call runs here.
  bool Run(HANDLE stop, std::function<void()> call, HANDLE progress = nullptr,
           const std::function<bool()>& onProgress = {}) {
    if (abandoned_) return false;
    auto job = std::make_shared<std::function<void()>>(std::move(call));
    std::shared_ptr<fw::Handle> done = done_;
    if (!*done || !TKeptThreads::Post([job, done] {
          (*job)();
          ::SetEvent(done->Get());
        })) {
      (*job)();
      return true;
    }
    HANDLE waits[3] = {done->Get(), stop, progress};
    const DWORD count = progress ? 3 : 2;
    for (;;) {
      const DWORD r = ::WaitForMultipleObjects(count, waits, FALSE, INFINITE);
      if (r == WAIT_OBJECT_0) return true;
      if (r == WAIT_OBJECT_0 + 2 && onProgress()) continue;
      abandoned_ = true;
      return false;
    }
  }

 private:
  // Shared with the calls, so one left behind signals an event that is
  // still there.
  std::shared_ptr<fw::Handle> done_;
  bool abandoned_ = false;
};

}  // namespace

// The WinInet handles of a request and its stop event. Stop, from any
// thread, wakes the fetching thread out of a call that waits on the network
// and closes the handles; once closed, nothing new opens.
class THttpFetch::Connection {
 public:
  Connection() : stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Connection() { CloseAll(); }
  HANDLE StopEvent() const { return stop_.Get(); }
  void Stop() {
    ::SetEvent(stop_.Get());
    CloseAll();
  }
  HINTERNET Set(HINTERNET& slot, HINTERNET h) {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_) {
      if (h) ::InternetCloseHandle(h);
      return nullptr;
    }
    slot = h;
    return h;
  }
  void Close(HINTERNET& slot) {
    std::lock_guard<std::mutex> hold(lock_);
    if (slot) ::InternetCloseHandle(slot);
    slot = nullptr;
  }
  void CloseAll() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    for (HINTERNET* h : {&request, &connect, &session}) {
      if (*h) ::InternetCloseHandle(*h);
      *h = nullptr;
    }
  }
  HINTERNET session = nullptr, connect = nullptr, request = nullptr;

 private:
  fw::Handle stop_;
  std::mutex lock_;
  bool closed_ = false;
};

// One request from its first byte sent to its last byte read.
class THttpFetch::Run {
 public:
  Run(THttpFetch& owner, const THttpRequest& request, const ProgressFn& progress)
      : owner_(owner), request_(request), progress_(progress), post_(!request.PostQuery.empty()) {
    conn_ = std::make_shared<Connection>();
    {
      std::lock_guard<std::mutex> hold(owner_.lock_);
      owner_.running_ = conn_;
    }
    // An Abort that came before the connection was registered is seen here.
    if (owner_.aborted_) conn_->Stop();
    if (request_.DeadlineMs) {
      deadlineMs_ = request_.DeadlineMs;
      HANDLE timer = nullptr;
      if (::CreateTimerQueueTimer(&timer, nullptr, &Run::DeadlinePassed, this, request_.DeadlineMs, 0,
                                  WT_EXECUTEONLYONCE))
        timer_ = timer;
    }
  }
  ~Run() {
    // Waits for a deadline callback that is running, so it never outlives
    // the run.
    if (timer_) ::DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
    conn_->CloseAll();
    std::lock_guard<std::mutex> hold(owner_.lock_);
    if (owner_.running_ == conn_) owner_.running_.reset();
  }

  THttpOutcome File(const std::wstring& fileName, bool renameWhenDone) {
    outcome_.ok = FileRun(fileName, renameWhenDone);
    return Finish();
  }
  THttpOutcome Text(std::string& text) {
    text_ = &text;
    text.clear();
    outcome_.ok = TextRun();
    return Finish();
  }

 private:
  static void CALLBACK DeadlinePassed(void* self, BOOLEAN) {
    Run* run = static_cast<Run*>(self);
    run->timedOut_ = true;
    run->conn_->Stop();
  }

  bool Stopped() const { return owner_.job_.Cancelled() || owner_.aborted_ || timedOut_; }

  bool Fail(std::wstring why) {
    if (outcome_.error.empty()) outcome_.error = std::move(why);
    return false;
  }
  // A WinInet call failed: because the request was stopped, or for itself.
  bool FailCall(const wchar_t* what) {
    if (Stopped()) return false;
    return Fail(LastErrorText(what));
  }

  // A call that may wait on the network, made on the call thread unless
  // the request is stopped first. False with the call's error as the last
  // error, or false because the request was stopped (Stopped() tells).
  bool Blocking(std::function<BOOL(Io& io)> call) {
    std::shared_ptr<Io> io = io_;
    const bool finished = calls_.Run(conn_->StopEvent(), [io, call] {
      io->ok = call(*io);
      io->error = io->ok ? 0 : ::GetLastError();
    });
    if (!finished) return false;
    ::SetLastError(io_->error);
    return io_->ok != FALSE;
  }

  THttpOutcome Finish() {
    if (!outcome_.ok) {
      // What stopped the request decides what is told, not the call that
      // failed because of it.
      if (timedOut_) {
        outcome_.timedOut = true;
        outcome_.error = L"no complete answer within " + IntToStr(static_cast<int64_t>(deadlineMs_ / 1000)) + L" s";
      } else if (owner_.job_.Cancelled() || owner_.aborted_) {
        outcome_.cancelled = true;
        outcome_.error = L"aborted";
      }
    }
    return outcome_;
  }

  void Report(int64_t total, int64_t present) {
    if (progress_) {
      progress_(total, present);
    } else {
      owner_.job_.Progress(present, total);
      owner_.job_.Pump();
    }
  }

  // Each handle gets the time-outs itself: not every WinInet passes those
  // of the session on to the connections and requests made from it.
  static void SetTimeouts(HINTERNET h) {
    DWORD timeout = kTimeoutMs;
    for (DWORD option :
         {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
      ::InternetSetOptionW(h, option, &timeout, sizeof timeout);
  }

  bool OpenSession() {
    HINTERNET s = ::InternetOpenW(request_.Agent.empty() ? nullptr : request_.Agent.c_str(),
                                  INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!conn_->Set(conn_->session, s)) return FailCall(L"InternetOpen");
    SetTimeouts(s);
    return true;
  }

  // A connection to the URL's server; the one open is kept when it leads
  // to the same host and port.
  bool Connect(const THttpUrl& url) {
    if (conn_->connect && url.host == host_ && url.port == port_) return true;
    conn_->Close(conn_->request);
    conn_->Close(conn_->connect);
    HINTERNET c = ::InternetConnectW(
        conn_->session, url.host.c_str(), url.port, request_.UserName.empty() ? nullptr : request_.UserName.c_str(),
        request_.Password.empty() ? nullptr : request_.Password.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
    if (!conn_->Set(conn_->connect, c)) return FailCall(L"InternetConnect");
    SetTimeouts(c);
    host_ = url.host;
    port_ = url.port;
    return true;
  }

  // One request and its answer's headers; `location` gets a redirect's
  // target.
  bool SendOnce(const THttpUrl& url, const std::wstring& extraHeaders, THttpAnswer& answer, std::wstring& location) {
    if (Stopped()) return false;
    conn_->Close(conn_->request);
    const wchar_t* accept[] = {request_.AcceptTypes.c_str(), nullptr};
    // Redirects are ours to follow (and to count).
    DWORD flags =
        INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT;
    if (!request_.UseCache) flags |= INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
    HINTERNET r = ::HttpOpenRequestW(conn_->connect, post_ ? L"POST" : L"GET", url.object.c_str(), L"HTTP/1.1",
                                     request_.Referer.empty() ? nullptr : request_.Referer.c_str(),
                                     request_.AcceptTypes.empty() ? nullptr : accept, flags, 0);
    if (!conn_->Set(conn_->request, r)) return FailCall(L"HttpOpenRequest");
    SetTimeouts(r);
    std::wstring headers = extraHeaders;
    std::string body;
    if (post_) {
      headers = L"Content-Type: application/x-www-form-urlencoded\r\n" + headers;
      body = WideToUtf8(request_.PostQuery);
    }
    if (!Blocking([r, headers, body](Io&) {
          return ::HttpSendRequestW(r, headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()),
                                    body.empty() ? nullptr : const_cast<char*>(body.data()),
                                    static_cast<DWORD>(body.size()));
        }))
      return FailCall(L"connecting to the server");
    DWORD code = 0, size = sizeof code, index = 0;
    if (!::HttpQueryInfoW(r, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, &index))
      return FailCall(L"reading the answer");
    answer = {};
    answer.status = static_cast<int>(code);
    outcome_.status = answer.status;
    // Each one: an answer whose lengths disagree is refused, not read by
    // whichever of them comes first.
    ReadContentLength(QueryAll(r, HTTP_QUERY_CONTENT_LENGTH), answer);
    QueryText(r, HTTP_QUERY_CONTENT_RANGE, answer.contentRange);
    QueryText(r, HTTP_QUERY_LAST_MODIFIED, answer.lastModified);
    answer.lastModified = Trim(answer.lastModified);
    location.clear();
    if (IsRedirectStatus(answer.status)) QueryText(r, HTTP_QUERY_LOCATION, location);
    return true;
  }

  // Sends to url_ and follows redirects, up to kMaxRedirects of them.
  bool Send(const std::wstring& extraHeaders, THttpAnswer& answer) {
    for (int hop = 0;; ++hop) {
      std::wstring location, why;
      if (!Connect(url_) || !SendOnce(url_, extraHeaders, answer, location)) return false;
      if (!IsRedirectStatus(answer.status)) return true;
      if (hop == kMaxRedirects)
        return Fail(L"more than " + IntToStr(kMaxRedirects) + L" redirects (last to " + Trim(location) + L")");
      THttpUrl next;
      if (!ResolveRedirect(url_, location, next, why)) return Fail(L"redirect: " + why);
      url_ = next;
      ++outcome_.redirects;
      // As browsers do: only 307 and 308 repeat a POST.
      if (answer.status != 307 && answer.status != 308) post_ = false;
    }
  }

  // Once the body's size is known, the deadline grows by the time it takes
  // at the request's least rate: a large file may take long, a server that
  // hands out a byte now and then may not.
  void ExtendDeadline(int64_t toRead) {
    if (!timer_ || request_.MinBytesPerSecond == 0) return;
    const uint64_t bytes = static_cast<uint64_t>(std::max<int64_t>(toRead, 0)), rate = request_.MinBytesPerSecond;
    const uint64_t extra = bytes / rate >= kMaxDeadlineExtensionS ? kMaxDeadlineExtensionS * 1000
                                                                  : bytes / rate * 1000 + bytes % rate * 1000 / rate;
    deadlineMs_ = request_.DeadlineMs + extra;
    const uint64_t elapsed = ::GetTickCount64() - startedMs_;
    const uint64_t left = deadlineMs_ > elapsed ? deadlineMs_ - elapsed : 1;
    // A timer that has fired already stays fired: the run is stopped.
    ::ChangeTimerQueueTimer(nullptr, timer_, static_cast<ULONG>(std::min<uint64_t>(left, 0xFFFFFFF0u)), 0);
  }

  // Reads exactly `toRead` bytes of the body into `out` (the part file,
  // taken over) or the text, on the call thread; progress is told here.
  bool ReadBody(fw::Handle out, int64_t present, int64_t toRead, int64_t totalSize) {
    ExtendDeadline(toRead);
    auto body = std::make_shared<Body>();
    body->request = conn_->request;
    body->out = std::move(out);
    body->toRead = toRead;
    if (!body->out) body->text.reserve(static_cast<size_t>(toRead));
    // The steps lie at fixed points of the body, whatever sizes the reads
    // come in: its start, every kStepBytes, and its end. Each is told once,
    // in order, and a stop seen at one tells no later one; the reader then
    // writes nothing more and the finished part never gets its name.
    int64_t told = -1;
    const auto tellUpTo = [&](int64_t got) {
      while (told < toRead) {
        const int64_t at = told < 0 ? 0 : std::min(toRead, (told / kStepBytes + 1) * kStepBytes);
        if (at > got) break;
        told = at;
        Report(totalSize, present + at);
        if (Stopped()) return false;
      }
      return !Stopped();
    };
    if (!tellUpTo(0)) return false;
    const bool finished = calls_.Run(
        conn_->StopEvent(), [body] { ReadInto(*body); }, body->progress.Get(),
        [&] {
          body->told = false;
          return tellUpTo(body->got);
        });
    if (!finished) {
      // Stopped, also from the progress report (the job's cancel): the
      // reading thread writes nothing more and leaves at its next block,
      // and the connection is closed under it.
      {
        std::lock_guard<std::mutex> hold(body->lock);
        body->stop = true;
        body->out.Reset();
      }
      conn_->Stop();
      return false;
    }
    if (!body->ok) {
      if (!body->why.empty()) return Fail(body->why);
      ::SetLastError(body->error);
      return FailCall(L"reading the data");
    }
    // The file is closed before the caller renames it.
    body->out.Reset();
    if (!tellUpTo(toRead)) return false;
    if (text_) *text_ = std::move(body->text);
    return true;
  }

  bool Begin() {
    std::wstring why;
    if (!SplitHttpUrl(request_.URL, url_, why)) return Fail(why);
    return OpenSession();
  }

  bool TextRun() {
    if (!Begin()) return false;
    THttpAnswer answer;
    if (!Send(L"", answer)) return false;
    TAnswerDecision d = DecideAnswer(TResumePlan{}, answer);
    if (d.action != TAnswerAction::WriteFromStart) return Fail(d.why);
    if (d.toRead > request_.MaxTextBytes) return Fail(L"the answer is too large (" + IntToStr(d.toRead) + L" bytes)");
    if (!ReadBody(fw::Handle(), 0, d.toRead, d.total)) return false;
    outcome_.fileSize = d.total;
    return true;
  }

  bool FileRun(const std::wstring& fileName, bool renameWhenDone) {
    if (!Begin()) return false;
    const std::wstring hlf = fileName + L".hlf", cfg = fileName + L".cfg";
    uint64_t partSize = 0;
    const bool partExists = fw::FileExists(hlf) && fw::GetFileSize64(hlf, partSize);
    const bool hadNote = fw::FileExists(cfg);
    const std::wstring saved = hadNote ? ReadFirstLine(cfg) : L"";
    TResumePlan plan = PlanResume(saved, partExists, static_cast<int64_t>(partSize));
    THttpAnswer answer;
    if (!Send(ResumeHeaders(plan), answer)) return false;
    TAnswerDecision d = DecideAnswer(plan, answer);
    if (d.action == TAnswerAction::RetryWithoutRange) {
      plan = TResumePlan{};
      if (!Send(L"", answer)) return false;
      d = DecideAnswer(plan, answer);
    }
    if (d.action == TAnswerAction::Fail || d.action == TAnswerAction::RetryWithoutRange) return Fail(d.why);
    outcome_.fileSize = d.total;
    TPartFiles files(request_.Within);
    if (d.action != TAnswerAction::Complete) {
      if (const std::wstring folder = ExtractFileDir(fileName); !folder.empty())
        if (const std::wstring why = files.MakeFolders(hlf, folder); !why.empty() && !request_.Within.empty())
          return Fail(L"the part file: " + why);
      std::wstring why;
      if (d.action == TAnswerAction::WriteFromStart) {
        // The note first: a part without a matching note is never resumed.
        if (hadNote) files.Remove(cfg);
        if (!answer.lastModified.empty()) {
          note_ = WriteNote(files, cfg, WideToUtf8(answer.lastModified) + "\r\n", why);
          if (!note_) return Fail(L"writing the resume note: " + why);
        }
      }
      fw::Handle out = files.Open(hlf, FILE_FLAG_SEQUENTIAL_SCAN, why);
      if (!out) return Fail(L"opening the part file: " + why);
      LARGE_INTEGER at{};
      at.QuadPart = d.action == TAnswerAction::Append ? plan.from : 0;
      if (!::SetFilePointerEx(out.Get(), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(out.Get()))
        return Fail(LastErrorText(L"preparing the part file"));
      if (!ReadBody(std::move(out), at.QuadPart, d.toRead, d.total)) return false;
    } else {
      Report(d.total, d.total);
    }
    if (renameWhenDone) {
      if (!note_ || !RemoveByHandle(note_)) files.Remove(cfg);
      if (!fw::FileExists(fileName)) files.Rename(hlf, fileName);
    }
    return true;
  }

  THttpFetch& owner_;
  const THttpRequest& request_;
  const ProgressFn& progress_;
  bool post_;
  std::shared_ptr<Connection> conn_;
  std::shared_ptr<Io> io_ = std::make_shared<Io>();
  CallThread calls_;
  HANDLE timer_ = nullptr;
  std::atomic<bool> timedOut_{false};
  const uint64_t startedMs_ = ::GetTickCount64();
  uint64_t deadlineMs_ = 0;  // the request's deadline, grown by ExtendDeadline
  THttpUrl url_;
  std::wstring host_;
  uint16_t port_ = 0;
  std::string* text_ = nullptr;
  fw::Handle note_;  // the resume note written by this run
  THttpOutcome outcome_;
};

THttpFetch::THttpFetch(TJobContext& job) : job_(job) {}

THttpFetch::~THttpFetch() = default;

THttpOutcome THttpFetch::GetFile(const THttpRequest& request, const std::wstring& fileName, bool renameWhenDone,
                                 const ProgressFn& progress) {
  Run run(*this, request, progress);
  return run.File(fileName, renameWhenDone);
}

THttpOutcome THttpFetch::GetString(const THttpRequest& request, std::string& text, const ProgressFn& progress) {
  Run run(*this, request, progress);
  return run.Text(text);
}

void THttpFetch::Abort() {
  aborted_ = true;
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard<std::mutex> hold(lock_);
    conn = running_;
  }
  if (conn) conn->Stop();
}

}  // namespace update
