// The periphery self test's drag and drop cases. Drags start with the
// tree's own mouse messages; the system drag loop is replaced by one that
// makes the calls the system would make (enter, moves, then drop, leave or
// cancel) on the target tree's drop target, so every step below the loop
// runs as it does on screen (testkit/drag_loop.h).
#include <windows.h>
#include <ole2.h>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "apps/treeview_demo/clip_tree.h"
#include "apps/treeview_demo/periphery_selftest.h"
#include "base/text.h"
#include "framework/drop_target.h"
#include "testkit/drag_loop.h"
#include "testkit/gui_wait.h"
#include "treeview/win/tree_data_object.h"
using namespace base;
using namespace treeview;

namespace apps {

namespace {

bool Expect(bool ok, std::string& detail, const std::string& what) {
  if (!ok && detail.empty()) detail = what;
  return ok;
}

struct Ole {
  HRESULT r = ::OleInitialize(nullptr);
  ~Ole() {
    if (SUCCEEDED(r)) ::OleUninitialize();
  }
};

// A, with children A1 and A2; B; C; D; and rows R0.. to fill the view.
std::string Json(int extraRows) {
  std::string nodes = R"({"cells":["A"],"children":[{"cells":["A1"]},{"cells":["A2"]}]},)"
                      R"({"cells":["B"]},{"cells":["C"]},{"cells":["D"]})";
  for (int i = 0; i < extraRows; ++i) nodes += R"(,{"cells":["R)" + std::to_string(i) + R"("]})";
  return R"({"nodes":[)" + nodes + "]}";
}

// A tree on a form of its own at (Left, 0), ready to drag and take drops.
struct DragTree : ClipTree {
  std::vector<std::string> events;
  explicit DragTree(int left, int extraRows = 0) {
    TTreeJson json;
    std::string error;
    ParseTreeJson(Json(extraRows), json, error);
    Fill(json);
    form.SetBounds(left, 0, 300, 200);
    tree->DragMode = dmAutomatic;
    tree->OnStartDrag = [this](TTreeListControl&) { events.push_back("start"); };
    tree->OnEndDrag = [this](TTreeListControl&, TEndDragEvent& e) {
      events.push_back("end " + std::to_string(e.effect));
    };
    Show();
  }
  // Accepts drops and inserts them where they land.
  void Accept() {
    tree->OnDragOver = [this](TTreeListControl&, TDragOverEvent& e) {
      static const char* states[] = {"enter", "leave", "over"};
      events.push_back(states[e.state]);
      e.accept = true;
    };
    tree->OnDragDrop = [this](TTreeListControl& t, TDragDropEvent& e) {
      events.push_back("drop " + std::to_string(e.effect));
      t.ProcessDrop(e.dataObject, t.DropTargetNode(), e.effect, AttachModeForDrop(e.mode));
    };
  }
  PTreeNode Node(const std::wstring& first) {
    for (PTreeNode n = tree->GetFirstNoInit(); n; n = tree->GetNextNoInit(n))
      if (Cells(n) && !Cells(n)->empty() && (*Cells(n))[0] == first) return n;
    return nullptr;
  }
  // A client point on the node's label (Dy from the row's middle), and
  // the same point on screen.
  POINT Label(PTreeNode n, int dy = 0) {
    const RECT r = tree->GetNodeDisplayRect(n, ColumnNone, true);
    return {r.left + 3, (r.top + r.bottom) / 2 + dy};
  }
  POINT Screen(POINT client) {
    ::ClientToScreen(Wnd(), &client);
    return client;
  }
  // A drag path over the labels of the nodes of these names, on screen.
  std::vector<POINT> Over(std::initializer_list<const wchar_t*> names) {
    std::vector<POINT> path;
    for (const wchar_t* name : names) path.push_back(Screen(Label(Node(name))));
    return path;
  }
  // A press on the node's label and a move past the threshold: the drag
  // runs inside the move. (The keys of the drag are the loop's: with the
  // press they would change the selection.)
  void DragFrom(PTreeNode n) {
    const POINT p = Label(n);
    ::SendMessageW(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    ::SendMessageW(Wnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y + 12));
  }
};

using FakeLoop = testkit::FakeDragLoop;
using LoopScope = testkit::TDragLoopScope;
IDropTarget* TargetOf(DragTree& t) { return &t.tree->GetDragManager(); }

// A source tree `s` and, beside it, a target `t` that takes drops unless
// told otherwise; the nodes named are selected in the source.
struct TwoTrees {
  Ole ole;
  DragTree s{0};
  DragTree t;
  TwoTrees(std::initializer_list<const wchar_t*> selected, bool accepting = true, int targetRows = 0)
      : t(320, targetRows) {
    if (accepting) t.Accept();
    for (const wchar_t* name : selected) s.tree->SetNodeSelected(s.Node(name), true);
  }
};

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& e : v) s += (s.empty() ? "" : ",") + e;
  return s;
}

bool WithinTreeMovesOnce(std::string& detail) {
  Ole ole;
  DragTree t(0);
  t.Accept();
  PTreeNode a = t.Node(L"A"), c = t.Node(L"C"), d = t.Node(L"D");
  t.tree->SetNodeSelected(a, true);
  t.tree->SetNodeSelected(c, true);
  FakeLoop loop(TargetOf(t), t.Over({L"A", L"D"}));
  LoopScope scope(loop);
  t.DragFrom(a);
  // A and C went under D, each once; nothing was deleted afterwards.
  const std::string want = "0\tB\n0\tD\n1\tA\n2\tA1\n2\tA2\n1\tC\n";
  bool ok = Expect(t.Listing() == want, detail, "after the drag: " + Excerpt(t.Listing()));
  ok = Expect(Joined(t.events) == "start,enter,over,over,drop 2,end 0", detail, "events " + Joined(t.events)) && ok;
  ok = Expect(!t.tree->InState(tsOLEDragging | tsOLEDragPending) && t.tree->DragSelection().empty() &&
                  t.tree->DropTargetNode() == nullptr,
              detail, "drag state left behind") &&
       ok;
  // Onto its own child: refused, nothing moves.
  t.events.clear();
  t.tree->DeselectAll();
  t.tree->SetNodeSelected(d, true);
  t.tree->SetNodeExpanded(d, true);
  loop.path = t.Over({L"D", L"A"});
  t.DragFrom(d);
  ok = Expect(t.Listing() == want && loop.dropEffect == 0, detail,
              "a node went into its own subtree: " + Excerpt(t.Listing())) &&
       ok;
  ok = Expect(Joined(t.events) == "start,enter,over,leave,end 0", detail, "refused: events " + Joined(t.events)) && ok;
  return ok;
}

bool BetweenTreesCopyAndMove(std::string& detail) {
  TwoTrees two({L"A"});
  DragTree &s = two.s, &t = two.t;
  PTreeNode a = s.Node(L"A"), b = s.Node(L"B");
  FakeLoop loop(TargetOf(t), t.Over({L"B", L"D"}), MK_LBUTTON | MK_CONTROL);
  LoopScope scope(loop);
  std::vector<uint32_t> formats;
  TTreeListControl* seenSource = nullptr;
  auto inner = t.tree->OnDragDrop;
  t.tree->OnDragDrop = [&](TTreeListControl& tree, TDragDropEvent& e) {
    formats = e.formats;
    seenSource = e.source;
    inner(tree, e);
  };
  // Ctrl copies: the source keeps its nodes, the target has copies.
  s.DragFrom(a);
  const std::string source0 = "0\tA\n1\tA1\n1\tA2\n0\tB\n0\tC\n0\tD\n";
  bool ok = Expect(s.Listing() == source0, detail, "copy changed the source: " + Excerpt(s.Listing()));
  ok = Expect(t.Listing() == "0\tA\n1\tA1\n1\tA2\n0\tB\n0\tC\n0\tD\n1\tA\n2\tA1\n2\tA2\n", detail,
              "copy target: " + Excerpt(t.Listing())) &&
       ok;
  ok = Expect(seenSource == s.tree.get() && !formats.empty() && formats[0] == TreeClipboard().Numbers.TreeData, detail,
              "drop event: source or formats") &&
       ok;
  ok = Expect(loop.dropEffect == DROPEFFECT_COPY && t.copied == 1, detail, "copy effect or events") && ok;
  // Without keys another tree proposes a copy; Shift moves. A and B go
  // below C of the target, exactly once, and leave the source.
  s.tree->DeselectAll();
  s.tree->SetNodeSelected(a, true);
  s.tree->SetNodeSelected(b, true);
  const POINT below = t.Label(t.Node(L"C"), 6);
  loop.path = {t.Screen(below), t.Screen({1, below.y})};
  loop.keys = MK_LBUTTON | MK_SHIFT;
  s.events.clear();
  s.DragFrom(a);
  ok = Expect(s.Listing() == "0\tC\n0\tD\n", detail, "move left in the source: " + Excerpt(s.Listing())) && ok;
  ok = Expect(t.Listing() == "0\tA\n1\tA1\n1\tA2\n0\tB\n0\tC\n0\tA\n1\tA1\n1\tA2\n0\tB\n0\tD\n1\tA\n2\tA1\n2\tA2\n",
              detail, "move target: " + Excerpt(t.Listing())) &&
       ok;
  // The target moved them, so the source was told "none" and deleted nothing more.
  ok = Expect(Joined(s.events) == "start,end 0", detail, "source events " + Joined(s.events)) && ok;
  return ok;
}

bool RefusedAndCancelledDrops(std::string& detail) {
  TwoTrees two({L"A"}, false);  // t has no OnDragOver: it takes nothing
  DragTree &s = two.s, &t = two.t;
  int drops = 0;
  t.tree->OnDragDrop = [&](TTreeListControl&, TDragDropEvent&) { ++drops; };
  PTreeNode a = s.Node(L"A");
  FakeLoop loop(TargetOf(t), t.Over({L"B", L"C"}));
  LoopScope scope(loop);
  const std::string before = s.Listing();
  s.DragFrom(a);
  bool ok = Expect(drops == 0 && loop.dropEffect == 0, detail, "a tree without OnDragOver took a drop");
  ok = Expect(s.Listing() == before && t.Listing() == before, detail, "a refused drop changed a tree") && ok;
  // Escape cancels even where the target accepts.
  t.Accept();
  loop.escape = true;
  s.events.clear();
  s.DragFrom(a);
  ok = Expect(s.Listing() == before && t.Listing() == before, detail, "Escape did not cancel") && ok;
  ok = Expect(Joined(t.events) == "enter,over,leave" && Joined(s.events) == "start,end 0", detail,
              "cancel events " + Joined(t.events) + " / " + Joined(s.events)) &&
       ok;
  return ok;
}

bool DraggedNodeDeletedOnTheWay(std::string& detail) {
  TwoTrees two({L"A", L"C"});
  DragTree &s = two.s, &t = two.t;
  PTreeNode a = s.Node(L"A"), c = s.Node(L"C");
  FakeLoop loop(TargetOf(t), t.Over({L"B", L"D"}), MK_LBUTTON | MK_SHIFT);
  loop.during = [&](size_t) {
    if (a) s.tree->DeleteNode(std::exchange(a, nullptr));
  };
  LoopScope scope(loop);
  s.DragFrom(c);
  // Only C is left to move; A is gone, and nothing refers to it.
  bool ok = Expect(s.Listing() == "0\tB\n0\tD\n", detail, "source: " + Excerpt(s.Listing()));
  ok = Expect(t.Listing() == "0\tA\n1\tA1\n1\tA2\n0\tB\n0\tC\n0\tD\n1\tC\n", detail,
              "target: " + Excerpt(t.Listing())) &&
       ok;
  return ok;
}

bool ForeignAndDamagedData(std::string& detail) {
  Ole ole;
  DragTree t(0), other(320);
  t.Accept();
  std::vector<uint32_t> formats;
  bool processed = true;
  t.tree->OnDragDrop = [&](TTreeListControl& tree, TDragDropEvent& e) {
    formats = e.formats;
    processed = tree.ProcessDrop(e.dataObject, tree.DropTargetNode(), e.effect, AttachModeForDrop(e.mode));
  };
  IDropTarget* target = &t.tree->GetDragManager();
  const POINT p = t.Over({L"B"})[0];
  const std::string before = t.Listing();
  auto dropOn = [&](IDataObject* data) {
    DWORD e = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->DragEnter(data, MK_LBUTTON, POINTL{p.x, p.y}, &e);
    e = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->Drop(data, 0, POINTL{p.x, p.y}, &e);
  };
  // Files from the shell reach OnDragDrop but insert no nodes.
  auto* files = new fw::TFileDataObject({L"C:\\dropped.txt"});
  dropOn(files);
  files->Release();
  bool ok = Expect(!formats.empty() && formats[0] == CF_HDROP, detail, "CF_HDROP did not reach OnDragDrop");
  ok = Expect(!processed && t.Listing() == before, detail, "files inserted nodes") && ok;
  // Tree data whose length runs past its block: refused, nothing inserted.
  other.tree->SetNodeSelected(other.Node(L"A"), true);
  IDataObject* forged = other.tree->GetDragManager().ObtainDataObject();
  const uint8_t bytes[12] = {0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8};
  FORMATETC f{static_cast<CLIPFORMAT>(TreeClipboard().Numbers.TreeData), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = AllocTransferBlock(bytes, sizeof bytes);
  forged->SetData(&f, &m, TRUE);
  processed = true;
  dropOn(forged);  // Ctrl-less drag from another tree: a copy through the bytes
  forged->Release();
  ok = Expect(!processed && t.Listing() == before, detail, "forged tree data inserted: " + Excerpt(t.Listing())) && ok;
  return ok;
}

bool AutoScrollWhileDragging(std::string& detail) {
  TwoTrees two({L"B"}, true, 40);
  DragTree &s = two.s, &t = two.t;
  t.tree->AutoOptions |= toAutoScroll;
  t.tree->AutoScrollDelay = 0;
  t.tree->AutoScrollInterval = 20;
  const int bottom = t.tree->ClientHeight() - 4;
  int offsetAfterMove = 0;
  bool timerScrolled = false;
  FakeLoop loop(TargetOf(t), {t.Screen({40, 30}), t.Screen({40, bottom})});
  loop.path.push_back(loop.path.back());
  loop.during = [&](size_t i) {
    if (i != 2) return;
    offsetAfterMove = t.tree->OffsetY;
    // The cursor rests at the edge: the scroll timer goes on scrolling.
    timerScrolled = testkit::PumpUntil([&] { return t.tree->OffsetY < offsetAfterMove; }, 10000);
  };
  LoopScope scope(loop);
  s.DragFrom(s.Node(L"B"));
  bool ok = Expect(offsetAfterMove < 0, detail, "a drag over the bottom edge did not scroll");
  ok = Expect(timerScrolled, detail, "the scroll timer did not scroll while the cursor rested") && ok;
  ok = Expect(!t.tree->InState(tsScrolling | tsScrollPending), detail, "scrolling went on after the drop") && ok;
  return ok;
}

}  // namespace

void AddDragCases(PeripheryCases& cases) {
  cases.push_back({"drag_within_tree_moves_once", WithinTreeMovesOnce});
  cases.push_back({"drag_between_trees_copy_and_move", BetweenTreesCopyAndMove});
  cases.push_back({"drag_refused_and_cancelled", RefusedAndCancelledDrops});
  cases.push_back({"drag_node_deleted_on_the_way", DraggedNodeDeletedOnTheWay});
  cases.push_back({"drag_foreign_and_damaged_data", ForeignAndDamagedData});
  cases.push_back({"drag_autoscroll", AutoScrollWhileDragging});
}

}  // namespace apps
