// The menu tree on its own: node geometry, the focus veto, the hand cursor
// over nodes and the home page's deselection when the mouse leaves.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "framework/form.h"
#include "mainwnd/menu_string_tree.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"

namespace {

struct TreeForm {
  TForm form;
  TMenuStringTree* tree = nullptr;
  explicit TreeForm(const wchar_t* name) {
    form.SetCaption(L"menu tree probe");
    form.SetBounds(10, 10, 300, 300);
    TMenuStringTree::CreateArgs args;
    args.owner = &form.Client();
    args.parent = &form.Client();
    args.width = 200;
    args.height = 250;
    args.defaultNodeHeight = 40;
    tree = TMenuStringTree::Create(args);
    tree->SetName(name);
    tree->SetRootNodeCount(3);
    tree->SetNodeHeight(1, 60);
    form.Show();
  }
};

TEST(MainWndMenuTree, NodesLieOneBelowTheOtherAndTheFocusCanBeRefused) {
  TreeForm f(L"tlv_MainMenu");
  TMenuStringTree& t = *f.tree;
  EXPECT_EQ(t.GetNodeAt(5, 0), 0);
  EXPECT_EQ(t.GetNodeAt(5, 39), 0);
  EXPECT_EQ(t.GetNodeAt(5, 40), 1);
  EXPECT_EQ(t.GetNodeAt(5, 99), 1);
  EXPECT_EQ(t.GetNodeAt(5, 100), 2);
  EXPECT_EQ(t.GetNodeAt(5, 140), -1);
  EXPECT_EQ(t.GetNodeAt(-1, 5), -1);
  const RECT r = t.GetNodeDisplayRect(2);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.bottom, 140);
  EXPECT_EQ(r.right, 200);

  std::vector<int> changes;
  bool allow = true;
  t.OnFocusChanging = [&](TMenuStringTree&, TFocusChangingEvent& e) { e.allowed = allow; };
  t.OnChange = [&](TMenuStringTree&, int node) { changes.push_back(node); };
  ::PostMessageW(t.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 50));
  ::PostMessageW(t.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 50));
  ASSERT_TRUE(mwtest::PumpUntil([&] { return !changes.empty(); }));
  EXPECT_EQ(t.FocusedNode(), 1);
  EXPECT_TRUE(t.IsNodeSelected(1));
  allow = false;
  EXPECT_FALSE(t.SetFocusedNode(2));
  EXPECT_EQ(t.FocusedNode(), 1);
  EXPECT_TRUE(t.IsNodeSelected(1));
  EXPECT_EQ(changes, std::vector<int>{1});
  // Fewer nodes drop the selection of a node that went.
  allow = true;
  ASSERT_TRUE(t.SetFocusedNode(2));
  t.SetRootNodeCount(2);
  EXPECT_EQ(t.GetFirstSelectedNode(), -1);
  EXPECT_EQ(changes, (std::vector<int>{1, 2, -1}));
}

TEST(MainWndMenuTree, OnlyTheWizardListLetsGoOfItsNodeWhenTheMouseLeaves) {
  for (const wchar_t* name : {L"TLV_wizardLIST", L"tlv_MainMenu"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    TreeForm f(name);
    TMenuStringTree& t = *f.tree;
    t.SetNodeSelected(1, true);
    ::SendMessageW(t.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 50));
    EXPECT_EQ(t.Cursor, crHandPoint);
    ::SendMessageW(t.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 200));
    EXPECT_EQ(t.Cursor, crDefault);
    ::SendMessageW(t.Handle(), WM_MOUSELEAVE, 0, 0);
    const bool wizard = name[4] == L'w';
    EXPECT_EQ(t.IsNodeSelected(1), !wizard);
  }
}

}  // namespace
