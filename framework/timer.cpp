#include "framework/timer.h"

#include "framework/utility_window.h"

TTimer::~TTimer() { fw::StopUtilityTimer(id_); }

void TTimer::SetInterval(UINT ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void TTimer::SetOnTimer(std::function<void(TTimer&)> handler) {
  onTimer_ = std::move(handler);
  Update();
}

void TTimer::Update() {
  fw::StopUtilityTimer(id_);
  id_ = 0;
  if (enabled_ && interval_ > 0 && onTimer_) id_ = fw::StartUtilityTimer(interval_, &TTimer::Tick, this);
}

void TTimer::Tick(void* self) {
  auto* timer = static_cast<TTimer*>(self);
  // A copy, so a handler that frees its timer or replaces the handler does
  // not destroy the function it is running in.
  auto handler = timer->onTimer_;
  if (handler) handler(*timer);
}
