// treeview_demo: the tree control in a window of its own, for outside
// checks. --selftest=paint drives a scene by messages and measures painting
// against a plain GDI baseline; --show keeps a known scene on screen for a
// screenshot.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/text.h"
#include "framework/form.h"
#include "testkit/gui_wait.h"
#include "treeview/win/string_tree_list.h"

namespace {

const DriverInfo kDriver{
    "treeview_demo",
    "usage: treeview_demo --selftest=paint [--nodes N]\n"
    "       treeview_demo --show [--nodes N] [--hold-ms T]\n"
    "  --selftest=paint  builds a scene of N top-level nodes (default 100000), checks its\n"
    "                    painting by messages and prints 'ok <step>' or 'FAIL <step>: <detail>',\n"
    "                    then paint_ratio and bottom_ratio; exit 0 when every check passed\n"
    "  --show            shows the scene at (0,0), 640x480, prints\n"
    "                    'ready client=<x>,<y>,<w>,<h> header=<px> row=<px> offset_y=<n>'\n"
    "                    after the first paint and keeps it up for T ms (default 6000)\n"};

constexpr COLORREF kSelection = RGB(51, 102, 204);
constexpr COLORREF kLines = RGB(192, 0, 192);

struct Scene {
  TForm form;
  std::unique_ptr<TStringTreeList> tree;
  int painted = 0;

  explicit Scene(uint32_t nodes) {
    form.SetBorderStyle(TFormBorderStyle::bsNone);
    form.SetCaption(L"treeview_demo");
    form.SetBounds(0, 0, 640, 480);
    TTreeListCreateArgs args;
    args.parent = &form.Client();
    args.align = TAlign::alClient;
    args.borderStyle = tbsNone;
    args.scrollBars = ssNone;
    tree = std::make_unique<TStringTreeList>();
    tree->ApplyCreateArgs(args);
    TStringTreeList& t = *tree;
    t.SetColor(clWhite);
    t.SetPaintOptions((t.PaintOptions & ~(toThemeAware | toUseBlendedSelection)) | toShowButtons | toShowTreeLines |
                      toShowRoot);
    t.SetMiscOptions(t.MiscOptions | toCheckSupport);
    t.SelectionOptions |= toFullRowSelect;
    t.Colors.SetColor(TTLColors::TreeLineColor, kLines);
    for (int i : {TTLColors::FocusedSelectionColor, TTLColors::FocusedSelectionBorderColor,
                  TTLColors::UnfocusedSelectionColor, TTLColors::UnfocusedSelectionBorderColor})
      t.Colors.SetColor(i, kSelection);
    auto& cols = t.Header().Columns();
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
    t.OnInitNode = [](TBaseTreeList* tl, PTreeNode, PTreeNode n, TTreeNodeInitStates&) {
      static_cast<TTreeListControl*>(tl)->SetNodeCheckType(n, ctCheckBox);
      if (n->Index % 3 == 1) n->CheckState = csCheckedNormal;
    };
    t.OnGetText = [](TTreeListControl*, PTreeNode n, TColumnIndex c, TVSTTextType, std::wstring& text) {
      wchar_t buf[64];
      if (c == 1)
        std::swprintf(buf, 64, L"%u KB", (n->Index * 37u) % 100000u);
      else if (c == 2)
        std::swprintf(buf, 64, L"2026-%02u-%02u 12:%02u", 1 + n->Index % 12, 1 + n->Index % 28, n->Index % 60);
      else
        std::swprintf(buf, 64, L"Program entry %u", n->Index);
      text = buf;
    };
    t.OnAfterPaint = [this](TTreeListControl*, TCanvas&) { ++painted; };
    t.SetRootNodeCount(nodes);
    PTreeNode first = t.GetFirstNode();
    if (first) {
      t.AddChildNode(first);
      t.AddChildNode(first);
      t.SetNodeExpanded(first, false);
    }
    // Visible row 2: focused and selected.
    PTreeNode row = t.GetFirstVisible();
    for (int i = 0; i < 2 && row; ++i) row = t.GetNextVisible(row);
    if (row) {
      t.SetFocusedNode(row);
      t.SetNodeSelected(row, true);
    }
    form.Show();
    testkit::PumpUntil([&] { return ::IsWindowVisible(t.Handle()) != FALSE; });
  }
  HWND Wnd() { return tree->Handle(); }
};

double Seconds() {
  LARGE_INTEGER f, c;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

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

int SelfTestPaint(uint32_t nodes) {
  Scene s(nodes);
  Report report;
  TStringTreeList& t = *s.tree;
  RECT client;
  ::GetClientRect(s.Wnd(), &client);
  const int w = client.right, h = client.bottom;

  // Events of one pass, in order.
  std::vector<std::string> log;
  t.OnBeforePaint = [&](TTreeListControl*, TCanvas&) { log.push_back("before"); };
  t.OnAfterCellPaint = [&](TTreeListControl*, TCanvas&, PTreeNode, TColumnIndex, const RECT&) { log.push_back("cell"); };
  t.OnAfterItemPaint = [&](TTreeListControl*, TCanvas&, PTreeNode, const RECT&) { log.push_back("row"); };
  auto shot = testkit::PrintClient(s.Wnd());
  const int rowHeight = static_cast<int>(t.DefaultNodeHeight());
  const int rows = (h + rowHeight - 1) / rowHeight;
  const size_t expectedEvents = 1 + static_cast<size_t>(std::min<uint32_t>(nodes, static_cast<uint32_t>(rows))) * 4;
  report.Step("paint_events", !log.empty() && log.front() == "before" && log.size() == expectedEvents,
              std::to_string(log.size()) + " events, expected " + std::to_string(expectedEvents));
  t.OnBeforePaint = nullptr;
  t.OnAfterCellPaint = nullptr;
  t.OnAfterItemPaint = nullptr;

  // Row 2 carries the selection; rows 1 and 3 do not.
  auto selectedShare = [&](int row) {
    const int y = row * rowHeight + rowHeight / 2;
    int n = 0;
    for (int x = 0; x < w; ++x) n += shot.At(x, y) == kSelection;
    return static_cast<double>(n) / w;
  };
  if (nodes >= 4) {
    report.Step("selection_row", selectedShare(2) >= 0.6, std::to_string(selectedShare(2)));
    report.Step("other_rows", selectedShare(1) < 0.05 && selectedShare(3) < 0.05,
                std::to_string(selectedShare(1)) + "/" + std::to_string(selectedShare(3)));
  }
  int lines = 0;
  for (int y = 0; y < std::min(h, rows * rowHeight); ++y)
    for (int x = 0; x < 18; ++x) lines += shot.At(x, y) == kLines;
  report.Step("tree_lines", nodes == 0 || lines > 0, "no line pixels in the indent strip");

  // The band sits above the client area.
  POINT origin{0, 0};
  ::ClientToScreen(s.Wnd(), &origin);
  RECT outer;
  ::GetWindowRect(s.Wnd(), &outer);
  report.Step("header_band", origin.y - outer.top == t.Header().Height(),
              std::to_string(origin.y - outer.top) + " px above the client");

  // The bottom of the tree paints its last rows.
  const int bottomOffset = -std::max(0, t.RangeY() - h);
  auto paintAt = [&](int offsetY) {
    t.SetOffsetXY(0, offsetY);
    testkit::Capture capture(w, h);
    ::SendMessageW(s.Wnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(capture.DC()), PRF_CLIENT);
  };
  int lastPainted = -1;
  t.OnAfterItemPaint = [&](TTreeListControl*, TCanvas&, PTreeNode n, const RECT&) {
    lastPainted = static_cast<int>(n->Index);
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
  auto baselinePaint = [&] {
    testkit::Capture capture(w, h);
    HDC dc = capture.DC();
    HGDIOBJ old = ::SelectObject(dc, font);
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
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
  std::snprintf(line, sizeof line, "paint_ratio %.2f\nbottom_ratio %.2f\n", baseline > 0 ? top / baseline : 0.0,
                top > 0 ? bottom / top : 0.0);
  ConsoleOut(line);
  return report.ok ? kExitDone : kExitError;
}

int Show(uint32_t nodes, uint32_t holdMs) {
  Scene s(nodes);
  ::RedrawWindow(s.Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  testkit::PumpUntil([&] { return s.painted > 0; });
  POINT origin{0, 0};
  ::ClientToScreen(s.Wnd(), &origin);
  RECT client;
  ::GetClientRect(s.Wnd(), &client);
  char line[200];
  std::snprintf(line, sizeof line, "ready client=%ld,%ld,%ld,%ld header=%d row=%u offset_y=%d\n", origin.x, origin.y,
                client.right, client.bottom, s.tree->Header().Height(), s.tree->DefaultNodeHeight(), s.tree->OffsetY);
  ConsoleOut(line);
  std::fflush(stdout);
  const ULONGLONG end = ::GetTickCount64() + holdMs;
  testkit::PumpUntil([&] { return ::GetTickCount64() >= end; }, holdMs + 1000);
  return kExitDone;
}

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

int Run(const std::vector<std::wstring>& args) {
  if (args.empty()) return UsageError(kDriver, "no command given");
  const std::wstring& command = args[0];
  if (command != L"--selftest=paint" && command != L"--show") return UnknownCommand(kDriver, command);
  uint32_t nodes = 100000, hold = 6000;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    const bool isNodes = a == L"--nodes", isHold = a == L"--hold-ms" && command == L"--show";
    if (!isNodes && !isHold) return UnknownCommand(kDriver, a);
    if (i + 1 >= args.size()) return UsageError(kDriver, "a number must follow " + WideToUtf8(a));
    uint32_t v;
    if (!ParseCount(args[++i], v) || (isNodes && v > 10000000u))
      return UsageError(kDriver, "not a count: " + WideToUtf8(args[i]));
    (isNodes ? nodes : hold) = v;
  }
  return command == L"--show" ? Show(nodes, hold) : SelfTestPaint(nodes);
}

}  // namespace

TW_DRIVER_MAIN_FOR(kDriver, Run)
