/*
 * Works out scroll offsets and directions from numbers passed in, keeping no state. Vertical
 * offsets run from 0 at the top to negative values further down, so positive deltas move toward
 * the start. Intermediate results are 64-bit, and deltas and clamped offsets are saturated to int.
 * VerticalScrollTarget returns a raw request, which ClampScrollOffset can bring into range.
 */
#include "treeview/core/scroll_math.h"

#include <algorithm>
#include <climits>

namespace treeview {

namespace {

int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

int64_t TreeRangeY(uint32_t RootTotalHeight, uint32_t RootNodeHeight, uint32_t DefaultNodeHeight,
                   uint32_t BottomSpace) {
  const int64_t total = std::max<int64_t>(RootTotalHeight, DefaultNodeHeight);
  // A root total of 1018 with a root height of 18 and a bottom space of 30 gives 1030.
  return total + BottomSpace - RootNodeHeight;
}

int ClampScrollOffset(int64_t Value, int ClientSize, int64_t Range) {
  // Client 300 and range 1000 allow -700 to 0. When the content fits, the difference is positive
  // and the minimum makes 0 the only offset.
  const int64_t lowest = std::min<int64_t>(0, static_cast<int64_t>(ClientSize) - Range);
  return ToInt(std::clamp<int64_t>(Value, lowest, 0));
}

TScrollDelta WheelScrollDelta(const TWheelInput& In) {
  TScrollDelta out;
  const double notches = In.Delta / 120.0;
  const bool page = In.Lines == WheelPageScroll;
  // The wheel turns horizontal when the rows already fit the client, or when Shift asks for it.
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
    // Moving down subtracts: from -100 with an increment of 18 the target is -118.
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

unsigned AutoScrollDirections(const TAutoScrollView& V, int X, int Y) {
  unsigned d = 0;
  // Panning ignores the edge strips and the ranges; only a distance of more than 8 pixels from the
  // origin counts.
  if (V.Panning) {
    const int64_t dx = static_cast<int64_t>(X) - V.OriginX, dy = static_cast<int64_t>(Y) - V.OriginY;
    if (dx < -8) d |= asdLeft;
    if (dx > 8) d |= asdRight;
    if (dy < -8) d |= asdUp;
    if (dy > 8) d |= asdDown;
    return d;
  }
  // An edge strip asks for a direction only while content remains hidden on that side.
  if (X < V.Edge && V.EffectiveOffsetX != 0) d |= asdLeft;
  if (V.ClientWidth + static_cast<int64_t>(V.EffectiveOffsetX) < V.RangeX && X > V.ClientWidth - V.Edge) d |= asdRight;
  if (Y < V.Edge && V.OffsetY != 0) d |= asdUp;
  if (V.ClientHeight - static_cast<int64_t>(V.OffsetY) < V.RangeY && Y > V.ClientHeight - V.Edge) d |= asdDown;
  return d;
}

TScrollDelta AutoScrollStep(const TAutoScrollView& V, unsigned& Directions, int X, int Y, int VerticalIncrement,
                            int HorizontalIncrement, bool RightToLeft) {
  const bool inside = X >= 0 && X < V.ClientWidth && Y >= 0 && Y < V.ClientHeight;
  // Distance outside the client, starting at 1: X of -5 gives 5, and X equal to ClientWidth gives
  // 1. An axis still within bounds keeps factor 1.
  const int64_t outX = X < 0 ? -static_cast<int64_t>(X) : X >= V.ClientWidth ? int64_t{X} - V.ClientWidth + 1 : 1;
  const int64_t outY = Y < 0 ? -static_cast<int64_t>(Y) : Y >= V.ClientHeight ? int64_t{Y} - V.ClientHeight + 1 : 1;
  const int64_t vInc = std::min(VerticalIncrement, V.ClientHeight);
  int64_t dx = 0, dy = 0;
  auto amount = [&](bool vertical, int64_t increment, int64_t panned) {
    if (V.Panning) return panned;
    return inside ? increment : increment * (vertical ? outY : outX);
  };
  // The 8 pixels of the dead zone are taken off, so panning starts slowly: origin 100 and Y 80
  // give 12, Y 91 gives 1.
  if (Directions & asdUp) dy = amount(true, vInc, int64_t{V.OriginY} - Y - 8);
  if (Directions & asdDown) dy = amount(true, -vInc, int64_t{V.OriginY} - Y + 8);
  if (Directions & asdLeft) dx = amount(false, HorizontalIncrement, int64_t{V.OriginX} - X - 8);
  if (Directions & asdRight) dx = amount(false, -HorizontalIncrement, int64_t{V.OriginX} - X + 8);
  // Edges already reached scroll no further.
  if (V.OffsetY == 0) Directions &= ~asdUp, dy = std::min<int64_t>(dy, 0);
  // Only movement toward the reached edge is cancelled; a step the other way survives the max.
  if (V.ClientHeight - static_cast<int64_t>(V.OffsetY) >= V.RangeY)
    Directions &= ~asdDown, dy = std::max<int64_t>(dy, 0);
  if (V.EffectiveOffsetX == 0) Directions &= ~asdLeft, dx = std::min<int64_t>(dx, 0);
  if (V.ClientWidth + static_cast<int64_t>(V.EffectiveOffsetX) >= V.RangeX)
    Directions &= ~asdRight, dx = std::max<int64_t>(dx, 0);
  TScrollDelta out;
  // Mirrored last, because the edge checks above work on the unmirrored direction.
  out.X = ToInt(RightToLeft ? -dx : dx);
  out.Y = ToInt(dy);
  return out;
}

TPanningCursor PanningCursorFor(int DX, int DY, bool CanScrollX, bool CanScrollY) {
  const int64_t dx = DX, dy = DY;
  // Close to the origin the cursor shows the axes that can scroll, not a direction.
  if (dx >= -7 && dx <= 7 && dy >= -7 && dy <= 7) {
    if (!CanScrollX) return pcMoveNS;
    return CanScrollY ? pcMoveAll : pcMoveEW;
  }
  if (CanScrollX && CanScrollY) {
    // Diagonals need more than 8 pixels on both axes: (-20, 5) gives pcMoveW, (-20, 9) gives
    // pcMoveSW.
    if (dx < -8) return dy < -8 ? pcMoveNW : dy > 8 ? pcMoveSW : pcMoveW;
    if (dx > 8) return dy < -8 ? pcMoveNE : dy > 8 ? pcMoveSE : pcMoveE;
    return dy < 0 ? pcMoveN : pcMoveS;
  }
  // With one scrollable axis only the sign along it matters.
  if (CanScrollX) return dx < 0 ? pcMoveW : pcMoveE;
  return dy < 0 ? pcMoveN : pcMoveS;
}

}  // namespace treeview
