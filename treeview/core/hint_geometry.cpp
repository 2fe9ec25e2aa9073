/*
 * Pure calculations for hints: whether text is hidden or fits, the tooltip's frame, the animation
 * used and its progress. No state is kept between calls, so each result depends on the arguments
 * alone.
 */
#include "treeview/core/hint_geometry.h"

#include <algorithm>

namespace treeview {

bool CellTextCutOff(const TTLRect& R, int MarginX, int MarginY, int ColumnLeft, int ColumnRight, int ClientWidth,
                    int ClientHeight) {
  return R.Right + MarginX > std::min(ColumnRight - 1, ClientWidth) || R.Left < std::max(ColumnLeft, 0) ||
         R.Bottom + MarginY > ClientHeight || R.Top < 0;
}

bool WrappedTextFits(const TTLRect& Measured, int NodeHeight, int ColumnWidth, int ClientWidth, int ClientHeight) {
  // Size may exceed the cell by 2 pixels and the client area by 3, but left and top have no
  // tolerance.
  return Measured.Height() <= NodeHeight + 2 && Measured.Width() <= ColumnWidth + 2 && Measured.Left >= 0 &&
         Measured.Top >= 0 && Measured.Right <= ClientWidth + 3 && Measured.Bottom <= ClientHeight + 3;
}

TTLRect TooltipFrame(const TTLRect& Text) { return {-1, -1, Text.Width() + 1, Text.Height() + 1}; }

THintAnimationType EffectiveHintAnimation(THintAnimationType Requested, bool TooltipAnimation, bool TooltipFade,
                                          bool HasMMX) {
  THintAnimationType result = Requested;
  if (result == hatSystemDefault) result = !TooltipAnimation ? hatNone : TooltipFade ? hatFade : hatSlide;
  // Runs after the system default is resolved, so a fade chosen there also falls back to sliding.
  if (result == hatFade && !HasMMX) result = hatSlide;
  return result;
}

int AnimationStepAt(uint64_t Elapsed, uint64_t Duration, int Steps) {
  if (Steps <= 0) return 0;
  if (Duration == 0 || Elapsed >= Duration) return Steps;
  // Multiplying first keeps the fraction: 50 of 200 ms with 255 steps gives 63.
  return static_cast<int>(Elapsed * static_cast<uint64_t>(Steps) / Duration);
}

int FadeAlpha(int Step) {
  // MulDiv rounds half away from zero.
  const int s = std::clamp(Step, 0, 255);
  // Step 128 gives 32895 / 255 = 129.
  return (s * 256 + 127) / 255;
}

}  // namespace treeview
