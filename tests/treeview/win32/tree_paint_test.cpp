// The tree control's window under Wine: paint events, structural pixels
// against references drawn here with plain GDI, the header band, and the
// control's life (handles, fonts, delayed notifications).
#include <windows.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "tests/treeview/win32/tree_scene.h"
using namespace base;
using namespace treeview;

namespace {
using namespace treetest;

TEST(TreePaint, EventsOfThreeRowsAndTwoColumnsInOrder) {
  Scene s;
  s.tree->SetRootNodeCount(3);
  std::vector<std::string> log;
  auto idx = [](PTreeNode n) { return std::to_string(n->Index); };
  auto& t = *s.tree;
  t.OnBeforePaint = [&](TTreeListControl&, TBeforePaintEvent&) { log.push_back("BeforePaint"); };
  t.OnAfterPaint = [&](TTreeListControl&, TAfterPaintEvent&) { log.push_back("AfterPaint"); };
  t.OnBeforeItemPaint = [&](TTreeListControl&, TBeforeItemPaintEvent& e) {
    log.push_back("BeforeItemPaint " + idx(e.node));
  };
  t.OnAfterItemPaint = [&](TTreeListControl&, TAfterItemPaintEvent& e) {
    log.push_back("AfterItemPaint " + idx(e.node));
  };
  t.OnBeforeItemErase = [&](TTreeListControl&, TBeforeItemEraseEvent& e) {
    log.push_back("BeforeItemErase " + idx(e.node));
  };
  t.OnAfterItemErase = [&](TTreeListControl&, TAfterItemEraseEvent& e) {
    log.push_back("AfterItemErase " + idx(e.node));
  };
  t.OnBeforeCellPaint = [&](TTreeListControl&, TBeforeCellPaintEvent& e) {
    log.push_back("BeforeCellPaint " + idx(e.node) + "/" + std::to_string(e.column));
  };
  t.OnAfterCellPaint = [&](TTreeListControl&, TAfterCellPaintEvent& e) {
    log.push_back("AfterCellPaint " + idx(e.node) + "/" + std::to_string(e.column));
  };
  t.OnPaintBackground = [&](TTreeListControl&, TPaintBackgroundEvent&) { log.push_back("PaintBackground"); };
  s.Print();
  std::vector<std::string> expected{"BeforePaint"};
  for (int n = 0; n < 3; ++n) {
    const std::string i = std::to_string(n);
    for (const char* e : {"BeforeItemPaint ", "BeforeItemErase ", "AfterItemErase "}) expected.push_back(e + i);
    for (int c = 0; c < 2; ++c) {
      expected.push_back("BeforeCellPaint " + i + "/" + std::to_string(c));
      expected.push_back("AfterCellPaint " + i + "/" + std::to_string(c));
    }
    expected.push_back("AfterItemPaint " + i);
  }
  expected.push_back("PaintBackground");
  expected.push_back("AfterPaint");
  EXPECT_EQ(log, expected);

  // An empty tree: only the frame events, and every pixel is the tree's Color.
  s.tree->Clear();
  log.clear();
  const auto p = s.Print();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforePaint", "PaintBackground", "AfterPaint"}));
  int off = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) off += p.At(x, y) != kWhite;
  EXPECT_EQ(off, 0);
  testkit::KeepOnFailure(p, "empty");
}

TEST(TreePaint, NestedPaintingIsRefusedAndStateLeftOnThrow) {
  Scene s;
  s.tree->SetRootNodeCount(2);
  int inner = 0;
  s.tree->OnAfterItemPaint = [&](TTreeListControl& t, TAfterItemPaintEvent& e) {
    TCanvas& c = e.canvas;
    t.OnAfterItemPaint = nullptr;
    RECT w{0, 0, 10, 10};
    t.OnBeforePaint = [&](TTreeListControl&, TBeforePaintEvent&) { ++inner; };
    t.PaintTree(c, w, {0, 0}, ScreenPaintOptions);  // inside a pass: nothing
  };
  s.Print();
  EXPECT_EQ(inner, 0);
  EXPECT_FALSE(s.tree->InState(tsPainting));
  s.tree->OnBeforeItemPaint = [](TTreeListControl&, TBeforeItemPaintEvent&) { throw Exception(L"handler failed"); };
  testkit::Capture c(100, 100);
  TCanvas canvas(c.DC());
  EXPECT_THROW(s.tree->PaintTree(canvas, {0, 0, 100, 100}, {0, 0}, ScreenPaintOptions), Exception);
  EXPECT_FALSE(s.tree->InState(tsPainting));
}

// Rows of 18 pixels: node 0 (collapsed children), node 1 selected, node 2.
struct StructureScene : Scene {
  StructureScene() : Scene(2) {
    tree->SetRootNodeCount(3);
    PTreeNode first = tree->GetFirstNode();
    tree->AddChildNode(first);
    PTreeNode second = first->NextSibling;
    tree->SetNodeSelected(second, true);
  }
};

TEST(TreePaint, RowBandsSelectionGridAndButtonMatchAReference) {
  StructureScene s;
  const auto p = s.Print();
  const int h = 18;
  // The reference: white rows, the selected row filled edge to edge, the
  // button a 9 x 9 frame in the line colour around white with a black bar.
  testkit::Capture ref(p.width, p.height);
  {
    HDC dc = ref.DC();
    RECT all{0, 0, p.width, p.height};
    HBRUSH white = ::CreateSolidBrush(kWhite), sel = ::CreateSolidBrush(kSel);
    ::FillRect(dc, &all, white);
    RECT row{0, h, p.width, 2 * h - 1};  // the grid line keeps the last row
    ::FillRect(dc, &row, sel);
    HPEN line = ::CreatePen(PS_SOLID, 1, kLine);
    HGDIOBJ op = ::SelectObject(dc, line);
    HGDIOBJ ob = ::SelectObject(dc, white);
    ::Rectangle(dc, 4, 5, 13, 14);
    HPEN black = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    ::SelectObject(dc, black);
    ::MoveToEx(dc, 6, 9, nullptr);
    ::LineTo(dc, 11, 9);
    ::MoveToEx(dc, 8, 7, nullptr);
    ::LineTo(dc, 8, 12);
    ::SelectObject(dc, op);
    ::SelectObject(dc, ob);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(white), static_cast<HGDIOBJ>(sel), static_cast<HGDIOBJ>(line),
                      static_cast<HGDIOBJ>(black)})
      ::DeleteObject(o);
  }
  const auto r = ref.Read();
  // The button at x + 4 for Indent 18.
  int diff = 0;
  for (int y = 5; y < 14; ++y)
    for (int x = 4; x < 13; ++x) diff += p.At(x, y) != r.At(x, y);
  EXPECT_EQ(diff, 0) << "button";
  // Full-row selection: every pixel of the selected row but its grid line.
  diff = 0;
  for (int y = h; y < 2 * h - 1; ++y)
    for (int x = 20; x < 250; ++x) diff += p.At(x, y) != kSel;
  EXPECT_EQ(diff, 0) << "selection";
  // Row bands right of the tree lines: white, except the grid line.
  diff = 0;
  for (int y = 2 * h; y < 3 * h - 1; ++y)
    for (int x = 30; x < 250; ++x) diff += p.At(x, y) != r.At(x, y);
  EXPECT_EQ(diff, 0) << "row band";
  // The horizontal grid line at CellRect.Bottom - 1, dotted in the absolute
  // phase: grid colour where x + y is even.
  for (int row = 0; row < 3; ++row) {
    const int y = row * h + h - 1;
    for (int x = 30; x < 240; ++x) EXPECT_EQ(p.At(x, y), ((x + y) % 2 == 0) ? kGrid : kWhite) << x << "," << y;
  }
  // Tree lines: the vertical through the root level at x = 9 in the last row
  // (top to the row's middle), dotted in the line colour.
  int linePixels = 0;
  for (int y = 2 * h; y < 2 * h + 9; ++y) linePixels += p.At(9, y) == kLine;
  EXPECT_GE(linePixels, 4);
  testkit::KeepOnFailure(p, "structure");
}

TEST(TreePaint, BlendedSelectionMixesItsColourIntoTheCells) {
  StructureScene s;
  s.tree->SetPaintOptions(s.tree->PaintOptions | toUseBlendedSelection);
  const auto p = s.Print();
  // Mode 3 at the default factor 128 over white: (128 x C + 128 x 255) / 256.
  const COLORREF mixed = RGB((51 + 255) / 2, (102 + 255) / 2, (204 + 255) / 2);
  EXPECT_EQ(p.At(100, 27), mixed);
  EXPECT_EQ(p.At(200, 27), mixed);
  EXPECT_EQ(p.At(300, 27), kWhite);  // right of the last column: no cell
  EXPECT_EQ(p.At(200, 9), kWhite);   // an unselected row
  testkit::KeepOnFailure(p, "blended");
}

TEST(TreePaint, RowScrolledBySevenPixelsKeepsThePhase) {
  StructureScene s;
  s.tree->SetOffsetXY(0, -7);
  const auto p = s.Print();
  const int h = 18;
  // Row 1 starts at 11 now; its selection band runs to its grid line.
  for (int y = 11; y < 11 + h - 1; ++y) EXPECT_EQ(p.At(100, y), kSel) << y;
  // Grid lines keep the absolute phase: (x + absolute y) even.
  const int y = h - 1 - 7;  // row 0's grid line
  for (int x = 30; x < 60; ++x) EXPECT_EQ(p.At(x, y), ((x + y + 7) % 2 == 0) ? kGrid : kWhite) << x;
  testkit::KeepOnFailure(p, "scrolled");
}

TEST(TreePaint, TextIsShortenedInItsColumn) {
  Scene s(1);
  s.tree->Header().Columns()[0]->SetWidth(60);
  s.tree->SetRootNodeCount(1);
  s.tree->SetPaintOptions(s.tree->PaintOptions & ~(toShowRoot | toShowTreeLines | toShowButtons));
  std::wstring drawn;
  s.tree->OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) { e.cellText = L"a rather long program name"; };
  s.tree->OnDrawText = [&](TCustomStringTreeList&, TDrawTextEvent& e) { drawn = e.text; };
  s.Print();
  ASSERT_GE(drawn.size(), 3u);
  EXPECT_EQ(drawn.substr(drawn.size() - 3), L"...");
  EXPECT_LT(drawn.size(), 20u);
  // Without columns the text is drawn whole.
  s.tree->Header().Columns().Clear();
  s.Print();
  EXPECT_EQ(drawn, L"a rather long program name");
  // Default text without a handler.
  s.tree->OnGetText = nullptr;
  EXPECT_EQ(s.tree->GetNodeText(s.tree->GetFirstNode(), 0), L"Node");
}

TEST(TreePaint, CellTextKeepsTheFontColourAfterTreeLines) {
  StructureScene s;
  s.tree->OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) { e.cellText = e.column == 0 ? L"WWWWWW" : L""; };
  const auto p = s.Print();
  // Rows 0 and 2 (row 1 is selected): text right of the indent is dark,
  // never in the colour the tree lines were drawn with.
  for (int row : {0, 2}) {
    int dark = 0, lineColoured = 0;
    for (int y = row * 18 + 2; y < row * 18 + 16; ++y)
      for (int x = 24; x < 140; ++x) {
        const COLORREF c = p.At(x, y);
        dark += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
        lineColoured += c == kLine;
      }
    EXPECT_GT(dark, 10) << "row " << row;
    EXPECT_EQ(lineColoured, 0) << "row " << row;
  }
  testkit::KeepOnFailure(p, "text_colour");
}

TEST(TreePaint, BelowTheLastRowTheLastPositionGetsNoGridLine) {
  Scene s(2);  // column 0 150 wide, column 1 100 wide
  auto& h = s.tree->Header();
  h.Columns()[1]->SetPosition(0);            // column 1 first, column 0 last
  h.SetOptions(h.Options() | hoAutoResize);  // column 0 fills the rest
  s.tree->SetPaintOptions(s.tree->PaintOptions | toShowVertGridLines | toFullVertGridLines);
  const auto p = s.Print();
  auto gridPixels = [&](int x) {
    int n = 0;
    for (int y = 0; y < p.height; ++y) n += p.At(x, y) == kGrid;
    return n;
  };
  EXPECT_GT(gridPixels(99), p.height / 3);  // right edge of the first position
  EXPECT_EQ(gridPixels(p.width - 1), 0);    // the last position, whatever its index
  testkit::KeepOnFailure(p, "below_last_row");
}

TEST(TreeHeader, VisibleBandMovesTheClientAndIsHitTested) {
  Scene s;
  auto clientTop = [&] {
    POINT p{0, 0};
    ::ClientToScreen(s.Wnd(), &p);
    return p.y;
  };
  const int before = clientTop();
  s.tree->Header().SetHeight(21);
  s.tree->Header().SetOptions(s.tree->Header().Options() | hoVisible);
  EXPECT_EQ(clientTop(), before + 21);
  RECT c;
  ::GetClientRect(s.Wnd(), &c);
  EXPECT_EQ(c.bottom, 300 - 21);
  POINT band{10, 0};
  ::ClientToScreen(s.Wnd(), &band);
  band.y -= 10;  // inside the band above the client
  EXPECT_EQ(::SendMessageW(s.Wnd(), WM_NCHITTEST, 0, MAKELPARAM(band.x, band.y)), HTBORDER);
  POINT inside{10, 10};
  ::ClientToScreen(s.Wnd(), &inside);
  EXPECT_EQ(::SendMessageW(s.Wnd(), WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);
  s.tree->Header().SetOptions(s.tree->Header().Options() & ~hoVisible);
  EXPECT_EQ(clientTop(), before);
}

TEST(TreeHeader, AdvancedOwnerDrawOncePerElementSet) {
  Scene s(3);
  auto& h = s.tree->Header();
  h.SetOptions(h.Options() | hoVisible | hoOwnerDraw);
  std::vector<std::pair<TTreeListColumn*, int>> calls;
  s.tree->OnHeaderDrawQueryElements = [](TTLHeader&, THeaderDrawQueryElementsEvent& e) {
    if (e.paintInfo.PaintColumn) e.elements = hpBackdrop | hpCaption;
  };
  s.tree->OnAdvancedHeaderDraw = [&](TTLHeader&, TAdvancedHeaderDrawEvent& e) {
    calls.emplace_back(e.paintInfo.PaintColumn, e.elements);
  };
  RECT w;
  ::GetWindowRect(s.Wnd(), &w);
  testkit::Capture c(w.right - w.left, w.bottom - w.top);
  ::SendMessageW(s.Wnd(), WM_PRINT, reinterpret_cast<WPARAM>(c.DC()), PRF_NONCLIENT);
  std::vector<std::pair<TTreeListColumn*, int>> expected;
  for (int i = 0; i < 3; ++i) {
    expected.emplace_back(h.Columns()[i], hpBackdrop);
    expected.emplace_back(h.Columns()[i], hpCaption);
  }
  EXPECT_EQ(calls, expected);
}

TEST(TreeHeader, BandIsPaintedInItsStyle) {
  Scene s(2);
  auto& h = s.tree->Header();
  h.Columns()[0]->SetText(L"Name");
  h.SetStyle(hsXPStyle);
  h.SetOptions(h.Options() | hoVisible);
  RECT w;
  ::GetWindowRect(s.Wnd(), &w);
  testkit::Capture c(w.right - w.left, w.bottom - w.top);
  ::SendMessageW(s.Wnd(), WM_PRINT, reinterpret_cast<WPARAM>(c.DC()), PRF_NONCLIENT);
  const auto p = c.Read();
  EXPECT_EQ(p.At(100, 5), RGB(235, 234, 219));   // the XP face
  EXPECT_EQ(p.At(100, 16), RGB(203, 199, 184));  // its last gradient line
  EXPECT_EQ(p.At(148, 5), RGB(199, 197, 178));   // the right edge of cell 0
}

TEST(TreeLife, SetFontResetsCachedWidths) {
  Scene s(1);
  s.tree->SetRootNodeCount(2);
  s.tree->OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) { e.cellText = L"text"; };
  s.Print();
  PTreeNode n = s.tree->GetFirstNode();
  ASSERT_GT(*s.tree->GetWidthCache(n), 0);
  HFONT big = ::CreateFontW(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
  ::SendMessageW(s.Wnd(), WM_SETFONT, reinterpret_cast<WPARAM>(big), FALSE);
  EXPECT_EQ(*s.tree->GetWidthCache(n), 0);
  EXPECT_EQ(*s.tree->GetWidthCache(n->NextSibling), 0);
  s.tree.reset();
  ::DeleteObject(big);
}

TEST(TreeLife, DelayedChangeFiresOnceAfterABurstAndNeverAfterDestruction) {
  Scene s;
  s.tree->SetRootNodeCount(6);
  s.tree->SelectionOptions |= toMultiSelect;
  s.tree->ChangeDelay = 100;
  int changes = 0;
  PTreeNode last = nullptr;
  s.tree->OnChange = [&](TBaseTreeList&, PTreeNode n) {
    ++changes;
    last = n;
  };
  PTreeNode n = s.tree->GetFirstNode();
  for (int i = 0; i < 5; ++i, n = n->NextSibling) s.tree->SetNodeSelected(n, true);
  EXPECT_EQ(changes, 0);
  ASSERT_TRUE(testkit::PumpUntil([&] { return changes > 0; }));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(last, s.tree->GetFirstNode()->NextSibling->NextSibling->NextSibling->NextSibling);
  EXPECT_FALSE(s.tree->InState(tsChangePending));

  // Armed, then the tree goes: a later timer of another window proves the
  // delay has passed without the event.
  s.tree->SetNodeSelected(n, true);
  ASSERT_TRUE(s.tree->InState(tsChangePending));
  s.tree.reset();
  bool later = false;
  TWinControl probe;
  probe.SetParentWindow(s.form.Client().Handle());
  probe.StartTimer(77, 300, [&] { later = true; });
  ASSERT_TRUE(testkit::PumpUntil([&] { return later; }));
  EXPECT_EQ(changes, 1);
}

}  // namespace
