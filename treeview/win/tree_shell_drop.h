#pragma once
// TTreeShellDrop: a tree window as a target of the shell's drops (files
// dragged from another program), handed to the tree's owner through the
// tree's OnDragOver and OnDragDrop instead of to the tree's own node drops,
// which are turned off while the tree has either handler. A tree holds one,
// registers it when its window is made and revokes it when the window goes.
#include <windows.h>
#include <functional>

#include "framework/com_object.h"
#include "framework/drop_target.h"

namespace treeview {

class TTreeListControl;

class TTreeShellDrop {
 public:
  using Handler = std::function<void(fw::DragEvent& event)>;

  // For a tree with the events `OnDragOver` and `OnDragDrop(Tree& sender,
  // fw::DragEvent& event)`: registers the target on its window when either
  // handler is set (the thread must have OLE initialised). The handlers are
  // read at each drag, so they may change afterwards.
  template <class Tree>
  void Register(Tree& tree) {
    if (!tree.OnDragOver && !tree.OnDragDrop) return;
    Register(
        tree,
        [&tree](fw::DragEvent& e) {
          if (tree.OnDragOver) tree.OnDragOver(tree, e);
        },
        [&tree](fw::DragEvent& e) {
          if (tree.OnDragDrop) tree.OnDragDrop(tree, e);
        });
  }
  void Register(TTreeListControl& tree, Handler over, Handler drop);
  // From the tree's HandleDestroyed; nothing when never registered.
  void Revoke();
  // The target as the shell sees it (null before the first registration).
  IDropTarget* Target() const { return target_.Get(); }

 private:
  fw::ComPtr<fw::TDropTarget> target_;
};

}  // namespace treeview
