#pragma once
// The two parts of a control's hint text: "short|long". The short part is
// what pops up over the control; the long part is for a status bar. A text
// without '|' is both.
#include <string>

namespace fw {

std::wstring GetShortHint(const std::wstring& hint);
std::wstring GetLongHint(const std::wstring& hint);

// How long a hint of `text` stays up: the base pause, longer for a text the
// user needs time to read (about 60 ms per character past 40), at most a
// minute.
unsigned HintHideTimeoutFor(const std::wstring& text, unsigned basePause);

// Moves a hint of Width x Height at (Left, Top) onto the desktop (screen
// coordinates, right and bottom exclusive): one passing the bottom or
// right edge moves up or left, one above or left of the desktop moves
// down or right onto it.
struct HintPlace {
  int Left, Top;
};
HintPlace ClampHintPlace(int Left, int Top, int Width, int Height, int DeskLeft, int DeskTop, int DeskRight,
                         int DeskBottom);

}  // namespace fw
