// The menu tree on its own: the look the main window's trees share, node
// geometry, the focus veto, the hand cursor over nodes and the home page's
// deselection when the mouse leaves.
#include <windows.h>
#include <gtest/gtest.h>
#include <vector>

#include "framework/form.h"
#include "mainwnd/menu_string_tree.h"
#include "tests/mainwnd/win32/mainwnd_fixture.h"
using namespace treeview;

using namespace mainwnd;

namespace {

// A shown form with a 200 by 250 tree of three root nodes. The default node height is 40 and node
// 1 is raised to 60, so the nodes cover y 0 to 39, 40 to 99 and 100 to 139, with empty tree below.
// The coordinates in the tests rest on these spans.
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
    tree->SetNodeHeight(tree->RootNodeAt(1), 60);
    form.Show();
  }
  int At(int x, int y) {
    PTreeNode n = tree->GetNodeAt(x, y);
    return n ? static_cast<int>(n->Index) : -1;
  }
};

TEST(MainWndMenuTree, IsAFlatStringTreeWithoutHeaderBarsOrBorder) {
  TreeForm f(L"tlv_MainMenu");
  TMenuStringTree& t = *f.tree;
  // Asking through the base type shows that the menu tree keeps the base's class name instead of
  // reporting one of its own.
  TStringTreeList* base = &t;
  EXPECT_STREQ(base->ClassName(), L"TStringTreeList");
  EXPECT_EQ(t.Header().Columns().GetCount(), 0);
  EXPECT_FALSE(t.Header().Options() & hoVisible);
  EXPECT_EQ(t.ScrollBars(), ssNone);
  EXPECT_EQ(t.BorderStyle(), tbsNone);
  // The style bits come from the window itself, so the scroll bar and border settings must have
  // reached Windows too.
  const LONG style = ::GetWindowLongW(t.Handle(), GWL_STYLE);
  EXPECT_FALSE(style & (WS_HSCROLL | WS_VSCROLL));
  EXPECT_FALSE(::GetWindowLongW(t.Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_TRUE(t.SelectionOptions & toFullRowSelect);
  EXPECT_FALSE(t.PaintOptions & (toShowButtons | toShowTreeLines | toShowRoot));
  EXPECT_EQ(t.Colors.GetColor(TTLColors::FocusedSelectionColor), 0xB7B7B8u);
  EXPECT_EQ(t.Colors.GetColor(TTLColors::UnfocusedSelectionColor), 0xE64F15u);
  EXPECT_EQ(t.Color(), 0xF7F7F7);
}

TEST(MainWndMenuTree, NodesLieOneBelowTheOtherAndTheFocusCanBeRefused) {
  TreeForm f(L"tlv_MainMenu");
  TMenuStringTree& t = *f.tree;
  // Both edges of a node are probed: y 39 is still node 0 and y 40 is already node 1. At 140 the
  // nodes end, and At gives -1.
  EXPECT_EQ(f.At(5, 0), 0);
  EXPECT_EQ(f.At(5, 39), 0);
  EXPECT_EQ(f.At(5, 40), 1);
  EXPECT_EQ(f.At(5, 99), 1);
  EXPECT_EQ(f.At(5, 100), 2);
  EXPECT_EQ(f.At(5, 140), -1);
  const RECT r = t.GetNodeDisplayRect(t.RootNodeAt(2), ColumnNone, false);
  EXPECT_EQ(r.top, 100);
  EXPECT_EQ(r.bottom, 140);
  EXPECT_EQ(r.right, 200);

  std::vector<int> changes;
  bool allow = true;
  // The handler reads `allow` by reference, so changing the variable later turns the veto on
  // without a new handler.
  t.OnFocusChanging = [&](TTreeListControl&, TFocusChangingEvent& e) { e.allowed = allow; };
  t.OnChange = [&](TBaseTreeList&, PTreeNode node) { changes.push_back(node ? static_cast<int>(node->Index) : -1); };
  ::PostMessageW(t.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 50));
  ::PostMessageW(t.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 50));
  // The click was only posted, so nothing happens until messages are pumped. Its y of 50 falls in
  // node 1.
  ASSERT_TRUE(mwtest::PumpUntil([&] { return !changes.empty(); }));
  EXPECT_EQ(t.FocusedNode(), t.RootNodeAt(1));
  EXPECT_TRUE(t.IsNodeSelected(t.RootNodeAt(1)));
  // A refused click moves neither focus nor selection.
  allow = false;
  ::PostMessageW(t.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 110));
  ::PostMessageW(t.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(20, 110));
  // A refusal gives no event to wait for. The condition is never true, so this pumps for the full
  // 200 ms and lets the click at y 110, in node 2, be handled.
  mwtest::PumpUntil([] { return false; }, 200);
  EXPECT_EQ(t.FocusedNode(), t.RootNodeAt(1));
  EXPECT_TRUE(t.IsNodeSelected(t.RootNodeAt(1)));
  EXPECT_FALSE(t.IsNodeSelected(t.RootNodeAt(2)));
  EXPECT_EQ(changes, std::vector<int>{1});
}

TEST(MainWndMenuTree, HandOverNodesAndOnlyTheWizardListLetsGoOfItsNodeWhenTheMouseLeaves) {
  // The two forms differ only in the tree's name, so the name alone must decide what happens when
  // the mouse leaves.
  for (const wchar_t* name : {L"TLV_wizardLIST", L"tlv_MainMenu"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    TreeForm f(name);
    TMenuStringTree& t = *f.tree;
    t.SetNodeSelected(t.RootNodeAt(1), true);
    // The messages are sent, not posted, so the tree has already chosen its cursor when GetCursor
    // reads it.
    auto cursorAt = [&](int x, int y) {
      ::SendMessageW(t.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
      POINT p = t.ClientToScreen(POINT{x, y});
      ::SetCursorPos(p.x, p.y);
      ::SendMessageW(t.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(t.Handle()),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      return ::GetCursor();
    };
    EXPECT_EQ(cursorAt(20, 50), Screen().CursorHandle(crHandPoint));
    EXPECT_NE(cursorAt(20, 200), Screen().CursorHandle(crHandPoint));
    ::SendMessageW(t.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 50));
    ::SendMessageW(t.Handle(), WM_MOUSELEAVE, 0, 0);
    // Index 4 is the first character after the four-character prefix: 'w' in the first name, 'M'
    // in the second.
    const bool wizard = name[4] == L'w';
    EXPECT_EQ(t.IsNodeSelected(t.RootNodeAt(1)), !wizard);
  }
}

}  // namespace
