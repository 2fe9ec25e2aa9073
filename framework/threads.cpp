#include "framework/threads.h"

#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "framework/application.h"
#include "framework/exception_barrier.h"
#include "framework/messages.h"

namespace fw {

void RunThreadDone(TThread* thread);

namespace {

struct SyncItem {
  std::function<void()> call;
  std::weak_ptr<void> target;
  bool hasTarget = false;
  Handle done;  // signalled once run or dropped; empty for Queue
  bool ran = false;
};

struct SyncState {
  std::mutex lock;
  std::deque<std::shared_ptr<SyncItem>> queue;
  HWND wnd = nullptr;
  std::atomic<DWORD> guiThread{0};
  HANDLE signal = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Threads alive, by serial, so that an end message that arrives after
  // its thread object was deleted finds nothing.
  std::map<uint64_t, TThread*> threads;
  uint64_t nextSerial = 1;
};

SyncState& State() {
  static SyncState* state = new SyncState;  // never destroyed: workers may outlive statics
  return *state;
}

bool IsEmptyWeak(const std::weak_ptr<void>& w) {
  std::weak_ptr<void> empty;
  return !w.owner_before(empty) && !empty.owner_before(w);
}

LRESULT CALLBACK SyncWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == CM_SYNCHRONIZE) {
    CheckSynchronize();
    return 0;
  }
  if (msg == CM_THREADDONE) {
    TThread* thread = nullptr;
    {
      SyncState& s = State();
      std::lock_guard<std::mutex> hold(s.lock);
      auto it = s.threads.find(static_cast<uint64_t>(lp));
      if (it != s.threads.end()) thread = it->second;
    }
    if (thread) RunThreadDone(thread);
    return 0;
  }
  return ::DefWindowProcW(wnd, msg, wp, lp);
}

void Wake() {
  SyncState& s = State();
  ::SetEvent(s.signal);
  if (s.wnd) ::PostMessageW(s.wnd, CM_SYNCHRONIZE, 0, 0);
}

std::shared_ptr<SyncItem> Enqueue(std::function<void()> call, std::weak_ptr<void> target, bool wait) {
  auto item = std::make_shared<SyncItem>();
  item->call = std::move(call);
  item->hasTarget = !IsEmptyWeak(target);
  item->target = std::move(target);
  if (wait) item->done.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  {
    SyncState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.queue.push_back(item);
  }
  Wake();
  return item;
}

}  // namespace

void InitSynchronize() {
  SyncState& s = State();
  DWORD expected = 0;
  if (!s.guiThread.compare_exchange_strong(expected, ::GetCurrentThreadId())) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = SyncWndProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TwSynchronizeWindow";
  ::RegisterClassW(&wc);
  s.wnd = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  // Pumps that take only one window's messages (SleepAndPump with a
  // window) still run the hooks, and so the waiting calls.
  AddPumpHook([] { CheckSynchronize(); });
}

bool IsGuiThread() { return State().guiThread.load() == ::GetCurrentThreadId(); }

bool CheckSynchronize() {
  if (!IsGuiThread()) return false;
  SyncState& s = State();
  std::deque<std::shared_ptr<SyncItem>> work;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    work.swap(s.queue);
  }
  for (auto& item : work) {
    // Checked on the GUI thread, where targets are freed, so the target
    // cannot go away between this test and the call.
    if (!item->hasTarget || !item->target.expired()) {
      item->ran = true;
      Guarded([&] { item->call(); });
    }
    item->call = nullptr;
    if (item->done) ::SetEvent(item->done.Get());
  }
  return !work.empty();
}

bool Synchronize(std::function<void()> call, std::weak_ptr<void> target) {
  if (State().guiThread.load() == 0 || IsGuiThread()) {
    const bool run = IsEmptyWeak(target) || !target.expired();
    if (run) Guarded([&] { call(); });
    return run;
  }
  std::shared_ptr<SyncItem> item = Enqueue(std::move(call), std::move(target), true);
  ::WaitForSingleObject(item->done.Get(), INFINITE);
  return item->ran;
}

bool Synchronize(std::function<void()> call, const LifeToken& target) {
  return Synchronize(std::move(call), target.Target());
}

void Queue(std::function<void()> call, std::weak_ptr<void> target) {
  if (IsGuiThread()) {
    if (IsEmptyWeak(target) || !target.expired()) Guarded([&] { call(); });
    return;
  }
  Enqueue(std::move(call), std::move(target), false);
}

void WaitServicing(HANDLE handle) {
  if (!IsGuiThread()) {
    ::WaitForSingleObject(handle, INFINITE);
    return;
  }
  HANDLE waits[2] = {handle, State().signal};
  while (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) CheckSynchronize();
}

TEvent::TEvent(bool manualReset, bool initialState)
    : handle_(::CreateEventW(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, nullptr)) {}

TWaitResult TEvent::WaitFor(DWORD ms) {
  switch (::WaitForSingleObject(handle_.Get(), ms)) {
    case WAIT_OBJECT_0: return TWaitResult::wrSignaled;
    case WAIT_TIMEOUT: return TWaitResult::wrTimeout;
    case WAIT_ABANDONED: return TWaitResult::wrAbandoned;
    default: return TWaitResult::wrError;
  }
}

// ---- TThread

namespace {
std::map<const TThread*, uint64_t>& Serials() {
  static auto* serials = new std::map<const TThread*, uint64_t>;
  return *serials;
}
}  // namespace

TThread::TThread(bool createSuspended) {
  if (State().guiThread.load() == 0) InitSynchronize();
  {
    SyncState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    const uint64_t serial = s.nextSerial++;
    s.threads[serial] = this;
    Serials()[this] = serial;
  }
  handle_.Reset(::CreateThread(nullptr, 0, &TThread::Entry, this, CREATE_SUSPENDED, &id_));
  if (!handle_) throw std::runtime_error("Thread creation failed");
  if (!createSuspended) Start();
}

TThread::~TThread() {
  if (handle_) {
    if (!finished_) Terminate();
    if (!started_) Start();
    WaitHandle();
  }
  SyncState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = Serials().find(this);
  if (it != Serials().end()) {
    s.threads.erase(it->second);
    Serials().erase(it);
  }
}

void TThread::Start() {
  if (started_ || !handle_) return;
  started_ = true;
  ::ResumeThread(handle_.Get());
}

int TThread::WaitFor() {
  if (!handle_) return ReturnValue;
  if (!started_) Start();
  WaitHandle();
  const int result = ReturnValue;
  // The end event may still be waiting in the queue; run it now so that the
  // caller sees OnTerminate done when WaitFor returns. A self-freeing
  // thread is left to its message (it would be deleted under our feet).
  if (IsGuiThread() && !FreeOnTerminate) RunThreadDone(this);
  return result;
}

void TThread::WaitHandle() { WaitServicing(handle_.Get()); }

DWORD WINAPI TThread::Entry(void* param) {
  auto* self = static_cast<TThread*>(param);
  try {
    self->Execute();
  } catch (...) {
    self->FatalException = std::current_exception();
  }
  self->DoTerminate();
  return 0;
}

void TThread::DoTerminate() {
  finished_ = true;
  SyncState& s = State();
  uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = Serials().find(this);
    if (it != Serials().end()) serial = it->second;
  }
  if (s.wnd && serial) {
    // `this` may be deleted by the GUI thread as soon as the message is
    // handled: touch nothing after posting.
    ::PostMessageW(s.wnd, CM_THREADDONE, 0, static_cast<LPARAM>(serial));
  }
}

void RunThreadDone(TThread* thread) {
  if (thread->endHandled_.exchange(true)) return;
  if (thread->OnTerminate) Guarded([&] { thread->OnTerminate(*thread); });
  if (thread->FatalException) Application().HandleException(thread->FatalException);
  if (thread->FreeOnTerminate) delete thread;
}

}  // namespace fw
