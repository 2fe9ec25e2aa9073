// Drag and drop on the tree's window under Wine: the source's answers to
// the drag loop, the picture that follows the cursor, a closed parent that
// opens under a hovering drag, and a cut node painted ghosted until it is
// pasted. Drags start with the tree's own mouse messages and run through
// the stand-in drag loop of the test kit.
#include <windows.h>
#include <ole2.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "framework/drop_target.h"
#include "testkit/drag_loop.h"
#include "tests/treeview/win32/tree_scene.h"
#include "treeview/win/drag_image.h"
#include "treeview/win/drag_manager.h"
using namespace treeview;

namespace {
using namespace treetest;

struct OleScope {
  HRESULT r = ::OleInitialize(nullptr);
  ~OleScope() {
    if (SUCCEEDED(r)) ::OleUninitialize();
  }
};

// Rows named by their index; node 0 has two children and starts closed.
struct DragScene : Scene {
  DragScene() : Scene(0, 300, 200) {
    tree->SetRootNodeCount(4);
    tree->SetChildCount(tree->GetFirstChild(nullptr), 2);
    tree->DragMode = dmAutomatic;
    tree->OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) {
      e.cellText = L"Row " + std::to_wstring(e.node->Index);
    };
    tree->OnDragOver = [](TTreeListControl&, TDragOverEvent& e) { e.accept = true; };
  }
  PTreeNode Top(uint32_t i) {
    PTreeNode n = tree->GetFirstChild(nullptr);
    while (n && i--) n = n->NextSibling;
    return n;
  }
  POINT LabelOf(PTreeNode n) {
    const RECT r = tree->GetNodeDisplayRect(n, ColumnNone, true);
    return {r.left + 3, (r.top + r.bottom) / 2};
  }
  POINT ScreenOf(POINT p) {
    ::ClientToScreen(Wnd(), &p);
    return p;
  }
  void DragFrom(PTreeNode n) {
    const POINT p = LabelOf(n);
    ::SendMessageW(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
    ::SendMessageW(Wnd(), WM_MOUSEMOVE, MK_LBUTTON, At(p.x, p.y + 12));
  }
};

TEST(TreeDrag, SourceAnswersTheLoopByButtonsAndEscape) {
  DragScene s;
  IDropSource* source = &s.tree->GetDragManager();
  struct Case {
    BOOL escape;
    DWORD keys;
    HRESULT want;
  } cases[] = {
      {FALSE, MK_LBUTTON, S_OK},
      {FALSE, MK_RBUTTON | MK_CONTROL, S_OK},
      {FALSE, 0, DRAGDROP_S_DROP},
      {FALSE, MK_CONTROL, DRAGDROP_S_DROP},
      {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
      {FALSE, MK_LBUTTON | MK_RBUTTON, DRAGDROP_S_CANCEL},  // the second button cancels
  };
  for (const Case& c : cases) EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.want) << c.keys;
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_MOVE), DRAGDROP_S_USEDEFAULTCURSORS);
}

TEST(TreeDrag, PictureFollowsTheDragAndGoesWithIt) {
  OleScope ole;
  DragScene s;
  s.tree->SetNodeSelected(s.Top(1), true);
  const POINT a = s.ScreenOf(s.LabelOf(s.Top(2))), b{a.x + 7, a.y + 20};
  testkit::FakeDragLoop loop(&s.tree->GetDragManager(), {a, a, b, b});
  RECT first{}, second{};
  bool visible = false;
  HWND picture = nullptr;
  loop.during = [&](size_t i) {
    TTLDragImage* image = s.tree->DragImage();
    if (!image) return;
    if (i == 1) {
      visible = image->Visible() && ::IsWindowVisible(image->Window());
      picture = image->Window();
      ::GetWindowRect(picture, &first);
    } else if (i == 3) {
      ::GetWindowRect(picture, &second);
    }
  };
  testkit::TDragLoopScope scope(loop);
  s.DragFrom(s.Top(1));
  ASSERT_TRUE(visible) << "no picture over the tree while dragging";
  // DragWidth x DragHeight around the hot spot, and moved with the cursor.
  EXPECT_EQ(first.right - first.left, s.tree->DragWidth);
  EXPECT_EQ(first.bottom - first.top, s.tree->DragHeight);
  EXPECT_EQ(second.left - first.left, 7);
  EXPECT_EQ(second.top - first.top, 20);
  // The drag ended: the picture's window is gone.
  EXPECT_FALSE(::IsWindow(picture));
  EXPECT_FALSE(s.tree->DragImage()->Prepared());
  // No picture at all when the tree asks for none.
  s.tree->DragImageKind = diNoImage;
  bool any = true;
  loop.during = [&](size_t) { any = s.tree->DragImage()->Prepared(); };
  s.DragFrom(s.Top(1));
  EXPECT_FALSE(any);
}

TEST(TreeDrag, HoveringOpensAClosedParent) {
  OleScope ole;
  DragScene s;
  s.tree->AutoExpandDelay = 1;
  PTreeNode parent = s.Top(0);
  ASSERT_FALSE(s.tree->IsNodeExpanded(parent));
  s.tree->SetNodeSelected(s.Top(3), true);
  const POINT over = s.ScreenOf(s.LabelOf(parent));
  testkit::FakeDragLoop loop(&s.tree->GetDragManager(), {over, over, over});
  bool opened = false;
  loop.during = [&](size_t i) {
    if (i == 2) opened = testkit::PumpUntil([&] { return s.tree->IsNodeExpanded(parent); }, 30000);
  };
  loop.escape = true;
  testkit::TDragLoopScope scope(loop);
  s.DragFrom(s.Top(3));
  EXPECT_TRUE(opened);
}

// Dropped on another program (a plain drop target) as a move: the source
// deletes what it gave away, unless toAutoDeleteMovedNodes is off; a data
// object of OnCreateDataObject is what travels.
TEST(TreeDrag, MoveOutDeletesOnlyWithTheOptionAndCarriesTheOwnerData) {
  OleScope ole;
  DragScene s;
  auto* program = new fw::TDropTarget;
  std::vector<CLIPFORMAT> received;
  program->OnDragOver = [](fw::DragEvent& e) { e.effect = DROPEFFECT_MOVE; };
  program->OnDragDrop = [&](fw::DragEvent& e) { received = e.formats; };
  testkit::FakeDragLoop loop(program, {{5, 5}, {6, 6}});
  testkit::TDragLoopScope scope(loop);
  struct Case {
    bool autoDelete;
    uint32_t rootsAfter;
  } cases[] = {{false, 4}, {true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoDelete);
    s.tree->AutoOptions =
        c.autoDelete ? s.tree->AutoOptions | toAutoDeleteMovedNodes : s.tree->AutoOptions & ~toAutoDeleteMovedNodes;
    s.tree->DeselectAll();
    s.tree->SetNodeSelected(s.Top(2), true);
    s.DragFrom(s.Top(2));
    EXPECT_EQ(loop.dropEffect, static_cast<DWORD>(DROPEFFECT_MOVE));
    EXPECT_EQ(s.tree->GetRootNodeCount(), c.rootsAfter);
  }
  // The owner's data object travels instead of the tree's.
  s.tree->OnCreateDataObject = [](TTreeListControl&, TCreateDataObjectEvent& e) {
    e.dataObject = new fw::TFileDataObject({L"C:\\moved.txt"});
  };
  s.tree->AutoOptions &= ~toAutoDeleteMovedNodes;
  s.tree->SetNodeSelected(s.Top(0), true);
  received.clear();
  s.DragFrom(s.Top(0));
  EXPECT_EQ(received, (std::vector<CLIPFORMAT>{CF_HDROP}));
  program->Release();
}

// Every row's image is solid red: ghosted, it is mixed half and half with
// the white background.
TEST(TreeDrag, CutNodeGhostedUntilPasted) {
  OleScope ole;
  DragScene s;
  s.tree->SetPaintOptions(s.tree->PaintOptions | toGhostedIfUnfocused | toUseBlendedImages);
  TBitmap strip(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = strip.ScanLine(y) + 3 * x;
      p[0] = 0, p[1] = 0, p[2] = 255;
    }
  TImageList list(16, 16);
  list.AddMasked(strip, RGB(255, 0, 255));
  s.tree->SetImages(&list);
  s.tree->OnGetImageIndex = [](TTreeListControl&, TGetImageIndexEvent& e) {
    if (e.kind == ikNormal) e.imageIndex = 0;
  };
  s.tree->SetClipboardFormats({L"Tree List Data"});
  auto imageMiddle = [&](uint32_t row) {
    // Margin and one indent (the root's lines), then the 16-pixel image.
    const RECT r = s.tree->GetNodeDisplayRect(s.Top(row), ColumnNone, false);
    return s.Print().At(4 + 18 + 8, (r.top + r.bottom) / 2);
  };
  ASSERT_EQ(imageMiddle(1), RGB(255, 0, 0)) << "the image is not where the test looks";
  s.tree->SetNodeSelected(s.Top(1), true);
  s.tree->CutSelectionToClipboard();
  s.tree->DeselectAll();
  ASSERT_TRUE(s.tree->InState(tsCutPending));
  ASSERT_TRUE(s.Top(1)->Has(nsCutOrCopy));
  // Half way to the white background.
  EXPECT_EQ(imageMiddle(1), RGB(255, 127, 127)) << "a cut node is not ghosted";
  EXPECT_EQ(imageMiddle(2), RGB(255, 0, 0));
  // Pasted at the end of the root: the node moved, nothing is ghosted now.
  s.tree->SetFocusedNode(nullptr);
  ASSERT_TRUE(s.tree->PasteClipboard());
  EXPECT_FALSE(s.tree->InState(tsCutPending));
  EXPECT_EQ(imageMiddle(3), RGB(255, 0, 0));
  s.tree->SetImages(nullptr);
}

}  // namespace
