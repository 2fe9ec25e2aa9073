#pragma once
// The arithmetic of the tree's scrolling without a window: the vertical
// range, clamping of requested offsets, the wheel and the scroll-bar
// commands. Everything runs in 64 bits and lands inside 32-bit offsets, so
// extreme deltas and lists taller than 65,535 pixels behave.
#include <cstdint>

namespace treeview {

// Height of the tree area: the root's total height (at least one default
// row) plus the bottom space, without the hidden root's own height.
int64_t TreeRangeY(uint32_t RootTotalHeight, uint32_t RootNodeHeight, uint32_t DefaultNodeHeight, uint32_t BottomSpace);

// A requested offset kept between ClientSize - Range and 0 (0 when the
// content fits the client).
int ClampScrollOffset(int64_t Value, int ClientSize, int64_t Range);

// The line count that asks for a page per wheel notch.
constexpr uint32_t WheelPageScroll = 0xFFFFFFFFu;

struct TWheelInput {
  int Delta = 0;  // 120 per notch, up positive
  bool Shift = false, Ctrl = false;
  int ClientWidth = 0, ClientHeight = 0;
  int64_t RangeY = 0;
  int FixedWidth = 0;  // fixed columns
  int ColumnStep = 0;  // average non-fixed column width (Indent without columns)
  uint32_t Lines = 3;  // the system's wheel-scroll lines
  uint32_t RowHeight = 18;
  bool RightToLeft = false;
};
struct TScrollDelta {
  int X = 0, Y = 0;  // added to OffsetX / OffsetY
};
TScrollDelta WheelScrollDelta(const TWheelInput& In);

// Scroll-bar commands, numbered as the scroll messages carry them.
enum TScrollCommand : int {
  scLineUp = 0,
  scLineDown = 1,
  scPageUp = 2,
  scPageDown = 3,
  scThumbPosition = 4,
  scThumbTrack = 5,
  scTop = 6,
  scBottom = 7,
  scEndScroll = 8,
};
// The vertical offset a command asks for (before clamping); TrackPos is the
// bar's 32-bit track position, never the message's 16-bit copy. False for
// end-scroll and unknown codes.
bool VerticalScrollTarget(int Command, int OffsetY, int Increment, int ClientHeight, uint32_t RootTotalHeight,
                          int TrackPos, int64_t& Target);

// Auto scrolling near the edges while dragging, and wheel panning.
enum TAutoScrollDirection : unsigned { asdLeft = 1, asdUp = 2, asdRight = 4, asdDown = 8 };
struct TAutoScrollView {
  int ClientWidth = 0, ClientHeight = 0;
  int64_t RangeX = 0, RangeY = 0;
  int EffectiveOffsetX = 0;  // >= 0, what the horizontal bar shows
  int OffsetY = 0;           // <= 0
  int Edge = 18;             // width of the edge strips (the default row height)
  bool Panning = false;
  int OriginX = 0, OriginY = 0;  // the panning origin, client coordinates
};
// The directions a cursor at (X, Y), client coordinates, asks for.
unsigned AutoScrollDirections(const TAutoScrollView& View, int X, int Y);
// One timer step: the offsets to add; directions whose edge is reached leave
// the set. Outside the client area the increments grow with the distance.
TScrollDelta AutoScrollStep(const TAutoScrollView& View, unsigned& Directions, int X, int Y, int VerticalIncrement,
                            int HorizontalIncrement, bool RightToLeft);

// The cursor of a running wheel panning for a mouse (DX, DY) away from
// the panning origin, given which axes can scroll.
enum TPanningCursor : uint8_t {
  pcMoveAll,
  pcMoveNS,
  pcMoveEW,
  pcMoveN,
  pcMoveS,
  pcMoveE,
  pcMoveW,
  pcMoveNE,
  pcMoveNW,
  pcMoveSE,
  pcMoveSW,
};
TPanningCursor PanningCursorFor(int DX, int DY, bool CanScrollX, bool CanScrollY);

}  // namespace treeview
