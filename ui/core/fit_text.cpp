/*
 * Shortens a text by binary search over its prefix length, so only a few prefixes are measured.
 */
#include "ui/core/fit_text.h"

namespace ui {

std::wstring FitTextToWidth(std::wstring_view text, int maxWidth, const TextWidthFn& measure, int ellipsisWidth) {
  if (text.empty() || maxWidth <= 0) return {};
  if (ellipsisWidth <= 0) ellipsisWidth = measure(L"...");
  if (ellipsisWidth >= maxWidth) return {};
  // Binary search over prefix lengths 0..n-1: `low` always fits.
  size_t low = 0, high = text.size() - 1;
  while (low < high) {
    // Rounding up keeps middle above low; with low 3 and high 4, rounding down would repeat 3
    // forever.
    size_t middle = (low + high + 1) / 2;
    if (ellipsisWidth + measure(text.substr(0, middle)) <= maxWidth)
      low = middle;
    else
      high = middle - 1;
  }
  return std::wstring(text.substr(0, low)) + L"...";
}

}  // namespace ui
