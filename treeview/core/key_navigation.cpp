#include "treeview/core/key_navigation.h"

namespace treeview {

namespace {

bool IsNavigationKey(unsigned key) { return key == tkBack || key == tkTab || (key >= tkPrior && key <= tkDown); }

// From Node, rows in one direction while the heights passed stay within a page.
PTreeNode PageFrom(TBaseTreeList& tree, PTreeNode node, int page, bool down) {
  int walked = 0;
  for (;;) {
    PTreeNode next = down ? tree.GetNextVisible(node) : tree.GetPreviousVisible(node);
    if (!next) return node;
    const int h = static_cast<int>(tree.GetNodeHeight(node));
    if (walked + h >= page) return node;
    walked += h;
    node = next;
  }
}

bool VisibleColumn(const TTreeListColumns& cols, TColumnIndex c) { return cols.IsValidColumn(c) && cols[c]->Visible(); }

// Tab walks the cells row by row; the first cell that may take the focus
// gets it (each is offered to the focus question), none when the rows end.
void TabToCell(TBaseTreeList& tree, const TTreeListColumns& cols, PTreeNode from, bool back) {
  const TColumnIndex focused = tree.FocusedColumn();
  auto step = [&](TColumnIndex c) { return back ? cols.VisibleColumnBefore(c) : cols.VisibleColumnAfter(c); };
  auto rowStart = [&] { return back ? cols.LastVisibleColumn() : cols.FirstVisibleColumn(); };
  PTreeNode node = from;
  TColumnIndex column = VisibleColumn(cols, focused) ? step(focused) : rowStart();
  for (;;) {
    if (column < 0) {
      node = back ? tree.GetPreviousVisible(node) : tree.GetNextVisible(node);
      if (!node) return;
      column = rowStart();
    }
    if (tree.FireFocusChanging(from, node, focused, column)) {
      tree.FocusCell(node, column, false);
      return;
    }
    column = step(column);
  }
}

}  // namespace

TColumnIndex PageColumn(const TTreeListColumns& Columns, TColumnIndex Column, int ClientWidth, bool Right) {
  TColumnIndex c = VisibleColumn(Columns, Column) ? Column : Columns.FirstVisibleColumn();
  // A page that ends on a column the focus may not take stops at the last
  // one passed that it may: the keys would otherwise stick there.
  TColumnIndex reached = c;
  if (c < 0) return c;
  // The distance between the left edges of the start and the column reached.
  int64_t walked = Columns.FixedColumnsWidth();
  for (;;) {
    const TColumnIndex next = Right ? Columns.VisibleColumnAfter(c) : Columns.VisibleColumnBefore(c);
    if (next < 0 || (Columns[next]->Options() & coFixed)) return reached;
    walked += Right ? Columns[c]->Width() : Columns[next]->Width();
    if (walked >= ClientWidth) return reached;
    c = next;
    if (Columns[c]->Options() & coAllowFocus) reached = c;
  }
}

namespace {

// Left and Right: scroll sideways with Ctrl, move between a grid's cells,
// fold or unfold the focused node, or go to its parent or first child.
// True when the key is done with and no change of selection follows.
bool SideKey(TBaseTreeList& Tree, ITreeKeyView& View, const TTreeListColumns* cols, PTreeNode p, bool left, bool ctrl,
             bool anyModifier, bool extendRange, bool& block) {
  const bool rtl = View.RightToLeft();
  if (ctrl) {
    View.ScrollColumns((left ? 1 : -1) * (rtl ? -1 : 1), false);
    return true;
  }
  const bool grid = Tree.MiscOptions & toGridExtensions;
  const bool extendedFocus = Tree.SelectionOptions & toExtendedFocus;
  const bool columns = cols && cols->FirstVisibleColumn() >= 0;
  // In a grid the arrows move between cells; columns that may not take
  // the focus are passed over rather than stopping the move. Without
  // visible columns they act on the tree as usual.
  if (extendedFocus && grid && columns) {
    const TColumnIndex c = Tree.FocusedColumn();
    const TColumnIndex target = !VisibleColumn(*cols, c) ? cols->FirstVisibleColumn(true)
                                : left                   ? cols->VisibleColumnBefore(c, true)
                                                         : cols->VisibleColumnAfter(c, true);
    if (target >= 0) Tree.SetFocusedColumn(target);
    return false;
  }
  if (!p) {
    Tree.SetFocusedNode(Tree.GetFirstVisible());
    return false;
  }
  const bool hasChildren = p->Has(nsHasChildren) && p->Has(nsExpanded) == left;
  if (!anyModifier && hasChildren) {
    Tree.SetNodeExpanded(p, !left);
    return false;
  }
  PTreeNode anchor = Tree.RangeAnchor();
  auto before = [&](PTreeNode a, PTreeNode b) { return a && b && Tree.CompareNodePositions(a, b, true) < 0; };
  if (left) {
    if (Tree.GetNodeLevel(p) == 0) return false;
    PTreeNode parent = p->Parent;
    if (extendRange) {
      if (parent->FirstChild != p)
        block = true;
      else if (before(anchor, parent))
        Tree.SetNodeSelected(p, false);
    }
    Tree.SetFocusedNode(parent);
  } else {
    PTreeNode child = Tree.GetFirstVisibleChild(p);
    if (!child) return false;
    if (extendRange && before(child, anchor)) Tree.SetNodeSelected(p, false);
    Tree.SetFocusedNode(child);
  }
  return false;
}

}  // namespace

bool NavigateByKey(TBaseTreeList& Tree, ITreeKeyView& View, unsigned Key, unsigned Shift) {
  if (!IsNavigationKey(Key)) return false;
  const bool shift = Shift & ksShift, ctrl = Shift & ksCtrl, alt = Shift & ksAlt;
  const bool multi = Tree.SelectionOptions & toMultiSelect;
  const bool grid = Tree.MiscOptions & toGridExtensions;
  const bool extendRange = shift && multi && !View.Editing();
  const bool blockRange = extendRange && (Key == tkPrior || Key == tkNext || Key == tkEnd || Key == tkHome);
  const bool anyModifier = shift || ctrl || alt;
  const bool clearFirst = !(anyModifier && (!grid || shift) && multi && Key != tkBack && Key != tkTab);

  const TTreeListColumns* cols = View.Columns();
  const bool columns = cols && cols->FirstVisibleColumn() >= 0;
  const bool extendedFocus = Tree.SelectionOptions & toExtendedFocus;
  if (Key == tkTab && !(extendedFocus && columns)) return false;

  PTreeNode p = Tree.FocusedNode();
  PTreeNode old = p ? p : (anyModifier ? Tree.GetFirstVisible() : nullptr);
  if (!Tree.RangeAnchor()) {
    PTreeNode first = Tree.GetFirstSelectedNode();
    Tree.SetRangeAnchor(first ? first : Tree.GetFirstNode());
  }
  PTreeNode anchor = Tree.RangeAnchor();
  const bool rtl = View.RightToLeft();
  const int page = View.ClientHeight();
  const int row = static_cast<int>(Tree.DefaultNodeHeight());
  bool block = blockRange;
  auto before = [&](PTreeNode a, PTreeNode b) { return a && b && Tree.CompareNodePositions(a, b, true) < 0; };

  switch (Key) {
    case tkBack:
      if (p && Tree.GetNodeLevel(p) > 0) Tree.SetFocusedNode(p->Parent);
      break;
    case tkTab:
      if (p) TabToCell(Tree, *cols, p, shift);
      break;
    case tkPrior:
    case tkNext: {
      const bool down = Key == tkNext;
      if (shift && ctrl) {
        View.ScrollColumns(down ? -1 : 1, true);
        return true;
      }
      if (shift) {
        if (columns) Tree.SetFocusedColumn(PageColumn(*cols, Tree.FocusedColumn(), View.ClientWidth(), down));
        break;
      }
      if (ctrl) {
        View.ScrollRows(down ? -page : page);
        return true;
      }
      Tree.SetFocusedNode(p ? PageFrom(Tree, p, page, down) : (down ? Tree.GetLastVisible() : Tree.GetFirstVisible()));
      break;
    }
    case tkHome:
    case tkEnd: {
      const bool toFirst = (Key == tkHome) != rtl;
      PTreeNode target = toFirst ? Tree.GetFirstVisible() : Tree.GetLastVisible();
      // The end column is the first one (from that end) the focus may take.
      TColumnIndex column = ColumnNone;
      if (columns) {
        const bool home = Key == tkHome;
        column = home ? cols->FirstVisibleColumn() : cols->LastVisibleColumn();
        while (column >= 0 && !Tree.FireFocusChanging(p, target, Tree.FocusedColumn(), column))
          column = home ? cols->VisibleColumnAfter(column) : cols->VisibleColumnBefore(column);
        if (column < 0) return true;
      }
      if (ctrl && !shift && !alt && !grid) {
        View.ScrollToNode(target, Key == tkHome && !rtl);
        return true;
      }
      if (!grid || ctrl) Tree.SetFocusedNode(target);
      if (grid && !(Tree.SelectionOptions & toFullRowSelect)) Tree.SetFocusedColumn(column);
      break;
    }
    case tkLeft:
    case tkRight:
      if (SideKey(Tree, View, cols, p, Key == tkLeft, ctrl, anyModifier, extendRange, block)) return true;
      break;
    case tkUp:
    case tkDown: {
      const bool down = Key == tkDown;
      // Ctrl moves the focus and adds where a selection can grow by single
      // rows (a multi-select list of rows); elsewhere it scrolls by a row.
      if (ctrl && !(multi && !grid)) {
        View.ScrollRows(down ? -row : row);
        return true;
      }
      View.EndEditing();
      PTreeNode target = p ? (down ? Tree.GetNextVisible(p) : Tree.GetPreviousVisible(p))
                           : (down ? Tree.GetFirstVisible() : Tree.GetLastVisible());
      if (!target) break;
      // Going back toward the anchor gives up the row left.
      if (extendRange && p && (down ? before(p, anchor) : before(anchor, p))) Tree.SetNodeSelected(p, false);
      Tree.SetFocusedNode(target);
      break;
    }
  }

  PTreeNode now = Tree.FocusedNode();
  const bool moved = now != p;
  bool cleared = false;
  if (clearFirst && (moved || Tree.SelectedCount() != 1)) {
    Tree.DeselectAll();
    cleared = true;
  }
  if (!anyModifier) Tree.SetRangeAnchor(now);
  if (block && moved) Tree.ToggleRange(old, now);
  if (now && (cleared || moved) && !now->Has(nsSelected)) Tree.IncludeInSelection(now);
  return true;
}

}  // namespace treeview
