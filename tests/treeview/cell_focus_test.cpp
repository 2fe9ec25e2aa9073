// The focused cell on the model: moving node and column with one question,
// refusals that leave everything as it was, columns that may not take the
// focus, and the keys that move between cells (grid arrows, Tab, Home/End,
// a page of columns).
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tree_fixture.h"
#include "treeview/core/header_model.h"
#include "treeview/core/key_navigation.h"
using namespace treeview;

namespace {

template <class... Parts>
std::string Cat(const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  return out.str();
}

// A tree with a header of its own that records every focus question,
// event, repainted column and scroll request.
class CellTree : public TBaseTreeList {
 public:
  THeaderHost host;
  TTLHeader header{host};
  std::vector<std::string> log;
  // Cells the application refuses (OnFocusChanging answering False).
  std::function<bool(PTreeNode, TColumnIndex)> refuse = [](PTreeNode, TColumnIndex) { return false; };

  CellTree() {
    OnFocusChanged = [this](TBaseTreeList&, PTreeNode n, TColumnIndex c) {
      log.push_back(Cat("changed ", Name(n), ",", c));
    };
  }
  std::string Name(PTreeNode n) const { return n ? Cat("n", n->Index) : "nil"; }
  bool FireFocusChanging(PTreeNode o, PTreeNode n, TColumnIndex oc, TColumnIndex nc) override {
    bool allowed = TBaseTreeList::FireFocusChanging(o, n, oc, nc);
    if (allowed && refuse(n, nc)) allowed = false;
    log.push_back(Cat("ask ", Name(o), "->", Name(n), ",", oc, "->", nc, allowed ? "" : " no"));
    return allowed;
  }
  bool ColumnAllowsFocus(TColumnIndex c) const override { return header.ColumnAllowsFocus(c); }
  TColumnIndex ColumnForFocusedNode(TColumnIndex c) const override { return header.ColumnForFocusedNode(c); }
  TColumnIndex ColumnForSelectedNode(TColumnIndex c) const override { return header.ColumnForSelectedNode(c); }
  std::vector<std::string> Drain() { return std::exchange(log, {}); }

 protected:
  void InvalidateColumn(TColumnIndex c) override { log.push_back(Cat("paint column ", c)); }
  bool ScrollIntoView(PTreeNode n, bool center, bool horizontally) override {
    log.push_back(Cat("scroll ", Name(n), center ? " centred" : "", horizontally ? " across" : ""));
    return false;
  }
};

// Four rows and (by default) five columns of width 80; column 1 may not
// take the focus.
struct Cells {
  CellTree tree;
  std::vector<PTreeNode> n;
  explicit Cells(int columns = 5) {
    for (int i = 0; i < columns; ++i) tree.header.Columns().Add()->SetWidth(80);
    if (columns > 0) tree.header.SetMainColumn(0);
    if (columns > 1) {
      auto* c1 = tree.header.Columns()[1];
      c1->SetOptions(c1->Options() & ~coAllowFocus);
    }
    tree.SetRootNodeCount(4);
    for (PTreeNode r = tree.GetFirstNode(); r; r = tree.GetNextSibling(r)) n.push_back(r);
    tree.SetFocusedNode(n[0]);
    tree.SetNodeSelected(n[0], true);
    tree.Drain();
  }
};

using Log = std::vector<std::string>;

TEST(TreeCellFocus, FocusedColumnAsksOnceScrollsAndReports) {
  Cells c;
  CellTree& t = c.tree;
  EXPECT_EQ(t.FocusedColumn(), 0);  // a focused node takes the main column
  t.SetFocusedColumn(2);
  EXPECT_EQ(t.FocusedColumn(), 2);
  EXPECT_EQ(t.Drain(),
            (Log{"ask n0->n0,0->2", "paint column 0", "paint column 2", "scroll n0 across", "changed n0,2"}));
  t.SetFocusedColumn(2);  // unchanged: nothing at all
  EXPECT_TRUE(t.Drain().empty());

  t.SelectionOptions |= toCenterScrollIntoView;
  t.SetFocusedColumn(3);
  EXPECT_EQ(t.Drain(),
            (Log{"ask n0->n0,2->3", "paint column 2", "paint column 3", "scroll n0 centred across", "changed n0,3"}));
  t.AutoOptions |= toDisableAutoscrollOnFocus;
  t.SetFocusedColumn(4);
  EXPECT_EQ(t.Drain(), (Log{"ask n0->n0,3->4", "paint column 3", "paint column 4", "changed n0,4"}));

  // Refused by the header (column 1) or by the application: nothing moves.
  t.SetFocusedColumn(1);
  t.refuse = [](PTreeNode, TColumnIndex col) { return col == 0; };
  t.SetFocusedColumn(0);
  EXPECT_EQ(t.Drain(), (Log{"ask n0->n0,4->1 no", "ask n0->n0,4->0 no"}));
  EXPECT_EQ(t.FocusedColumn(), 4);
  EXPECT_EQ(t.FocusedNode(), c.n[0]);
}

TEST(TreeCellFocus, FocusCellMovesNodeAndColumnTogetherOrNotAtAll) {
  struct Case {
    const char* name;
    int node;
    TColumnIndex column;
    bool refuse;
    int wantNode;
    TColumnIndex wantColumn;
    Log log;
  } cases[] = {
      {"both",
       2,
       3,
       false,
       2,
       3,
       {"ask n0->n2,0->3", "paint column 0", "paint column 3", "scroll n2 across", "changed n2,3"}},
      {"column may not take the focus", 2, 1, false, 2, 0, {"ask n0->n2,0->0", "scroll n2 across", "changed n2,0"}},
      {"invalid column", 1, 9, false, 1, 0, {"ask n0->n1,0->0", "scroll n1 across", "changed n1,0"}},
      {"column only",
       0,
       2,
       false,
       0,
       2,
       {"ask n0->n0,0->2", "paint column 0", "paint column 2", "scroll n0 across", "changed n0,2"}},
      {"same cell", 0, 0, false, 0, 0, {}},
      {"refused", 3, 4, true, 0, 0, {"ask n0->n3,0->4 no"}},
      {"refused, column kept", 3, 1, true, 0, 0, {"ask n0->n3,0->0 no"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Cells c;
    CellTree& t = c.tree;
    t.refuse = [&](PTreeNode, TColumnIndex) { return k.refuse; };
    t.FocusCell(c.n[static_cast<size_t>(k.node)], k.column);
    EXPECT_EQ(t.FocusedNode(), c.n[static_cast<size_t>(k.wantNode)]);
    EXPECT_EQ(t.FocusedColumn(), k.wantColumn);
    EXPECT_EQ(t.Drain(), k.log);
    // The selection is the caller's business.
    EXPECT_EQ(t.GetSortedSelection(false), TNodeArray{c.n[0]});
    EXPECT_CONSISTENT(t);
  }
}

TEST(TreeCellFocus, RefusedNodeChangeKeepsNodeColumnAndSelection) {
  Cells c;
  CellTree& t = c.tree;
  t.SetFocusedColumn(3);
  t.refuse = [&](PTreeNode n, TColumnIndex) { return n != c.n[0]; };
  t.Drain();
  t.SetFocusedNode(c.n[2]);
  struct View : ITreeKeyView {
    int ClientHeight() const override { return 100; }
    void ScrollRows(int) override {}
  } view;
  t.SelectionOptions |= toMultiSelect;
  for (unsigned key : {tkDown, tkEnd, tkNext}) NavigateByKey(t, view, key, 0);
  EXPECT_EQ(t.FocusedNode(), c.n[0]);
  EXPECT_EQ(t.FocusedColumn(), 3);
  EXPECT_EQ(t.GetSortedSelection(false), TNodeArray{c.n[0]});
  for (const std::string& line : t.Drain()) EXPECT_EQ(line.find("changed"), std::string::npos) << line;
}

TEST(TreeCellFocus, SelectingMovesTheFocusOffHiddenColumnsIntoOneThatTakesIt) {
  auto hide = [](CellTree& t, TColumnIndex c) {
    auto* col = t.header.Columns()[c];
    col->SetOptions(col->Options() & ~coVisible);
  };
  auto noFocus = [](CellTree& t, TColumnIndex c) {
    auto* col = t.header.Columns()[c];
    col->SetOptions(col->Options() & ~coAllowFocus);
  };
  // Five columns, main column 0, column 1 without focus (as in Cells).
  struct Case {
    const char* name;
    std::function<void(CellTree&)> setup;
    TColumnIndex want;
  } cases[] = {
      {"none focused: the main column", [](CellTree&) {}, 0},
      {"a visible focused column stays", [](CellTree& t) { t.SetFocusedColumn(3); }, 3},
      {"hidden focused column",
       [&](CellTree& t) {
         t.SetFocusedColumn(3);
         hide(t, 3);
       },
       0},
      {"main column hidden", [&](CellTree& t) { hide(t, 0); }, 2},  // 1 may not take the focus
      {"main column without focus", [](CellTree& t) { t.header.SetMainColumn(1); }, 0},
      {"first in position order",
       [&](CellTree& t) {
         hide(t, 0);
         t.header.Columns()[4]->SetPosition(0);
       },
       4},
      {"no visible column takes it",
       [&](CellTree& t) {
         t.SetFocusedColumn(3);
         hide(t, 0);
         for (TColumnIndex c : {2, 3, 4}) noFocus(t, c);
         hide(t, 3);
       },
       ColumnNone},
      {"no main column", [](CellTree& t) { t.header.SetMainColumn(ColumnNone); }, ColumnNone},
      {"no main column, hidden focused column stays",
       [&](CellTree& t) {
         t.SetFocusedColumn(3);
         hide(t, 3);
         t.header.SetMainColumn(ColumnNone);
       },
       3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CellTree t;
    for (int i = 0; i < 5; ++i) t.header.Columns().Add()->SetWidth(80);
    t.header.SetMainColumn(0);
    noFocus(t, 1);
    t.SetRootNodeCount(3);
    PTreeNode a = t.GetFirstNode();
    k.setup(t);
    t.SetNodeSelected(a, true);
    EXPECT_EQ(t.FocusedColumn(), k.want);
    EXPECT_EQ(t.FocusedNode(), nullptr);  // the focused node is not touched
    // Deselecting leaves the column alone.
    t.SetNodeSelected(a, false);
    EXPECT_EQ(t.FocusedColumn(), k.want);
  }
  // A tree without columns keeps its focused column (none).
  CellTree bare;
  bare.SetRootNodeCount(2);
  bare.SetNodeSelected(bare.GetFirstNode(), true);
  EXPECT_EQ(bare.FocusedColumn(), ColumnNone);
  EXPECT_EQ(bare.SelectedCount(), 1u);
}

// The keys that move between cells, in a grid with extended focus.
struct GridView : ITreeKeyView {
  const TTreeListColumns* columns = nullptr;
  int width = 300;
  int ClientHeight() const override { return 18 * 10; }
  int ClientWidth() const override { return width; }
  const TTreeListColumns* Columns() const override { return columns; }
  void ScrollRows(int) override {}
};

TEST(TreeCellFocus, GridKeysMoveBetweenCells) {
  Cells c;
  CellTree& t = c.tree;
  t.SelectionOptions |= toExtendedFocus;
  t.MiscOptions |= toGridExtensions;
  GridView view;
  view.columns = &t.header.Columns();
  struct Step {
    unsigned key, shift;
    int node;
    TColumnIndex column;
  } steps[] = {
      {tkRight, 0, 0, 2},  // column 1 may not take the focus: passed over
      {tkRight, 0, 0, 3},     {tkRight, 0, 0, 4},      {tkRight, 0, 0, 4},  // no column beyond the last
      {tkLeft, 0, 0, 3},      {tkLeft, ksShift, 0, 2}, {tkLeft, 0, 0, 0},
      {tkLeft, 0, 0, 0},      {tkTab, 0, 0, 2},                           // Tab offers column 1, which refuses
      {tkTab, 0, 0, 3},       {tkTab, 0, 0, 4},        {tkTab, 0, 1, 0},  // past the last column: the next row's first
      {tkTab, ksShift, 0, 4},                                             // and back: the previous row's last
      {tkHome, 0, 0, 0},                                                  // a grid keeps the node without Ctrl
      {tkEnd, 0, 0, 4},       {tkEnd, ksCtrl, 3, 4},   {tkHome, ksCtrl, 0, 0},
  };
  for (const Step& st : steps) {
    NavigateByKey(t, view, st.key, st.shift);
    EXPECT_EQ(t.FocusedNode(), c.n[static_cast<size_t>(st.node)]) << "key " << st.key;
    EXPECT_EQ(t.FocusedColumn(), st.column) << "key " << st.key;
  }
  EXPECT_EQ(t.GetSortedSelection(false), TNodeArray{c.n[0]});

  // Home takes the first column the application lets the focus into.
  t.refuse = [](PTreeNode, TColumnIndex col) { return col == 0; };
  NavigateByKey(t, view, tkEnd, 0);
  NavigateByKey(t, view, tkHome, 0);
  EXPECT_EQ(t.FocusedColumn(), 2);
  // Every column refused: Home does nothing.
  t.refuse = [](PTreeNode, TColumnIndex) { return true; };
  NavigateByKey(t, view, tkEnd, ksCtrl);
  EXPECT_EQ(t.FocusedNode(), c.n[0]);
  EXPECT_EQ(t.FocusedColumn(), 2);
  // Tab stops where no row is left.
  t.refuse = [](PTreeNode, TColumnIndex) { return false; };
  t.FocusCell(c.n[3], 4);
  NavigateByKey(t, view, tkTab, 0);
  EXPECT_EQ(t.FocusedNode(), c.n[3]);
  EXPECT_EQ(t.FocusedColumn(), 4);
}

TEST(TreeCellFocus, TabWithoutCellsAndArrowsWithoutColumnsStayTreeKeys) {
  Cells c(0);
  CellTree& t = c.tree;
  t.SelectionOptions |= toExtendedFocus;
  t.MiscOptions |= toGridExtensions;
  GridView view;
  view.columns = &t.header.Columns();
  EXPECT_FALSE(NavigateByKey(t, view, tkTab, 0));  // left to move between controls
  t.SetChildCount(c.n[0], 2);
  t.SetNodeExpanded(c.n[0], false);
  NavigateByKey(t, view, tkRight, 0);
  EXPECT_TRUE(t.IsNodeExpanded(c.n[0]));
  NavigateByKey(t, view, tkRight, 0);
  EXPECT_EQ(t.FocusedNode(), c.n[0]->FirstChild);
}

TEST(TreeCellFocus, ShiftPageMovesTheFocusedColumnByAPage) {
  // Column 0 is fixed (100 px); the others are 80 px wide; a 300 px client.
  THeaderHost host;
  TTLHeader header(host);
  auto& cols = header.Columns();
  cols.Add()->SetWidth(100);
  cols[0]->SetOptions(cols[0]->Options() | coFixed);
  for (int i = 0; i < 5; ++i) cols.Add()->SetWidth(80);
  struct Case {
    TColumnIndex from;
    bool right;
    int width;
    TColumnIndex want;
  } cases[] = {
      {1, true, 300, 3},  // 100 + 80 + 80 < 300, a third step would reach 340
      {5, false, 300, 3},
      {2, false, 300, 1},  // never onto the fixed column
      {5, true, 300, 5},   // nothing to the right
      {1, true, 181, 2},
      {1, true, 180, 1},           // the page must stay below the client width
      {ColumnNone, true, 300, 2},  // no focused column: from the first one
      {ColumnInvalid, false, 300, 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(PageColumn(cols, k.from, k.width, k.right), k.want)
        << k.from << (k.right ? " right " : " left ") << k.width;
  // A page ending on a column without focus stops at the last one with it.
  cols[3]->SetOptions(cols[3]->Options() & ~coAllowFocus);
  EXPECT_EQ(PageColumn(cols, 1, 300, true), 2);
  EXPECT_EQ(PageColumn(cols, 5, 300, false), 4);
  cols[3]->SetOptions(cols[3]->Options() | coAllowFocus);
  // A hidden column is stepped over without counting.
  cols[2]->SetOptions(cols[2]->Options() & ~coVisible);
  EXPECT_EQ(PageColumn(cols, 1, 300, true), 4);
}

TEST(TreeCellFocus, ShiftPageKeysFocusTheColumnAPageAway) {
  Cells c(6);
  CellTree& t = c.tree;
  GridView view;
  view.columns = &t.header.Columns();
  view.width = 300;
  NavigateByKey(t, view, tkNext, ksShift);
  EXPECT_EQ(t.FocusedColumn(), 3);  // 80 + 80 + 80 < 300 from column 0
  EXPECT_EQ(t.FocusedNode(), c.n[0]);
  NavigateByKey(t, view, tkPrior, ksShift);
  EXPECT_EQ(t.FocusedColumn(), 0);
}

}  // namespace
