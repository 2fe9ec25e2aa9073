#pragma once
// TProgramListTree: the display-mode tree of the installed-programs page.
// It hands the page each mouse press before the tree itself acts on it (so
// a click makes its item current before the tree moves its focus), each
// key after the tree handled it, and its hints; the wheel scrolls a third
// as far in the modes with tall cells.
#include <windows.h>
#include <functional>
#include <string>

#include "framework/drop_target.h"
#include "treeview/win/tree_shell_drop.h"
#include "ui/display_mode_tree.h"

namespace uninstall {

// The tree asks for the hint of the item at `point` (client coordinates);
// `hint` starts empty, which shows none.
struct TItemHintEvent {
  POINT point{};
  std::wstring hint;
};

class TProgramListTree : public ui::TDisplayModeStringTree {
 public:
  static TProgramListTree* Create(const CreateArgs& args) { return Finish(new TProgramListTree(args), args); }
  ~TProgramListTree() override;

  // A button press (or double click: ssDouble) at a client point, before
  // the tree's own handling.
  std::function<void(TProgramListTree& sender, TMouseEvent& event)> OnItemMouseDown;
  // A key the tree has handled, with the shift state as the tree read it.
  std::function<void(TProgramListTree& sender, TKeyEvent& event)> OnPageKey;
  // The hint of the item at a client point.
  std::function<void(TProgramListTree& sender, TItemHintEvent& event)> OnItemHint;
  // OLE drags over and drops on the tree.
  std::function<void(TProgramListTree& sender, fw::DragEvent& event)> OnDragOver;
  std::function<void(TProgramListTree& sender, fw::DragEvent& event)> OnDragDrop;

  // The top-level node at `index` (null when there is none).
  treeview::PTreeNode RootNodeAt(int index) const;
  // The hint shown now (for tests).
  const std::wstring& ShownHint() const { return hint_; }

 protected:
  explicit TProgramListTree(const CreateArgs& args) : ui::TDisplayModeStringTree(args) {}
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void CreateHandle() override;
  void HandleDestroyed() override;

 private:
  void UpdateHint(POINT point, const MSG& message);

  HWND tip_ = nullptr;
  std::wstring hint_;
  treeview::TTreeShellDrop shellDrop_;
};

}  // namespace uninstall
