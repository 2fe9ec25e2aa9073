#pragma once
// Geometry of the skinned form's caption and of the skinned message box,
// kept apart from the windows so that tables can check it natively.
#include <vector>

namespace ui {

struct LayoutRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const LayoutRect&) const = default;
};

// Hit codes: the system's (1 client, 2 caption, 10-17 edges and corners)
// and the skinned caption's own buttons.
enum CaptionHit : int {
  chClient = 1,
  chCaption = 2,
  chLeft = 10,
  chRight = 11,
  chTop = 12,
  chTopLeft = 13,
  chTopRight = 14,
  chBottom = 15,
  chBottomLeft = 16,
  chBottomRight = 17,
  chClose = 19,
  chMaximize = 20,
  chMinimize = 21,
  chIcon = 22,
};

struct CaptionRects {
  LayoutRect icon, caption, close, maximize, minimize;
};
// The caption rectangles of a form `width` wide, in window coordinates.
CaptionRects CaptionRectsFor(int width);

// The hit code of a point in window coordinates of a form width x height;
// `sizeable` adds the edges and corners.
int HitTestCaption(int x, int y, int width, int height, bool sizeable);
inline bool IsCaptionButton(int hit) { return hit >= chClose && hit <= chMinimize; }

// The message box's layout from its label's size.
struct MessageBoxLayout {
  int width = 0;
  int height = 0;
  LayoutRect image, label, checkBox;
  std::vector<LayoutRect> buttons;
};
// `buttons` buttons of 75 x 21; the never-again box `checkBoxHeight` high
// when shown; the result is kept within a work area of workWidth x
// workHeight (0 = no limit).
MessageBoxLayout LayoutMessageBox(int labelWidth, int labelHeight, int buttons, bool showNeverAgain, int checkBoxHeight,
                                  int workWidth = 0, int workHeight = 0);

}  // namespace ui
