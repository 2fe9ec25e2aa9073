#pragma once
// A timer without a control of its own, on the GUI thread's utility window.
// It ticks while Enabled is set, Interval is above 0 and OnTimer is
// assigned; a handler that throws is reported through
// Application().HandleException and the timer goes on.
#include <windows.h>
#include <cstdint>
#include <functional>

class TTimer {
 public:
  TTimer() = default;
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  UINT Interval() const { return interval_; }
  void SetInterval(UINT ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  void SetOnTimer(std::function<void(TTimer& sender)> handler);

  intptr_t Tag = 0;

 private:
  static void Tick(void* self);
  void Update();

  UINT interval_ = 1000;
  bool enabled_ = true;
  std::function<void(TTimer&)> onTimer_;
  UINT_PTR id_ = 0;
};
