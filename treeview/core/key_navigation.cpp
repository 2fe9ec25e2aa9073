#include "treeview/core/key_navigation.h"

namespace {

bool IsNavigationKey(unsigned key) {
  return key == tkBack || key == tkTab || (key >= tkPrior && key <= tkDown);
}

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

  // Column moves need the header.
  if (Key == tkTab) return false;
  if ((Key == tkPrior || Key == tkNext) && shift && !ctrl) return false;
  if ((Key == tkLeft || Key == tkRight) && !ctrl && (Tree.SelectionOptions & toExtendedFocus) && grid) return false;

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
    case tkPrior:
    case tkNext: {
      const bool down = Key == tkNext;
      if (shift && ctrl) {
        View.ScrollColumns(down ? -1 : 1, true);
        return true;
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
      if (ctrl && !shift && !alt && !grid) {
        View.ScrollToNode(target, Key == tkHome && !rtl);
        return true;
      }
      if (!grid || ctrl) Tree.SetFocusedNode(target);
      break;
    }
    case tkLeft:
    case tkRight: {
      const bool left = Key == tkLeft;
      if (ctrl) {
        View.ScrollColumns((left ? 1 : -1) * (rtl ? -1 : 1), false);
        return true;
      }
      if (!p) {
        Tree.SetFocusedNode(Tree.GetFirstVisible());
        break;
      }
      const bool hasChildren = p->Has(nsHasChildren) && p->Has(nsExpanded) == left;
      if (!anyModifier && hasChildren) {
        Tree.SetNodeExpanded(p, !left);
        break;
      }
      if (left) {
        if (Tree.GetNodeLevel(p) == 0) break;
        PTreeNode parent = p->Parent;
        if (extendRange) {
          if (parent->FirstChild != p) block = true;
          else if (before(anchor, parent)) Tree.SetNodeSelected(p, false);
        }
        Tree.SetFocusedNode(parent);
      } else {
        PTreeNode child = Tree.GetFirstVisibleChild(p);
        if (!child) break;
        if (extendRange && before(child, anchor)) Tree.SetNodeSelected(p, false);
        Tree.SetFocusedNode(child);
      }
      break;
    }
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
