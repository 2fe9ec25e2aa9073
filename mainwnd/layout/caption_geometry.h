#pragma once
// Where the items of the main window's caption band lie: three text links
// ("About", "Settings", "Help") and three picture buttons (the function
// menu, minimise, close), both rows laid out from the window's right edge.
// Points and rectangles are relative to the window's top-left corner; a
// rectangle holds its left and top edges, not its right and bottom ones.
#include <array>
#include <cstddef>

#include "mainwnd/layout/main_layout.h"

namespace mainwnd {

// The items by the numbers the hit tests report.
enum TCaptionItem : int {
  ciNone = -1,
  ciAbout = 0,
  ciSettings = 1,
  ciHelp = 2,
  ciAdvFunction = 3,
  ciMinimize = 4,
  ciClose = 5,
};
constexpr int kCaptionItemCount = 6;

constexpr int kCaptionButtonMargin = 3;
constexpr int kCaptionButtonSpacing = 0;
constexpr int kCaptionLinkMargin = 15;
constexpr int kCaptionLinkSpacing = 17;
constexpr int kCaptionLinkTop = 68;
constexpr int kCaptionLinkHeight = 11;

// What the layout depends on: the width of each link's text in the form's
// font and the size of each button's picture (0 for a missing picture).
struct TCaptionSizes {
  std::array<int, 3> linkWidth{};  // by item 0..2
  struct Size {
    int width = 0, height = 0;
  };
  std::array<Size, 3> button{};  // by item 3..5
  int LinkWidth(int item) const { return linkWidth[static_cast<std::size_t>(item)]; }
  const Size& Button(int item) const { return button[static_cast<std::size_t>(item - ciAdvFunction)]; }
};

// The rectangle of an item (a link or a button); empty for ciNone.
TLayoutBox CaptionItemRect(int item, int windowWidth, const TCaptionSizes& sizes);
// The link (0..2) or button (3..5) at a point, or -1.
int CaptionLinkAt(int x, int y, int windowWidth, const TCaptionSizes& sizes);
int CaptionButtonAt(int x, int y, int windowWidth, const TCaptionSizes& sizes);
// Either, links first, as the hit test asks.
int CaptionItemAt(int x, int y, int windowWidth, const TCaptionSizes& sizes);
// The width the three buttons take from the right edge, margin included.
int CaptionButtonGroupWidth(const TCaptionSizes& sizes);

}  // namespace mainwnd
