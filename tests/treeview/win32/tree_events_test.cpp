// The control's events fired from a live window: each one where the tree
// says it fires, with its fields, and its answer (a refusal, a changed
// value, `handled`) taking effect. Driven by window messages.
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "framework/com_object.h"
#include "framework/gdi_handles.h"
#include "tests/treeview/win32/tree_scene.h"
#include "treeview/win/drag_manager.h"
using namespace treeview;

namespace {
using namespace treetest;

// Sends mouse, key, scroll and print messages to a live tree, records what each event handler
// receives and checks that the handler's answer changes the outcome. EventScene supplies the
// window, with rows 18 pixels high and columns that meet at x 150 and 250, so the literal
// coordinates in the tests follow from its layout. Most tests install a handler that logs its
// event, drive the tree, then compare the log with an exact list. Many run twice, with the answer
// flipped through a captured variable, to show that the handler and not a default decided.
constexpr int kRow = 18;
// Inside the text of a top-level row (right of the root's indentation).
constexpr int kLabelX = 32;

// A form with one string tree, three columns (150, 100, 100) under a
// visible header band of 20 pixels, and rows named by a table (column 0
// only; the other columns are empty).
struct EventScene : testkit::TreeForm<> {
  // Read by OnGetText on each request, so a test may change an entry while the tree is running.
  std::vector<std::wstring> names;
  // The last member, so it is destroyed first, while the window it watches still exists. It is
  // created after Show because it needs the window's handle.
  std::unique_ptr<testkit::ShotOnFailure> shot;

  explicit EventScene(std::vector<std::wstring> rows = {L"apple", L"banana", L"kiwi"}, TScrollStyle bars = ssNone,
                      int width = 400, int height = 300)
      : TreeForm(width, height, bars), names(std::move(rows)) {
    TStringTreeList& t = *tree;
    // Keeps the visual theme out of the painting, so that colours can be compared exactly.
    t.SetPaintOptions(t.PaintOptions & ~toThemeAware);
    t.SetColor(kWhite);
    for (int w : {150, 100, 100}) t.Header().Columns().Add()->SetWidth(w);
    t.Header().SetHeight(20);
    t.Header().SetOptions(t.Header().Options() | hoVisible | hoDblClickResize);
    t.OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) {
      // The index check lets a test raise the node count past the table: such rows are simply
      // blank.
      e.cellText = e.column > 0 || e.node->Index >= names.size() ? L"" : names[e.node->Index];
    };
    t.SetRootNodeCount(static_cast<uint32_t>(names.size()));
    Show();
    shot = std::make_unique<testkit::ShotOnFailure>(Wnd(), L"tree");
  }
  // Searches the top level only; null when there is no such row.
  PTreeNode Row(uint32_t i) {
    PTreeNode n = tree->GetFirstNode();
    while (n && n->Index != i) n = n->NextSibling;
    return n;
  }
  // The header band lies above the client (negative client Y) and takes
  // non-client messages in screen coordinates.
  LPARAM Screen(int x, int y) { return ScreenAt(Wnd(), x, y); }
  // The band is non-client and its hit code is HTBORDER, so a press there goes out as a non-client
  // message with screen coordinates. The moves and the release that follow are ordinary client
  // messages with a negative y.
  void HeaderPress(int x, int y) { ::SendMessageW(Wnd(), WM_NCLBUTTONDOWN, HTBORDER, Screen(x, y)); }
  void HeaderDouble(int x, int y) { ::SendMessageW(Wnd(), WM_NCLBUTTONDBLCLK, HTBORDER, Screen(x, y)); }
  void Move(int x, int y, WPARAM keys = MK_LBUTTON) { ::SendMessageW(Wnd(), WM_MOUSEMOVE, keys, At(x, y)); }
  // The left button is always part of a press; keys adds modifiers such as MK_SHIFT.
  void Press(int x, int y, WPARAM keys = 0) { ::SendMessageW(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON | keys, At(x, y)); }
  void Release(int x, int y, WPARAM keys = 0) { ::SendMessageW(Wnd(), WM_LBUTTONUP, keys, At(x, y)); }
  void Double(int x, int y) { ::SendMessageW(Wnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, At(x, y)); }
  testkit::Pixels Print() { return testkit::PrintClient(Wnd()); }
  std::vector<int> Widths() {
    std::vector<int> w;
    auto& cols = tree->Header().Columns();
    for (TColumnIndex c = 0; c < static_cast<TColumnIndex>(cols.GetCount()); ++c) w.push_back(cols[c]->Width());
    return w;
  }
  // Measures with the tree's own font, since the device context would otherwise use its default
  // one and the widths would not be comparable with the tree's.
  int TextWidth(const std::wstring& text) {
    HDC dc = ::GetDC(Wnd());
    HGDIOBJ old = ::SelectObject(dc, tree->Font().Handle());
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(Wnd(), dc);
    return size.cx;
  }
};

// Pixels of one colour inside a rectangle of a capture.
int CountColour(const testkit::Pixels& p, COLORREF colour, RECT r) {
  int n = 0;
  // The rectangle is cut to the capture, so callers may pass one larger than the picture.
  for (int y = std::max<int>(0, r.top); y < std::min<int>(p.height, r.bottom); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(p.width, r.right); ++x)
      if (p.At(x, y) == colour) ++n;
  return n;
}

// ---- Mouse over the rows

TEST(TreeEventsMouse, ColumnClickAndDoubleClickReportTheColumnOfThePress) {
  EventScene s;
  std::vector<std::pair<std::string, TColumnIndex>> got;
  std::vector<TShiftState> shifts;
  s.tree->OnColumnClick = [&](TTreeListControl&, TColumnClickEvent& e) {
    got.emplace_back("click", e.column);
    shifts.push_back(e.shift);
  };
  s.tree->OnColumnDblClick = [&](TTreeListControl&, TColumnDblClickEvent& e) { got.emplace_back("double", e.column); };

  // Column 1 covers x from 150 to 250, so 200 is well inside it.
  s.Press(200, 5, MK_SHIFT);  // row 0, column 1
  s.Release(200, 5, MK_SHIFT);
  s.Double(200, 5);
  // Pressed in column 0 and released in column 2: no click.
  s.Press(50, 5 + kRow);
  s.Release(300, 5 + kRow);
  s.Press(300, 5 + kRow);
  s.Release(300, 5 + kRow);
  using Got = std::vector<std::pair<std::string, TColumnIndex>>;
  // The middle press and release, in different columns, left no entry.
  EXPECT_EQ(got, (Got{{"click", 1}, {"double", 1}, {"click", 2}}));
  ASSERT_FALSE(shifts.empty());
  EXPECT_TRUE(shifts[0] & ssShift);
}

// Without full-row selection only the label makes a node hot. Leaving it for an empty part of the
// same row reports null as the new node, and coming back reports null as the old one.
TEST(TreeEventsMouse, HotChangeReportsTheOldAndTheNewNode) {
  EventScene s;
  TStringTreeList& t = *s.tree;
  ::SendMessageW(s.Wnd(), WM_MOUSELEAVE, 0, 0);  // whatever the real pointer made hot
  // Installed after the first WM_MOUSELEAVE, so that clearing a leftover hot node is not recorded.
  std::vector<std::pair<PTreeNode, PTreeNode>> got;
  t.OnHotChange = [&](TTreeListControl&, THotChangeEvent& e) { got.emplace_back(e.oldNode, e.newNode); };
  s.Move(kLabelX, 5 + kRow, 0);      // on the label of row 1
  s.Move(kLabelX + 2, 6 + kRow, 0);  // still there: nothing
  s.Move(kLabelX, 5 + 2 * kRow, 0);  // row 2
  s.Move(250, 5 + 2 * kRow, 0);      // same row, empty column: no hot node there
  s.Move(5, 5 + 2 * kRow, 0);        // left of the label: none either
  s.Move(kLabelX, 5 + 2 * kRow, 0);
  ::SendMessageW(s.Wnd(), WM_MOUSELEAVE, 0, 0);
  using Got = std::vector<std::pair<PTreeNode, PTreeNode>>;
  EXPECT_EQ(
      got,
      (Got{{nullptr, s.Row(1)}, {s.Row(1), s.Row(2)}, {s.Row(2), nullptr}, {nullptr, s.Row(2)}, {s.Row(2), nullptr}}));
  EXPECT_EQ(t.HotNode(), nullptr);

  // With full-row selection the whole row is hot: moving across its
  // columns changes the hot column, not the hot node, and reports nothing.
  t.SelectionOptions |= toFullRowSelect;
  got.clear();
  s.Move(kLabelX, 5, 0);
  s.Move(200, 5, 0);
  s.Move(300, 5, 0);
  // One entry for three moves: they cross all the columns, but the node stays the same.
  EXPECT_EQ(got, (Got{{nullptr, s.Row(0)}}));
}

// The handler is given the tree's cursor and may replace it. The message is sent straight to the
// window, so the test does not depend on where the real pointer is.
TEST(TreeEventsMouse, GetCursorChoosesTheCursorOverTheRows) {
  EventScene s;
  TStringTreeList& t = *s.tree;
  t.TWinControl::Cursor = crCross;
  std::vector<TCursor> preset;
  TCursor answer = crHandPoint;
  t.OnGetCursor = [&](TTreeListControl&, TGetCursorEvent& e) {
    preset.push_back(e.cursor);
    e.cursor = answer;
  };
  const LRESULT r =
      ::SendMessageW(s.Wnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(s.Wnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_TRUE(r);
  EXPECT_EQ(preset, std::vector<TCursor>{crCross}) << "preset to the tree's cursor";
  // Screen() here is the global screen object with its cursor table, not the scene's helper of
  // that name, which takes coordinates.
  EXPECT_EQ(::GetCursor(), Screen().CursorHandle(crHandPoint));
  answer = crCross;
  ::SendMessageW(s.Wnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(s.Wnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(::GetCursor(), Screen().CursorHandle(crCross));
}

// With two rows selected, a press on one of them is ambiguous: it may begin a drag of both or
// select that one alone. The handler settles it. If it refuses, the press reduces the selection to
// one at once; if it allows, both stay selected until the button is released.
TEST(TreeEventsMouse, DragAllowedDecidesWhetherAPressKeepsTheSelectionForADrag) {
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    EventScene s;
    TStringTreeList& t = *s.tree;
    t.SelectionOptions |= toMultiSelect;
    t.SetNodeSelected(s.Row(0), true);
    t.SetNodeSelected(s.Row(1), true);
    std::vector<std::pair<PTreeNode, TColumnIndex>> asked;
    t.OnDragAllowed = [&](TTreeListControl&, TDragAllowedEvent& e) {
      EXPECT_FALSE(e.allowed) << "a manual drag starts refused";
      asked.emplace_back(e.node, e.column);
      e.allowed = allow;
    };
    s.Press(kLabelX, 5);  // the label of row 0
    EXPECT_EQ(asked, (std::vector<std::pair<PTreeNode, TColumnIndex>>{{s.Row(0), 0}}));
    // A drag may take every selected node: they stay until the release.
    EXPECT_EQ(t.SelectedCount(), allow ? 2u : 1u);
    s.Release(kLabelX, 5);
    // No drag took place, so the release carries out the reduction that the press put off.
    EXPECT_EQ(t.SelectedCount(), 1u);
    EXPECT_TRUE(s.Row(0)->Has(nsSelected));
  }
}

// Double-clicking a row's lower edge resets its height only if the handler agrees.
TEST(TreeEventsMouse, NodeHeightDblClickResizeMayKeepTheHeight) {
  EventScene s;
  TStringTreeList& t = *s.tree;
  t.SetMiscOptions(t.MiscOptions | toNodeHeightResize | toNodeHeightDblClickResize);
  // The tree offers the height resize over a fixed column, so column 0 is made one.
  t.Header().Columns()[0]->SetOptions(t.Header().Columns()[0]->Options() | coFixed);
  // Row 1 now covers y 18 to 47, which puts its last pixel at kRow + 29.
  t.SetNodeHeight(s.Row(1), 30);
  bool allow = false;
  std::vector<std::pair<PTreeNode, TColumnIndex>> asked;
  t.OnNodeHeightDblClickResize = [&](TTreeListControl&, TNodeHeightDblClickResizeEvent& e) {
    asked.emplace_back(e.node, e.column);
    EXPECT_EQ(e.p.y, kRow + 29);
    e.allowed = allow;
  };
  s.Double(100, kRow + 29);  // the bottom edge of row 1
  EXPECT_EQ(t.GetNodeHeight(s.Row(1)), 30u) << "refused";
  allow = true;
  s.Double(100, kRow + 29);
  // Allowed, the row returns to the 18 pixels of the other rows.
  EXPECT_EQ(t.GetNodeHeight(s.Row(1)), static_cast<uint32_t>(kRow));
  EXPECT_EQ(asked, (std::vector<std::pair<PTreeNode, TColumnIndex>>{{s.Row(1), 0}, {s.Row(1), 0}}));
}

// ---- Header

TEST(TreeEventsHeader, DoubleClickOnACaptionReportsColumnButtonAndHeaderCoordinates) {
  EventScene s;
  std::vector<THeaderClickEvent> got;
  s.tree->OnHeaderDblClick = [&](TTLHeader& h, THeaderClickEvent& e) {
    EXPECT_EQ(&h, &s.tree->Header());
    got.push_back(e);
  };
  // The band is 20 high and sits directly above the client, so a client y of -10 is y 10 in the
  // header, the value expected below. The x needs no shift.
  s.HeaderDouble(200, -10);
  s.HeaderDouble(150, -10);  // the splitter fits the column: no caption
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].column, 1);
  EXPECT_EQ(got[0].button, TMouseButton::mbLeft);
  EXPECT_TRUE(got[0].shift & ssDouble);
  EXPECT_EQ(got[0].x, 200);
  EXPECT_EQ(got[0].y, 10);
}

TEST(TreeEventsHeader, RefusedCaptionDragLeavesTheOrder) {
  EventScene s;
  auto& cols = s.tree->Header().Columns();
  std::vector<TColumnIndex> asked;
  bool allow = false;
  int dragged = 0;
  s.tree->OnHeaderDragging = [&](TTLHeader&, THeaderDraggingEvent& e) {
    asked.push_back(e.column);
    e.allowed = allow;
  };
  s.tree->OnHeaderDragged = [&](TTLHeader&, THeaderDraggedEvent&) { ++dragged; };
  // Carries the caption of column 0 into column 2, which covers x 250 to 350. The button stays
  // down through both moves, and the release drops the caption.
  auto drag = [&] {
    s.HeaderPress(50, -10);
    s.Move(320, -10);
    s.Move(330, -10);
    s.Release(330, -10);
  };
  drag();
  // Refused: the order is unchanged and no drop is reported.
  EXPECT_EQ(cols[0]->Position(), 0u);
  EXPECT_EQ(dragged, 0);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], 0);
  allow = true;
  drag();
  // Allowed, the same movement takes column 0 to the last of the three positions.
  EXPECT_EQ(cols[0]->Position(), 2u);
  EXPECT_EQ(dragged, 1);
}

TEST(TreeEventsHeader, SplitterQuestionsAndResizes) {
  EventScene s;
  TStringTreeList& t = *s.tree;
  auto& cols = t.Header().Columns();
  std::vector<TColumnIndex> resized;
  t.OnColumnResize = [&](TTLHeader&, TColumnIndex c) { resized.push_back(c); };
  // The one column whose splitter is refused; the handler reads it on each question, so the test
  // can change it between steps.
  TColumnIndex refused = 0;
  std::vector<TCanSplitterResizeColumnEvent> asked;
  t.OnCanSplitterResizeColumn = [&](TTLHeader&, TCanSplitterResizeColumnEvent& e) {
    asked.push_back(e);
    e.allowed = e.column != refused;
  };
  // Presses on a splitter, begins with a move of one pixel, then goes to the target. The distance
  // from the press to the release is the change in width.
  auto drag = [&](int from, int to) {
    s.HeaderPress(from, -10);
    s.Move(from + 1, -10);
    s.Move(to, -10);
    s.Release(to, -10);
  };
  drag(150, 180);  // column 0 may not be resized there
  EXPECT_EQ(s.Widths(), (std::vector<int>{150, 100, 100}));
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].column, 0);
  EXPECT_EQ(asked[0].p.x, 150);
  EXPECT_TRUE(resized.empty());
  // 250 is the right edge of column 1, so moving to 280 widens it from 100 to 130.
  drag(250, 280);  // column 1 may
  EXPECT_EQ(s.Widths(), (std::vector<int>{150, 130, 100}));
  ASSERT_FALSE(resized.empty());
  EXPECT_EQ(resized.back(), 1);
  // A drag may report more than one resize, so the check is on which column was named, not on how
  // often.
  EXPECT_TRUE(std::all_of(resized.begin(), resized.end(), [](TColumnIndex c) { return c == 1; }));

  // A width set in code reports its column too; the same width again does not.
  resized.clear();
  cols[2]->SetWidth(90);
  cols[2]->SetWidth(90);
  // Two identical calls give one entry: only a real change is reported.
  EXPECT_EQ(resized, std::vector<TColumnIndex>{2});

  // A double click on a splitter fits the column unless refused.
  refused = ColumnNone;
  std::vector<TColumnIndex> doubles;
  bool allow = false;
  t.OnColumnWidthDblClickResize = [&](TTLHeader&, TColumnWidthDblClickResizeEvent& e) {
    doubles.push_back(e.column);
    EXPECT_EQ(e.p.x, 150);
    e.allowed = allow;
  };
  s.HeaderDouble(150, -10);
  EXPECT_EQ(cols[0]->Width(), 150);
  allow = true;
  s.HeaderDouble(150, -10);
  // The fit shrinks the column below its 150 pixels but leaves room for "banana", the longest of
  // the three names.
  EXPECT_LT(cols[0]->Width(), 150);
  EXPECT_GE(cols[0]->Width(), s.TextWidth(L"banana"));
  EXPECT_EQ(doubles, (std::vector<TColumnIndex>{0, 0}));
}

TEST(TreeEventsHeader, OwnerDrawnCaptionsArePaintedByTheHandler) {
  EventScene s;
  auto& h = s.tree->Header();
  h.SetOptions(h.Options() | hoOwnerDraw);
  // The header option alone is not enough: of the three columns, only the one with this style
  // reaches the handler.
  h.Columns()[1]->Style = vsOwnerDraw;
  constexpr COLORREF kOwner = RGB(250, 100, 0);
  std::vector<std::pair<TTreeListColumn*, RECT>> drawn;
  s.tree->OnHeaderDraw = [&](TTLHeader&, THeaderDrawEvent& e) {
    drawn.emplace_back(e.column, e.rect);
    fw::BrushHandle brush(::CreateSolidBrush(kOwner));
    ::FillRect(e.canvas.Handle(), &e.rect, brush.Get());
  };
  RECT w;
  ::GetWindowRect(s.Wnd(), &w);
  // Sized to the window and not to the client, because the header band is printed with the
  // non-client part.
  testkit::Capture c(w.right - w.left, w.bottom - w.top);
  ::SendMessageW(s.Wnd(), WM_PRINT, reinterpret_cast<WPARAM>(c.DC()), PRF_NONCLIENT);
  const testkit::Pixels p = c.Read();
  ASSERT_EQ(drawn.size(), 1u) << "only the owner-drawn column";
  EXPECT_EQ(drawn[0].first, h.Columns()[1]);
  EXPECT_EQ(drawn[0].second.right - drawn[0].second.left, 100);
  // The band's pixels: the handler's colour over column 1 only.
  EXPECT_GT(CountColour(p, kOwner, {155, 2, 245, 18}), 80 * 14);
  // The probes stop five pixels short of the column's edges at 150 and 250, so lines drawn at the
  // borders do not matter.
  EXPECT_EQ(CountColour(p, kOwner, {0, 0, 145, 20}), 0);
  EXPECT_EQ(CountColour(p, kOwner, {255, 0, 400, 20}), 0);
}

// The fit asks before and after measuring a column's widest content.
TEST(TreeEventsHeader, MaxColumnWidthQuestionsShapeTheFit) {
  // Row 40 is the widest and lies out of view.
  std::vector<std::wstring> rows(60, L"x");
  // Forty wide letters in a row that starts at 40 * 18 = 720, far below a window 300 high. A fit
  // that looks at visible rows only cannot see it.
  rows[40] = std::wstring(40, L'W');
  EventScene s(rows);
  TStringTreeList& t = *s.tree;
  auto& cols = t.Header().Columns();
  const int wide = s.TextWidth(rows[40]);
  ASSERT_GT(wide, 150);

  std::vector<TColumnIndex> before;
  std::vector<std::pair<TColumnIndex, int>> after;
  // These two steer the handlers from outside: smart limits the measuring to the rows in view, and
  // an answer of 0 or more replaces the measured width.
  bool smart = false;
  int answer = -1;
  t.OnBeforeGetMaxColumnWidth = [&](TTLHeader&, TBeforeGetMaxColumnWidthEvent& e) {
    EXPECT_FALSE(e.useSmartColumnWidth) << "the column asks for all rows";
    before.push_back(e.column);
    e.useSmartColumnWidth = smart;
  };
  t.OnAfterGetMaxColumnWidth = [&](TTLHeader&, TAfterGetMaxColumnWidthEvent& e) {
    after.emplace_back(e.column, e.maxWidth);
    if (answer >= 0) e.maxWidth = answer;
  };
  // The last two arguments are the first and last column to fit, here column 0 alone.
  t.AutoFitColumns(false, smaNoColumn, 0, 0);
  EXPECT_EQ(before, std::vector<TColumnIndex>{0});
  ASSERT_EQ(after.size(), 1u);
  EXPECT_GE(after[0].second, wide);
  // The column takes the width the event reported, with nothing added afterwards.
  EXPECT_EQ(cols[0]->Width(), after[0].second);

  smart = true;  // the rows in view only
  t.AutoFitColumns(false, smaNoColumn, 0, 0);
  ASSERT_EQ(after.size(), 2u);
  // The long row was left out this time, so the result is narrower than its text.
  EXPECT_LT(after[1].second, wide);
  EXPECT_EQ(cols[0]->Width(), after[1].second);

  answer = 77;
  t.AutoFitColumns(false, smaNoColumn, 0, 1);
  // Both fitted columns take the handler's 77 whatever was measured; column 2 lies outside the
  // range and keeps 100.
  EXPECT_EQ(s.Widths(), (std::vector<int>{77, 77, 100}));
  EXPECT_EQ(before, (std::vector<TColumnIndex>{0, 0, 0, 1}));
}

// ---- Text

TEST(TreeEventsText, PaintTextChangesTheFontOfOneCell) {
  EventScene s;
  constexpr COLORREF kRed = RGB(255, 0, 0);
  std::vector<std::pair<PTreeNode, TColumnIndex>> asked;
  s.tree->OnPaintText = [&](TCustomStringTreeList&, TPaintTextEvent& e) {
    EXPECT_EQ(e.textType, ttNormal);
    asked.emplace_back(e.node, e.column);
    // Changes the canvas font for one row only. The counts below also show that the colour does
    // not carry over to the rows painted before and after it.
    if (e.node == s.Row(1)) e.canvas.Font().SetColor(kRed);
  };
  const testkit::Pixels p = s.Print();
  // Looks for one entry, not for an exact list, since the other cells may be asked about as well.
  EXPECT_NE(std::find(asked.begin(), asked.end(), std::make_pair(s.Row(1), TColumnIndex{0})), asked.end());
  EXPECT_GT(CountColour(p, kRed, {0, kRow, 150, 2 * kRow}), 10) << "row 1 in red";
  EXPECT_EQ(CountColour(p, kRed, {0, 0, 400, kRow}), 0);
  EXPECT_EQ(CountColour(p, kRed, {0, 2 * kRow, 400, 3 * kRow}), 0);
}

TEST(TreeEventsText, MeasureTextWidthWidensTheFittedColumn) {
  EventScene s;
  TStringTreeList& t = *s.tree;
  std::vector<std::wstring> measured;
  t.OnMeasureTextWidth = [&](TCustomStringTreeList&, TMeasureTextWidthEvent& e) {
    measured.push_back(e.text);
    EXPECT_EQ(e.column, 0);
    if (e.text == L"banana") {
      // The event arrives with the plain width of the text, and the handler adds to it.
      EXPECT_EQ(e.width, s.TextWidth(L"banana"));
      e.width += 100;
    }
  };
  // Reinitialised, the row forgets the width measured when it was painted.
  static_cast<TBaseTreeList&>(t).ReinitNode(s.Row(1), false);
  t.AutoFitColumns(false, smaNoColumn, 0, 0);
  EXPECT_NE(std::find(measured.begin(), measured.end(), L"banana"), measured.end());
  // The lower bound is the widened text; the upper one leaves fewer than 50 pixels for indentation
  // and margins, so adding the extra 100 twice would fail.
  EXPECT_GE(t.Header().Columns()[0]->Width(), s.TextWidth(L"banana") + 100);
  EXPECT_LT(t.Header().Columns()[0]->Width(), s.TextWidth(L"banana") + 150);
}

// What OnDrawText is handed shows what the tree decided to draw.
struct DrawnTexts {
  std::vector<std::pair<std::wstring, RECT>> texts;
  // The handler keeps a pointer to this object, so the object has to stay where it is while the
  // tree paints.
  void Bind(TStringTreeList& t) {
    t.OnDrawText = [this](TCustomStringTreeList&, TDrawTextEvent& e) {
      // Column 0 only, because the other columns hold no text of interest. The text is the one
      // about to be drawn, after any shortening.
      if (e.column == 0) texts.emplace_back(e.text, e.cellRect);
    };
  }
};

TEST(TreeEventsText, ShortenStringReplacesTheShortenedText) {
  EventScene s({L"a text far too long for its narrow column", L"ok"});
  TStringTreeList& t = *s.tree;
  // Too narrow for the first text but wide enough for "ok", so just one of the two rows needs
  // shortening.
  t.Header().Columns()[0]->SetWidth(80);
  DrawnTexts drawn;
  drawn.Bind(t);
  std::vector<std::wstring> asked;
  bool handle = false;
  t.OnShortenString = [&](TCustomStringTreeList&, TShortenStringEvent& e) {
    asked.push_back(e.text);
    EXPECT_EQ(e.node, s.Row(0));
    EXPECT_GT(e.textSpace, 0);
    EXPECT_LT(e.textSpace, 80);
    // Filled in even when the handler does not claim the event, to show that the tree ignores the
    // result unless handled is set.
    e.result = L"mine";
    e.handled = handle;
  };
  s.Print();
  ASSERT_EQ(asked, std::vector<std::wstring>{s.names[0]}) << "asked only for the text that does not fit";
  ASSERT_FALSE(drawn.texts.empty());
  EXPECT_NE(drawn.texts[0].first, L"mine") << "not handled: the tree shortens it";
  // The tree's own version is some shorter form of the text; its exact wording is not checked.
  EXPECT_LT(drawn.texts[0].first.size(), s.names[0].size());
  handle = true;
  drawn.texts.clear();
  s.Print();
  // The list was cleared before this print, so both rows appear once, in row order.
  ASSERT_EQ(drawn.texts.size(), 2u);
  EXPECT_EQ(drawn.texts[0].first, L"mine");
  EXPECT_EQ(drawn.texts[1].first, L"ok");
}

TEST(TreeEventsText, CellIsEmptyDecidesWhetherATextSpansItsNeighbour) {
  EventScene s({L"a text far too long for its narrow column"});
  TStringTreeList& t = *s.tree;
  t.Header().Columns()[0]->SetWidth(80);
  // With this option a text that does not fit may run on over empty cells to its right.
  t.AutoOptions |= toAutoSpanColumns;
  DrawnTexts drawn;
  drawn.Bind(t);
  std::vector<TColumnIndex> asked;
  bool empty = true;
  t.OnGetCellIsEmpty = [&](TTreeListControl&, TGetCellIsEmptyEvent& e) {
    EXPECT_TRUE(e.isEmpty) << "preset: a cell without text is empty";
    EXPECT_EQ(e.node, s.Row(0));
    asked.push_back(e.column);
    e.isEmpty = empty;
  };
  s.Print();
  ASSERT_FALSE(drawn.texts.empty());
  // Kept for comparison with the second print, in which the span is refused.
  const RECT spanned = drawn.texts[0].second;
  // Being asked about column 2 shows that the search went on past the empty column 1.
  EXPECT_NE(std::find(asked.begin(), asked.end(), 2), asked.end());
  empty = false;  // a neighbour that is not empty ends the span
  drawn.texts.clear();
  s.Print();
  ASSERT_FALSE(drawn.texts.empty());
  EXPECT_LE(drawn.texts[0].second.right, 80);
  // The two right edges differ by exactly the widths of columns 1 and 2, 100 each.
  EXPECT_EQ(spanned.right - drawn.texts[0].second.right, 100 + 100) << "spans the two empty columns";
}

TEST(TreeEventsText, CustomLineStyleTakesTheHandlersPattern) {
  Scene s(1);
  TStringTreeList& t = *s.tree;
  t.SetRootNodeCount(3);
  // Children under an opened node add indentation levels, and with them more tree lines to count.
  t.SetChildCount(t.GetFirstNode(), 3);
  t.ToggleNode(t.GetFirstNode());
  const int dotted = CountColour(s.Print(), kLine, {0, 0, 400, 300});
  ASSERT_GT(dotted, 0);
  // A cleared bit is a line pixel here, so eight zero rows make an unbroken line. The array is
  // static because the event carries only a pointer, which the tree uses after the handler has
  // returned.
  static const uint16_t solid[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int asked = 0;
  t.OnGetLineStyle = [&](TTreeListControl&, TGetLineStyleEvent& e) {
    ++asked;
    EXPECT_NE(e.bits, nullptr) << "preset to the dotted pattern";
    e.bits = solid;
  };
  // Selecting the custom style is what makes the tree ask for a pattern.
  t.SetLineStyle(lsCustomStyle);
  const int custom = CountColour(s.Print(), kLine, {0, 0, 400, 300});
  EXPECT_GE(asked, 1);
  // Solid lines have about twice the line pixels of dotted ones.
  EXPECT_GT(custom, dotted * 3 / 2);
  t.SetLineStyle(lsSolid);
  // The built-in solid style must paint exactly as many line pixels as the handler's pattern did.
  EXPECT_EQ(CountColour(s.Print(), kLine, {0, 0, 400, 300}), custom);
}

// ---- Scrolling and keys

TEST(TreeEventsScroll, ScrollReportsTheDeltasAndScrollbarsTheirVisibility) {
  // Starts with one short row and columns of 350 pixels in a window 400 wide, so neither bar is
  // needed yet.
  EventScene s({L"a"}, ssBoth);
  TStringTreeList& t = *s.tree;
  std::vector<std::pair<int, bool>> bars;
  t.OnShowScrollbar = [&](TTreeListControl&, TShowScrollbarEvent& e) {
    // The bar is already shown or hidden when the tree reports it.
    const LONG style = ::GetWindowLongW(s.Wnd(), GWL_STYLE);
    // Bar 1 is the vertical one and 0 the horizontal one, as in SB_VERT and SB_HORZ.
    EXPECT_EQ((style & (e.bar == 1 ? WS_VSCROLL : WS_HSCROLL)) != 0, e.show);
    bars.emplace_back(e.bar, e.show);
  };
  // A hundred rows need 1800 pixels, so the vertical bar appears, and only that one is reported.
  t.SetRootNodeCount(100);
  EXPECT_EQ(bars, (std::vector<std::pair<int, bool>>{{1, true}}));
  bars.clear();
  // The columns now add up to 150 + 100 + 300 = 550, wider than the window.
  t.Header().Columns()[2]->SetWidth(300);
  EXPECT_EQ(bars, (std::vector<std::pair<int, bool>>{{0, true}}));

  std::vector<std::pair<int, int>> scrolls;
  t.OnScroll = [&](TTreeListControl&, TScrollEvent& e) { scrolls.emplace_back(e.deltaX, e.deltaY); };
  ::SendMessageW(s.Wnd(), WM_VSCROLL, SB_LINEDOWN, 0);
  ::SendMessageW(s.Wnd(), WM_VSCROLL, SB_TOP, 0);
  ::SendMessageW(s.Wnd(), WM_VSCROLL, SB_TOP, 0);  // already there: nothing moved
  ::SendMessageW(s.Wnd(), WM_HSCROLL, SB_RIGHT, 0);
  // The furthest the content can move sideways. It is read after the bars have appeared, since the
  // vertical one narrows the client.
  const int maxX = t.RangeX() - t.ClientWidth();
  ASSERT_EQ(scrolls.size(), 3u);
  // Deltas follow the content, not the view: scrolling down moves the rows up and is negative.
  // Going back to the top gives the same amount with the opposite sign.
  EXPECT_LT(scrolls[0].second, 0);
  EXPECT_EQ(scrolls[0].first, 0);
  EXPECT_EQ(scrolls[1], std::make_pair(0, -scrolls[0].second));
  EXPECT_EQ(scrolls[2], std::make_pair(-maxX, 0));
  EXPECT_EQ(t.OffsetX, -maxX);

  bars.clear();
  t.Clear();
  // Clearing the rows removes the need for the vertical bar, and 150 + 100 + 50 = 300 fits the
  // width again, so the horizontal one goes too.
  t.Header().Columns()[2]->SetWidth(50);
  EXPECT_NE(std::find(bars.begin(), bars.end(), std::make_pair(1, false)), bars.end());
  EXPECT_NE(std::find(bars.begin(), bars.end(), std::make_pair(0, false)), bars.end());
  EXPECT_EQ(std::count(bars.begin(), bars.end(), std::make_pair(1, false)), 1) << "reported once, when it hid";
}

TEST(TreeEventsKeys, KeyActionMayStopOrChangeAKey) {
  EventScene s({L"a", L"b", L"c", L"d"});
  TStringTreeList& t = *s.tree;
  t.SetFocusedNode(s.Row(0));
  std::vector<std::pair<WORD, TShiftState>> got;
  t.OnKeyAction = [&](TTreeListControl&, TKeyActionEvent& e) {
    // Recorded before the handler changes anything, so the log keeps the key as it was pressed.
    got.emplace_back(e.charCode, e.shift);
    if (e.charCode == VK_NEXT) e.handled = true;        // swallowed
    if (e.charCode == VK_DOWN && (e.shift & ssCtrl)) {  // turned into End
      e.charCode = VK_END;
      e.shift = 0;
    }
  };
  Key(s.Wnd(), VK_NEXT);
  EXPECT_EQ(t.FocusedNode(), s.Row(0));
  Key(s.Wnd(), VK_DOWN);
  EXPECT_EQ(t.FocusedNode(), s.Row(1));
  // The last argument holds Ctrl down, which the handler turns into a plain End.
  Key(s.Wnd(), VK_DOWN, false, true);
  // End goes to the last of the four rows; an unchanged Down would have stopped at row 2.
  EXPECT_EQ(t.FocusedNode(), s.Row(3));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, VK_NEXT);
  EXPECT_EQ(got[1], std::make_pair(WORD{VK_DOWN}, TShiftState{0}));
  EXPECT_EQ(got[2].first, VK_DOWN);
  EXPECT_TRUE(got[2].second & ssCtrl);
}

// ---- Export, hints, new texts and clipboard formats

TEST(TreeEventsPeriphery, ExportReportsHeaderAndColumnsBeforeAndAfterToTheirOwnHandlers) {
  EventScene s({L"a", L"b"});
  TStringTreeList& t = *s.tree;
  std::vector<std::string> got;
  t.OnBeforeHeaderExport = [&](TCustomStringTreeList&, THeaderExportEvent& e) {
    got.push_back("before header " + std::to_string(e.exportType));
  };
  t.OnAfterHeaderExport = [&](TCustomStringTreeList&, THeaderExportEvent& e) {
    got.push_back("after header " + std::to_string(e.exportType));
  };
  t.OnBeforeColumnExport = [&](TCustomStringTreeList&, TColumnExportEvent& e) {
    got.push_back("before column " + std::to_string(e.column));
  };
  t.OnAfterColumnExport = [&](TCustomStringTreeList&, TColumnExportEvent& e) {
    got.push_back("after column " + std::to_string(e.column));
  };
  // The export runs all four handlers, and the header's and the columns' are separate from each
  // other.
  const std::string html = t.ExportHTML(esAllNodes);
  EXPECT_NE(html.find("<table"), std::string::npos);
  // The header row: its brackets around each column's, in column order.
  const std::string type = std::to_string(etHTML);
  // Two entries for the header and two for each of the three columns make at least eight. Later
  // entries are allowed, so only the part up to the header's end is compared.
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(got.front(), "before header " + type);
  const auto afterHeader = std::find(got.begin(), got.end(), "after header " + type);
  ASSERT_NE(afterHeader, got.end());
  // Everything strictly between the two header entries, so a column reported outside that bracket
  // would be missed and fail the comparison.
  const std::vector<std::string> columns(got.begin() + 1, afterHeader);
  EXPECT_EQ(columns, (std::vector<std::string>{"before column 0", "after column 0", "before column 1", "after column 1",
                                               "before column 2", "after column 2"}));
}

TEST(TreeEventsPeriphery, HintTextAndLineBreakComeFromTheHandler) {
  EventScene s;
  TStringTreeList& t = *s.tree;
  std::wstring text;
  TTLTooltipLineBreakStyle style = hlbDefault;
  t.GetNodeHintText(s.Row(1), 0, text, style);
  // The cell does have a text, "banana", but the tree does not offer it as a hint.
  EXPECT_TRUE(text.empty()) << "no handler: no hint text of its own";
  t.OnGetHint = [&](TCustomStringTreeList&, TGetHintEvent& e) {
    EXPECT_EQ(e.node, s.Row(1));
    EXPECT_EQ(e.column, 0);
    e.hintText = L"about " + s.names[e.node->Index];
    e.lineBreakStyle = hlbForceMultiLine;
  };
  t.GetNodeHintText(s.Row(1), 0, text, style);
  EXPECT_EQ(text, L"about banana");
  EXPECT_EQ(style, hlbForceMultiLine);
  // The cell's tooltip asks the same handler.
  text.clear();
  style = hlbDefault;
  t.GetNodeTooltipText(s.Row(1), 0, text, style);
  EXPECT_EQ(text, L"about banana");
}

TEST(TreeEventsPeriphery, NewTextReportsTheCellAndItsText) {
  EventScene s;
  TStringTreeList& t = *s.tree;
  std::vector<std::pair<PTreeNode, TColumnIndex>> cells;
  t.OnNewText = [&](TCustomStringTreeList&, TNewTextEvent& e) {
    cells.emplace_back(e.node, e.column);
    s.names[e.node->Index] = e.newText;
  };
  // Setting a text in code takes the same event as an edit. The handler stores it in names, and
  // the read below gets it back from there through OnGetText.
  t.SetNodeText(s.Row(2), 0, L"lime");
  EXPECT_EQ(cells, (std::vector<std::pair<PTreeNode, TColumnIndex>>{{s.Row(2), 0}}));
  EXPECT_EQ(t.GetNodeText(s.Row(2), 0), L"lime");
}

TEST(TreeEventsPeriphery, UserClipboardFormatsAddToTheTreesOwn) {
  EventScene s;
  TStringTreeList& t = *s.tree;
  // Taken before the handler is installed, as the reference for both checks below.
  const std::vector<TFormatSpec> own = t.GetNativeFormats();
  const uint32_t mine = ::RegisterClipboardFormatW(L"TreeEventsTestFormat");
  std::vector<TFormatSpec> preset;
  t.OnGetUserClipboardFormats = [&](TTreeListControl&, TGetUserClipboardFormatsEvent& e) {
    // Copied before the addition, so it shows the list as the tree passed it in.
    preset = e.formats;
    e.formats.push_back(TFormatSpec{mine});
  };
  // Asks again, since the handler is only consulted when the list is built.
  const std::vector<TFormatSpec> all = t.GetNativeFormats();
  EXPECT_EQ(preset, own);
  ASSERT_EQ(all.size(), own.size() + 1);
  EXPECT_EQ(all.back().Format, mine);
}

// What the tree offers beyond its own data is the handler's to render, for
// the clipboard and for a drag alike; its own formats (tree data, texts) never reach the
// handler, and a format nobody renders stays unrendered.
TEST(TreeEventsPeriphery, UserFormatsAreRenderedByTheHandlerAndTheTreeDataByTheTree) {
  EventScene s;
  TStringTreeList& t = *s.tree;
  t.SetNodeSelected(s.Row(1), true);
  // Two formats of the tree's own, the number the loop below has to find.
  t.SetClipboardFormats({L"Tree List Data", L"Unicode text"});
  const CLIPFORMAT mine = static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(L"TreeEventsTestRendered"));
  t.OnGetUserClipboardFormats = [&](TTreeListControl&, TGetUserClipboardFormatsEvent& e) {
    e.formats.push_back(TFormatSpec{mine});
  };
  std::vector<std::pair<CLIPFORMAT, bool>> asked;
  t.OnRenderOLEData = [&](TTreeListControl&, TRenderOLEDataEvent& e) {
    asked.emplace_back(e.format.cfFormat, e.forClipboard);
    // The result arrives as a failure, so returning without touching it means that the format was
    // not rendered.
    EXPECT_EQ(e.result, E_FAIL);
    if (e.format.cfFormat != mine) return;
    const char bytes[] = "ours";
    // Movable global memory, as TYMED_HGLOBAL requires. The size includes the closing zero, which
    // lets the reader take the block as a C string. Whoever receives the medium frees it, here
    // with ReleaseStgMedium.
    HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE, sizeof bytes);
    std::memcpy(::GlobalLock(g), bytes, sizeof bytes);
    ::GlobalUnlock(g);
    e.medium.tymed = TYMED_HGLOBAL;
    e.medium.hGlobal = g;
    e.result = S_OK;
  };
  fw::ComPtr<IDataObject> data = fw::ComPtr<IDataObject>::Attach(t.GetDragManager().ObtainDataObject());
  ASSERT_TRUE(data);
  // Fetches one format the way a drop target would. A null text means that only the result code
  // matters.
  const auto get = [&](CLIPFORMAT format, std::string* text) {
    FORMATETC f{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    const HRESULT hr = data->GetData(&f, &m);
    if (SUCCEEDED(hr) && text) {
      *text = static_cast<const char*>(::GlobalLock(m.hGlobal));
      ::GlobalUnlock(m.hGlobal);
    }
    // Released only after a successful call and after the text has been copied out, because the
    // memory goes with it.
    if (SUCCEEDED(hr)) ::ReleaseStgMedium(&m);
    return hr;
  };
  std::string text;
  EXPECT_EQ(get(mine, &text), S_OK);
  EXPECT_EQ(text, "ours");
  // Asked once, and not for the clipboard: the request came through the data object.
  EXPECT_EQ(asked, (std::vector<std::pair<CLIPFORMAT, bool>>{{mine, false}}));
  asked.clear();
  // The tree's own formats, its data and a text, are the tree's to render.
  int own = 0;
  for (const TFormatSpec& f : t.GetNativeFormats()) {
    // The user format is in the same list, but rendering it would call the handler and spoil the
    // check that it was not asked.
    if (f.Format == mine) continue;
    ++own;
    EXPECT_EQ(get(static_cast<CLIPFORMAT>(f.Format), nullptr), S_OK) << "the tree's own format " << f.Format;
  }
  EXPECT_EQ(own, 2);
  EXPECT_TRUE(asked.empty()) << "the handler was asked for the tree's own data";
  const FORMATETC other{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  STGMEDIUM m{};
  // A format that neither side renders. Calling RenderData directly with true also covers the
  // clipboard side, which the handler sees as forClipboard.
  EXPECT_TRUE(FAILED(t.RenderData(other, m, true)));
  EXPECT_EQ(asked, (std::vector<std::pair<CLIPFORMAT, bool>>{{static_cast<CLIPFORMAT>(CF_BITMAP), true}}));
}

// A drag manager of the tree's owner, asked for once; one made for another
// tree is not taken (the tree makes its own).
class MarkedDragManager : public TTLDragManager {
 public:
  using TTLDragManager::TTLDragManager;
  // Cancels where the tree's own manager answers S_OK with the left button held, so one call tells
  // which of the two is in use.
  STDMETHODIMP QueryContinueDrag(BOOL, DWORD) override { return DRAGDROP_S_CANCEL; }
};

TEST(TreeEventsPeriphery, AManagerOfTheHandlerServesTheTreeOnlyWhenMadeForIt) {
  // The handlers come before the windows: a tree taking drops makes its
  // manager with its window.
  testkit::TreeForm<> s(400, 300), other(400, 300);
  int asked = 0;
  // Only remembers the address for the comparison below; the manager is handed over through the
  // event.
  MarkedDragManager* made = nullptr;
  s.tree->OnCreateDragManager = [&](TTreeListControl& sender, TCreateDragManagerEvent& e) {
    ++asked;
    EXPECT_EQ(e.dragManager, nullptr);
    e.dragManager = made = new MarkedDragManager(sender);
  };
  other.tree->OnCreateDragManager = [&](TTreeListControl&, TCreateDragManagerEvent& e) {
    // Built for the first tree on purpose, so its owner does not match the tree that asked.
    e.dragManager = new MarkedDragManager(*s.tree);
  };
  ASSERT_TRUE(s.Show());
  ASSERT_TRUE(other.Show());
  TTLDragManager& manager = s.tree->GetDragManager();
  EXPECT_EQ(&manager, made);
  EXPECT_EQ(manager.QueryContinueDrag(FALSE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(&s.tree->GetDragManager(), made);
  // Showing the window and two later requests led to a single question, so the manager is kept
  // once it is made.
  EXPECT_EQ(asked, 1);

  TTLDragManager& own = other.tree->GetDragManager();
  // The mismatched manager was turned down: this one belongs to the asking tree and gives the
  // ordinary answer.
  EXPECT_EQ(own.Owner(), other.tree.get());
  EXPECT_EQ(own.QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
}

TEST(TreeEventsPeriphery, ImageTextComesFromTheHandler) {
  EventScene s;
  TStringTreeList& t = *s.tree;
  EXPECT_EQ(t.GetImageText(s.Row(0), ikNormal, 0), L"") << "no handler: no words";
  t.OnGetImageText = [&](TTreeListControl&, TGetImageTextEvent& e) {
    // Builds the words from the kind, the row and the column, so the expected strings show that
    // all three reach the handler.
    e.imageText = (e.kind == ikState ? L"state of " : L"picture of ") + s.names[e.node->Index] + L" in " +
                  std::to_wstring(e.column);
  };
  EXPECT_EQ(t.GetImageText(s.Row(2), ikNormal, 1), L"picture of kiwi in 1");
  EXPECT_EQ(t.GetImageText(s.Row(0), ikState, 0), L"state of apple in 0");
}

}  // namespace
