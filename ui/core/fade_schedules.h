#pragma once
// The timed fades of the toolkit as plain state machines, so the windows
// only forward their timer ticks and the schedules can be checked in tables:
// the alpha tool tip's life (fade in, stay, fade out) and the glow button's
// hot and press fades.

namespace ui {

// The tool tip's placement codes: 0 above extending right, 1 above
// extending left, 2 below extending right, 3 below extending left.
struct TipPlacement {
  int left = 0;  // window position on the screen
  int top = 0;
  int stemX = 0;  // the stem, in window coordinates
  int stemY = 0;
  bool below = false;  // the body lies 21 pixels lower, under the stem
  int dir = 1;         // -1 when the stem leans left
};
// Out-of-range codes count as 0.
TipPlacement PlaceTip(int x, int y, int placement, int width, int height);

class AlphaTipSchedule {
 public:
  // A tip of `seconds` on a timer of `intervalMs`: round(seconds x 1000 /
  // interval + 5) ticks; fades of 4 ticks, or 2 with a click action.
  void Start(int seconds, bool hasClickAction, int intervalMs = 100);
  // Fade out from now on and close after it.
  void StartFadeOut() { ticksLeft_ = fadeTicks_; }

  struct Step {
    bool close = false;     // the timer stops and the window hides
    bool blending = false;  // alpha blending on (only while fading)
    int alpha = 0;          // 0..255
  };
  Step Tick();

  int FadeTicks() const { return fadeTicks_; }
  int TotalTicks() const { return totalTicks_; }
  int TicksLeft() const { return ticksLeft_; }
  int Alpha() const { return alpha_; }

 private:
  int fadeTicks_ = 4;
  int totalTicks_ = 0;
  int ticksLeft_ = 0;
  int alpha_ = 0;
};

// The glow button's animation: a hot fade or a press fade moving its amount
// (0..100) by 20 points a 30 ms tick.
class GlowFade {
 public:
  enum class Kind { Finished, Hot, Press };

  void MouseEnter();
  void MouseLeave();
  void PressDown();
  void PressUp();
  struct Step {
    bool repaint = false;
    bool finished = false;  // the timer is freed
  };
  Step Tick();

  Kind Running() const { return kind_; }
  bool TimerRunning() const { return timer_; }
  int HotAmount() const { return hot_; }
  int PressAmount() const { return press_; }
  bool Pressed() const { return pressed_; }
  bool Hot() const { return hotFlag_; }
  bool Inside() const { return inside_; }

 private:
  Kind kind_ = Kind::Finished;
  int step_ = 0;
  int hot_ = 0;
  int press_ = 0;
  bool timer_ = false;
  bool pressed_ = false;
  bool pressBeganInside_ = false;
  bool pressLeft_ = false;  // the press left the button while held
  bool hotFlag_ = false;
  bool inside_ = false;
};

}  // namespace ui
