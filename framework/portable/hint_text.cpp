/*
 * Splits hint texts at their first bar, and works out how long a hint stays up and where it fits
 * on the desktop.
 */
#include "framework/portable/hint_text.h"

#include <algorithm>

namespace fw {

std::wstring GetShortHint(const std::wstring& hint) {
  const size_t bar = hint.find(L'|');
  return bar == std::wstring::npos ? hint : hint.substr(0, bar);
}

std::wstring GetLongHint(const std::wstring& hint) {
  const size_t bar = hint.find(L'|');
  return bar == std::wstring::npos ? hint : hint.substr(bar + 1);
}

unsigned HintHideTimeoutFor(const std::wstring& text, unsigned basePause) {
  constexpr unsigned kLimit = 60000;
  const size_t extra = text.size() > 40 ? text.size() - 40 : 0;
  const unsigned long long total = basePause + 60ull * extra;
  // 50 characters with a base of 2500 give 2500 + 60 * 10 = 3100. A base pause above the limit is
  // kept as it is.
  return static_cast<unsigned>(std::min<unsigned long long>(total, std::max(basePause, kLimit)));
}

HintPlace ClampHintPlace(int Left, int Top, int Width, int Height, int DeskLeft, int DeskTop, int DeskRight,
                         int DeskBottom) {
  if (Top + Height > DeskBottom) Top = DeskBottom - Height;
  if (Left + Width > DeskRight) Left = DeskRight - Width;
  // Checked last, so a hint larger than the desktop keeps its top left corner visible.
  if (Top < DeskTop) Top = DeskTop;
  if (Left < DeskLeft) Left = DeskLeft;
  return {Left, Top};
}

}  // namespace fw
