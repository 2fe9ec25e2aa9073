#pragma once
// Navigation keys turned into focus moves, expansion and selection changes
// on the model; what needs the window (scrolling, columns, editing) goes
// through the view interface.
#include "treeview/core/base_tree_list.h"
#include "treeview/core/header_model.h"

namespace treeview {

// Key codes as the keyboard messages carry them.
enum TTreeKey : unsigned {
  tkBack = 0x08,
  tkTab = 0x09,
  tkPrior = 0x21,
  tkNext = 0x22,
  tkEnd = 0x23,
  tkHome = 0x24,
  tkLeft = 0x25,
  tkUp = 0x26,
  tkRight = 0x27,
  tkDown = 0x28,
};
enum TKeyShift : unsigned { ksShift = 1, ksAlt = 2, ksCtrl = 4 };

class ITreeKeyView {
 public:
  virtual ~ITreeKeyView() = default;
  virtual int ClientHeight() const = 0;
  virtual int ClientWidth() const { return 0; }
  // The header's columns (null: the tree has no header).
  virtual const TTreeListColumns* Columns() const { return nullptr; }
  virtual bool RightToLeft() const { return false; }
  virtual bool Editing() const { return false; }
  virtual void EndEditing() {}
  // Vertical scroll by Delta pixels (positive: toward the top of the tree).
  virtual void ScrollRows(int Delta) = 0;
  // Horizontal scroll: Ctrl+Left/Right by a column step, Shift+Ctrl+Page
  // keys by a client width; Direction +1 shows what lies left.
  virtual void ScrollColumns(int /*Direction*/, bool /*Page*/) {}
  // Ctrl+Home/End: the node into view, horizontally to one end.
  virtual void ScrollToNode(PTreeNode /*Node*/, bool /*LeftEnd*/) {}
};

// True when the key was a navigation key handled here; False for other
// keys, and for Tab where it moves no cell (no extended focus or no
// visible columns), so that it can move the focus between controls.
bool NavigateByKey(TBaseTreeList& Tree, ITreeKeyView& View, unsigned Key, unsigned Shift);

// The column Shift+Page Up/Down focuses: from Column (the first visible one
// when it is none) toward the left or right while the distance walked plus
// the fixed columns stays within ClientWidth, never onto a fixed column;
// the last column passed that allows focus.
TColumnIndex PageColumn(const TTreeListColumns& Columns, TColumnIndex Column, int ClientWidth, bool Right);

}  // namespace treeview
