#include "treeview/win/tree_shell_drop.h"

#include "treeview/win/tree_list_control.h"

namespace treeview {

void TTreeShellDrop::Register(TTreeListControl& tree, Handler over, Handler drop) {
  // The shell's drops come through this target, not the tree's own.
  tree.SetMiscOptions(tree.MiscOptions & ~toAcceptOLEDrop);
  if (!target_) target_ = fw::ComPtr<fw::TDropTarget>::Attach(new fw::TDropTarget);
  target_->OnDragOver = std::move(over);
  target_->OnDragDrop = std::move(drop);
  target_->Register(tree.Handle());
}

void TTreeShellDrop::Revoke() {
  if (target_) target_->Revoke();
}

}  // namespace treeview
