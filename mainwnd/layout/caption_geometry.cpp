/*
 * Lays the caption items out from the window's right edge and answers hit tests from the same
 * rectangles, so what is clickable follows the layout. The hit tests go through the item
 * rectangles and take the first that holds the point; links are asked before buttons. Nothing is
 * stored: window width and item sizes come in with each call.
 */
#include "mainwnd/layout/caption_geometry.h"

namespace mainwnd {

namespace {

// Right to left, as they are drawn.
constexpr int kLinksFromRight[3] = {ciHelp, ciSettings, ciAbout};
constexpr int kButtonsFromRight[3] = {ciClose, ciMinimize, ciAdvFunction};

// Right and bottom are exclusive, so buttons that touch do not share a column, and the empty box
// of a missing picture holds no point.
bool Inside(const TLayoutBox& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

TLayoutBox CaptionItemRect(int item, int windowWidth, const TCaptionSizes& sizes) {
  if (item >= ciAbout && item <= ciHelp) {
    // With a window 795 wide and Help 30 wide, Help spans 750 to 780 and the offset grows to 62,
    // so Settings ends at 733.
    int offset = kCaptionLinkMargin;
    for (int link : kLinksFromRight) {
      const int right = windowWidth - offset, width = sizes.LinkWidth(link);
      if (link == item) return TLayoutBox{right - width, kCaptionLinkTop, right, kCaptionLinkTop + kCaptionLinkHeight};
      offset += width + kCaptionLinkSpacing;
    }
  } else if (item >= ciAdvFunction && item <= ciClose) {
    int offset = kCaptionButtonMargin;
    for (int button : kButtonsFromRight) {
      const TCaptionSizes::Size& size = sizes.Button(button);
      offset += size.width;
      if (button == item) return TLayoutBox{windowWidth - offset, 0, windowWidth - offset + size.width, size.height};
      offset += kCaptionButtonSpacing;
    }
  }
  return TLayoutBox{};
}

int CaptionLinkAt(int x, int y, int windowWidth, const TCaptionSizes& sizes) {
  for (int link : kLinksFromRight)
    if (Inside(CaptionItemRect(link, windowWidth, sizes), x, y)) return link;
  return ciNone;
}

int CaptionButtonAt(int x, int y, int windowWidth, const TCaptionSizes& sizes) {
  for (int button : kButtonsFromRight)
    if (Inside(CaptionItemRect(button, windowWidth, sizes), x, y)) return button;
  return ciNone;
}

int CaptionItemAt(int x, int y, int windowWidth, const TCaptionSizes& sizes) {
  const int link = CaptionLinkAt(x, y, windowWidth, sizes);
  return link != ciNone ? link : CaptionButtonAt(x, y, windowWidth, sizes);
}

int CaptionButtonGroupWidth(const TCaptionSizes& sizes) {
  int offset = kCaptionButtonMargin;
  for (int button : kButtonsFromRight) offset += sizes.Button(button).width + kCaptionButtonSpacing;
  // The loop adds a spacing after the last button too; it is taken off here.
  return offset - kCaptionButtonSpacing;
}

}  // namespace mainwnd
