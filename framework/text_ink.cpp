/*
 * Measures a line with DT_CALCRECT, draws it black on white into a memory bitmap, scans for the
 * rightmost marked pixel and returns the larger of the two widths, so that a failed bitmap still
 * leaves the plain measure.
 */
#include "framework/text_ink.h"

#include <algorithm>
#include <string>

#include "framework/gdi_handles.h"

namespace fw {

int TextInkWidth(HFONT font, std::wstring_view text, UINT flags) {
  if (text.empty()) return 0;
  const std::wstring line(text);
  // Centring or right alignment would move the text off x = 0, and the ink column would no longer
  // be a width.
  flags = (flags | DT_SINGLELINE | DT_NOCLIP) & ~static_cast<UINT>(DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_RIGHT);
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  HGDIOBJ oldFont = ::SelectObject(dc, font);
  RECT measured{0, 0, 0, 0};
  ::DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &measured, flags | DT_CALCRECT);
  // Room past the measure for the ink to show in.
  const int width = static_cast<int>(measured.right) + 32, height = std::max<int>(measured.bottom, 1);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDib32(dc, width, height, &bits);
  int ink = -1;
  if (bitmap && bits) {
    HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
    auto* px = static_cast<uint32_t*>(bits);
    std::fill(px, px + static_cast<size_t>(width) * static_cast<size_t>(height), 0x00FFFFFFu);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    RECT at{0, 0, width, height};
    ::DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &at, flags);
    ::GdiFlush();
    // Each row is scanned from the right only down to the best column so far; last ink in column
    // 41 gives a width of 42.
    for (int y = 0; y < height; ++y)
      for (int x = width - 1; x > ink; --x)
        if ((px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFFFFFFu) !=
            0xFFFFFFu) {
          ink = x;
          break;
        }
    ::SelectObject(dc, oldBitmap);
    ::DeleteObject(bitmap);
  }
  ::SelectObject(dc, oldFont);
  ::DeleteDC(dc);
  return std::max(static_cast<int>(measured.right), ink + 1);
}

}  // namespace fw
