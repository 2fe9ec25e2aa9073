// The tree control's input under Wine: keys, check boxes, mouse clicks,
// scroll bars and wheel, incremental search, the header band's mouse, the
// system tree-view's item queries, node menus and help, row heights, the
// selection band with automatic scrolling, wheel panning and the toggle
// slides, all driven by window messages.
#include <windows.h>
#include <algorithm>
#include <climits>
#include <commctrl.h>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/shell_ui.h"
#include "tests/treeview/win32/tree_scene.h"
#include "treeview/core/key_navigation.h"
#include "treeview/core/scroll_math.h"
#include "treeview/win/tree_resources.h"
using namespace treeview;

namespace {
using namespace treetest;

constexpr int kRow = 18;

// A form with one string tree whose nodes are named by a table.
struct InputScene : testkit::TreeForm<> {
  std::vector<std::wstring> names;
  explicit InputScene(TScrollStyle bars = ssNone, std::vector<int> widths = {150, 100}, int width = 400,
                      int height = 300)
      : TreeForm(width, height, bars) {
    tree->SetPaintOptions(tree->PaintOptions & ~toThemeAware);
    tree->SetColor(kWhite);
    for (int w : widths) tree->Header().Columns().Add()->SetWidth(w);
    tree->OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) {
      e.cellText = e.column > 0 ? L"" : NameOf(e.node);
    };
    Show();
    // The window exists once the form shows.
    shot = std::make_unique<testkit::ShotOnFailure>(Wnd(), L"tree");
  }
  std::wstring NameOf(PTreeNode n) {
    const uint32_t i = n->Parent == tree->RootNode() ? n->Index : 1000 + n->Parent->Index * 10 + n->Index;
    for (size_t k = 0; k < order.size(); ++k)
      if (order[k] == i) return names[k];
    return L"n" + std::to_wstring(i);
  }
  // Names given to top-level nodes in index order.
  void Name(std::vector<std::wstring> list) {
    names = std::move(list);
    order.clear();
    for (uint32_t i = 0; i < names.size(); ++i) order.push_back(i);
  }
  std::vector<uint32_t> order;
  PTreeNode Top(uint32_t i) {
    PTreeNode n = tree->GetFirstNode();
    while (n && n->Index != i) n = n->NextSibling;
    return n;
  }
  std::unique_ptr<testkit::ShotOnFailure> shot;
};

void Click(HWND w, int x, int y, WPARAM keys = 0) {
  ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(x, y));
  ::SendMessageW(w, WM_LBUTTONUP, keys, At(x, y));
}

std::set<uint32_t> SelectedIndexes(TTreeListControl& t) {
  std::set<uint32_t> out;
  for (PTreeNode n = t.GetFirstNode(); n; n = t.GetNextNode(n))
    if (n->Has(nsSelected)) out.insert(n->Parent == t.RootNode() ? n->Index : 1000 + n->Parent->Index * 10 + n->Index);
  return out;
}

uint32_t FocusIndex(TTreeListControl& t) {
  PTreeNode n = t.FocusedNode();
  if (!n) return UINT32_MAX;
  return n->Parent == t.RootNode() ? n->Index : 1000 + n->Parent->Index * 10 + n->Index;
}

TEST(TreeInputKeys, NavigationKeysMoveFocusAndSelection) {
  InputScene s;
  TStringTreeList& t = *s.tree;
  t.SelectionOptions |= toMultiSelect;
  t.SetRootNodeCount(5);  // 0 with children 1000, 1001; 1..4 plain
  t.SetChildCount(s.Top(0), 2);
  t.SetFocusedNode(s.Top(0));
  t.SetNodeSelected(s.Top(0), true);
  using Sel = std::set<uint32_t>;
  struct Step {
    WORD key;
    bool shift, ctrl;
    uint32_t focus;
    Sel selected;
  } steps[] = {
      {VK_DOWN, false, false, 1, {1}},        {VK_DOWN, false, true, 2, {1, 2}},  // Ctrl adds
      {VK_DOWN, false, false, 3, {3}},                                            // plain replaces
      {VK_DOWN, true, false, 4, {3, 4}},                                          // Shift extends
      {VK_UP, true, false, 3, {3}},  // back toward the anchor gives the row up
      {VK_HOME, false, false, 0, {0}},        {VK_RIGHT, false, false, 0, {0}},  // expands
      {VK_RIGHT, false, false, 1000, {1000}}, {VK_LEFT, false, false, 0, {0}},   // a leaf goes to its parent
      {VK_LEFT, false, false, 0, {0}},                                           // collapses
      {VK_DOWN, false, false, 1, {1}},                                           // so the next row is 1 again
      {VK_UP, false, false, 0, {0}},          {VK_MULTIPLY, false, false, 0, {0}}, {VK_END, false, false, 4, {4}},
  };
  for (const Step& st : steps) {
    Key(s.Wnd(), st.key, st.shift, st.ctrl);
    EXPECT_EQ(FocusIndex(t), st.focus) << "key " << st.key;
    EXPECT_EQ(SelectedIndexes(t), st.selected) << "key " << st.key;
    if (st.key == VK_RIGHT && st.focus == 0) {
      EXPECT_TRUE(t.IsNodeExpanded(s.Top(0)));
    }
  }
  EXPECT_TRUE(t.IsNodeExpanded(s.Top(0)));  // numpad * expanded it again
}

TEST(TreeInputKeys, PageDownWalksAClientHeightAndScrollsItIntoView) {
  InputScene s;
  TStringTreeList& t = *s.tree;
  t.SetRootNodeCount(100);
  t.SetFocusedNode(t.GetFirstNode());
  const int ch = t.ClientHeight();
  Key(s.Wnd(), VK_NEXT);
  const uint32_t expected = static_cast<uint32_t>((ch - 1) / kRow);  // rows passed stay below a page
  EXPECT_EQ(FocusIndex(t), expected);
  EXPECT_EQ(t.OffsetY, ch - static_cast<int>(expected + 1) * kRow);
  Key(s.Wnd(), VK_END);
  EXPECT_EQ(FocusIndex(t), 99u);
  EXPECT_EQ(t.OffsetY, ch - 100 * kRow);
}

TEST(TreeInputKeys, AutoExpandOpensTheFocusedBranchAndClosesTheSiblingLeft) {
  InputScene s;
  TStringTreeList& t = *s.tree;
  t.SetRootNodeCount(3);  // 0, 1, 2 with children 1000.., 1010.., 1020..
  for (uint32_t i = 0; i < 3; ++i) t.SetChildCount(s.Top(i), 2);
  t.AutoOptions |= toAutoExpand;
  bool refuseCollapse = false;
  t.OnCollapsing = [&](TBaseTreeList&, TCollapsingEvent& e) { e.allowed = !refuseCollapse; };
  auto expanded = [&] {
    std::set<uint32_t> out;
    for (uint32_t i = 0; i < 3; ++i)
      if (t.IsNodeExpanded(s.Top(i))) out.insert(i);
    return out;
  };
  Key(s.Wnd(), VK_END);
  EXPECT_EQ(FocusIndex(t), 2u);
  EXPECT_EQ(expanded(), std::set<uint32_t>{2});
  using Set = std::set<uint32_t>;
  struct Step {
    WORD key;
    uint32_t focus;
    Set open;
  } steps[] = {
      {VK_UP, 1, {1}},                             // the sibling left closes, the one reached opens
      {VK_UP, 0, {0}},      {VK_DOWN, 1000, {0}},  // into the branch: a leaf opens nothing
      {VK_DOWN, 1001, {0}}, {VK_DOWN, 1, {0, 1}},  // reached from inside 0: 0 stays open
      {VK_HOME, 0, {0}},
  };
  for (const Step& st : steps) {
    Key(s.Wnd(), st.key);
    EXPECT_EQ(FocusIndex(t), st.focus) << "key " << st.key;
    EXPECT_EQ(SelectedIndexes(t), Set{st.focus}) << "key " << st.key;
    EXPECT_EQ(expanded(), st.open) << "key " << st.key;
    EXPECT_EQ(t.VisibleCount(), 3u + 2u * st.open.size()) << "key " << st.key;
  }
  // An application refusing the collapse keeps the branch left open.
  refuseCollapse = true;
  Key(s.Wnd(), VK_END);
  EXPECT_EQ(FocusIndex(t), 2u);
  EXPECT_EQ(expanded(), (Set{0, 2}));
  EXPECT_EQ(t.GetNodeDisplayRect(s.Top(2), ColumnNone, false).top, 4 * kRow);
}

struct CheckScene : InputScene {
  PTreeNode p, c1, c2, c3;
  std::vector<PTreeNode> checked;
  std::set<PTreeNode> refuse;
  CheckScene() {
    TStringTreeList& t = *tree;
    t.SetMiscOptions(t.MiscOptions | toCheckSupport);
    t.SetRootNodeCount(2);
    p = Top(0);
    t.SetChildCount(p, 3);
    t.SetNodeExpanded(p, true);
    t.SetNodeCheckType(p, ctTriStateCheckBox);
    c1 = p->FirstChild;
    c2 = c1->NextSibling;
    c3 = c2->NextSibling;
    for (PTreeNode c : {c1, c2, c3}) t.SetNodeCheckType(c, ctCheckBox);
    t.OnChecked = [this](TBaseTreeList&, PTreeNode n) { checked.push_back(n); };
    t.OnChecking = [this](TBaseTreeList&, TCheckingEvent& e) { e.allowed = !refuse.count(e.node); };
  }
};

TEST(TreeInputChecks, SpaceShowsThePressedBoxAndAppliesOnRelease) {
  CheckScene s;
  TStringTreeList& t = *s.tree;
  t.SetFocusedNode(s.c1);
  ::SendMessageW(s.Wnd(), WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_EQ(s.c1->CheckState, csUncheckedPressed);
  EXPECT_TRUE(t.InState(tsKeyCheckPending));
  ::SendMessageW(s.Wnd(), WM_KEYDOWN, 'X', 1);  // another key restores the box
  EXPECT_EQ(s.c1->CheckState, csUncheckedNormal);
  ::SendMessageW(s.Wnd(), WM_KEYUP, VK_SPACE, 0xC0000001);
  EXPECT_EQ(s.c1->CheckState, csUncheckedNormal);
  EXPECT_TRUE(s.checked.empty());

  ::SendMessageW(s.Wnd(), WM_KEYDOWN, VK_SPACE, 1);
  ::SendMessageW(s.Wnd(), WM_KEYUP, VK_SPACE, 0xC0000001);
  EXPECT_EQ(s.c1->CheckState, csCheckedNormal);
  EXPECT_EQ(s.p->CheckState, csMixedNormal);
  EXPECT_EQ(s.checked, (std::vector<PTreeNode>{s.p, s.c1}));

  for (PTreeNode c : {s.c2, s.c3}) {
    t.SetFocusedNode(c);
    Key(s.Wnd(), VK_SPACE);
  }
  EXPECT_EQ(s.p->CheckState, csCheckedNormal);
  EXPECT_EQ(t.GetCheckedCount(), 4u);

  // Unchecking the parent while one child refuses leaves the parent mixed.
  s.refuse = {s.c2};
  t.SetFocusedNode(s.p);
  Key(s.Wnd(), VK_SPACE);
  EXPECT_EQ(s.c1->CheckState, csUncheckedNormal);
  EXPECT_EQ(s.c2->CheckState, csCheckedNormal);
  EXPECT_EQ(s.p->CheckState, csMixedNormal);
}

TEST(TreeInputChecks, RadioSiblingsClearSilentlyAndDisabledNodesNeverChange) {
  CheckScene s;
  TStringTreeList& t = *s.tree;
  for (PTreeNode c : {s.c1, s.c2, s.c3}) t.SetNodeCheckType(c, ctRadioButton);
  t.SetNodeCheckState(s.c1, csCheckedNormal);
  s.checked.clear();
  t.SetFocusedNode(s.c2);
  Key(s.Wnd(), VK_SPACE);
  EXPECT_EQ(s.c1->CheckState, csUncheckedNormal);
  EXPECT_EQ(s.c2->CheckState, csCheckedNormal);
  EXPECT_EQ(s.checked, std::vector<PTreeNode>{s.c2});

  s.c3->Include(nsDisabled);
  t.SetFocusedNode(s.c3);
  Key(s.Wnd(), VK_SPACE);
  const int y = 3 * kRow + kRow / 2;  // c3's row; level 1: box from 36 + 4
  Click(s.Wnd(), 46, y);
  t.SetNodeCheckState(s.c3, csCheckedNormal);
  EXPECT_EQ(s.c3->CheckState, csUncheckedNormal);
}

TEST(TreeInputMouse, ButtonsAndCheckBoxes) {
  CheckScene s;
  TStringTreeList& t = *s.tree;
  t.SetFocusedNode(s.Top(1));
  t.SetNodeSelected(s.Top(1), true);
  // The expand button of row 0 (level 0 with the root shown: x 9..17).
  Click(s.Wnd(), 13, kRow / 2);
  EXPECT_FALSE(t.IsNodeExpanded(s.p));
  EXPECT_EQ(t.FocusedNode(), s.Top(1));
  EXPECT_EQ(SelectedIndexes(t), std::set<uint32_t>{1});
  Click(s.Wnd(), 13, kRow / 2);
  EXPECT_TRUE(t.IsNodeExpanded(s.p));

  // c1's box (row 1, level 1: x 36 + margin 4 .. 58): press shows it pressed.
  const int y1 = kRow + kRow / 2, y2 = 2 * kRow + kRow / 2;
  ::SendMessageW(s.Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(46, y1));
  EXPECT_EQ(s.c1->CheckState, csUncheckedPressed);
  ::SendMessageW(s.Wnd(), WM_LBUTTONUP, 0, At(46, y2));  // released over c2
  EXPECT_EQ(s.c1->CheckState, csUncheckedNormal);
  EXPECT_EQ(s.c2->CheckState, csUncheckedNormal);
  Click(s.Wnd(), 46, y1);
  EXPECT_EQ(s.c1->CheckState, csCheckedNormal);
  EXPECT_EQ(s.checked, (std::vector<PTreeNode>{s.p, s.c1}));
  EXPECT_EQ(t.FocusedNode(), s.Top(1));  // the box took the click, not the row
}

TEST(TreeInputMouse, ModifierClicksAndAPressOnASelectedNode) {
  InputScene s;
  TStringTreeList& t = *s.tree;
  s.Name({L"alpha", L"beta", L"gamma", L"delta", L"epsilon"});
  t.SelectionOptions |= toMultiSelect;
  t.DragMode = dmAutomatic;
  t.SetRootNodeCount(5);
  const int label = 18 + 4 + 6;  // inside each caption
  auto row = [](int i) { return i * kRow + kRow / 2; };
  Click(s.Wnd(), label, row(1));
  EXPECT_EQ(SelectedIndexes(t), std::set<uint32_t>{1});
  Click(s.Wnd(), label, row(3), MK_CONTROL);
  EXPECT_EQ(SelectedIndexes(t), (std::set<uint32_t>{1, 3}));
  Click(s.Wnd(), label, row(4), MK_SHIFT);  // from the anchor (3) to 4
  EXPECT_EQ(SelectedIndexes(t), (std::set<uint32_t>{3, 4}));
  Click(s.Wnd(), label, row(2), MK_SHIFT);
  EXPECT_EQ(SelectedIndexes(t), (std::set<uint32_t>{2, 3}));
  Click(s.Wnd(), label, row(4), MK_SHIFT | MK_CONTROL);
  EXPECT_EQ(SelectedIndexes(t), (std::set<uint32_t>{2, 3, 4}));

  // Pressing one of three selected nodes keeps all three until the release.
  ::SendMessageW(s.Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(label, row(3)));
  EXPECT_EQ(SelectedIndexes(t), (std::set<uint32_t>{2, 3, 4}));
  ::SendMessageW(s.Wnd(), WM_LBUTTONUP, 0, At(label, row(3)));
  EXPECT_EQ(SelectedIndexes(t), std::set<uint32_t>{3});
  EXPECT_EQ(FocusIndex(t), 3u);
}

TEST(TreeInputMouse, RefusedFocusChangeLeavesFocusColumnAndSelection) {
  InputScene s;
  TStringTreeList& t = *s.tree;
  s.Name({L"alpha", L"beta", L"gamma"});
  t.SetRootNodeCount(3);
  t.SetFocusedNode(s.Top(0));
  t.SetNodeSelected(s.Top(0), true);
  const TColumnIndex column = t.FocusedColumn();
  t.OnFocusChanging = [](TTreeListControl&, TFocusChangingEvent& e) { e.allowed = false; };
  Click(s.Wnd(), 28, 2 * kRow + 9);
  Key(s.Wnd(), VK_DOWN);
  EXPECT_EQ(t.FocusedNode(), s.Top(0));
  EXPECT_EQ(t.FocusedColumn(), column);
  EXPECT_EQ(SelectedIndexes(t), std::set<uint32_t>{0});
}

// A scene whose rows are cells: a text in every column, the focus moving
// between columns (grid rules, extended focus).
struct CellScene : InputScene {
  std::vector<std::string> changes;
  explicit CellScene(std::vector<int> widths) : InputScene(ssNone, std::move(widths)) {
    TStringTreeList& t = *tree;
    t.SelectionOptions |= toExtendedFocus;
    t.SetMiscOptions(t.MiscOptions | toGridExtensions);
    t.OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) {
      e.cellText = L"r" + std::to_wstring(e.node->Index) + L"c" + std::to_wstring(e.column);
    };
    t.SetRootNodeCount(5);
    t.OnFocusChanged = [this](TBaseTreeList&, PTreeNode n, TColumnIndex c) {
      changes.push_back((n ? std::to_string(n->Index) : "nil") + "," + std::to_string(c));
    };
  }
  void DenyFocus(TColumnIndex c) {
    auto* col = tree->Header().Columns()[c];
    col->SetOptions(col->Options() & ~coAllowFocus);
  }
};

TEST(TreeInputFocus, ClickOnACellFocusesItsColumn) {
  CellScene s({150, 100, 100});
  TStringTreeList& t = *s.tree;
  s.DenyFocus(1);
  Click(s.Wnd(), 300, kRow + kRow / 2);  // row 1, column 2 (250..350)
  EXPECT_EQ(t.FocusedNode(), s.Top(1));
  EXPECT_EQ(t.FocusedColumn(), 2);
  EXPECT_EQ(s.changes, std::vector<std::string>{"1,2"});
  Click(s.Wnd(), 200, 3 * kRow + kRow / 2);  // column 1 may not take the focus
  EXPECT_EQ(t.FocusedNode(), s.Top(3));
  EXPECT_EQ(t.FocusedColumn(), 2);
  Click(s.Wnd(), 300, 3 * kRow + kRow / 2);  // the same cell again: no event
  EXPECT_EQ(s.changes, (std::vector<std::string>{"1,2", "3,2"}));

  // Without extended focus a click focuses the tree column.
  t.SelectionOptions &= ~toExtendedFocus;
  Click(s.Wnd(), 300, 2 * kRow + kRow / 2);
  EXPECT_EQ(t.FocusedNode(), s.Top(2));
  EXPECT_EQ(t.FocusedColumn(), 0);
}

TEST(TreeInputFocus, RefusedCellChangeKeepsNodeColumnAndSelection) {
  CellScene s({150, 100, 100});
  TStringTreeList& t = *s.tree;
  Click(s.Wnd(), 200, kRow / 2);  // row 0, column 1
  ASSERT_EQ(t.FocusedColumn(), 1);
  std::vector<std::string> asked;
  t.OnFocusChanging = [&](TTreeListControl&, TFocusChangingEvent& e) {
    asked.push_back(std::to_string(e.newNode ? e.newNode->Index : 99) + "," + std::to_string(e.oldColumn) + "->" +
                    std::to_string(e.newColumn));
    e.allowed = false;
  };
  s.changes.clear();
  Click(s.Wnd(), 300, 2 * kRow + kRow / 2);
  Key(s.Wnd(), VK_RIGHT);
  Key(s.Wnd(), VK_TAB);
  Key(s.Wnd(), VK_DOWN);
  Key(s.Wnd(), VK_HOME);
  t.FocusCell(s.Top(4), 2);
  t.SetFocusedColumn(0);
  EXPECT_EQ(t.FocusedNode(), s.Top(0));
  EXPECT_EQ(t.FocusedColumn(), 1);
  EXPECT_EQ(SelectedIndexes(t), std::set<uint32_t>{0});
  EXPECT_TRUE(s.changes.empty());
  // Each way asked with the cell it wanted (Tab offers every cell up to the last row).
  EXPECT_EQ(asked.front(), "2,1->2");
  EXPECT_NE(std::find(asked.begin(), asked.end(), "0,1->2"), asked.end());  // Right
  EXPECT_NE(std::find(asked.begin(), asked.end(), "4,1->2"), asked.end());  // FocusCell
  EXPECT_EQ(asked.back(), "0,1->0");                                        // SetFocusedColumn
}

TEST(TreeInputFocus, RightMovesTheColumnIntoViewPassingColumnsWithoutFocus) {
  CellScene s({150, 200, 200, 200});
  TStringTreeList& t = *s.tree;
  s.DenyFocus(2);
  t.SetFocusedNode(s.Top(0));
  ASSERT_EQ(t.FocusedColumn(), 0);
  const int cw = t.ClientWidth();
  ASSERT_LT(cw, 550);
  Key(s.Wnd(), VK_RIGHT);
  EXPECT_EQ(t.FocusedColumn(), 1);
  EXPECT_EQ(t.OffsetX, 0);  // 150..350 is in view
  Key(s.Wnd(), VK_RIGHT);
  EXPECT_EQ(t.FocusedColumn(), 3);  // column 2 passed over
  EXPECT_EQ(t.OffsetX, cw - 750);   // column 3's right edge at the client's
  Key(s.Wnd(), VK_RIGHT);
  EXPECT_EQ(t.FocusedColumn(), 3);
  Key(s.Wnd(), VK_LEFT);
  EXPECT_EQ(t.FocusedColumn(), 1);
  EXPECT_EQ(t.OffsetX, -150);  // column 1's left edge at the client's
  EXPECT_EQ(t.FocusedNode(), s.Top(0));
  EXPECT_EQ(s.changes, (std::vector<std::string>{"0,0", "0,1", "0,3", "0,1"}));

  // Shift+Page keys move the column by a page, Home and End to the ends.
  Key(s.Wnd(), VK_END);
  EXPECT_EQ(t.FocusedColumn(), 3);
  Key(s.Wnd(), VK_HOME);
  EXPECT_EQ(t.FocusedColumn(), 0);
  EXPECT_EQ(t.OffsetX, 0);
  Key(s.Wnd(), VK_NEXT, true);  // a page ends on column 2, which may not take the focus
  EXPECT_EQ(t.FocusedColumn(), 1);
  Key(s.Wnd(), VK_PRIOR, true);
  EXPECT_EQ(t.FocusedColumn(), 0);
  EXPECT_EQ(t.FocusedNode(), s.Top(0));
}

TEST(TreeInputScroll, ThumbBottomAndWheel) {
  InputScene s(ssBoth, {300, 300});
  TStringTreeList& t = *s.tree;
  t.SetRootNodeCount(10000);
  HWND w = s.Wnd();
  ASSERT_TRUE(testkit::PumpUntil([&] { return (::GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL) != 0; }));
  // A thumb position past 65,535 comes from the bar, not the message's 16 bits.
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 150000, 0};
  ::SetScrollInfo(w, SB_VERT, &si, FALSE);
  ::SendMessageW(w, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 150000 & 0xFFFF), 0);
  ::SendMessageW(w, WM_VSCROLL, SB_ENDSCROLL, 0);
  EXPECT_EQ(t.OffsetY, -150000);

  t.SetBottomSpace(50);
  ::SendMessageW(w, WM_VSCROLL, SB_BOTTOM, 0);
  const int ch = t.ClientHeight();
  EXPECT_EQ(t.OffsetY, ch - (10000 * kRow + 50));

  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  t.SetScrollOffsetY(-100000);
  ::SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), At(10, 10));
  EXPECT_EQ(t.OffsetY, -100000 + static_cast<int>(lines) * kRow);  // 54 px at three lines
  ::SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-120)), At(10, 10));
  EXPECT_EQ(t.OffsetY, -100000 + static_cast<int>(lines) * kRow - ch);
  ::SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, static_cast<WORD>(-120)), At(10, 10));
  EXPECT_EQ(t.OffsetX, std::max(-300 * static_cast<int>(lines), t.ClientWidth() - 600));

  // Extremes clamp instead of wrapping.
  t.SetRootNodeCount(200);
  ::SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-32767)), At(10, 10));
  EXPECT_EQ(t.OffsetY, ch - (200 * kRow + 50));
  ::SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, 32767), At(10, 10));
  EXPECT_EQ(t.OffsetY, 0);
  t.SetScrollOffsetY(INT_MIN);
  EXPECT_EQ(t.OffsetY, ch - (200 * kRow + 50));
  t.SetScrollOffsetX(INT_MIN);
  EXPECT_EQ(t.OffsetX, t.ClientWidth() - 600);
}

TEST(TreeInputScroll, ExpandingNearTheBottomShowsTheChildren) {
  InputScene s(ssVertical);
  TStringTreeList& t = *s.tree;
  t.SetRootNodeCount(40);
  PTreeNode last = s.Top(39);
  t.SetChildCount(last, 3);
  t.SetScrollOffsetY(-100000);
  const int ch = t.ClientHeight();
  ASSERT_EQ(t.OffsetY, ch - 40 * kRow);
  t.SetNodeExpanded(last, true);
  const RECT r = t.GetNodeDisplayRect(last->LastChild, ColumnNone, false);
  EXPECT_LE(r.bottom, ch);
  EXPECT_EQ(t.OffsetY, ch - 43 * kRow);
}

TEST(TreeInputSearch, TypedLettersFindCycleAndBeep) {
  InputScene s;
  TStringTreeList& t = *s.tree;
  s.Name({L"apple", L"apricot", L"banana", L"avocado", L"\u0436\u0443\u043a"});
  t.SetRootNodeCount(5);
  t.IncrementalSearch = isAll;
  int beeps = 0;
  fw::BeepHook previous = fw::SetBeepHook([&](UINT) { ++beeps; });
  auto type = [&](const std::wstring& text) {
    for (wchar_t c : text) {
      ::SendMessageW(s.Wnd(), WM_KEYDOWN, 'A', 1);  // any printable key arms the search
      ::SendMessageW(s.Wnd(), WM_CHAR, c, 1);
    }
  };
  auto restart = [&] { ::SendMessageW(s.Wnd(), WM_CANCELMODE, 0, 0); };
  type(L"a");
  EXPECT_EQ(FocusIndex(t), 0u);
  type(L"p");
  EXPECT_EQ(FocusIndex(t), 0u);
  EXPECT_EQ(t.SearchText(), L"ap");
  restart();
  type(L"a");  // a fresh search starts after the focused node
  EXPECT_EQ(FocusIndex(t), 1u);
  type(L"a");  // a repeated letter cycles through the nodes starting with it
  EXPECT_EQ(FocusIndex(t), 3u);
  EXPECT_EQ(SelectedIndexes(t), std::set<uint32_t>{3});
  type(L"a");
  EXPECT_EQ(FocusIndex(t), 0u);
  restart();
  type(L"x");
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(FocusIndex(t), 0u);
  restart();
  type(L"\u0436");
  EXPECT_EQ(FocusIndex(t), 4u);

  // Starting over without a match visits every node once and stops.
  restart();
  t.IncrementalSearchStart = ssAlwaysStartOver;
  int visited = 0;
  t.OnIncrementalSearch = [&](TTreeListControl&, TIncrementalSearchEvent& e) {
    ++visited;
    e.result = 1;
  };
  type(L"q");
  EXPECT_EQ(visited, 5);
  EXPECT_EQ(beeps, 2);
  fw::SetBeepHook(previous);
}

TEST(TreeInputSearch, TimeoutEndsTheSearch) {
  InputScene s;
  TStringTreeList& t = *s.tree;
  s.Name({L"apple", L"banana"});
  t.SetRootNodeCount(2);
  t.IncrementalSearch = isAll;
  t.IncrementalSearchTimeout = 50;
  ::PostMessageW(s.Wnd(), WM_KEYDOWN, 'B', 1);
  ::PostMessageW(s.Wnd(), WM_CHAR, L'b', 1);
  EXPECT_TRUE(testkit::PumpUntil([&] { return FocusIndex(t) == 1u; }));
  EXPECT_TRUE(testkit::PumpUntil([&] { return !t.InState(tsIncrementalSearching) && t.SearchText().empty(); }));
}

struct HeaderScene : InputScene {
  std::vector<std::string> events;
  HeaderScene() : InputScene(ssNone, {150, 100, 100}) {
    TStringTreeList& t = *tree;
    t.Header().SetHeight(20);
    t.Header().SetOptions(t.Header().Options() | hoVisible | hoDblClickResize);
    Name({L"apple", L"banana", L"kiwi"});
    t.SetRootNodeCount(3);
    t.OnBeforeColumnWidthTracking = [this](TTLHeader&, TBeforeColumnWidthTrackingEvent& e) {
      events.push_back("before " + std::to_string(e.column));
    };
    t.OnColumnWidthTracking = [this](TTLHeader&, TColumnWidthTrackingEvent&) {
      if (events.empty() || events.back() != "track") events.push_back("track");
    };
    t.OnAfterColumnWidthTracking = [this](TTLHeader&, TColumnIndex c) {
      events.push_back("after " + std::to_string(c));
    };
    t.OnHeaderClick = [this](TTLHeader&, THeaderClickEvent& e) {
      events.push_back("click " + std::to_string(e.column) + ((e.shift & ssDouble) ? " double" : ""));
    };
    t.OnHeaderDragged = [this](TTLHeader&, THeaderDraggedEvent& e) {
      events.push_back("dragged " + std::to_string(e.column) + " from " + std::to_string(e.oldPosition));
    };
    t.OnHeaderDraggedOut = [this](TTLHeader&, THeaderDraggedOutEvent& e) {
      events.push_back("out " + std::to_string(e.column));
    };
  }
  LPARAM Screen(int x, int y) { return ScreenAt(Wnd(), x, y); }
  void Press(int x, int y) { ::SendMessageW(Wnd(), WM_NCLBUTTONDOWN, HTBORDER, Screen(x, y)); }
  void Move(int x, int y) { ::SendMessageW(Wnd(), WM_MOUSEMOVE, MK_LBUTTON, At(x, y)); }
  void Release(int x, int y) { ::SendMessageW(Wnd(), WM_LBUTTONUP, 0, At(x, y)); }
};

TEST(TreeInputHeader, SplitterDragResizesAndEscapeKeepsTheWidth) {
  HeaderScene s;
  auto& cols = s.tree->Header().Columns();
  s.Press(150, -10);
  s.Move(151, -10);
  s.Move(180, -10);
  s.Release(180, -10);
  EXPECT_EQ(cols[0]->Width(), 180);
  EXPECT_EQ(s.events, (std::vector<std::string>{"before 0", "track", "after 0"}));
  EXPECT_EQ(::GetCapture(), nullptr);

  s.events.clear();
  s.Press(280, -10);  // column 1 now ends at 280
  s.Move(281, -10);
  s.Move(300, -10);
  ::SendMessageW(s.Wnd(), WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_EQ(cols[1]->Width(), 120);
  EXPECT_EQ(s.tree->Header().States() & (hstSizingColumn | hstSizingColumnArmed), 0);
  EXPECT_EQ(::GetCapture(), nullptr);
  s.Move(340, -10);  // the mouse no longer sizes
  EXPECT_EQ(cols[1]->Width(), 120);
}

TEST(TreeInputHeader, CaptionDragReordersAndClicksFire) {
  HeaderScene s;
  auto& cols = s.tree->Header().Columns();
  s.Press(50, -10);
  s.Release(50, -10);
  EXPECT_EQ(s.events, std::vector<std::string>{"click 0"});

  s.events.clear();
  s.Press(50, -10);
  s.Move(320, -10);  // past the threshold: the drag starts
  s.Move(330, -10);  // right half of the caption at position 2
  s.Release(330, -10);
  EXPECT_EQ(cols[0]->Position(), 2u);
  EXPECT_EQ(s.events, std::vector<std::string>{"dragged 0 from 0"});

  // Released over itself: dragged out, no move.
  s.events.clear();
  const int left = cols[1]->GetLeft();
  s.Press(left + 10, -10);
  s.Move(left + 30, -10);
  s.Move(left + 31, -10);
  s.Release(left + 31, -10);
  EXPECT_EQ(s.events, std::vector<std::string>{"out 1"});
  EXPECT_EQ(cols[1]->Position(), 0u);
}

TEST(TreeInputHeader, DoubleClickOnASplitterFitsTheColumn) {
  HeaderScene s;
  auto& cols = s.tree->Header().Columns();
  ::SendMessageW(s.Wnd(), WM_NCLBUTTONDBLCLK, HTBORDER, s.Screen(150, -10));
  const int width = cols[0]->Width();
  HDC dc = ::GetDC(s.Wnd());
  HGDIOBJ old = ::SelectObject(dc, s.tree->Font().Handle());
  SIZE banana{};
  ::GetTextExtentPoint32W(dc, L"banana", 6, &banana);
  ::SelectObject(dc, old);
  ::ReleaseDC(s.Wnd(), dc);
  EXPECT_LT(width, 150);  // short captions: the column shrinks
  EXPECT_GE(width, 18 + banana.cx);
  EXPECT_TRUE(s.events.empty());  // a splitter double click is no caption click

  ::SendMessageW(s.Wnd(), WM_NCLBUTTONDBLCLK, HTBORDER, s.Screen(width + 40, -10));
  EXPECT_EQ(s.events, std::vector<std::string>{"click 1 double"});
}

// The raw header events carry the button and header coordinates (client Y
// plus the band's height), for every button, on top of the caption clicks.
TEST(TreeInputHeader, RawMouseEventsInHeaderCoordinates) {
  HeaderScene s;
  TStringTreeList& t = *s.tree;
  auto name = [](TMouseButton b) {
    return b == TMouseButton::mbLeft ? "left" : b == TMouseButton::mbRight ? "right" : "middle";
  };
  t.OnHeaderMouseDown = [&](TTLHeader&, THeaderMouseDownEvent& e) {
    s.events.push_back(std::string("down ") + name(e.button) + " " + std::to_string(e.x) + "," + std::to_string(e.y));
  };
  t.OnHeaderMouseUp = [&](TTLHeader&, THeaderMouseUpEvent& e) {
    s.events.push_back(std::string("up ") + name(e.button) + " " + std::to_string(e.x) + "," + std::to_string(e.y));
  };
  t.OnHeaderMouseMove = [&](TTLHeader&, THeaderMouseMoveEvent& e) {
    s.events.push_back("move " + std::to_string(e.x) + "," + std::to_string(e.y));
  };
  ::SendMessageW(s.Wnd(), WM_NCMOUSEMOVE, HTBORDER, s.Screen(60, -12));
  s.Press(50, -10);
  ::SendMessageW(s.Wnd(), WM_NCLBUTTONUP, HTBORDER, s.Screen(50, -10));
  ::SendMessageW(s.Wnd(), WM_NCMBUTTONDOWN, HTBORDER, s.Screen(200, -5));
  ::SendMessageW(s.Wnd(), WM_NCMBUTTONUP, HTBORDER, s.Screen(200, -5));
  EXPECT_EQ(s.events, (std::vector<std::string>{"move 60,8", "down left 50,10", "click 0", "up left 50,10",
                                                "down middle 200,15", "click 1", "up middle 200,15"}));
  EXPECT_EQ(t.Header().Columns().PressedColumn, ColumnNone);

  // Below the band (over the rows) no down event fires.
  s.events.clear();
  ::SendMessageW(s.Wnd(), WM_NCRBUTTONDOWN, HTBORDER, s.Screen(50, 30));
  EXPECT_TRUE(s.events.empty());
}

// The cursor shown after the header band was asked with the real mouse at
// a client point (the arrow when the band left it alone); null when another
// program moved the mouse in every try.
HCURSOR HeaderCursorAt(HeaderScene& s, int x, int y) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    POINT p{x, y};
    ::ClientToScreen(s.Wnd(), &p);
    ::SetCursorPos(p.x, p.y);
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    ::SendMessageW(s.Wnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(s.Wnd()), MAKELPARAM(HTBORDER, WM_MOUSEMOVE));
    POINT now;
    ::GetCursorPos(&now);
    if (now.x == p.x && now.y == p.y) return ::GetCursor();
  }
  ADD_FAILURE() << "the mouse was moved in every try";
  return nullptr;
}

TEST(TreeInputHeader, SizingCursorsOnSplittersAndTheBottomEdge) {
  HeaderScene s;
  TStringTreeList& t = *s.tree;
  t.Header().SetOptions(t.Header().Options() | hoHeightResize);
  HCURSOR split = Screen().CursorHandle(crTLHeaderSplit), vert = Screen().CursorHandle(crTLVertSplit);
  ASSERT_TRUE(split && vert && split != vert);
  auto plain = [&](int x, int y) {
    HCURSOR c = HeaderCursorAt(s, x, y);
    return c && c != split && c != vert;
  };
  // Band from y -20 to -1; column 0 ends at x 150, its splitter zone 148..154.
  EXPECT_EQ(HeaderCursorAt(s, 150, -10), split);
  EXPECT_EQ(HeaderCursorAt(s, 154, -10), split);
  EXPECT_EQ(HeaderCursorAt(s, 150, -1), vert);  // the bottom edge wins
  EXPECT_EQ(HeaderCursorAt(s, 60, -2), vert);
  EXPECT_TRUE(plain(60, -10));  // mid caption
  EXPECT_TRUE(plain(147, -10));
  EXPECT_TRUE(plain(60, -3));
  t.Header().SetOptions(t.Header().Options() & ~hoHeightResize);
  EXPECT_TRUE(plain(60, -1));
  // The application may choose another cursor, or none.
  t.OnGetHeaderCursor = [](TTLHeader&, TGetHeaderCursorEvent& e) {
    if (e.cursor == crTLHeaderSplit) e.cursor = crDefault;
  };
  EXPECT_TRUE(plain(150, -10));
  t.OnGetHeaderCursor = [](TTLHeader&, TGetHeaderCursorEvent& e) {
    if (e.cursor == crDefault) e.cursor = crTLVertSplit;
  };
  EXPECT_EQ(HeaderCursorAt(s, 60, -10), vert);
}

TEST(TreeInputItemQueries, GarbageHandlesAndShortBuffers) {
  InputScene s;
  TStringTreeList& t = *s.tree;
  s.Name({L"apple", L"banana"});
  t.SetRootNodeCount(2);
  HWND w = s.Wnd();
  PTreeNode first = t.GetFirstNode();
  EXPECT_EQ(::SendMessageW(w, 0x110A, 0, 0), reinterpret_cast<LRESULT>(first));
  EXPECT_EQ(::SendMessageW(w, 0x110A, 1, reinterpret_cast<LPARAM>(first)),
            reinterpret_cast<LRESULT>(first->NextSibling));
  alignas(16) unsigned char junk[64] = {};
  for (LPARAM bad : {LPARAM{0x1234}, reinterpret_cast<LPARAM>(junk), LPARAM{-1}}) {
    EXPECT_EQ(::SendMessageW(w, 0x110A, 1, bad), 0);
    EXPECT_EQ(::SendMessageW(w, 0x110A, 6, bad), 0);
    RECT r;
    std::memcpy(&r, &bad, sizeof bad);
    EXPECT_EQ(::SendMessageW(w, 0x1104, 0, reinterpret_cast<LPARAM>(&r)), 0);
    TVITEMA item{};
    item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE;
    item.hItem = reinterpret_cast<HTREEITEM>(bad);
    EXPECT_EQ(::SendMessageW(w, 0x110C, 0, reinterpret_cast<LPARAM>(&item)), 0);
  }
  RECT r;
  std::memcpy(&r, &first, sizeof first);
  ASSERT_EQ(::SendMessageW(w, 0x1104, 0, reinterpret_cast<LPARAM>(&r)), 1);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, kRow);

  for (int size : {1, 2, 5}) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    TVITEMA item{};
    item.mask = TVIF_HANDLE | TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(first->NextSibling);
    item.pszText = buffer;
    item.cchTextMax = size;
    ASSERT_EQ(::SendMessageW(w, 0x110C, 0, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_EQ(std::string(buffer), std::string("banana").substr(0, static_cast<size_t>(size - 1))) << size;
    for (int i = size; i < 16; ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i << " of a buffer of " << size;
  }
}

}  // namespace

namespace {

// What the screen shows of the window's client area.
testkit::Pixels ScreenPixels(HWND w) {
  RECT r;
  ::GetClientRect(w, &r);
  testkit::Capture c(r.right, r.bottom);
  HDC dc = ::GetDC(w);
  ::BitBlt(c.DC(), 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
  ::ReleaseDC(w, dc);
  return c.Read();
}

TEST(TreeInputToggle, SlideEndsWithTheTreeAsPainted) {
  InputScene s;
  TStringTreeList& t = *s.tree;
  t.SetRootNodeCount(10);
  t.SetChildCount(s.Top(2), 3);
  t.AnimationOptions = toAnimatedToggle;
  t.AnimationDuration = 60;
  int slides = 0;
  t.OnStateChange = [&](TBaseTreeList&, TStateChangeEvent& e) { slides += (e.enter & tsInAnimation) != 0; };
  auto settled = [&] {
    RECT u;
    return testkit::PumpUntil([&] { return !::GetUpdateRect(s.Wnd(), &u, FALSE); });
  };
  ASSERT_TRUE(settled());
  for (bool open : {true, false}) {
    t.SetNodeExpanded(s.Top(2), open);
    ASSERT_TRUE(settled());
    const testkit::Pixels screen = ScreenPixels(s.Wnd()), painted = testkit::PrintClient(s.Wnd());
    int differing = 0;
    for (int y = 0; y < painted.height; ++y)
      for (int x = 0; x < painted.width; ++x) differing += screen.At(x, y) != painted.At(x, y);
    EXPECT_EQ(differing, 0) << (open ? "after opening" : "after closing");
  }
  EXPECT_EQ(slides, 2);
  t.AnimationDuration = 0;  // no slide, the toggle still happens
  t.SetNodeExpanded(s.Top(2), true);
  EXPECT_EQ(slides, 2);
  EXPECT_TRUE(t.IsNodeExpanded(s.Top(2)));
}

}  // namespace

namespace {

// Posted input, dispatched through the queue like the user's.
void Post(HWND w, UINT msg, WPARAM wp, int x, int y) { ::PostMessageW(w, msg, wp, At(x, y)); }
bool Drain() {
  return testkit::PumpUntil([] {
    MSG m;
    return !::PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  });
}
int Mid(int row) { return row * kRow + kRow / 2; }

// The screen spot of each posted-input scenario that reads the real
// cursor: apart from each other and from the windows of the other tests,
// which sit at the top left.
struct Spot {
  int left, top;
};
constexpr Spot kBandSpot{0, 330}, kScrollSpot{340, 330}, kPanSpot{680, 330};
constexpr POINT kParked{1015, 760};

struct BandScene : InputScene {
  BandScene(int rows, TScrollStyle bars, Spot spot) : InputScene(bars, {150, 100}, 320, 220) {
    form.SetStayOnTop(true);
    form.SetBounds(spot.left, spot.top, 320, 220);
    std::vector<std::wstring> list;
    for (int i = 0; i < rows; ++i) list.push_back(L"row" + std::to_wstring(i));
    Name(list);
    tree->SelectionOptions |= toMultiSelect;
    tree->SetRootNodeCount(static_cast<uint32_t>(rows));
    // Away from every form, so that no move of the real mouse lands in a band.
    ::SetCursorPos(kParked.x, kParked.y);
    Drain();
  }
};

// Counts what ends a band or a panning from outside: another test program
// on the same display may take the focus at any moment.
class FocusLosses {
 public:
  explicit FocusLosses(HWND w) : w_(w) { ::SetWindowSubclass(w, Proc, 7, reinterpret_cast<DWORD_PTR>(&count)); }
  ~FocusLosses() { ::RemoveWindowSubclass(w_, Proc, 7); }
  FocusLosses(const FocusLosses&) = delete;
  FocusLosses& operator=(const FocusLosses&) = delete;
  int count = 0;

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    if (m == WM_KILLFOCUS || m == WM_CANCELMODE) ++*reinterpret_cast<int*>(data);
    return ::DefSubclassProc(w, m, wp, lp);
  }
  HWND w_;
};

using Log = std::vector<std::string>;

// Where the scenario last put the real cursor; another test program may
// move it, which the run notices and repeats.
POINT g_cursor = kParked;
bool g_cursor_moved = false;
void CursorTo(HWND w, int x, int y) {
  POINT now;
  ::GetCursorPos(&now);
  if (now.x != g_cursor.x || now.y != g_cursor.y) g_cursor_moved = true;
  POINT p{x, y};
  ::ClientToScreen(w, &p);
  ::SetCursorPos(p.x, p.y);
  g_cursor = p;
}
void Park() {
  POINT now;
  ::GetCursorPos(&now);
  if (now.x != g_cursor.x || now.y != g_cursor.y) g_cursor_moved = true;
  ::SetCursorPos(kParked.x, kParked.y);
  g_cursor = kParked;
}

// Runs a posted-input scenario on a fresh scene until one run kept the
// focus and the cursor throughout (a lost focus ends a band or a panning,
// as it should), and returns that run's log of observations.
Log Undisturbed(int rows, TScrollStyle bars, Spot spot, const std::function<void(BandScene&, Log&)>& body) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    BandScene s(rows, bars, spot);
    FocusLosses losses(s.Wnd());
    g_cursor = kParked;
    g_cursor_moved = false;
    Log log;
    body(s, log);
    POINT now;
    ::GetCursorPos(&now);
    const bool moved = g_cursor_moved || now.x != g_cursor.x || now.y != g_cursor.y;
    ::SetCursorPos(kParked.x, kParked.y);
    if (losses.count == 0 && !moved) return log;
  }
  return {"disturbed in every run"};
}

std::string Selection(TTreeListControl& t) {
  std::string out;
  for (uint32_t i : SelectedIndexes(t)) {
    if (!out.empty()) out += ',';
    out += std::to_string(i);
  }
  return "{" + out + "}";
}

std::string BandState(TTreeListControl& t) {
  std::string out = t.InState(tsDrawSelPending) ? "pending" : t.InState(tsDrawSelecting) ? "drawing" : "idle";
  if (::GetCapture() == t.Handle()) out += " captured";
  return out + " " + Selection(t);
}

TEST(TreeInputBand, DrawnBandSelectsWhatItCoversAndCtrlToggles) {
  const Log log = Undisturbed(10, ssNone, kBandSpot, [](BandScene& s, Log& log) {
    TStringTreeList& t = *s.tree;
    HWND w = s.Wnd();
    // Beyond the columns is empty space: the press starts a band.
    Post(w, WM_LBUTTONDOWN, MK_LBUTTON, 280, Mid(1));
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 279, Mid(1) + 1);  // inside the drag threshold
    Drain();
    log.push_back(BandState(t));
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 40, Mid(4));
    Drain();
    const RECT band = t.SelectionBand();
    log.push_back(BandState(t) + " band " + std::to_string(band.left) + "," + std::to_string(band.top) + "," +
                  std::to_string(band.right) + "," + std::to_string(band.bottom));
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 40, Mid(2));  // shrinking gives rows back
    Drain();
    log.push_back(BandState(t));
    Post(w, WM_LBUTTONUP, 0, 40, Mid(2));
    Drain();
    log.push_back(BandState(t));
    // With Ctrl the band flips the rows it passes and keeps the others.
    Post(w, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 280, Mid(2));
    Post(w, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, 40, Mid(3));
    Post(w, WM_LBUTTONUP, MK_CONTROL, 40, Mid(3));
    Drain();
    log.push_back(BandState(t));
    // Without modifiers the press in empty space clears first.
    Post(w, WM_LBUTTONDOWN, MK_LBUTTON, 280, Mid(6));
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 40, Mid(7));
    Drain();
    log.push_back(BandState(t));
    // Escape ends the band; what it selected stays.
    Post(w, WM_KEYDOWN, VK_ESCAPE, 0, 1);
    Drain();
    log.push_back(BandState(t));
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 40, Mid(9));
    Post(w, WM_LBUTTONUP, 0, 40, Mid(9));
    Drain();
    log.push_back(BandState(t));
  });
  const std::string band = std::to_string(280) + "," + std::to_string(Mid(1)) + ",40," + std::to_string(Mid(4));
  EXPECT_EQ(log, (Log{"pending captured {}", "drawing captured {1,2,3,4} band " + band, "drawing captured {1,2}",
                      "idle {1,2}", "idle {1,3}", "drawing captured {6,7}", "idle {6,7}", "idle {6,7}"}));
}

// Once the band shows, the keyboard focus sits in the tree column; a press
// that stays inside the drag threshold leaves it where it was.
TEST(TreeInputBand, DrawnBandMovesTheFocusToTheTreeColumn) {
  const Log log = Undisturbed(10, ssNone, kBandSpot, [](BandScene& s, Log& log) {
    TStringTreeList& t = *s.tree;
    HWND w = s.Wnd();
    t.Header().SetMainColumn(1);
    auto state = [&] { return BandState(t) + " column " + std::to_string(t.FocusedColumn()); };
    log.push_back(state());
    Post(w, WM_LBUTTONDOWN, MK_LBUTTON, 280, Mid(1));
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 279, Mid(1) + 1);
    Drain();
    log.push_back(state());
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 40, Mid(3));
    Drain();
    log.push_back(state());
    Post(w, WM_LBUTTONUP, 0, 40, Mid(3));
    Drain();
    log.push_back(state());
  });
  EXPECT_EQ(log, (Log{"idle {} column -1", "pending captured {} column -1", "drawing captured {1,2,3} column 1",
                      "idle {1,2,3} column 1"}));
}

TEST(TreeInputBand, NoBandOnTextOrWithoutMultiSelect) {
  const Log log = Undisturbed(10, ssNone, kBandSpot, [](BandScene& s, Log& log) {
    TStringTreeList& t = *s.tree;
    HWND w = s.Wnd();
    Post(w, WM_LBUTTONDOWN, MK_LBUTTON, 28, Mid(1));  // on row 1's text
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 28, Mid(5));
    Drain();
    log.push_back(BandState(t));
    Post(w, WM_LBUTTONUP, 0, 28, Mid(5));
    t.SelectionOptions &= ~toMultiSelect;
    Post(w, WM_LBUTTONDOWN, MK_LBUTTON, 280, Mid(2));
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 40, Mid(5));
    Drain();
    log.push_back(t.RubberBandActive() ? "band" : "no band");
    Post(w, WM_LBUTTONUP, 0, 40, Mid(5));
    Drain();
  });
  ASSERT_EQ(log.size(), 2u) << (log.empty() ? "" : log[0]);
  EXPECT_EQ(log[0].substr(0, 4), "idle");
  EXPECT_NE(log[0].find("{1}"), std::string::npos) << log[0];
  EXPECT_EQ(log[1], "no band");
}

TEST(TreeInputAutoScroll, BandDraggedBelowTheListScrollsToItsEnd) {
  int clientHeight = 0;
  const Log log = Undisturbed(100, ssVertical, kScrollSpot, [&](BandScene& s, Log& log) {
    TStringTreeList& t = *s.tree;
    HWND w = s.Wnd();
    t.AutoOptions |= toAutoScroll;
    t.AutoScrollDelay = 10;
    t.AutoScrollInterval = 1;
    const int ch = clientHeight = t.ClientHeight();
    Post(w, WM_LBUTTONDOWN, MK_LBUTTON, 280, Mid(2));
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 40, Mid(5));
    Drain();
    log.push_back(BandState(t));
    // Below the window: the list scrolls, faster the farther the mouse is,
    // and the band's corner follows the mouse into the rows that come up.
    CursorTo(w, 40, ch + 30);
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 40, ch + 30);
    testkit::PumpUntil([&] { return t.OffsetY == ch - 100 * kRow && !t.InState(tsScrolling | tsScrollPending); });
    log.push_back("offset " + std::to_string(t.OffsetY) + " " + BandState(t));
    Post(w, WM_LBUTTONUP, 0, 40, ch + 30);
    Drain();
    log.push_back(BandState(t).substr(0, 4));
    Park();
    // Without toAutoScroll the band stops at the edge.
    t.AutoOptions &= ~toAutoScroll;
    t.SetScrollOffsetY(0);
    Post(w, WM_LBUTTONDOWN, MK_LBUTTON, 280, Mid(2));
    Post(w, WM_MOUSEMOVE, MK_LBUTTON, 40, ch + 30);
    Drain();
    log.push_back("offset " + std::to_string(t.OffsetY) +
                  (t.InState(tsScrollPending | tsScrolling) ? " scrolling" : ""));
    Post(w, WM_LBUTTONUP, 0, 40, ch + 30);
    Drain();
  });
  std::string rows;
  for (int i = 2; i < 100; ++i) {
    if (i > 2) rows += ',';
    rows += std::to_string(i);
  }
  EXPECT_EQ(log, (Log{"drawing captured {2,3,4,5}",
                      "offset " + std::to_string(clientHeight - 100 * kRow) + " drawing captured {" + rows + "}",
                      "idle", "offset 0"}));
}

TEST(TreeInputPanning, MiddleClickPansUntilTheNextPress) {
  const Log log = Undisturbed(200, ssVertical, kPanSpot, [](BandScene& s, Log& log) {
    TStringTreeList& t = *s.tree;
    HWND w = s.Wnd();
    t.SetMiscOptions(t.MiscOptions | toWheelPanning);
    auto state = [&] {
      std::string out = t.PanningWindow() ? "window" : "no window";
      if (t.InState(tsWheelPanning)) out += " panning";
      if (t.InState(tsWheelScrolling)) out += " latched";
      return out;
    };
    CursorTo(w, 200, 100);
    Post(w, WM_MBUTTONDOWN, MK_MBUTTON, 200, 100);
    Post(w, WM_MBUTTONUP, 0, 200, 100);
    Drain();
    // A click without movement: the panning goes on after the release.
    log.push_back(state() + " offset " + std::to_string(t.OffsetY));
    if (HWND pw = t.PanningWindow()) {
      wchar_t cls[64] = {};
      ::GetClassNameW(pw, cls, 64);
      RECT pr;
      ::GetWindowRect(pw, &pr);
      POINT origin{200, 100};
      ::ClientToScreen(w, &origin);
      std::string seen = std::wstring(cls) == L"TLPanningWindow" ? "class ok" : "class wrong";
      seen += ::IsWindowVisible(pw) ? " shown" : " hidden";
      seen += pr.left == origin.x - 16 && pr.top == origin.y - 16 ? " centred" : " elsewhere";
      log.push_back(seen);
    }
    CursorTo(w, 200, 200);
    Post(w, WM_MOUSEMOVE, 0, 200, 200);
    log.push_back(testkit::PumpUntil([&] { return t.OffsetY < -500; }) ? "scrolled down" : "stuck");
    Post(w, WM_LBUTTONDOWN, MK_LBUTTON, 200, 200);  // any press ends it
    Post(w, WM_LBUTTONUP, 0, 200, 200);
    Drain();
    log.push_back(state());
    const int stopped = t.OffsetY;
    ::Sleep(60);
    Drain();
    log.push_back(t.OffsetY == stopped ? "still" : "moving");
    // Dragged with the button held, the panning ends with the release.
    CursorTo(w, 200, 150);
    Post(w, WM_MBUTTONDOWN, MK_MBUTTON, 200, 150);
    CursorTo(w, 200, 120);
    Post(w, WM_MOUSEMOVE, MK_MBUTTON, 200, 120);
    Drain();
    log.push_back(state());
    log.push_back(testkit::PumpUntil([&] { return t.OffsetY > stopped; }) ? "scrolled up" : "stuck");
    Post(w, WM_MBUTTONUP, 0, 200, 120);
    Drain();
    log.push_back(state());
    Park();
    // A list that fits its window does not pan.
    t.SetRootNodeCount(3);
    Post(w, WM_MBUTTONDOWN, MK_MBUTTON, 200, 20);
    Post(w, WM_MBUTTONUP, 0, 200, 20);
    Drain();
    log.push_back(state());
  });
  EXPECT_EQ(log, (Log{"window latched offset 0", "class ok shown centred", "scrolled down", "no window", "still",
                      "window panning", "scrolled up", "no window", "no window"}));
}

// Each way the mouse goes from the origin shows the cursor named for it, one
// of the tree's own (never a system sizing cursor); with one axis able to
// scroll the cursors keep to that axis.
TEST(TreeInputPanning, CursorFollowsTheDirectionFromTheOrigin) {
  struct Case {
    int dx, dy;
    const wchar_t* name;
  };
  struct Layout {
    const char* what;
    TScrollStyle bars;
    std::vector<int> widths;
    uint32_t rows;
    std::vector<Case> cases;
  };
  const std::vector<Layout> layouts = {
      {"both axes",
       ssBoth,
       {600, 100},
       200,
       {{0, 0, L"TL_MOVEALL"},
        {5, -6, L"TL_MOVEALL"},
        {0, -30, L"TL_MOVEN"},
        {0, 30, L"TL_MOVES"},
        {30, 0, L"TL_MOVEE"},
        {-30, 0, L"TL_MOVEW"},
        {30, -30, L"TL_MOVENE"},
        {-30, -30, L"TL_MOVENW"},
        {30, 30, L"TL_MOVESE"},
        {-30, 30, L"TL_MOVESW"},
        {8, 30, L"TL_MOVES"},
        {0, 0, L"TL_MOVEALL"}}},
      {"vertical only",
       ssBoth,
       {150, 100},
       200,
       {{0, 0, L"TL_MOVENS"}, {40, 30, L"TL_MOVES"}, {-40, -30, L"TL_MOVEN"}}},
      {"horizontal only", ssBoth, {900}, 3, {{0, 0, L"TL_MOVEEW"}, {-30, 40, L"TL_MOVEW"}, {30, -40, L"TL_MOVEE"}}},
  };
  const LPCWSTR systemIds[] = {IDC_SIZEALL, IDC_SIZENS, IDC_SIZEWE, IDC_SIZENESW, IDC_SIZENWSE, IDC_ARROW};
  std::set<HCURSOR> system;
  for (LPCWSTR id : systemIds) system.insert(::LoadCursorW(nullptr, id));
  std::set<HCURSOR> own;
  for (int i = pcMoveAll; i <= pcMoveSW; ++i) own.insert(TreePanningCursor(static_cast<TPanningCursor>(i)));
  EXPECT_EQ(own.size(), 11u) << "every direction has a cursor of its own";
  EXPECT_EQ(own.count(nullptr), 0u);
  EXPECT_EQ(TreePanningCursorNamed(L"TL_MOVEDOWN"), nullptr);

  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    InputScene s(l.bars, l.widths);
    TStringTreeList& t = *s.tree;
    HWND w = s.Wnd();
    t.SetMiscOptions(t.MiscOptions | toWheelPanning);
    t.SetRootNodeCount(l.rows);
    const int ox = 150, oy = 100;
    ::SendMessageW(w, WM_MBUTTONDOWN, MK_MBUTTON, At(ox, oy));
    ::SendMessageW(w, WM_MBUTTONUP, 0, At(ox, oy));
    ASSERT_TRUE(t.InState(tsWheelPanning | tsWheelScrolling));
    for (const Case& c : l.cases) {
      ::SendMessageW(w, WM_MOUSEMOVE, 0, At(ox + c.dx, oy + c.dy));
      const HCURSOR shown = t.PanningCursor();
      const HCURSOR named = TreePanningCursorNamed(c.name);
      ASSERT_NE(named, nullptr);
      std::string seen = "other";
      for (int i = pcMoveAll; i <= pcMoveSW; ++i)
        if (TreePanningCursor(static_cast<TPanningCursor>(i)) == shown) {
          const std::wstring n = PanningCursorName(static_cast<TPanningCursor>(i));
          seen.assign(n.begin(), n.end());
        }
      const std::wstring want = c.name;
      EXPECT_EQ(seen, std::string(want.begin(), want.end())) << "at " << c.dx << "," << c.dy;
      EXPECT_EQ(shown, named);
      EXPECT_EQ(system.count(shown), 0u);
    }
    ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, At(ox, oy));
    ::SendMessageW(w, WM_LBUTTONUP, 0, At(ox, oy));
    EXPECT_FALSE(t.InState(tsWheelPanning | tsWheelScrolling));
    EXPECT_EQ(t.PanningCursor(), nullptr);
  }
}

}  // namespace

namespace {

TEST(TreeInputHeader, ClickOnTheCaptionImageAndItsCheckBox) {
  HeaderScene s;
  TStringTreeList& t = *s.tree;
  auto& h = t.Header();
  TBitmap strip(16, 16);
  for (int y = 0; y < 16; ++y) std::memset(strip.ScanLine(y), 0x40, 16 * 3);
  TImageList images(16, 16);
  images.AddMasked(strip, RGB(255, 0, 255));
  h.SetImages(&images);
  h.SetOptions(h.Options() | hoShowImages);
  h.Columns()[0]->ImageIndex = 0;
  std::vector<std::string> imageClicks;
  t.OnHeaderImageClick = [&](TTLHeader&, THeaderImageClickEvent& e) {
    imageClicks.push_back("image " + std::to_string(e.column));
  };
  ::RedrawWindow(s.Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_TRUE(h.Columns()[0]->GlyphPainted);
  // The image sits at the cell's left after the 2-pixel shrink and the margin.
  const int gx = h.Columns()[0]->GlyphLeft + 4, gy = h.Columns()[0]->GlyphTop + 4 - h.Height();
  s.Press(gx, gy);
  s.Release(gx, gy);
  s.Press(100, -10);  // the caption beside it
  s.Release(100, -10);
  EXPECT_EQ(imageClicks, std::vector<std::string>{"image 0"});
  EXPECT_EQ(s.events, std::vector<std::string>{"click 0"});
  // Unassigned, the image click is a caption click.
  t.OnHeaderImageClick = nullptr;
  s.Press(gx, gy);
  s.Release(gx, gy);
  EXPECT_EQ(s.events, (std::vector<std::string>{"click 0", "click 0"}));

  // A check box caption steps its state instead.
  auto* c0 = h.Columns()[0];
  c0->CheckBox = true;
  int changes = 0;
  t.OnHeaderCheckStateChanged = [&](TTLHeader&, TColumnIndex c) { changes += c == 0; };
  ::RedrawWindow(s.Wnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_TRUE(c0->GlyphPainted);
  s.Press(gx, gy);
  s.Release(gx, gy);
  EXPECT_EQ(c0->CheckState, csCheckedNormal);
  s.Press(gx, gy);
  s.Release(gx, gy);
  EXPECT_EQ(c0->CheckState, csUncheckedNormal);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(s.events.size(), 2u);
  h.SetImages(nullptr);
}

TEST(TreeInputHeader, HotCaptionClearsOnceTheMouseLeavesTheBand) {
  // The real cursor decides: runs in which another program moved it are
  // repeated.
  for (int attempt = 0; attempt < 5; ++attempt) {
    HeaderScene s;
    s.form.SetStayOnTop(true);
    s.form.SetBounds(600, 560, 400, 200);
    TStringTreeList& t = *s.tree;
    auto& cols = t.Header().Columns();
    t.Header().SetOptions(t.Header().Options() | hoHotTrack);
    Park();
    g_cursor_moved = false;
    CursorTo(s.Wnd(), 200, -10);
    ::PostMessageW(s.Wnd(), WM_NCMOUSEMOVE, HTBORDER, s.Screen(200, -10));
    Drain();
    const TColumnIndex hot = cols.HotColumn;
    // Still over the band: the hover timer keeps the hot caption.
    ::Sleep(80);
    Drain();
    const TColumnIndex kept = cols.HotColumn;
    Park();
    const bool cleared = testkit::PumpUntil([&] { return cols.HotColumn == ColumnNone; });
    if (g_cursor_moved) continue;
    EXPECT_EQ(hot, 1);
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(cleared);
    return;
  }
  FAIL() << "the cursor was moved by someone else in every run";
}

TEST(TreeInputMouse, RowEdgesOfAFixedColumnDragTheRowHeight) {
  InputScene s;
  TStringTreeList& t = *s.tree;
  s.Name({L"alpha", L"beta", L"gamma"});
  t.SetRootNodeCount(3);
  t.SetMiscOptions(t.MiscOptions | toNodeHeightResize | toNodeHeightDblClickResize);
  t.Header().Columns()[0]->SetOptions(t.Header().Columns()[0]->Options() | coFixed);
  HWND w = s.Wnd();
  int tracking = 0;
  t.OnNodeHeightTracking = [&](TTreeListControl&, TNodeHeightTrackingEvent& e) {
    ++tracking;
    e.allowed = e.column == 0;
  };
  // The bottom edge of row 1 (y 33..35) belongs to row 1, the top edge of
  // row 2 (y 36, 37) too.
  ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, At(100, 2 * kRow + 1));
  EXPECT_TRUE(t.InState(tsNodeHeightTrackPending));
  ::SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, At(100, 2 * kRow + 5));
  ::SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, At(100, kRow + 30));
  ::SendMessageW(w, WM_LBUTTONUP, 0, At(100, kRow + 30));
  EXPECT_EQ(t.GetNodeHeight(s.Top(1)), 30u);
  EXPECT_EQ(t.GetNodeHeight(s.Top(2)), static_cast<uint32_t>(kRow));
  EXPECT_EQ(tracking, 2);
  EXPECT_FALSE(t.InState(tsNodeHeightTracking | tsNodeHeightTrackPending));
  EXPECT_EQ(t.FocusedNode(), nullptr);  // the edge press is no click on the row
  // A move after the release changes nothing.
  ::SendMessageW(w, WM_MOUSEMOVE, 0, At(100, kRow + 50));
  EXPECT_EQ(t.GetNodeHeight(s.Top(1)), 30u);
  // A double click on that edge gives the row its default height back.
  ::SendMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, At(100, kRow + 29));
  EXPECT_EQ(t.GetNodeHeight(s.Top(1)), static_cast<uint32_t>(kRow));
  // Columns that are not fixed have no edges.
  ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, At(200, 2 * kRow - 1));
  EXPECT_FALSE(t.InState(tsNodeHeightTrackPending));
  ::SendMessageW(w, WM_LBUTTONUP, 0, At(200, 2 * kRow - 1));
}

}  // namespace

namespace {

TEST(TreeInputMenus, NodeMenusAskParentsAndF1FindsTheHelpTopic) {
  InputScene s;
  TStringTreeList& t = *s.tree;
  s.Name({L"alpha", L"beta"});
  t.SetRootNodeCount(2);
  PTreeNode parent = s.Top(0);
  t.SetChildCount(parent, 2);
  t.SetNodeExpanded(parent, true);
  PTreeNode child = parent->FirstChild->NextSibling;  // display row 2
  // The menus are empty: OnPopup tells that one was shown, and no menu
  // loop is left waiting for a click.
  TPopupMenu rowMenu, headerMenu;
  int rowShown = 0, headerShown = 0;
  rowMenu.OnPopup = [&](TPopupMenu&) { ++rowShown; };
  headerMenu.OnPopup = [&](TPopupMenu&) { ++headerShown; };
  std::vector<PTreeNode> asked;
  t.OnGetPopupMenu = [&](TTreeListControl&, TGetPopupMenuEvent& e) {
    asked.push_back(e.node);
    if (e.node == parent) e.popupMenu = &rowMenu;
  };
  ::SendMessageW(s.Wnd(), WM_RBUTTONDOWN, MK_RBUTTON, At(60, 2 * kRow + 5));
  ::SendMessageW(s.Wnd(), WM_RBUTTONUP, 0, At(60, 2 * kRow + 5));
  EXPECT_EQ(asked, (std::vector<PTreeNode>{child, parent}));
  EXPECT_EQ(rowShown, 1);
  EXPECT_TRUE(t.InState(tsPopupMenuShown));
  // Empty space asks once, without a node.
  asked.clear();
  ::SendMessageW(s.Wnd(), WM_RBUTTONDOWN, MK_RBUTTON, At(60, 200));
  ::SendMessageW(s.Wnd(), WM_RBUTTONUP, 0, At(60, 200));
  EXPECT_EQ(asked, std::vector<PTreeNode>{nullptr});
  EXPECT_EQ(rowShown, 1);
  // The menu key shows the focused node's menu.
  t.SetFocusedNode(child);
  Key(s.Wnd(), VK_APPS);
  EXPECT_EQ(rowShown, 2);
  // A tree-wide menu replaces the node menus on a right click.
  t.PopupMenu = &headerMenu;
  ::SendMessageW(s.Wnd(), WM_RBUTTONDOWN, MK_RBUTTON, At(60, 2 * kRow + 5));
  ::SendMessageW(s.Wnd(), WM_RBUTTONUP, 0, At(60, 2 * kRow + 5));
  EXPECT_EQ(rowShown, 2);
  t.PopupMenu = nullptr;

  // F1: the focused node, then its parents, then the tree's own topic.
  std::vector<DWORD_PTR> topics;
  HWND top = ::GetAncestor(s.Wnd(), GA_ROOT);
  auto hear = [](HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) -> LRESULT {
    if (msg != WM_HELP) return ::DefSubclassProc(w, msg, wp, lp);
    reinterpret_cast<std::vector<DWORD_PTR>*>(data)->push_back(reinterpret_cast<HELPINFO*>(lp)->dwContextId);
    return TRUE;
  };
  ASSERT_TRUE(::SetWindowSubclass(top, hear, 1, reinterpret_cast<DWORD_PTR>(&topics)));
  t.OnGetHelpContext = [&](TTreeListControl&, TGetHelpContextEvent& e) {
    if (e.node == parent) e.helpContext = 77;
  };
  Key(s.Wnd(), VK_F1);
  t.SetFocusedNode(s.Top(1));
  Key(s.Wnd(), VK_F1);  // no topic for "beta" or above it: nothing
  t.HelpContext = 5;
  Key(s.Wnd(), VK_F1);
  EXPECT_EQ(topics, (std::vector<DWORD_PTR>{77, 5}));
  ::RemoveWindowSubclass(top, hear, 1);
}

TEST(TreeInputMenus, HeaderMenuOnARightClickInTheBand) {
  HeaderScene s;
  TStringTreeList& t = *s.tree;
  TPopupMenu menu;
  int shown = 0;
  menu.OnPopup = [&](TPopupMenu&) { ++shown; };
  std::vector<TColumnIndex> asked;
  t.OnGetPopupMenu = [&](TTreeListControl&, TGetPopupMenuEvent& e) {
    EXPECT_EQ(e.node, nullptr);
    asked.push_back(e.column);
    e.popupMenu = &menu;
  };
  ::SendMessageW(s.Wnd(), WM_NCRBUTTONUP, HTBORDER, s.Screen(200, -10));
  EXPECT_EQ(asked, std::vector<TColumnIndex>{1});
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(s.events, std::vector<std::string>{"click 1"});  // the right release clicks as well
}

}  // namespace

namespace {

TEST(TreeInputToggle, ChildrenAboveKeepTheNodeInPlace) {
  InputScene s(ssVertical);
  TStringTreeList& t = *s.tree;
  t.SetPaintOptions(t.PaintOptions | toChildrenAbove);
  t.SetRootNodeCount(40);
  for (uint32_t i : {2u, 20u}) t.SetChildCount(s.Top(i), 3);
  auto top = [&](PTreeNode n) { return t.GetNodeDisplayRect(n, ColumnNone, false).top; };
  t.SetScrollOffsetY(-200);
  ASSERT_EQ(top(s.Top(20)), 20 * kRow - 200);
  // Opening: the children push the rows above; the node stays put.
  t.SetNodeExpanded(s.Top(20), true);
  EXPECT_EQ(t.OffsetY, -200 - 3 * kRow);
  EXPECT_EQ(top(s.Top(20)), 20 * kRow - 200);
  EXPECT_EQ(top(s.Top(20)->FirstChild), 17 * kRow - 200);
  t.SetNodeExpanded(s.Top(20), false);
  EXPECT_EQ(t.OffsetY, -200);
  EXPECT_EQ(top(s.Top(20)), 20 * kRow - 200);

  // Near the top there is no room above the node: with toAutoScrollOnExpand
  // the children's first row goes to the top of the client instead.
  t.AutoOptions |= toAutoScrollOnExpand;
  t.SetScrollOffsetY(0);
  t.SetNodeExpanded(s.Top(2), true);
  EXPECT_EQ(t.OffsetY, -2 * kRow);
  EXPECT_EQ(top(s.Top(2)->FirstChild), 0);
  EXPECT_EQ(top(s.Top(2)), 3 * kRow);
}

TEST(TreeInputToggle, ChildrenAboveSlideEndsWithTheTreeAsPainted) {
  InputScene s(ssVertical);
  TStringTreeList& t = *s.tree;
  t.SetPaintOptions(t.PaintOptions | toChildrenAbove);
  t.SetRootNodeCount(40);
  t.SetChildCount(s.Top(12), 3);
  t.AnimationDuration = 60;
  int slides = 0;
  t.OnStateChange = [&](TBaseTreeList&, TStateChangeEvent& e) { slides += (e.enter & tsInAnimation) != 0; };
  auto settled = [&] {
    RECT u;
    return testkit::PumpUntil([&] { return !::GetUpdateRect(s.Wnd(), &u, FALSE); });
  };
  for (uint32_t options : {uint32_t{toAnimatedToggle}, uint32_t{toAnimatedToggle | toAdvancedAnimatedToggle}}) {
    t.AnimationOptions = options;
    t.SetScrollOffsetY(-100);
    ASSERT_TRUE(settled());
    for (bool open : {true, false}) {
      t.SetNodeExpanded(s.Top(12), open);
      ASSERT_TRUE(settled());
      const testkit::Pixels screen = ScreenPixels(s.Wnd()), painted = testkit::PrintClient(s.Wnd());
      int differing = 0;
      for (int y = 0; y < painted.height; ++y)
        for (int x = 0; x < painted.width; ++x) differing += screen.At(x, y) != painted.At(x, y);
      EXPECT_EQ(differing, 0) << (open ? "after opening" : "after closing") << " options " << options;
    }
  }
  EXPECT_EQ(slides, 4);
}

}  // namespace

namespace {

// The width of a text in the tree's font.
int TextWidth(TStringTreeList& t, const std::wstring& text) {
  HDC dc = ::GetDC(t.Handle());
  HGDIOBJ old = ::SelectObject(dc, t.Font().Handle());
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(t.Handle(), dc);
  return size.cx;
}

std::vector<int> Widths(TStringTreeList& t) {
  std::vector<int> w;
  auto& cols = t.Header().Columns();
  for (TColumnIndex c = 0; c < static_cast<TColumnIndex>(cols.GetCount()); ++c) w.push_back(cols[c]->Width());
  return w;
}

TEST(TreeInputFit, CtrlNumpadPlusFitsTheColumnsAndMinusRestoresThem) {
  HeaderScene s;
  TStringTreeList& t = *s.tree;
  const std::vector<int> before = Widths(t);
  ASSERT_EQ(before, (std::vector<int>{150, 100, 100}));
  std::vector<std::string> fits;
  t.OnBeforeAutoFitColumns = [&](TTLHeader&, TBeforeAutoFitColumnsEvent&) { fits.push_back("before all"); };
  t.OnBeforeAutoFitColumn = [&](TTLHeader&, TBeforeAutoFitColumnEvent& e) {
    fits.push_back("before " + std::to_string(e.column));
  };
  t.OnAfterAutoFitColumn = [&](TTLHeader&, TColumnIndex c) { fits.push_back("after " + std::to_string(c)); };
  t.OnAfterAutoFitColumns = [&](TTLHeader&) { fits.push_back("after all"); };

  Key(s.Wnd(), VK_ADD, false, true);
  const std::vector<int> fitted = Widths(t);
  // Column 0 holds "banana" behind the root's indentation; the others are
  // empty and shrink to their margins.
  EXPECT_LT(fitted[0], 150);
  EXPECT_GE(fitted[0], t.Indent() + TextWidth(t, L"banana"));
  EXPECT_LT(fitted[1], 100);
  EXPECT_LT(fitted[2], 100);
  EXPECT_EQ(fits, (std::vector<std::string>{"before all", "before 0", "after 0", "before 1", "after 1", "before 2",
                                            "after 2", "after all"}));
  // The cell text is still painted in full in the narrowed column.
  const testkit::Pixels p = testkit::PrintClient(s.Wnd());
  int ink = -1;
  for (int x = 0; x < p.width; ++x)
    for (int y = static_cast<int>(t.DefaultNodeHeight()); y < 2 * static_cast<int>(t.DefaultNodeHeight()); ++y)
      if (p.At(x, y) != kWhite) ink = std::max(ink, x);
  EXPECT_GE(ink, t.Indent() + TextWidth(t, L"banana") - 2);
  EXPECT_LT(ink, fitted[0] + fitted[1] + fitted[2]);

  Key(s.Wnd(), VK_SUBTRACT, false, true);
  EXPECT_EQ(Widths(t), before);
}

// The fit and the restore are called directly here: the keys are the
// test above's, and a modifier kept in the thread's keyboard state is
// shared with whatever else runs on the display.
TEST(TreeInputFit, ARefusingHandlerLeavesTheWidths) {
  HeaderScene s;
  TStringTreeList& t = *s.tree;
  const std::vector<int> before = Widths(t);
  int asked = 0;
  t.OnBeforeAutoFitColumns = [&](TTLHeader&, TBeforeAutoFitColumnsEvent& e) {
    ++asked;
    e.allowed = false;
  };
  t.AutoFitColumns(true, smaUseColumnOption);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Widths(t), before);

  // One column refused: only the others change.
  t.OnBeforeAutoFitColumns = nullptr;
  std::vector<TColumnIndex> columns;
  t.OnBeforeAutoFitColumn = [&](TTLHeader&, TBeforeAutoFitColumnEvent& e) {
    columns.push_back(e.column);
    e.allowed = e.column != 1;
  };
  t.AutoFitColumns(true, smaUseColumnOption);
  EXPECT_EQ(columns, (std::vector<TColumnIndex>{0, 1, 2}));
  const std::vector<int> fitted = Widths(t);
  EXPECT_LT(fitted[0], before[0]);
  EXPECT_EQ(fitted[1], before[1]);
  EXPECT_LT(fitted[2], before[2]);
  t.RestoreColumnWidths();
  EXPECT_EQ(Widths(t), before);
}

// A tree without columns takes its horizontal range from its widest row,
// so a row wider than the window scrolls into view to its end.
TEST(TreeInputFit, AColumnLessTreeScrollsToTheEndOfItsWidestRow) {
  InputScene s(ssBoth, {});
  TStringTreeList& t = *s.tree;
  const std::wstring wide(300, L'W');
  s.Name({L"short", wide});
  t.SetRootNodeCount(2);
  const int rowEnd = t.Indent() + t.Margin() + TextWidth(t, wide);
  ASSERT_GT(rowEnd, 2 * t.ClientWidth());
  EXPECT_GE(t.GetWidestRowExtent(), rowEnd);
  EXPECT_GE(t.RangeX(), rowEnd);

  auto lastInk = [&] {
    const testkit::Pixels p = testkit::PrintClient(s.Wnd());
    int ink = -1;
    for (int x = 0; x < p.width; ++x)
      for (int y = static_cast<int>(t.DefaultNodeHeight()) + 2; y < 2 * static_cast<int>(t.DefaultNodeHeight()) - 2;
           ++y)
        if (p.At(x, y) != kWhite) ink = std::max(ink, x);
    return ink;
  };
  EXPECT_GE(lastInk(), t.ClientWidth() - 4) << "the row is cut at the window's edge";
  ::SendMessageW(s.Wnd(), WM_HSCROLL, SB_RIGHT, 0);
  EXPECT_EQ(-t.OffsetX, t.RangeX() - t.ClientWidth());
  const int ink = lastInk();
  EXPECT_GT(ink, t.ClientWidth() / 2);
  EXPECT_LT(ink, t.ClientWidth() - 2) << "the row's end is in view";
}

TEST(TreeInputFit, HeaderHeightDragFiresItsEventsInOrderWithinTheLimits) {
  HeaderScene s;
  TStringTreeList& t = *s.tree;
  TTLHeader& h = t.Header();
  h.SetOptions(h.Options() | hoHeightResize | hoHeightDblClickResize);
  h.SetMinHeight(10);
  h.SetMaxHeight(60);
  h.SetDefaultHeight(24);
  ASSERT_EQ(h.Height(), 20);
  std::vector<std::string> ev;
  bool refuse = false;
  t.OnBeforeHeaderHeightTracking = [&](TTLHeader&, TBeforeHeaderHeightTrackingEvent&) { ev.push_back("before"); };
  t.OnHeaderHeightTracking = [&](TTLHeader&, THeaderHeightTrackingEvent& e) {
    if (ev.empty() || ev.back() != "track") ev.push_back("track");
    e.allowed = !refuse;
  };
  t.OnAfterHeaderHeightTracking = [&](TTLHeader&) { ev.push_back("after"); };
  t.OnHeaderHeightDblClickResize = [&](TTLHeader&, THeaderHeightDblClickResizeEvent& e) {
    ev.push_back("double");
    e.allowed = !refuse;
  };
  auto drag = [&](int dy) {
    s.Press(100, -1);
    s.Move(100, 0);
    s.Move(100, dy);
    s.Release(100, dy);
  };
  drag(15);
  EXPECT_EQ(h.Height(), 35);
  EXPECT_EQ(ev, (std::vector<std::string>{"before", "track", "after"}));
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(h.States() & (hstSizingHeight | hstSizingHeightArmed), 0);

  struct Case {
    int dy;
    int height;
  };
  // Above the top of the window and far below its client: the limits hold.
  for (const Case c : {Case{-500, 10}, Case{5000, 60}, Case{-30000, 10}}) {
    SCOPED_TRACE(c.dy);
    drag(c.dy);
    EXPECT_EQ(h.Height(), c.height);
  }
  refuse = true;
  drag(20);
  EXPECT_EQ(h.Height(), 10) << "a refused track leaves the height";

  ev.clear();
  ::SendMessageW(s.Wnd(), WM_NCLBUTTONDBLCLK, HTBORDER, s.Screen(100, -1));
  EXPECT_EQ(h.Height(), 10);
  refuse = false;
  ::SendMessageW(s.Wnd(), WM_NCLBUTTONDBLCLK, HTBORDER, s.Screen(100, -1));
  EXPECT_EQ(h.Height(), 24);
  EXPECT_EQ(ev, (std::vector<std::string>{"double", "double"}));
}

}  // namespace
