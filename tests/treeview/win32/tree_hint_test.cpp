// The tree's hints under Wine: what the tree answers to the hint request
// for each mode, and the hint window the manager shows for it (a cell's
// full text exactly over the cell, kept while typing, gone with its node).
#include <windows.h>
#include <gtest/gtest.h>
#include <string>

#include "framework/hint_manager.h"
#include "tests/treeview/win32/tree_scene.h"
#include "treeview/win/draw_tree_list.h"
#include "treeview/win/tree_list_hint.h"
using namespace treeview;

namespace {
using namespace treetest;

const std::wstring kLong = L"A text far too long to fit into its column of 150 pixels";

// Two columns of 150 and 100 pixels; row 0 short, row 1 long.
struct HintScene : testkit::TreeForm<> {
  HintScene() : TreeForm(400, 300) {
    tree->SetPaintOptions(tree->PaintOptions & ~toThemeAware);
    tree->SetColor(kWhite);
    tree->Header().Columns().Add()->SetWidth(150);
    tree->Header().Columns().Add()->SetWidth(100);
    tree->Header().SetOptions(tree->Header().Options() | hoVisible | hoShowHint);
    tree->Header().Columns()[1]->Hint = L"Second column";
    tree->OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) {
      e.cellText = e.column > 0 ? L"" : e.node->Index == 1 ? kLong : L"ok";
    };
    tree->SetRootNodeCount(3);
    tree->ShowHint = true;
    tree->HintAnimation = hatNone;
    Show();
    tree->SetFocus();
    shot = std::make_unique<testkit::ShotOnFailure>(Wnd(), L"hint");
    THintManager& m = HintManager();
    m.CancelHint();
    m.HintPause = 50;
    m.HintHidePause = 10000;
  }
  ~HintScene() { HintManager().CancelHint(); }
  PTreeNode Row(uint32_t i) {
    PTreeNode n = tree->GetFirstNode();
    while (n && n->Index != i) n = n->NextSibling;
    return n;
  }
  // The request as the manager makes it at client point P.
  bool Ask(POINT p, THintInfo& info) {
    info = THintInfo{};
    info.HintControl = tree.get();
    info.CursorPos = p;
    info.CursorRect = tree->ClientRect();
    info.HintPos = {0, 0};
    return tree->HintShow(info);
  }
  // Rests the mouse at client point P until the manager shows a hint. The
  // real cursor goes there too, so that the display's own mouse moves
  // (other windows' tests share it) say the same; a move that came between
  // is answered by moving again.
  THintWindow* HoverUntilHint(POINT p) {
    POINT screen = p;
    ::ClientToScreen(Wnd(), &screen);
    ::SetCursorPos(screen.x, screen.y);
    testkit::PumpUntil(
        [&] {
          if (HintManager().ActiveHintWindow()) return true;
          if (HintManager().HintControl() != tree.get()) ::SendMessageW(Wnd(), WM_MOUSEMOVE, 0, At(p.x, p.y));
          return false;
        },
        10000);
    return HintManager().ActiveHintWindow();
  }
  POINT RowPoint(uint32_t i, int x) {
    const RECT r = tree->GetNodeDisplayRect(Row(i), ColumnNone, false);
    return {x, (r.top + r.bottom) / 2};
  }
  std::unique_ptr<testkit::ShotOnFailure> shot;
};

TEST(TreeHint, TooltipOnlyOverCutOffTextAndExactlyOverIt) {
  HintScene s;
  s.tree->HintMode = hmTooltip;
  THintInfo info;
  EXPECT_FALSE(s.Ask(s.RowPoint(0, 30), info)) << "a text that fits";
  EXPECT_FALSE(s.Ask(s.RowPoint(2, 30), info));
  ASSERT_TRUE(s.Ask(s.RowPoint(1, 60), info)) << "a text cut off by its column";
  const RECT text = s.tree->GetCellTextRect(s.Row(1), 0);
  EXPECT_TRUE(::EqualRect(&info.CursorRect, &text));
  POINT corner{text.left, text.top};
  ::ClientToScreen(s.Wnd(), &corner);
  EXPECT_EQ(info.HintPos.x, corner.x);
  EXPECT_EQ(info.HintPos.y, corner.y);
  EXPECT_EQ(static_cast<TTLHintData*>(info.HintData)->HintNode, s.Row(1));
  EXPECT_TRUE(s.tree->InState(tsHint));
  // Over the empty second column nothing is cut off.
  EXPECT_FALSE(s.Ask(s.RowPoint(1, 200), info));
  // Not while the mouse is captured.
  ::SetCapture(s.Wnd());
  EXPECT_FALSE(s.Ask(s.RowPoint(1, 60), info));
  ::ReleaseCapture();
  // Widened so the text fits: no tooltip.
  s.tree->Header().Columns()[0]->SetWidth(390);
  EXPECT_FALSE(s.Ask(s.RowPoint(1, 60), info));
}

TEST(TreeHint, HintModesAndHeaderColumnHints) {
  HintScene s;
  s.tree->Hint = L"Tree|The whole tree";
  THintInfo info;
  struct Case {
    const char* name;
    TTLHintMode mode;
    POINT at;
    bool shows;            // through the tree's own window
    const wchar_t* fixed;  // the fixed text it hands the window
  } cases[] = {
      {"default: the manager's window", hmDefault, s.RowPoint(0, 30), false, nullptr},
      {"hint over a node", hmHint, s.RowPoint(0, 30), true, L""},
      {"hint and default over a node", hmHintAndDefault, s.RowPoint(0, 30), true, L""},
      {"hint and default off the rows", hmHintAndDefault, {30, 250}, true, L"Tree"},
      {"hint off the rows", hmHint, {30, 250}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.tree->HintMode = c.mode;
    EXPECT_EQ(s.Ask(c.at, info), c.shows);
    if (c.shows) {
      EXPECT_EQ(static_cast<TTLHintData*>(info.HintData)->FixedText, c.fixed);
    }
  }
  s.tree->HintMode = hmDefault;
  s.Ask(s.RowPoint(0, 30), info);
  EXPECT_EQ(info.HintStr, L"Tree") << "the short part for the manager's window";
  // A node hint sits below its row.
  s.tree->HintMode = hmHint;
  ASSERT_TRUE(s.Ask(s.RowPoint(0, 30), info));
  POINT rowBottom{0, s.tree->GetNodeDisplayRect(s.Row(0), ColumnNone, false).bottom};
  ::ClientToScreen(s.Wnd(), &rowBottom);
  EXPECT_GE(info.HintPos.y, rowBottom.y + 2);

  // The header: the column's own hint over its caption, none without one.
  const int h = static_cast<int>(s.tree->Header().Height());
  ASSERT_TRUE(s.Ask({200, -h / 2}, info));
  EXPECT_EQ(static_cast<TTLHintData*>(info.HintData)->FixedText, L"Second column");
  EXPECT_EQ(info.CursorRect.left, 150);
  EXPECT_EQ(info.CursorRect.right, 250);
  EXPECT_FALSE(s.Ask({50, -h / 2}, info)) << "a column without a hint";
  unsigned pause = 500;
  info.CursorPos = {200, -h / 2};
  s.tree->HintShowPause(info, pause);
  EXPECT_EQ(pause, 0u) << "header hints come at once";
}

TEST(TreeHint, TheWindowShowsTheFullTextOverTheCellAndStays) {
  HintScene s;
  s.tree->HintMode = hmTooltip;
  auto* w = dynamic_cast<TTreeListHintWindow*>(s.HoverUntilHint(s.RowPoint(1, 60)));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Text(), kLong);
  // One pixel of frame around the text rectangle, and wide enough for the
  // whole text.
  RECT wr;
  ::GetWindowRect(w->Handle(), &wr);
  RECT text = s.tree->GetCellTextRect(s.Row(1), 0);
  ::MapWindowPoints(s.Wnd(), nullptr, reinterpret_cast<POINT*>(&text), 2);
  EXPECT_EQ(wr.left, text.left - 1);
  EXPECT_EQ(wr.top, text.top - 1);
  EXPECT_GT(wr.right, s.tree->ClientToScreen({150, 0}).x);
  // Typing keeps it; a click ends it.
  ::SendMessageW(s.Wnd(), WM_KEYDOWN, 'A', 0);
  EXPECT_NE(HintManager().ActiveHintWindow(), nullptr);
  // Deleting the node it shows ends it.
  s.tree->DeleteNode(s.Row(1));
  EXPECT_EQ(HintManager().ActiveHintWindow(), nullptr);
  EXPECT_FALSE(s.tree->InState(tsHint));
}

TEST(TreeHint, SlideAndFadeRunToTheEnd) {
  for (THintAnimationType kind : {hatSlide, hatFade}) {
    SCOPED_TRACE(int(kind));
    HintScene s;
    s.tree->HintMode = hmTooltip;
    s.tree->HintAnimation = kind;
    s.tree->AnimationDuration = 150;
    auto* w = dynamic_cast<TTreeListHintWindow*>(s.HoverUntilHint(s.RowPoint(1, 60)));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Animation(), kind == hatFade ? s.tree->GetEffectiveHintAnimation() : hatSlide);
    ASSERT_TRUE(testkit::PumpUntil([&] { return !w->Animating(); }, 10000));
    // The finished hint shows the info colour inside its frame.
    fw::ClientDC dc(w->Handle());
    EXPECT_EQ(::GetPixel(dc.Get(), 2, 2) & 0xFFFFFF, ::GetSysColor(COLOR_INFOBK) & 0xFFFFFF);
  }
}

// A draw tree answers every question through its events: bare, its nodes
// are 2 x TextMargin wide and show no hint; with OnMeasureHint the hint
// window takes the measured size and OnPaintHint paints all of it.
TEST(DrawTree, HintAndWidthComeFromItsEvents) {
  testkit::TreeForm<TCustomDrawTreeList> f(300, 200);
  TCustomDrawTreeList& t = *f.tree;
  t.SetRootNodeCount(2);
  t.ShowHint = true;
  t.HintMode = hmHint;
  t.HintAnimation = hatNone;
  f.Show();
  t.SetFocus();
  HintManager().CancelHint();
  HintManager().HintPause = 50;
  HintManager().HintHidePause = 20000;
  PTreeNode first = t.GetFirstNode();
  const RECT text = t.GetCellTextRect(first, ColumnNone);
  EXPECT_EQ(text.right - text.left, 2 * t.TextMargin());
  const RECT row = t.GetNodeDisplayRect(first, ColumnNone, false);
  const POINT p{text.left + 2, (row.top + row.bottom) / 2};
  THintInfo info;
  info.HintControl = &t;
  info.CursorPos = p;
  EXPECT_FALSE(t.HintShow(info)) << "no OnMeasureHint: no hint";

  PTreeNode painted = nullptr;
  t.OnMeasureHint = [](TCustomDrawTreeList&, TMeasureHintEvent& e) { e.r = {0, 0, 80, 30}; };
  t.OnPaintHint = [&](TCustomDrawTreeList&, TPaintHintEvent& e) {
    painted = e.node;
    e.hintCanvas.Brush().SetColor(RGB(200, 0, 0));
    e.hintCanvas.FillRect(e.r);
  };
  t.OnMeasureNodeWidth = [](TCustomDrawTreeList&, TMeasureNodeWidthEvent& e) { e.nodeWidth = 77; };
  const RECT wide = t.GetCellTextRect(first, ColumnNone);
  EXPECT_EQ(wide.right - wide.left, 77);
  POINT screen = p;
  ::ClientToScreen(t.Handle(), &screen);
  ::SetCursorPos(screen.x, screen.y);
  ASSERT_TRUE(testkit::PumpUntil(
      [&] {
        if (HintManager().ActiveHintWindow()) return true;
        if (HintManager().HintControl() != &t) ::SendMessageW(t.Handle(), WM_MOUSEMOVE, 0, At(p.x, p.y));
        return false;
      },
      10000));
  THintWindow* w = HintManager().ActiveHintWindow();
  RECT wr;
  ::GetWindowRect(w->Handle(), &wr);
  EXPECT_EQ(wr.right - wr.left, 80);
  EXPECT_EQ(wr.bottom - wr.top, 30);
  EXPECT_EQ(painted, first);
  ::UpdateWindow(w->Handle());
  fw::ClientDC dc(w->Handle());
  EXPECT_EQ(::GetPixel(dc.Get(), 40, 15) & 0xFFFFFF, RGB(200, 0, 0));
  HintManager().CancelHint();
}

}  // namespace
