/*
 * Steps timed fades by counting timer ticks, and places a tool tip around a point.
 * AlphaTipSchedule counts down from a total and fades at both ends of it. GlowFade moves a hot or
 * a press amount: mouse events choose the fade and its direction, and Tick carries it on until it
 * leaves 0..100.
 */
#include "ui/core/fade_schedules.h"

#include <algorithm>

#include "ui/core/colour.h"

namespace ui {

TipPlacement PlaceTip(int x, int y, int placement, int width, int height) {
  if (placement < 0 || placement > 3) placement = 0;
  TipPlacement p;
  p.left = x;
  p.top = y;
  if (placement == 0 || placement == 1) p.top -= height + 20;
  if (placement == 1 || placement == 3) p.left -= width;
  p.below = placement >= 2;
  p.dir = (placement == 1 || placement == 3) ? -1 : 1;
  p.stemX = p.dir < 0 ? width - 17 : 17;
  p.stemY = p.below ? 0 : height - 21;
  return p;
}

void AlphaTipSchedule::Start(int seconds, bool hasClickAction, int intervalMs) {
  fadeTicks_ = hasClickAction ? 2 : 4;
  if (intervalMs <= 0) intervalMs = 100;
  // Five extra intervals are added to the time: 3 seconds at 100 ms give (3000 + 500) / 100 = 35
  // ticks.
  totalTicks_ =
      static_cast<int>(RoundHalfEven(int64_t{std::max(0, seconds)} * 1000 + int64_t{5} * intervalMs, intervalMs));
  ticksLeft_ = totalTicks_;
  alpha_ = 0;
}

AlphaTipSchedule::Step AlphaTipSchedule::Tick() {
  Step s;
  --ticksLeft_;
  if (ticksLeft_ <= 0) {
    s.close = true;
    s.alpha = alpha_;
    return s;
  }
  const int f = fadeTicks_, t = totalTicks_;
  // With 4 fade ticks the step is 60: alpha climbs 60, 120, 180, 240, shows as 255 while staying,
  // then falls 180, 120, 60, 0 before the closing tick.
  const int delta = static_cast<int>(RoundHalfEven(240, f));
  s.blending = f >= ticksLeft_ || f >= t - ticksLeft_;
  // A fade-out started during the fade-in must not run below 0 (a byte
  // would wrap round to nearly opaque).
  if (f >= ticksLeft_)
    alpha_ = std::max(0, alpha_ - delta);
  else if (f >= t - ticksLeft_)
    alpha_ = std::min(255, alpha_ + delta);
  s.alpha = s.blending ? alpha_ : 255;
  return s;
}

void GlowFade::MouseEnter() {
  if (inside_) return;
  hotFlag_ = true;
  if (pressLeft_) {
    pressed_ = true;
    pressLeft_ = false;
  }
  timer_ = true;
  // A press fade still running is not replaced by the hot fade.
  if (!pressed_ && kind_ != Kind::Press) {
    kind_ = Kind::Hot;
    step_ = 20;
  }
  inside_ = true;
}

void GlowFade::MouseLeave() {
  if (!inside_) return;
  inside_ = false;
  hotFlag_ = false;
  // A press begun inside is remembered, so coming back while it is held restores it.
  if (pressed_ && pressBeganInside_) {
    pressed_ = false;
    pressLeft_ = true;
  } else {
    pressed_ = false;
    hot_ = 100;
  }
  kind_ = Kind::Hot;
  step_ = -20;
  timer_ = true;
}

void GlowFade::PressDown() {
  pressed_ = true;
  pressBeganInside_ = inside_;
  kind_ = Kind::Press;
  step_ = 20;
  timer_ = true;
}

void GlowFade::PressUp() {
  // pressed_ stays set until Tick has finished this fade back.
  kind_ = Kind::Press;
  step_ = -20;
  timer_ = true;
}

GlowFade::Step GlowFade::Tick() {
  Step s;
  if (kind_ == Kind::Finished) {
    timer_ = false;
    s.finished = true;
    return s;
  }
  int& amount = kind_ == Kind::Hot ? hot_ : press_;
  int next = amount + step_;
  // Landing on 100 still repaints; the fade ends one tick later, when 120 falls outside the range.
  if (next >= 0 && next <= 100) {
    amount = next;
    s.repaint = true;
    return s;
  }
  amount = std::clamp(next, 0, 100);
  if (kind_ == Kind::Press && step_ < 0) {
    pressed_ = false;
    pressBeganInside_ = false;
    pressLeft_ = false;
  }
  kind_ = Kind::Finished;
  timer_ = false;
  s.finished = true;
  return s;
}

}  // namespace ui
