#pragma once
// The slide that shows a node opening or closing: which bands of the client
// area move and by how much, and the pacing of the steps within the
// animation's duration on a clock the caller gives (the window's real one,
// a manual one in tests).
#include <cstdint>
#include <functional>

namespace treeview {

struct TAnimationBand {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Direction = 0;  // -1 up, +1 down, 0 the band does not move
  int Amount = 0;     // pixels it moves in all
};

struct TToggleBands {
  TAnimationBand Band1, Band2;
  double Scale = 0;  // band 2's pixels per pixel of band 1
  bool RepaintAll = false;
  bool Moves() const { return Band1.Direction != 0 || Band2.Direction != 0; }
  int Steps() const { return Band1.Direction != 0 ? Band1.Amount : Band2.Amount; }
};

// The row of the toggled node (client coordinates) and the view around it.
struct TToggleView {
  int RowLeft = 0, RowTop = 0, RowRight = 0;
  int RowHeight = 0;  // H
  int64_t Delta = 0;  // D: the children's height, negative for a collapse
  int ClientHeight = 0;
  int64_t RangeY = 0;
  int OffsetY = 0;
  bool Advanced = false;  // toAdvancedAnimatedToggle
  bool AutoScrollOnExpand = false;
  bool ChildrenAbove = false;   // toChildrenAbove: children show above their parent
  int64_t NodeTotalHeight = 0;  // of the node before the toggle (children above only)
};
// The bands of a toggle, children below or above their parent.
TToggleBands ChooseToggleBands(const TToggleView& View);

class IAnimationClock {
 public:
  virtual ~IAnimationClock() = default;
  virtual uint32_t NowMs() = 0;
  // Returns once NowMs() >= Ms (the window's clock sleeps 1 ms at a time).
  virtual void WaitUntil(uint32_t Ms) = 0;
  virtual bool Terminating() { return false; }
};

// Calls Step(StepIndex, StepSize) until the pixels are used up or the time
// is; a False answer stops. A last call Step(0, 0) follows unless the
// clock reports the program terminating. Nothing runs for a zero duration.
// Answers the pixels moved.
int64_t RunAnimationSteps(int Steps, uint32_t Duration, IAnimationClock& Clock,
                          const std::function<bool(int Step, int StepSize)>& Step);

}  // namespace treeview
