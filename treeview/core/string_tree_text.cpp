/*
 * Stateless rules for a cell's text: one turns measured widths into a shorten flag and an
 * alignment, the other is a plain prefix comparison.
 */
#include "treeview/core/string_tree_text.h"

namespace treeview {

namespace {
TTextHAlign Of(TTLAlignment a) { return a == taRightJustify ? thaRight : a == taCenter ? thaCenter : thaLeft; }
}  // namespace

TCellTextDecision DecideCellText(TColumnIndex Column, int NodeWidth, int TextMargin, int RoomWidth,
                                 TTLAlignment Alignment) {
  TCellTextDecision d;
  // With a margin of 4 and room 50, node width 58 still fits; 59 is shortened.
  if (Column >= 0 && NodeWidth - 2 * TextMargin > RoomWidth) {
    d.Shorten = true;
    d.Align = Alignment == taRightJustify ? thaRight : thaLeft;
  } else {
    d.Align = Of(Alignment);
  }
  return d;
}

int IncrementalSearchCompare(std::wstring_view Text, std::wstring_view Search) {
  if (Search.empty()) return 1;
  return Text.substr(0, Search.size()) == Search ? 0 : 1;
}

}  // namespace treeview
