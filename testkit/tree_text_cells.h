#pragma once
// The form audit's rule for tree lists (testkit/form_audit.h): a cell whose
// text its column cuts must show the whole text in a hint where the mouse
// rests on it. Each visible row of the client area is measured as the tree
// lays it out; a cut text without a hint is a fault naming its row and
// column. For tests that link the tree.
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>

#include "framework/hint_manager.h"
#include "testkit/form_audit.h"
#include "treeview/win/string_tree_list.h"

namespace testkit {

inline bool TreeTextCells(TControl& c, std::vector<TextCell>& cells) {
  auto* tree = dynamic_cast<treeview::TCustomStringTreeList*>(&c);
  if (!tree) return false;
  const bool columns = tree->Header().HasColumns();
  std::vector<treeview::TColumnIndex> shown = columns ? tree->Header().Columns().GetVisibleColumns()
                                                      : std::vector<treeview::TColumnIndex>{treeview::ColumnNone};
  const int clientWidth = tree->ClientWidth(), clientHeight = tree->ClientHeight();
  int row = 0;
  for (treeview::PTreeNode n = tree->GetFirstVisible(); n; n = tree->GetNextVisible(n), ++row) {
    const RECT whole = tree->GetNodeDisplayRect(n, treeview::ColumnNone, false);
    if (whole.top >= clientHeight) break;
    if (whole.bottom <= 0) continue;
    for (treeview::TColumnIndex col : shown) {
      const std::wstring text = tree->GetNodeText(n, col);
      if (text.empty()) continue;
      int left = 0, right = clientWidth;
      if (columns) tree->Header().Columns().GetColumnBounds(col, left, right);
      right = std::min(right, clientWidth);
      const RECT t = tree->GetCellTextRect(n, col);
      if (t.right <= right || t.left >= right) continue;
      // Cut: the tree is asked for its hint where the text shows.
      THintInfo info;
      info.HintControl = tree;
      info.CursorPos = {std::max<int>(t.left, left) + 2, (t.top + t.bottom) / 2};
      info.CursorRect = tree->ClientRect();
      const bool hinted = tree->ShowHint && tree->HintShow(info);
      if (hinted) continue;
      TextCell cell{text, nullptr, right - static_cast<int>(t.left),
                    L"row " + std::to_wstring(row) + L", column " + std::to_wstring(col) + L": no hint shows"};
      cell.need = static_cast<int>(t.right - t.left);
      cells.push_back(cell);
    }
  }
  return true;
}

}  // namespace testkit
