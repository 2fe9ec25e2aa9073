#include "treeview/core/scroll_math.h"

#include <algorithm>
#include <climits>

namespace {

int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

int64_t TreeRangeY(uint32_t RootTotalHeight, uint32_t RootNodeHeight, uint32_t DefaultNodeHeight,
                   uint32_t BottomSpace) {
  const int64_t total = std::max<int64_t>(RootTotalHeight, DefaultNodeHeight);
  return total + BottomSpace - RootNodeHeight;
}

int ClampScrollOffset(int64_t Value, int ClientSize, int64_t Range) {
  const int64_t lowest = std::min<int64_t>(0, static_cast<int64_t>(ClientSize) - Range);
  return ToInt(std::clamp<int64_t>(Value, lowest, 0));
}

TScrollDelta WheelScrollDelta(const TWheelInput& In) {
  TScrollDelta out;
  const double notches = In.Delta / 120.0;
  const bool page = In.Lines == WheelPageScroll;
  if (In.ClientHeight >= In.RangeY || In.Shift) {
    int64_t step;
    if (In.Ctrl || page)
      step = static_cast<int64_t>((static_cast<double>(In.ClientWidth) - In.FixedWidth) * notches);
    else
      step = static_cast<int64_t>(static_cast<double>(In.ColumnStep) * In.Lines * notches);
    out.X = ToInt(In.RightToLeft ? -step : step);
  } else {
    int64_t step;
    if (In.Ctrl || page)
      step = static_cast<int64_t>(In.ClientHeight * notches);
    else
      step = static_cast<int64_t>(static_cast<double>(In.Lines) * notches * In.RowHeight);
    out.Y = ToInt(step);
  }
  return out;
}

bool VerticalScrollTarget(int Command, int OffsetY, int Increment, int ClientHeight, uint32_t RootTotalHeight,
                          int TrackPos, int64_t& Target) {
  const int64_t y = OffsetY;
  switch (Command) {
    case scLineUp: Target = y + Increment; return true;
    case scLineDown: Target = y - Increment; return true;
    case scPageUp: Target = y + ClientHeight; return true;
    case scPageDown: Target = y - ClientHeight; return true;
    case scThumbPosition:
    case scThumbTrack: Target = -static_cast<int64_t>(TrackPos); return true;
    case scTop: Target = 0; return true;
    case scBottom: Target = -static_cast<int64_t>(RootTotalHeight); return true;
    default: return false;
  }
}
