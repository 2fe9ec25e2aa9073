/*
 * Runs posted calls on reusable threads. Post hands a call to an idle thread through the queue and
 * semaphore, or starts a thread with it. After each call Main either counts itself idle and
 * sleeps, or ends. One lock guards the queue and the idle count.
 */
#include "update/http/kept_threads.h"

#include <windows.h>
#include <deque>
#include <memory>
#include <mutex>

#include "framework/handles.h"

namespace update {

namespace {

constexpr int kIdle = 4;

struct Pool {
  std::mutex lock;
  std::deque<std::function<void()>> work;
  int idle = 0;
  // One count for each call handed to an idle thread.
  fw::Handle wake{::CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr)};
};

// Never destroyed, so no idle thread is waited for while the process ends.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

DWORD WINAPI Main(void* param) {
  std::unique_ptr<std::function<void()>> first(static_cast<std::function<void()>*>(param));
  std::function<void()> call = std::move(*first);
  first.reset();
  Pool& p = ThePool();
  for (;;) {
    call();
    call = nullptr;
    {
      std::lock_guard<std::mutex> hold(p.lock);
      // Without the semaphore nothing could wake this thread, so it ends after its first call.
      if (p.idle >= kIdle || !p.wake) return 0;
      ++p.idle;
    }
    ::WaitForSingleObject(p.wake.Get(), INFINITE);
    std::lock_guard<std::mutex> hold(p.lock);
    call = std::move(p.work.front());
    p.work.pop_front();
  }
}

}  // namespace

bool TKeptThreads::Post(std::function<void()> call) {
  Pool& p = ThePool();
  {
    std::lock_guard<std::mutex> hold(p.lock);
    // The poster lowers the count, not the woken thread: with one idle thread, a second quick post
    // sees 0 and starts its own. So each queued call has a thread claimed for it.
    if (p.idle > 0 && p.wake) {
      --p.idle;
      p.work.push_back(std::move(call));
      ::ReleaseSemaphore(p.wake.Get(), 1, nullptr);
      return true;
    }
  }
  auto* first = new std::function<void()>(std::move(call));
  HANDLE thread = ::CreateThread(nullptr, 0, &Main, first, 0, nullptr);
  if (!thread) {
    delete first;
    return false;
  }
  ::CloseHandle(thread);
  return true;
}

}  // namespace update
