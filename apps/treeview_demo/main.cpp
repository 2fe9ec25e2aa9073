// treeview_demo: the tree control in a window of its own, for outside
// checks. --selftest=paint drives a scene by messages and measures painting
// against a plain GDI baseline; --selftest=input drives the same scene's
// input by messages; --show keeps a known scene on screen for a screenshot,
// after the keys of --keys when given.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apps/treeview_demo/periphery_selftest.h"
#include "base/console.h"
#include "base/text.h"
#include "framework/form.h"
#include "testkit/gui_wait.h"
#include "testkit/tree_form.h"
#include "treeview/win/string_tree_list.h"
using namespace base;
using namespace treeview;

using namespace apps;

namespace apps {
// Both are defined in clip_commands.cpp. A parameter list changed there and not here shows up only
// when linking.
int ClipCopy(const DriverInfo& driver, const std::wstring& path, uint32_t holdMs);
int ClipPaste(const DriverInfo& driver, const std::wstring& path);
}  // namespace apps

namespace {

// The defaults named in this text are set again in Run (100000 nodes, 6000 ms), so the two must be
// changed together.
const DriverInfo kDriver{"treeview_demo",
                         "usage: treeview_demo --selftest=paint [--nodes N]\n"
                         "       treeview_demo --selftest=input [--nodes N]\n"
                         "       treeview_demo --show [--nodes N] [--hold-ms T] [--keys K1,K2,...]\n"
                         "       treeview_demo --selftest=periphery [transfer|drag|interaction]\n"
                         "       treeview_demo --clip-copy TREE.json [--hold-ms T]\n"
                         "       treeview_demo --clip-paste TREE.json\n"
                         "  --selftest=paint  builds a scene of N top-level nodes (default 100000), checks its\n"
                         "                    painting by messages and prints 'ok <step>' or 'FAIL <step>: <detail>',\n"
                         "                    then paint_ratio and bottom_ratio; exit 0 when every check passed\n"
                         "  --selftest=input  drives expand and collapse, selection, check boxes, search, scroll\n"
                         "                    bars, the wheel, sorting by header clicks and a drawn selection band\n"
                         "                    by messages; prints\n"
                         "                    'ok <step>' or 'FAIL <step>: <detail>'; exit 0 when every step passed\n"
                         "  --show            shows the scene at (0,0), 640x480, prints\n"
                         "                    'ready client=<x>,<y>,<w>,<h> header=<px> row=<px> offset_y=<n>'\n"
                         "                    after the first paint and keeps it up for T ms (default 6000)\n"
                         "  --keys            before the ready line, posts each key down and up (Down, Up, End,\n"
                         "                    Home, Next, Prior, Space, Right, Left, Add, Subtract) and waits\n"
                         "                    until the queue is idle\n"
                         "  --selftest=periphery  export, clipboard, drag and drop, editing, hints and\n"
                         "                    accessibility in this process, or one group of them; 'ok <case>'\n"
                         "                    or 'FAIL <case>: <detail>' lines, exit 0 when every case passed\n"
                         "  --clip-copy       builds the tree TREE.json describes, copies every node to the\n"
                         "                    clipboard in all seven formats, prints 'copied pid=<n>', keeps\n"
                         "                    the tree T ms (default 0) and goes, leaving the text behind\n"
                         "  --clip-paste      builds the tree, pastes the clipboard at its root and prints each\n"
                         "                    node as '<level><TAB><cells joined by TAB>'; exit 0 when the paste\n"
                         "                    took nodes, 1 otherwise\n"};

// SelfTestPaint counts pixels that equal this colour exactly, so the scene has to paint the
// selection without blending or theming.
constexpr COLORREF kSelection = RGB(51, 102, 204);

// Scatters the sizes so that sorting by them really reorders the rows: id 2702 gives 99974 and id
// 2703 gives 11. The product fits 32 bits for the 10000000 nodes Run allows, since that makes
// 370000000.
uint32_t SizeOf(uint32_t id) { return (id * 37u) % 100000u; }
// Differs from the selection and background colours, so the paint test can find the tree lines by
// counting this colour.
constexpr COLORREF kLines = RGB(192, 0, 192);

// The tree that --show and the paint and input self tests share. Their checks rely on its layout:
// the column widths, the collapsed first node with two children, and the selection on row 2.
struct Scene : testkit::TreeForm<> {
  // Counts finished paints. Show compares it before and after a redraw to learn that a new paint
  // has happened.
  int painted = 0;

  explicit Scene(uint32_t nodes) : TreeForm(640, 480) {
    form.SetCaption(L"treeview_demo");
    TStringTreeList& t = *tree;
    t.SetColor(clWhite);
    // Theming and blended selection are taken out so that selected pixels come out as plain
    // kSelection.
    t.SetPaintOptions((t.PaintOptions & ~(toThemeAware | toUseBlendedSelection)) | toShowButtons | toShowTreeLines |
                      toShowRoot);
    t.SetMiscOptions(t.MiscOptions | toCheckSupport);
    t.SelectionOptions |= toFullRowSelect;
    t.Colors.SetColor(TTLColors::TreeLineColor, kLines);
    // Focused and unfocused colours are the same, so the pixel checks don't depend on whether the
    // window has the focus.
    for (int i : {TTLColors::FocusedSelectionColor, TTLColors::FocusedSelectionBorderColor,
                  TTLColors::UnfocusedSelectionColor, TTLColors::UnfocusedSelectionBorderColor})
      t.Colors.SetColor(i, kSelection);
    auto& cols = t.Header().Columns();
    // The widths add up to 570, so x = 600 lies right of every column, where SelfTestInput starts
    // its band. baselinePaint repeats these widths.
    const struct {
      const wchar_t* text;
      int width;
    } columns[] = {{L"Name", 250}, {L"Size", 120}, {L"Date", 200}};
    for (const auto& c : columns) {
      TTreeListColumn* col = cols.Add();
      col->SetText(c.text);
      col->SetWidth(c.width);
    }
    t.Header().SetHeight(20);
    t.Header().SetStyle(hsXPStyle);
    t.Header().SetOptions(t.Header().Options() | hoVisible);
    // Each node keeps the number it was made with, so that sorting moves
    // its texts with it.
    t.SetNodeDataSize(sizeof(uint32_t));
    // The handlers are set before SetRootNodeCount, so they are in place when the nodes are first
    // initialized. Nodes with Index 1, 4, 7 and so on start checked.
    t.OnInitNode = [](TBaseTreeList& tl, TInitNodeEvent& e) {
      PTreeNode n = e.node;
      *tl.GetNodeDataAs<uint32_t>(n) = n->Index;
      tl.SetNodeCheckType(n, ctCheckBox);
      if (n->Index % 3 == 1) n->CheckState = csCheckedNormal;
    };
    t.OnGetText = [](TCustomStringTreeList& tl, TGetTextEvent& e) {
      const uint32_t id = *tl.GetNodeDataAs<uint32_t>(e.node);
      // Every column other than 1 and 2, no column included, shows the name. For id 100 the size
      // is 3700 KB and the date 2026-05-17 12:40; days stay within 1 to 28, so they exist in every
      // month.
      const TColumnIndex c = e.column;
      wchar_t buf[64];
      if (c == 1)
        std::swprintf(buf, 64, L"%u KB", SizeOf(id));
      else if (c == 2)
        std::swprintf(buf, 64, L"2026-%02u-%02u 12:%02u", 1 + id % 12, 1 + id % 28, id % 60);
      else
        std::swprintf(buf, 64, L"Program entry %u", id);
      e.cellText = buf;
    };
    t.OnCompareNodes = [](TBaseTreeList& tl, TCompareNodesEvent& e) {
      const uint32_t x = *tl.GetNodeDataAs<uint32_t>(e.node1), y = *tl.GetNodeDataAs<uint32_t>(e.node2);
      const TColumnIndex c = e.column;
      // The keys are compared rather than subtracted, because the difference of two unsigned
      // numbers would wrap when the first is smaller.
      const uint32_t kx = c == 1 ? SizeOf(x) : x, ky = c == 1 ? SizeOf(y) : y;
      e.result = kx < ky ? -1 : kx > ky ? 1 : 0;
    };
    // A caption click sorts by its column; the same caption again turns the order.
    t.OnHeaderClick = [this](TTLHeader& h, THeaderClickEvent& e) {
      const TColumnIndex c = e.column;
      // Worked out before the header is changed, since it needs the old column and direction.
      // Three clicks on Size give ascending, descending, ascending; a click on another caption
      // starts at ascending.
      const TSortDirection d = h.SortColumn() == c && h.SortDirection() == sdAscending ? sdDescending : sdAscending;
      h.SetSortColumn(c);
      h.SetSortDirection(d);
      tree->SortTree(c, d);
      tree->Invalidate();
    };
    t.OnAfterPaint = [this](TTreeListControl&, TAfterPaintEvent&) { ++painted; };
    t.SetRootNodeCount(nodes);
    PTreeNode first = t.GetFirstNode();
    // With --nodes 0 there is no first node, and the scene stays empty.
    if (first) {
      t.AddChildNode(first);
      t.AddChildNode(first);
      // Left collapsed so that the two children don't count as visible rows: SelfTestInput expects
      // exactly as many visible rows as there are top-level nodes.
      t.SetNodeExpanded(first, false);
    }
    // Visible row 2: focused and selected.
    PTreeNode row = t.GetFirstVisible();
    // Steps from row 0 to row 2. With fewer than three rows it ends on null, and nothing is
    // selected.
    for (int i = 0; i < 2 && row; ++i) row = t.GetNextVisible(row);
    if (row) {
      t.SetFocusedNode(row);
      t.SetNodeSelected(row, true);
    }
    // Calls the form's own Show, not the function of that name below. It comes last so that the
    // first paint finds the scene complete.
    Show();
  }
};

// Only the difference of two results means anything, as the counter's starting point is arbitrary.
double Seconds() {
  LARGE_INTEGER f, c;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Needs at least one run, since an empty list has no middle element. An even number of runs yields
// the upper of the two middle times.
template <class F>
double MedianSeconds(int runs, F&& body) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const double a = Seconds();
    body();
    t.push_back(Seconds() - a);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Prints the result lines and remembers failure: one failed step clears ok for good, while the
// steps after it still run and report.
struct Report {
  bool ok = true;
  void Step(const char* step, bool passed, const std::string& detail = {}) {
    if (passed) {
      ConsoleOut(std::string("ok ") + step + "\n");
    } else {
      ok = false;
      ConsoleOut(std::string("FAIL ") + step + ": " + detail + "\n");
    }
  }
};

// Paints the scene into bitmaps and checks the order and number of paint events, then pixel
// colours, the header's place and the bottom rows. Timing comes last, when the logging handlers
// are gone.
int SelfTestPaint(uint32_t nodes) {
  Scene s(nodes);
  Report report;
  TStringTreeList& t = *s.tree;
  RECT client;
  ::GetClientRect(s.Wnd(), &client);
  const int w = client.right, h = client.bottom;

  // Events of one pass, in order.
  std::vector<std::string> log;
  // These handlers refer to locals that die before the scene does, so they are taken off again
  // once the picture is made. Left on, they would also slow the timed paints.
  t.OnBeforePaint = [&](TTreeListControl&, TBeforePaintEvent&) { log.push_back("before"); };
  t.OnAfterCellPaint = [&](TTreeListControl&, TAfterCellPaintEvent&) { log.push_back("cell"); };
  t.OnAfterItemPaint = [&](TTreeListControl&, TAfterItemPaintEvent&) { log.push_back("row"); };
  auto shot = testkit::PrintClient(s.Wnd());
  const int rowHeight = static_cast<int>(t.DefaultNodeHeight());
  // Rounded up so that a partly visible last row counts: a height of 100 with rows of 18 gives 117
  // / 18 = 6.
  const int rows = (h + rowHeight - 1) / rowHeight;
  // One event before the paint, then three cells and one row event for each row painted. Six rows
  // make 1 + 6 * 4 = 25 events; a tree of two nodes makes 9.
  const size_t expectedEvents = 1 + static_cast<size_t>(std::min<uint32_t>(nodes, static_cast<uint32_t>(rows))) * 4;
  report.Step("paint_events", !log.empty() && log.front() == "before" && log.size() == expectedEvents,
              std::to_string(log.size()) + " events, expected " + std::to_string(expectedEvents));
  t.OnBeforePaint = nullptr;
  t.OnAfterCellPaint = nullptr;
  t.OnAfterItemPaint = nullptr;

  // Row 2 carries the selection; rows 1 and 3 do not.
  auto selectedShare = [&](int row) {
    // Samples one pixel line through the middle of the row. Text drawn there covers some of the
    // selection colour, which is why 0.6 is enough below.
    const int y = row * rowHeight + rowHeight / 2;
    int n = 0;
    for (int x = 0; x < w; ++x) n += shot.At(x, y) == kSelection;
    return static_cast<double>(n) / w;
  };
  // Rows 1, 2 and 3 must all exist for these checks.
  if (nodes >= 4) {
    report.Step("selection_row", selectedShare(2) >= 0.6, std::to_string(selectedShare(2)));
    report.Step("other_rows", selectedShare(1) < 0.05 && selectedShare(3) < 0.05,
                std::to_string(selectedShare(1)) + "/" + std::to_string(selectedShare(3)));
  }
  int lines = 0;
  // The rounded-up row count can reach past the client, so the height limits the scan. 18 pixels
  // is the width of the first indent.
  for (int y = 0; y < std::min(h, rows * rowHeight); ++y)
    for (int x = 0; x < 18; ++x) lines += shot.At(x, y) == kLines;
  report.Step("tree_lines", nodes == 0 || lines > 0, "no line pixels in the indent strip");

  // The band sits above the client area.
  POINT origin{0, 0};
  ::ClientToScreen(s.Wnd(), &origin);
  RECT outer;
  ::GetWindowRect(s.Wnd(), &outer);
  // The header lies in the window's non-client area, so the distance from the window's top to the
  // client's top must equal its height.
  report.Step("header_band", origin.y - outer.top == t.Header().Height(),
              std::to_string(origin.y - outer.top) + " px above the client");

  // The bottom of the tree paints its last rows.
  const int bottomOffset = -std::max(0, t.RangeY() - h);
  // The message is sent, not posted, so the paint and its events are over when this returns.
  auto paintAt = [&](int offsetY) {
    t.SetOffsetXY(0, offsetY);
    testkit::Capture capture(w, h);
    ::SendMessageW(s.Wnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(capture.DC()), PRF_CLIENT);
  };
  int lastPainted = -1;
  t.OnAfterItemPaint = [&](TTreeListControl&, TAfterItemPaintEvent& e) {
    // Each painted row overwrites the last, which leaves the index of the row painted last, or -1
    // when none was.
    lastPainted = static_cast<int>(e.node->Index);
  };
  paintAt(bottomOffset);
  t.OnAfterItemPaint = nullptr;
  report.Step("bottom_rows", nodes == 0 || lastPainted == static_cast<int>(nodes) - 1,
              "last painted row " + std::to_string(lastPainted));

  // Speed: the full client paint against FillRect + ExtTextOutW per visible
  // cell into the same kind of DIB.
  // The three are measured in turn, round after round, so that a busy
  // machine slows each of them alike; the medians are compared.
  const int runs = 31;
  paintAt(0);  // warm the caches
  HFONT font = t.Font().Handle();
  // Makes its own capture just as paintAt does, so that cost is in both measurements. It draws as
  // many rows as fit the client, however few nodes the tree has.
  auto baselinePaint = [&] {
    testkit::Capture capture(w, h);
    HDC dc = capture.DC();
    HGDIOBJ old = ::SelectObject(dc, font);
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
    // Must match the column widths set in Scene, or the two paints cover different areas.
    const int widths[] = {250, 120, 200};
    wchar_t text[64];
    for (int r = 0; r < rows; ++r) {
      int x = 0;
      for (int c = 0; c < 3; ++c) {
        RECT cell{x, r * rowHeight, x + widths[c], (r + 1) * rowHeight};
        ::FillRect(dc, &cell, white);
        const int len = std::swprintf(text, 64, L"Program entry %d", r);
        ::ExtTextOutW(dc, cell.left + 4, cell.top + 2, ETO_CLIPPED, &cell, text, static_cast<UINT>(len), nullptr);
        x += widths[c];
      }
    }
    ::DeleteObject(white);
    ::SelectObject(dc, old);
  };
  std::vector<double> tops, bottoms, baselines;
  for (int i = 0; i < runs; ++i) {
    // With one run, MedianSeconds is a plain stopwatch; the real median is taken after the loop.
    tops.push_back(MedianSeconds(1, [&] { paintAt(0); }));
    bottoms.push_back(MedianSeconds(1, [&] { paintAt(bottomOffset); }));
    baselines.push_back(MedianSeconds(1, baselinePaint));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double top = median(tops), bottom = median(bottoms), baseline = median(baselines);
  char line[128];
  // The ratios are only printed and don't affect the exit code. A top paint of 3 ms against a
  // baseline of 2 ms prints 1.50; a zero divisor prints 0.00.
  std::snprintf(line, sizeof line, "paint_ratio %.2f\nbottom_ratio %.2f\n", baseline > 0 ? top / baseline : 0.0,
                top > 0 ? bottom / top : 0.0);
  ConsoleOut(line);
  return report.ok ? kExitDone : kExitError;
}

// Named keys of --keys as virtual-key codes; 0 for an unknown name.
WORD KeyCode(const std::wstring& name) {
  // Names must match exactly, case included. Next and Prior are Page Down and Page Up.
  static const struct {
    const wchar_t* name;
    WORD code;
  } keys[] = {{L"Down", VK_DOWN}, {L"Up", VK_UP},       {L"End", VK_END},          {L"Home", VK_HOME},
              {L"Next", VK_NEXT}, {L"Prior", VK_PRIOR}, {L"Space", VK_SPACE},      {L"Right", VK_RIGHT},
              {L"Left", VK_LEFT}, {L"Add", VK_ADD},     {L"Subtract", VK_SUBTRACT}};
  for (const auto& k : keys)
    if (name == k.name) return k.code;
  return 0;
}

// Zero means that nothing is waiting and nothing has arrived since the last look at the queue.
bool QueueIdle() { return ::GetQueueStatus(QS_ALLINPUT) == 0; }

// Paints once, plays the keys, paints again and only then prints the ready line, so its offset and
// the picture on screen both show the effect of the keys.
int Show(uint32_t nodes, uint32_t holdMs, const std::vector<WORD>& keys) {
  Scene s(nodes);
  ::RedrawWindow(s.Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  testkit::PumpUntil([&] { return s.painted > 0; });
  if (!keys.empty()) {
    // Posted so that the keys pass through the message queue and QueueIdle can tell when they are
    // used up. The long value of the key up marks a key that was down and is being released.
    for (WORD k : keys) {
      ::PostMessageW(s.Wnd(), WM_KEYDOWN, k, 1);
      ::PostMessageW(s.Wnd(), WM_KEYUP, k, 0xC0000001);
    }
    testkit::PumpUntil(QueueIdle);
    // Taken before the redraw, because RDW_UPDATENOW can paint inside the call itself and that
    // paint must count.
    const int before = s.painted;
    ::RedrawWindow(s.Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    testkit::PumpUntil([&] { return s.painted > before && QueueIdle(); });
  }
  POINT origin{0, 0};
  ::ClientToScreen(s.Wnd(), &origin);
  RECT client;
  ::GetClientRect(s.Wnd(), &client);
  char line[200];
  std::snprintf(line, sizeof line, "ready client=%ld,%ld,%ld,%ld header=%d row=%u offset_y=%d\n", origin.x, origin.y,
                client.right, client.bottom, s.tree->Header().Height(), s.tree->DefaultNodeHeight(), s.tree->OffsetY);
  ConsoleOut(line);
  // Flushed so that a program reading the output gets the ready line while the window is still up.
  std::fflush(stdout);
  const ULONGLONG end = ::GetTickCount64() + holdMs;
  // Pumping instead of sleeping keeps the window painting and answering messages during the hold.
  testkit::PumpUntil([&] { return ::GetTickCount64() >= end; }, holdMs + 1000);
  return kExitDone;
}

// The scene's input by messages, as a user would give it.
int SelfTestInput(uint32_t nodes) {
  // Messages are sent, so each step can read its result at once. The steps build on each other:
  // Space acts on the row that Down reached, and the sort comes after the steps that expect the
  // original order.
  Scene s(nodes);
  Report report;
  TStringTreeList& t = *s.tree;
  HWND w = s.Wnd();
  const int row = static_cast<int>(t.DefaultNodeHeight());
  // The casts keep the low 16 bits, which lets negative screen coordinates pass through the
  // message intact.
  auto at = [](int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); };
  auto click = [&](int x, int y) {
    ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
    ::SendMessageW(w, WM_LBUTTONUP, 0, at(x, y));
  };
  auto key = [&](WORD k) {
    ::SendMessageW(w, WM_KEYDOWN, k, 1);
    ::SendMessageW(w, WM_KEYUP, k, 0xC0000001);
  };
  // A missing node gives the largest value, 4294967295, which no node of the scene has as its
  // number.
  auto id = [&](PTreeNode n) { return n ? *t.GetNodeDataAs<uint32_t>(n) : UINT32_MAX; };
  // Counts from the top of the tree, not of the view, and walks afresh on each call, so it follows
  // a changed order. Past the last row it gives null.
  auto visibleRow = [&](int i) {
    PTreeNode n = t.GetFirstVisible();
    while (n && i-- > 0) n = t.GetNextVisible(n);
    return n;
  };
  // The steps below reach down to row 6, so a tiny scene is refused at the start instead of
  // failing in odd places.
  if (nodes < 10) {
    report.Step("nodes", false, "the input steps need at least 10 nodes");
    return kExitError;
  }

  // Row 0 has two children behind its button (x 9..17 with the root shown).
  PTreeNode first = t.GetFirstNode();
  click(13, row / 2);
  // Opening the first node adds its two children to the visible rows: 100000 becomes 100002.
  const bool opened = t.IsNodeExpanded(first) && t.VisibleCount() == nodes + 2;
  click(13, row / 2);
  report.Step("expand_collapse", opened && !t.IsNodeExpanded(first) && t.VisibleCount() == nodes,
              opened ? "did not collapse" : "did not expand");

  // A click on a caption selects its row; Down moves on.
  const int label = 18 + 4 + 18 + 10;  // indent, margin, check box, into the text
  // With the tree scrolled to the top, row i has its middle at i * row + row / 2; rows of 18 put
  // row 4 at 81.
  click(label, 4 * row + row / 2);
  const bool clicked = t.FocusedNode() == visibleRow(4) && t.SelectedCount() == 1 && t.IsNodeSelected(visibleRow(4));
  key(VK_DOWN);
  report.Step("select", clicked && t.FocusedNode() == visibleRow(5) && t.SelectedCount() == 1,
              "focus on row " + std::to_string(id(t.FocusedNode())));

  // Space on the focused node and a click on another row's box.
  PTreeNode focused = t.FocusedNode();
  // The expected state is asked of the tree, starting from the state before the key, so the step
  // holds whether the box began checked or not.
  const TCheckState before = t.GetNodeCheckState(focused);
  key(VK_SPACE);
  const bool spaced = t.GetNodeCheckState(focused) == t.NextCheckStateFor(ctCheckBox, before);
  PTreeNode six = visibleRow(6);
  const TCheckState sixBefore = t.GetNodeCheckState(six);
  // 18 for the indent, 4 for the margin and 8 into the box make x = 30.
  click(18 + 4 + 8, 6 * row + row / 2);
  report.Step("check", spaced && t.GetNodeCheckState(six) == t.NextCheckStateFor(ctCheckBox, sixBefore),
              spaced ? "the box click did not toggle" : "Space did not toggle");

  // Typed text finds its node.
  t.IncrementalSearch = isAll;
  // Aims at the middle of the tree, far from the focused row: 100000 nodes give "Program entry
  // 50000".
  const std::wstring wanted = L"Program entry " + std::to_wstring(nodes / 2);
  for (wchar_t c : wanted) {
    ::SendMessageW(w, WM_KEYDOWN, 'P', 1);
    ::SendMessageW(w, WM_CHAR, c, 1);
  }
  const std::wstring found = t.FocusedNode() ? t.GetNodeText(t.FocusedNode(), 0) : L"";
  report.Step("search", found.compare(0, wanted.size(), wanted) == 0, "focus on " + WideToUtf8(found));
  ::SendMessageW(w, WM_CANCELMODE, 0, 0);

  // Scroll bar commands, the thumb beyond 16 bits included.
  const int ch = t.ClientHeight();
  // The lowest offset, zero or negative. It is kept in 64 bits like the full range, which outgrows
  // 16-bit scroll positions quickly: 100000 rows of 18 are 1800000 pixels.
  const int64_t bottom = std::min<int64_t>(0, ch - t.FullRangeY());
  ::SendMessageW(w, WM_VSCROLL, SB_BOTTOM, 0);
  const bool atBottom = t.OffsetY == bottom;
  ::SendMessageW(w, WM_VSCROLL, SB_TOP, 0);
  const bool atTop = t.OffsetY == 0;
  ::SendMessageW(w, WM_VSCROLL, SB_LINEDOWN, 0);
  // A line step stops at the bottom: with an increment of 20 and only 12 pixels left, the offset
  // is -12. With nothing to scroll the step passes.
  const bool lineDown = bottom == 0 || t.OffsetY == -std::min<int64_t>(t.ScrollBarOptions.VerticalIncrement, -bottom);
  report.Step("scroll", atBottom && atTop && lineDown,
              "offset " + std::to_string(t.OffsetY) + ", bottom " + std::to_string(bottom));

  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  t.SetScrollOffsetY(0);
  ::SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), at(100, 100));
  // The all-ones setting means a page per notch, taken here as the client height. Otherwise 3
  // lines of 18 pixels make 54, so the offset should be -54 unless the bottom comes first.
  const int64_t wheelStep = lines == 0xFFFFFFFFu ? ch : int64_t{lines} * row;
  report.Step("wheel", t.OffsetY == std::max<int64_t>(-wheelStep, bottom), "offset " + std::to_string(t.OffsetY));

  // Clicks on the Size caption sort ascending, then descending.
  t.SetScrollOffsetY(0);
  // x = 310 is the middle of the Size column, which spans 250 to 370. y is negative because the
  // header lies above the client; a height of 20 gives -10.
  POINT caption{250 + 60, -t.Header().Height() / 2};
  ::ClientToScreen(w, &caption);
  // Non-client mouse messages carry screen coordinates, which is why the point was converted
  // first.
  auto headerClick = [&] {
    ::SendMessageW(w, WM_NCLBUTTONDOWN, HTBORDER, at(caption.x, caption.y));
    ::SendMessageW(w, WM_NCLBUTTONUP, HTBORDER, at(caption.x, caption.y));
  };
  // Looks at the first 200 visible rows at most. Equal neighbours pass, since sizes repeat from id
  // 100000 on, and the starting value accepts any first row.
  auto ordered = [&](bool ascending) {
    uint32_t last = ascending ? 0 : UINT32_MAX;
    int n = 0;
    for (PTreeNode p = t.GetFirstVisible(); p && n < 200; p = t.GetNextVisible(p), ++n) {
      const uint32_t size = SizeOf(id(p));
      if (ascending ? size < last : size > last) return false;
      last = size;
    }
    return true;
  };
  headerClick();
  // Must be read before the second click, which turns the order round.
  const bool ascending = t.Header().SortColumn() == 1 && t.Header().SortDirection() == sdAscending && ordered(true);
  headerClick();
  report.Step("sort", ascending && t.Header().SortDirection() == sdDescending && ordered(false),
              ascending ? "second click did not turn the order" : "first click did not sort ascending");

  // In a multi-select list a band dragged over rows 2 to 5 selects them.
  t.SelectionOptions |= toMultiSelect;
  // Back to the top, so that the row positions used for the drag match rows 2 to 5.
  t.SetScrollOffsetY(0);
  ::SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at(600, 2 * row + row / 2));  // right of every column
  ::SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, at(60, 5 * row + row / 2));
  // Read while the button is still down, since releasing it ends the drawing.
  const bool drawing = t.InState(tsDrawSelecting);
  ::SendMessageW(w, WM_LBUTTONUP, 0, at(60, 5 * row + row / 2));
  // Exactly four also shows that whatever was selected before the drag is no longer part of the
  // selection.
  bool banded = t.SelectedCount() == 4;
  for (int i = 2; i <= 5; ++i) banded = banded && t.IsNodeSelected(visibleRow(i));
  report.Step("band", drawing && banded && !t.RubberBandActive(),
              std::string(drawing ? "" : "no band drawn; ") + std::to_string(t.SelectedCount()) + " selected");
  return report.ok ? kExitDone : kExitError;
}

// Ten digits at most keep the sum far inside 64 bits, so the range check comes safely after the
// loop: 4294967295 passes and 4294967296 fails. On failure out is left untouched.
bool ParseCount(const std::wstring& text, uint32_t& out) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    v = v * 10 + static_cast<uint64_t>(c - L'0');
  }
  if (v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// Checks the arguments completely before it starts a command, so a usage error never opens a
// window or touches the clipboard.
int Run(const std::vector<std::wstring>& args) {
  if (args.empty()) return UsageError(kDriver, "no command given");
  const std::wstring& command = args[0];
  if (command == L"--clip-copy" || command == L"--clip-paste") {
    if (args.size() < 2) return UsageError(kDriver, WideToUtf8(command) + " needs TREE.json");
    uint32_t hold = 0;
    for (size_t i = 2; i < args.size(); ++i) {
      // Only --clip-copy knows --hold-ms; after --clip-paste it is reported as unknown.
      if (args[i] != L"--hold-ms" || command != L"--clip-copy") return UnknownCommand(kDriver, args[i]);
      if (i + 1 >= args.size() || !ParseCount(args[i + 1], hold)) return UsageError(kDriver, "--hold-ms needs a count");
      // Steps over the value just read, so that it isn't taken for an option.
      ++i;
    }
    return command == L"--clip-copy" ? ClipCopy(kDriver, args[1], hold) : ClipPaste(kDriver, args[1]);
  }
  if (command == L"--selftest=periphery") {
    if (args.size() > 2) return UnknownCommand(kDriver, args[2]);
    // Stays empty when no group is named; a name must be one of kPeripheryGroups.
    std::string group;
    if (args.size() == 2) {
      group = WideToUtf8(args[1]);
      if (std::find(std::begin(kPeripheryGroups), std::end(kPeripheryGroups), group) == std::end(kPeripheryGroups))
        return UnknownCommand(kDriver, args[1]);
    }
    return SelfTestPeriphery(group);
  }
  if (command != L"--selftest=paint" && command != L"--selftest=input" && command != L"--show")
    return UnknownCommand(kDriver, command);
  const bool show = command == L"--show";
  uint32_t nodes = 100000, hold = 6000;
  std::vector<WORD> keys;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    // --hold-ms and --keys count only with --show, so the self tests refuse them as unknown.
    const bool isNodes = a == L"--nodes", isHold = a == L"--hold-ms" && show, isKeys = a == L"--keys" && show;
    if (!isNodes && !isHold && !isKeys) return UnknownCommand(kDriver, a);
    if (i + 1 >= args.size()) return UsageError(kDriver, "a value must follow " + WideToUtf8(a));
    const std::wstring& value = args[++i];
    if (isKeys) {
      // Splits the value at its commas. In "Down,,Up" the second name is empty, which KeyCode
      // doesn't know, so the whole command is refused. A second --keys adds to the first.
      size_t from = 0;
      for (;;) {
        const size_t comma = value.find(L',', from);
        const std::wstring name = value.substr(from, comma == std::wstring::npos ? std::wstring::npos : comma - from);
        const WORD code = KeyCode(name);
        if (!code) return UsageError(kDriver, "not a key: " + WideToUtf8(name));
        keys.push_back(code);
        if (comma == std::wstring::npos) break;
        from = comma + 1;
      }
      continue;
    }
    uint32_t v;
    // v is set only when ParseCount succeeds, and the test stops there otherwise. The limit of
    // 10000000 holds for nodes alone, not for the hold time.
    if (!ParseCount(value, v) || (isNodes && v > 10000000u))
      return UsageError(kDriver, "not a count: " + WideToUtf8(value));
    (isNodes ? nodes : hold) = v;
  }
  if (show) return Show(nodes, hold, keys);
  return command == L"--selftest=input" ? SelfTestInput(nodes) : SelfTestPaint(nodes);
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Run)
