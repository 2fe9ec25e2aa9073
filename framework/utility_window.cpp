/*
 * Runs callback timers off one message-only window created on first use. StartUtilityTimer files a
 * callback under a fresh id, UtilityProc looks that id up when WM_TIMER arrives, and
 * StopUtilityTimer removes it. The timer map and id counter have no lock, so they must stay on the
 * GUI thread.
 */
#include "framework/utility_window.h"

#include <atomic>
#include <map>

#include "framework/application.h"
#include "framework/exception_barrier.h"

namespace fw {
namespace {

constexpr wchar_t kClassName[] = L"TwUtilityWindow";

struct TimerSlot {
  UtilityTimerProc callback;
  void* context;
};

std::map<UINT_PTR, TimerSlot>& Timers() {
  static std::map<UINT_PTR, TimerSlot> timers;
  return timers;
}

// Lets other threads read the handle without creating the window on the wrong thread.
std::atomic<HWND> g_window{nullptr};

UINT_PTR& NextTimerId() {
  static UINT_PTR next = 1;
  return next;
}

LRESULT CALLBACK UtilityProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    auto it = Timers().find(wp);
    if (it != Timers().end()) {
      // Copied because the callback may stop its own timer, which erases this map entry.
      const TimerSlot slot = it->second;
      Guarded([&] { slot.callback(slot.context); });
    }
    return 0;
  }
  if (msg == kWakeMessage) return 0;  // the loop runs the pump hooks next
  return ::DefWindowProcW(wnd, msg, wp, lp);
}

}  // namespace

HWND UtilityWindow() {
  static HWND wnd = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = UtilityProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    ::RegisterClassExW(&wc);
    HWND created = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    g_window.store(created);
    return created;
  }();
  return wnd;
}

HWND UtilityWindowIfCreated() { return g_window.load(); }

UINT_PTR StartUtilityTimer(UINT ms, UtilityTimerProc callback, void* context) {
  HWND wnd = UtilityWindow();
  if (!wnd) return 0;
  // Ids count up instead of being reused, so a late WM_TIMER from a stopped timer cannot reach a
  // newer callback.
  const UINT_PTR id = NextTimerId()++;
  if (!::SetTimer(wnd, id, ms, nullptr)) return 0;
  Timers()[id] = TimerSlot{callback, context};
  return id;
}

void StopUtilityTimer(UINT_PTR id) {
  if (id == 0) return;
  ::KillTimer(UtilityWindow(), id);
  Timers().erase(id);
  // A WM_TIMER already queued for this id finds no slot and is ignored.
}

}  // namespace fw
