#pragma once
// Worker threads, synchronised calls to the GUI thread, and the two locks
// the program uses.
//
// A worker hands work to the GUI thread with Synchronize (waits) or Queue
// (does not). The calls run when the GUI thread services them: from its
// message loop (a CM_SYNCHRONIZE message to a message-only window made on
// the GUI thread), or from the pump hook every pump of the application
// runs (Run, ProcessMessages, SleepAndPump). A call
// given a target runs only while that target is alive; a call whose target
// was freed first is dropped and its waiting worker released.
#include <windows.h>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "framework/gdi_handles.h"

namespace fw {

// Something a synchronised call can be aimed at: the object keeps one of
// these as a member and hands out Target(); once the object (and so the
// token) is gone, calls aimed at it are dropped. GUI-thread objects only.
class LifeToken {
 public:
  LifeToken() : alive_(std::make_shared<char>(0)) {}
  LifeToken(const LifeToken&) : LifeToken() {}
  LifeToken& operator=(const LifeToken&) { return *this; }
  std::weak_ptr<void> Target() const { return alive_; }

 private:
  std::shared_ptr<char> alive_;
};

// Makes the calling thread the GUI thread (once; later calls from other
// threads are ignored) and creates the window that receives CM_SYNCHRONIZE.
void InitSynchronize();
bool IsGuiThread();
// Runs every waiting synchronised call; GUI thread only (elsewhere it does
// nothing). Returns true when at least one call ran or was dropped.
bool CheckSynchronize();

// From a worker: runs `call` on the GUI thread and waits until it ran or
// was dropped; true when it ran. On the GUI thread itself the call runs at
// once. An exception thrown by the call is reported on the GUI thread
// through the framework's exception route; the worker goes on.
bool Synchronize(std::function<void()> call, std::weak_ptr<void> target = {});
bool Synchronize(std::function<void()> call, const LifeToken& target);
// Like Synchronize without waiting.
void Queue(std::function<void()> call, std::weak_ptr<void> target = {});
// Waits until `handle` is signalled; on the GUI thread it services
// synchronised calls meanwhile, so a worker blocked in Synchronize cannot
// deadlock the wait.
void WaitServicing(HANDLE handle);

class TCriticalSection {
 public:
  TCriticalSection() { ::InitializeCriticalSection(&cs_); }
  ~TCriticalSection() { ::DeleteCriticalSection(&cs_); }
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;
  void Enter() { ::EnterCriticalSection(&cs_); }
  void Leave() { ::LeaveCriticalSection(&cs_); }
  bool TryEnter() { return ::TryEnterCriticalSection(&cs_) != FALSE; }
  // For std::lock_guard / std::unique_lock.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  CRITICAL_SECTION cs_;
};

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

class TEvent {
 public:
  // An unnamed event; `manualReset` keeps it signalled until ResetEvent.
  explicit TEvent(bool manualReset = true, bool initialState = false);
  void SetEvent() { ::SetEvent(handle_.Get()); }
  void ResetEvent() { ::ResetEvent(handle_.Get()); }
  TWaitResult WaitFor(DWORD ms = INFINITE);
  HANDLE Handle() const { return handle_.Get(); }

 private:
  fw::Handle handle_;
};

// A list that is only touched under its lock.
template <typename T>
class TThreadList {
 public:
  class Locked {
   public:
    explicit Locked(TThreadList& owner) : owner_(owner) { owner_.lock_.Enter(); }
    ~Locked() { owner_.lock_.Leave(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    std::vector<T>& operator*() { return owner_.items_; }
    std::vector<T>* operator->() { return &owner_.items_; }

   private:
    TThreadList& owner_;
  };
  Locked LockList() { return Locked(*this); }
  void Add(const T& item) {
    Locked l(*this);
    items_.push_back(item);
  }
  void Remove(const T& item) {
    Locked l(*this);
    std::erase(items_, item);
  }

 private:
  TCriticalSection lock_;
  std::vector<T> items_;
};

class TThread {
 public:
  // A suspended thread starts with Start().
  explicit TThread(bool createSuspended = false);
  // Asks the thread to stop and waits for it (servicing synchronised calls
  // meanwhile when on the GUI thread, so a worker blocked in Synchronize
  // cannot deadlock us).
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  bool Finished() const { return finished_; }
  // Waits for the end; returns ReturnValue. On the GUI thread it services
  // synchronised calls while it waits.
  int WaitFor();

  // The thread deletes itself (on the GUI thread, after OnTerminate) when
  // it ends. Such a thread must be created with new and never deleted by
  // its creator.
  bool FreeOnTerminate = false;
  // Runs on the GUI thread once Execute has returned.
  std::function<void(TThread& sender)> OnTerminate;
  int ReturnValue = 0;
  // What Execute threw, if anything (also reported on the GUI thread).
  std::exception_ptr FatalException;

  DWORD ThreadID() const { return id_; }
  HANDLE Handle() const { return handle_.Get(); }

 protected:
  virtual void Execute() = 0;
  // Runs `call` on the GUI thread; see fw::Synchronize.
  bool Synchronize(std::function<void()> call, std::weak_ptr<void> target = {}) {
    return fw::Synchronize(std::move(call), std::move(target));
  }

 private:
  static DWORD WINAPI Entry(void* self);
  void WaitHandle();
  void DoTerminate();
  friend void RunThreadDone(TThread* thread);

  fw::Handle handle_;
  DWORD id_ = 0;
  bool started_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> endHandled_{false};
};

}  // namespace fw
