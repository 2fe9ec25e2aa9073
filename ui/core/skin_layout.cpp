/*
 * Places the parts of a skinned caption and of a message box by plain arithmetic on pixel sizes.
 * The hit test rebuilds the caption's rectangles from the form's width on each call, so nothing is
 * kept between calls. The message box is laid out from its label first, then fitted to the work
 * area in two separate passes, width before height.
 */
#include "ui/core/skin_layout.h"

#include <algorithm>

namespace ui {

CaptionRects CaptionRectsFor(int w) {
  return {
      {4, 4, 26, 27}, {26, 4, w - 56, 27}, {w - 20, 6, w - 4, 22}, {w - 38, 6, w - 22, 22}, {w - 56, 6, w - 40, 22}};
}

int HitTestCaption(int x, int y, int w, int h, bool sizeable) {
  CaptionRects r = CaptionRectsFor(w);
  int hit = chClient;
  if (r.close.Contains(x, y))
    hit = chClose;
  else if (r.maximize.Contains(x, y))
    hit = chMaximize;
  else if (r.minimize.Contains(x, y))
    hit = chMinimize;
  else if (r.icon.Contains(x, y))
    hit = chIcon;
  else if (r.caption.Contains(x, y))
    hit = chCaption;
  // Caption parts win over the sizing edges: in a form 200 wide, (100, 4) is the caption and (100,
  // 3) the top edge.
  if (!sizeable || hit != chClient) return hit;
  if ((x <= 4 && y <= 27) || (x <= 27 && y <= 4)) return chTopLeft;
  if ((x >= w - 4 && y <= 27) || (x >= w - 27 && y <= 4)) return chTopRight;
  if ((x <= 4 && y >= h - 27) || (x <= 27 && y >= h - 4)) return chBottomLeft;
  if ((x >= w - 27 && y >= h - 4) || (x >= w - 4 && y >= h - 27)) return chBottomRight;
  if (x <= 4 && y > 27 && y < h - 27) return chLeft;
  if (y <= 4 && x > 27 && x < w - 27) return chTop;
  if (x > w - 4 && y > 27 && y < h - 27) return chRight;
  if (y >= h - 4 && x > 27 && x < w - 27) return chBottom;
  return chClient;
}

MessageBoxLayout LayoutMessageBox(int lw, int lh, int buttons, bool showNeverAgain, int checkBoxHeight, int workWidth,
                                  int workHeight) {
  MessageBoxLayout out;
  buttons = std::max(0, buttons);
  int block = buttons > 0 ? 81 * buttons - 6 : 0;
  int firstLeft;
  if (block < lw + 50) {
    // The label starts at 61, so 88 leaves 27 to its right. A 200-pixel label with two buttons
    // gives width 288 and a first button at 62.
    out.width = lw + 88;
    firstLeft = (out.width - block - 8) / 2;
  } else {
    out.width = block + 38;
    firstLeft = 19;
  }
  int extra = showNeverAgain ? checkBoxHeight : 0;
  out.height = lh + 93 + extra;
  out.image = {11, 12, 11 + 32, 12 + 32};
  out.label = {61, 12, 61 + lw, 12 + lh};
  out.checkBox = showNeverAgain ? LayoutRect{11, lh + 22, 11 + 190, lh + 22 + checkBoxHeight} : LayoutRect{};
  int top = lh + 30 + extra;
  int left = firstLeft;
  for (int i = 0; i < buttons; ++i) {
    out.buttons.push_back({left, top, left + 75, top + 21});
    left += 75 + 7;
  }
  // A long text must not push the box (and its buttons) off the screen.
  if (workWidth > 0 && out.width > workWidth) {
    // The button row sets the lower limit, so the box can stay wider than the work area.
    out.width = std::max(workWidth, block + 38);
    out.label.right = std::min(out.label.right, out.width - 27);
    int moved = std::max(19, (out.width - block - 8) / 2) - firstLeft;
    for (LayoutRect& b : out.buttons) {
      b.left += moved;
      b.right += moved;
    }
  }
  if (workHeight > 0 && out.height > workHeight) {
    int shift = out.height - workHeight;
    out.height = workHeight;
    // Only the label shrinks; the check box and buttons keep their size and move up by the same
    // shift.
    out.label.bottom -= shift;
    if (showNeverAgain) {
      out.checkBox.top -= shift;
      out.checkBox.bottom -= shift;
    }
    for (LayoutRect& b : out.buttons) {
      b.top -= shift;
      b.bottom -= shift;
    }
  }
  return out;
}

}  // namespace ui
