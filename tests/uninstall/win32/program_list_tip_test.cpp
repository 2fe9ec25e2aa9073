// The installed-programs list's hover tip under Xvfb, with real mouse
// input on the test's own desktop: a right-click menu puts it away.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>

#include "framework/form.h"
#include "framework/menus.h"
#include "testkit/gui_wait.h"
#include "testkit/real_input.h"
#include "uninstall/forms/program_list_tree.h"
using namespace treeview;
using namespace uninstall;

namespace {

// A visible tooltip window of this thread ("" when none shows).
HWND ShownTip() {
  // Enumerating this thread's top-level windows reaches tooltips, which are popups and not
  // children of the form. Hidden ones are passed over, and the first visible one ends the search.
  HWND found = nullptr;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND w, LPARAM out) -> BOOL {
        wchar_t cls[64] = {};
        ::GetClassNameW(w, cls, 64);
        if (_wcsicmp(cls, L"tooltips_class32") == 0 && ::IsWindowVisible(w)) {
          *reinterpret_cast<HWND*>(out) = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// What the timer saw while the menu was open.
struct MenuSeen {
  bool menuOpen = false;
  bool tipShown = false;
} g_seen;

// A thread timer's callback, so it also runs inside the menu's own message loop, while the test's
// code is held up. Ticks before a menu is visible change nothing; the first that sees one stops
// the timer, so the look is taken once.
void CALLBACK LookUnderTheMenu(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = ::FindWindowW(L"#32768", nullptr);
  if (!menu || !::IsWindowVisible(menu)) return;
  ::KillTimer(nullptr, id);
  g_seen.menuOpen = true;
  g_seen.tipShown = ShownTip() != nullptr;
  // Pressed only after the tip was looked for, since Escape closes the menu and ends its loop.
  testkit::KeyPress(VK_ESCAPE);
}

}  // namespace

TEST(ProgramListTip, ARightClickMenuPutsTheHoverTipAway) {
  testkit::UseOwnDesktop();
  TForm form;
  form.SetCaption(L"Programs");
  form.SetBounds(120, 120, 420, 300);
  TTreeListCreateArgs args;
  args.parent = &form.Client();
  args.align = TAlign::alClient;
  TProgramListTree* tree = TProgramListTree::Create(args);
  tree->Header().Columns().Add()->SetWidth(380);
  tree->OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) { e.cellText = L"Harrowgate Sketch"; };
  tree->SetRootNodeCount(4);
  tree->OnItemHint = [](TProgramListTree&, TItemHintEvent& e) { e.hint = L"Publisher: Harrowgate"; };
  TPopupMenu menu;
  menu.Items().Add(L"Uninstall", [](TMenuItem&) {});
  tree->OnMouseUp = [&menu](TControl& sender, TMouseEvent& e) {
    if (e.button != TMouseButton::mbRight) return;
    // The event's point is relative to the control, while the menu is placed in screen
    // coordinates.
    const POINT at = sender.ClientToScreen({e.x, e.y});
    menu.Popup(at.x, at.y);
  };
  form.Show();
  ASSERT_TRUE(testkit::PumpUntil([&] { return ::IsWindowVisible(form.Handle()) != FALSE; }));

  // The mouse rests on a row until its tip shows.
  const POINT row = testkit::ClientToScreenPoint(tree->Handle(), 60, 10);
  ASSERT_EQ(testkit::ReachProblemAt(tree->Handle(), row), "");
  // Starting 8 pixels to the left makes the next move a real one, even if the pointer already lay
  // on the row.
  testkit::MouseMoveTo(POINT{row.x - 8, row.y});
  testkit::MouseMoveTo(row);
  ASSERT_TRUE(testkit::PumpUntil([] { return ShownTip() != nullptr; }, 8000)) << "no hover tip";
  EXPECT_EQ(tree->ShownHint(), L"Publisher: Harrowgate");

  g_seen = {};
  // Set before the click, as the menu's loop may hold the test until it closes. Without a window
  // the system picks the id, hence the kept return value.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, LookUnderTheMenu);
  testkit::MouseClickAt(row, testkit::MouseButton::Right);
  ASSERT_TRUE(testkit::PumpUntil([] { return g_seen.menuOpen; }, 8000)) << "no menu";
  ::KillTimer(nullptr, timer);
  // Means something only because menuOpen was asserted first: tipShown is also false when no look
  // was taken.
  EXPECT_FALSE(g_seen.tipShown) << "the hover tip stayed up under the menu";
}
