#pragma once
// TMenuStringTree: the class of the main window's two trees, the menu and
// the home page's background. It is the string tree with one addition: a
// tree named "tlv_WizardList" (in any letter case) lets go of its selected
// node when the mouse leaves it. It also takes OLE file drops, which the
// home page hands to the complete uninstall.
//
// Windowless children (labels) are painted over the rows.
// A click whose focus change the owner refuses leaves the selection as it
// was (the tree would otherwise drop it before asking), so a busy page keeps
// its menu entry marked.
//
// Create gives the look both trees share: no columns, no header, no scroll
// bars, no border, full-row selection, the selection colours 0xB7B7B8
// (focused) and 0xE64F15 (unfocused) on the background 0xF7F7F7, flat rows
// without buttons or lines, and the hand cursor over a node.
#include <windows.h>
#include <functional>

#include "framework/drop_target.h"
#include "treeview/win/string_tree_list.h"
#include "treeview/win/tree_shell_drop.h"

namespace mainwnd {

class TMenuStringTree : public treeview::TStringTreeList {
 public:
  struct CreateArgs : treeview::TTreeListCreateArgs {
    CreateArgs() {
      borderStyle = treeview::tbsNone;
      scrollBars = treeview::ssNone;
    }
    int defaultNodeHeight = 18;
  };
  static TMenuStringTree* Create(const CreateArgs& args);
  ~TMenuStringTree() override;
  const wchar_t* ClassName() const override { return L"TStringTreeList"; }

  // The top-level node at `index` (null when there is none).
  treeview::PTreeNode RootNodeAt(int index);

  // OLE drags over and drops on the tree (registered once the window
  // exists; the thread must have OLE initialised).
  std::function<void(TMenuStringTree& sender, fw::DragEvent& event)> OnDragOver;
  std::function<void(TMenuStringTree& sender, fw::DragEvent& event)> OnDragDrop;
  // The tree's OLE drop target, as the shell sees it.
  IDropTarget* DropTarget() const { return shellDrop_.Target(); }

  void MouseLeave() override;

 protected:
  explicit TMenuStringTree(const CreateArgs& args);
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void CreateHandle() override;
  void HandleDestroyed() override;

 private:
  treeview::TTreeShellDrop shellDrop_;
};

}  // namespace mainwnd
