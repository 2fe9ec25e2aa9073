/*
 * Plans and paces the slide of a node that opens or closes. ChooseToggleBands turns the row's
 * geometry into at most two moving bands; when both move, the longer movement is in Band1 and
 * Scale relates Band2 to it. RunAnimationSteps knows nothing of bands: it hands pixel steps to a
 * callback and enlarges them when time runs short.
 */
#include "treeview/core/toggle_animation.h"

#include <algorithm>
#include <cmath>

namespace treeview {

TToggleBands ChooseToggleBands(const TToggleView& V) {
  TToggleBands b;
  const int l = V.RowLeft, r = V.RowRight, top = V.RowTop, h = V.RowHeight, ch = V.ClientHeight;
  const int64_t d = V.Delta;
  auto band = [&](int t, int bottom, int dir, int64_t amount) {
    TAnimationBand x;
    x.Left = l;
    x.Top = t;
    x.Right = r;
    x.Bottom = bottom;
    // An amount of zero or less gives a band that stands still, so the callers can pass
    // differences without testing their sign.
    x.Direction = amount > 0 ? dir : 0;
    x.Amount = static_cast<int>(std::clamp<int64_t>(amount, 0, 1 << 30));
    return x;
  };
  // Both bands moving: the larger leads, the other follows in proportion.
  auto order = [&] {
    // Steps() reads Band1 first, so the longer movement must be there. Amounts of 30 and 60 are
    // swapped and give a Scale of 0.5.
    if (b.Band1.Amount < b.Band2.Amount) std::swap(b.Band1, b.Band2);
    if (b.Band1.Amount > 0 && b.Band2.Direction != 0) b.Scale = static_cast<double>(b.Band2.Amount) / b.Band1.Amount;
  };
  if (V.ChildrenAbove) {
    if (top >= ch) return b;
    if (d < 0) {
      if (!(V.NodeTotalHeight + V.OffsetY - h < 1) && V.Advanced) {
        // The offset cannot keep the node in place: what lies below comes up.
        b.Band1 = band(std::max<int64_t>(0, top + d), ch, -1, int64_t{V.OffsetY} - d);
      } else {
        b.Band1 = band(0, top, +1, std::min<int64_t>(V.NodeTotalHeight - h, int64_t{top} + 1));
      }
      return b;
    }
    const bool inView = top + h <= ch;
    const bool fits = h + d <= ch && V.RangeY >= ch;
    const bool room = top - d >= 0;
    if (!V.Advanced || (fits && ((inView && room) || !V.AutoScrollOnExpand))) {
      b.Band1 = band(0, top, -1, std::min<int64_t>(d, top));
      return b;
    }
    if (V.AutoScrollOnExpand) {
      // Here a is how far the row and what lies below it slide down; what lies above goes up by
      // the rest of d, at most top.
      int64_t a;
      bool second = true;
      const bool near = h + d <= ch && inView && ch < V.RangeY + d;
      if (near && d < top)
        a = ch - V.RangeY;
      else if (near)
        a = top - d < 0 ? d - top : top - d;
      else if (ch < V.RangeY + d)
        a = int64_t{ch} - top - h;
      else {
        a = d;
        second = false;
      }
      if (!second) {
        b.Band1 = band(top, ch, +1, a);
      } else if (a < 1) {
        b.Band2 = band(0, top, -1, std::min<int64_t>(d, ch));
      } else {
        // With ch 400, top 300, h 20, d 500 and RangeY 500, a is 80: the lower band goes down 80,
        // the upper one up min(300, 420) = 300, and order() makes the upper one lead.
        b.Band1 = band(top, ch, +1, a);
        b.Band2 = band(0, top, -1, std::min<int64_t>(top, d - a));
      }
    } else {
      const int64_t over = V.RangeY + d - ch;
      b.Band1 = band(top, ch, +1, d - V.OffsetY - std::max<int64_t>(over, 0));
      if (over > 0) b.Band2 = band(0, top, -1, std::min<int64_t>(over, top));
    }
    order();
    return b;
  }
  if (d < 0) {
    if (V.RangeY + V.OffsetY + d < ch && ch < V.RangeY && V.OffsetY != 0 && V.Advanced) {
      // Scrolled to the end: the rows above slide down into the gap.
      b.Band1 = band(0, std::min(ch, top + h), +1,
                     std::min<int64_t>(-static_cast<int64_t>(V.OffsetY), ch - V.RangeY - V.OffsetY - d));
      b.RepaintAll = true;
    } else {
      b.Band1 = band(top + h, ch, -1, std::min<int64_t>(int64_t{ch} - (top + h) + 1, -d));
    }
    return b;
  }
  const bool fits = h + d <= ch, room = ch >= top + h + d;
  if (!(fits && room) && V.AutoScrollOnExpand && V.Advanced && top > 0) {
    const int split = top + h + 1;
    // With ch 400, top 300, h 20 and d 100, split is 321: the upper band rises 21 and the lower
    // one sinks 79, which together open the 100 pixels needed.
    b.Band1 = band(0, split, -1, std::min<int64_t>(d + split - ch, int64_t{top} + 1));
    b.Band2 = band(split, ch, +1, int64_t{ch} - split);
    order();
  } else {
    b.Band1 = band(top + h, ch, +1, std::min<int64_t>(int64_t{ch} - h - top, d));
  }
  return b;
}

int64_t RunAnimationSteps(int Steps, uint32_t Duration, IAnimationClock& Clock,
                          const std::function<bool(int, int)>& Step) {
  if (Duration == 0 || Steps <= 0) return 0;
  // A step is at least one pixel: 600 pixels in 200 ms start as 200 steps of 3, 100 pixels as 100
  // steps of 1.
  int stepSize = static_cast<int>(std::nearbyint(std::max(static_cast<double>(Steps) / Duration, 1.0)));
  int64_t remaining = Steps / stepSize;
  int step = 0;
  int64_t moved = 0;
  uint32_t duration = Duration;
  while (remaining > 0 && duration > 0 && !Clock.Terminating()) {
    const uint32_t start = Clock.NowMs();
    // The last step takes only what is left of the pixels.
    const int size = static_cast<int>(std::min<int64_t>(stepSize, Steps - moved));
    if (size <= 0 || !Step(step, size)) break;
    moved += size;
    // The slice is worked out anew from the time and steps left, so a slow step shortens the waits
    // after it.
    const uint32_t slice = static_cast<uint32_t>(duration / remaining);
    Clock.WaitUntil(start + slice);
    const uint32_t elapsed = Clock.NowMs() - start;
    uint32_t left = 0;
    if (elapsed > duration) {
      remaining = 0;
    } else {
      left = duration - elapsed;
      --remaining;
      // A quotient of 0 means less than 1 ms for each step left. With left 50, remaining 80 and
      // stepSize 3, the step grows to 4 and remaining becomes 12. Testing remaining first avoids a
      // division by zero.
      while (remaining > 0 && left / remaining == 0) {
        ++stepSize;
        remaining = left / static_cast<uint32_t>(stepSize);
      }
    }
    // The callback's first argument is the number of pixels already moved, not a count of calls.
    step = static_cast<int>(moved);
    duration = left;
  }
  // This call also follows a step that answered false; its own answer is ignored.
  if (!Clock.Terminating()) Step(0, 0);
  return moved;
}

}  // namespace treeview
