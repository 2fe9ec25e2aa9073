#pragma once
// Small pieces the tree's painters share: image list sizes, a column's
// right edge, and the DC colours a line painter puts back.
#include <windows.h>
#include <algorithm>
#include <climits>
#include <commctrl.h>
#include <cstdint>

namespace treeview {

namespace tree_paint {

inline int ImageListWidth(HIMAGELIST l) {
  int w = 0, h = 0;
  if (l) ::ImageList_GetIconSize(l, &w, &h);
  return w;
}

inline int ImageListHeight(HIMAGELIST l) {
  int w = 0, h = 0;
  if (l) ::ImageList_GetIconSize(l, &w, &h);
  return h;
}

// A column's right edge; widths read from a stream may be huge.
inline int RightEdge(int left, int width) {
  return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(left) + width, INT_MAX / 2));
}

// The DC's text and background colours, put back on leaving: the canvas
// sets the text colour only when it selects its font, so a line painter
// must not leave its own colour behind for the cell texts.
class DCColorsGuard {
 public:
  explicit DCColorsGuard(HDC dc) : dc_(dc), text_(::GetTextColor(dc)), back_(::GetBkColor(dc)) {}
  ~DCColorsGuard() {
    ::SetTextColor(dc_, text_);
    ::SetBkColor(dc_, back_);
  }
  DCColorsGuard(const DCColorsGuard&) = delete;
  DCColorsGuard& operator=(const DCColorsGuard&) = delete;

 private:
  HDC dc_;
  COLORREF text_, back_;
};

}  // namespace tree_paint

}  // namespace treeview
