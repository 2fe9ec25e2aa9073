#pragma once
// The string tree's text decisions that need no device: whether a cell text
// is shortened and with which alignment, and the incremental-search match.
#include <string_view>

#include "treeview/core/tree_options.h"

namespace treeview {

enum TTextHAlign : uint8_t { thaLeft, thaRight, thaCenter };

struct TCellTextDecision {
  bool Shorten = false;
  TTextHAlign Align = thaLeft;
};

// A single-line cell text: shortened only in a real column (>= 0) when its
// width (node width less both text margins) exceeds the room; a shortened
// centred text is drawn from the left, a right-aligned one stays right.
TCellTextDecision DecideCellText(TColumnIndex Column, int NodeWidth, int TextMargin, int RoomWidth,
                                 TTLAlignment Alignment);

// 0 when Text begins with Search (same case); 1 otherwise, and for an empty
// search text.
int IncrementalSearchCompare(std::wstring_view Text, std::wstring_view Search);

}  // namespace treeview
