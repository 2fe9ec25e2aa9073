#pragma once
// A borderless form holding one tree that fills it, for the window tests
// of the tree control and of the classes built on it (and the demo's self
// test): the tree is made with the form's client as its parent, without a
// border and, unless asked, without scroll bars. The caller configures the
// tree and then shows the form.
#include <windows.h>
#include <memory>

#include "framework/form.h"
#include "testkit/gui_wait.h"
#include "treeview/win/string_tree_list.h"

namespace testkit {

template <class Tree = treeview::TStringTreeList>
struct TreeForm {
  TForm form;
  std::unique_ptr<Tree> tree;

  TreeForm(int width, int height, treeview::TScrollStyle bars = treeview::ssNone,
           treeview::TTLBorderStyle border = treeview::tbsNone) {
    form.SetBorderStyle(TFormBorderStyle::bsNone);
    form.SetBounds(0, 0, width, height);
    treeview::TTreeListCreateArgs args;
    args.parent = &form.Client();
    args.align = TAlign::alClient;
    args.borderStyle = border;
    args.scrollBars = bars;
    tree.reset(Tree::Create(args));
  }
  // Shows the form; true once the tree's window is visible.
  bool Show() {
    form.Show();
    return PumpUntil([&] { return ::IsWindowVisible(tree->Handle()) != FALSE; });
  }
  // The tree's window: ask for it only once Show() made the form's windows
  // (asked earlier, the tree would make its window without its parent's).
  HWND Wnd() const { return tree->Handle(); }
};

}  // namespace testkit
