// In-place editing of the string tree under Wine: the editor that F2, a
// delayed click or EditNodeCell opens, what Return, Escape, focus loss and
// scrolling do with its text, and where it sits over its cell.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/treeview/win32/tree_scene.h"
#include "treeview/core/editor_bounds.h"
#include "treeview/win/string_edit_link.h"
using namespace treeview;

namespace {
using namespace treetest;

// Opens the in-place editor on a small string tree, types into it through window messages and
// checks the stored texts, the order of the events and the editor's window. EditScene keeps the
// texts in a vector that OnGetText reads and OnNewText writes, and it logs each new text, finished
// edit and cancelled edit. The tests open an editor by F2, by clicks or by EditNodeCell, then end
// it by a key, a focus change, a scroll or a deletion. The log tells a stored edit from an
// unchanged or a cancelled one.
struct EditScene : Scene {
  std::vector<std::wstring> texts{L"alpha", L"beta", L"gamma"};
  std::vector<std::wstring> log;

  explicit EditScene(int columns = 1, int width = 400) : Scene(columns, width, 200) {
    tree->MiscOptions |= toEditable;
    tree->OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) {
      // Column 0 and negative column indexes both read the row's text; higher columns get a
      // made-up one such as "c1".
      e.cellText = e.column <= 0 ? texts[e.node->Index] : L"c" + std::to_wstring(e.column);
    };
    // Writing to the vector here is what makes an edit stick, since the tree reads its texts back
    // from there.
    tree->OnNewText = [this](TCustomStringTreeList&, TNewTextEvent& e) {
      texts[e.node->Index] = e.newText;
      log.push_back(L"new " + e.newText);
    };
    tree->OnEdited = [this](TBaseTreeList&, PTreeNode n, TColumnIndex c) {
      log.push_back(L"edited " + std::to_wstring(n->Index) + L" " + std::to_wstring(c));
    };
    tree->OnEditCancelled = [this](TBaseTreeList&, TColumnIndex c) {
      log.push_back(L"cancelled " + std::to_wstring(c));
    };
    tree->SetRootNodeCount(3);
    tree->SetFocus();
  }
  // Walks the top-level siblings; the result is null when no row has that index.
  PTreeNode Row(uint32_t i) {
    PTreeNode n = tree->GetFirstNode();
    while (n && n->Index != i) n = n->NextSibling;
    return n;
  }
  // Null when nothing is being edited, or when the link is not a string editor's.
  TTLEdit* Editor() {
    auto link = std::dynamic_pointer_cast<TStringEditLink>(tree->EditLink());
    return link ? link->Edit() : nullptr;
  }
  HWND EditorWnd() {
    TTLEdit* e = Editor();
    return e && e->HandleAllocated() ? e->Handle() : nullptr;
  }
  // The window rectangle is in screen coordinates and is mapped to the tree's client as two
  // points, which makes it comparable with column bounds. It needs an open editor.
  RECT EditorRect() {
    RECT r{};
    ::GetWindowRect(EditorWnd(), &r);
    ::MapWindowPoints(nullptr, Wnd(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // Sends one message per UTF-16 unit, so a character outside the BMP arrives as two messages, a
  // surrogate pair.
  void Type(HWND w, const std::wstring& text) {
    for (wchar_t c : text) ::SendMessageW(w, WM_CHAR, c, 1);
  }
  void Click(int x, int y, UINT down = WM_LBUTTONDOWN) {
    ::SendMessageW(Wnd(), down, MK_LBUTTON, At(x, y));
    ::SendMessageW(Wnd(), WM_LBUTTONUP, 0, At(x, y));
  }
  // Three pixels inside the text's left edge and halfway down the row, so that a click there hits
  // the label.
  POINT LabelOf(uint32_t row, TColumnIndex column = 0) {
    const RECT r = tree->GetCellTextRect(Row(row), column);
    return {r.left + 3, (r.top + r.bottom) / 2};
  }
  // Focuses a row and opens its editor by F2.
  HWND EditByKey(uint32_t row) {
    tree->SetFocusedNode(Row(row));
    Key(Wnd(), VK_F2);
    return EditorWnd();
  }
};

TEST(TreeEdit, F2TypingAUnicodeTextAndReturnChangesTheNode) {
  EditScene s;
  testkit::ShotOnFailure shot(s.Wnd(), L"tree_edit_unicode");
  HWND ed = s.EditByKey(1);
  ASSERT_NE(ed, nullptr);
  EXPECT_TRUE(s.tree->EditingActive());
  EXPECT_TRUE(::IsWindowVisible(ed));
  EXPECT_EQ(::GetFocus(), ed);
  EXPECT_EQ(s.Editor()->EditText(), L"beta");
  // The whole text is selected: typing replaces it. Cyrillic, CJK, the
  // euro sign and a character outside the BMP, none of one code page.
  const std::wstring typed = L"Жёлтый 漢字 € \U0001F600";
  s.Type(ed, typed);
  Key(ed, VK_RETURN);
  EXPECT_FALSE(s.tree->EditingActive());
  EXPECT_EQ(s.texts[1], typed);
  // The new text is reported before the end of the edit, and each exactly once.
  EXPECT_EQ(s.log, (std::vector<std::wstring>{L"new " + typed, L"edited 1 0"}));
  EXPECT_EQ(::GetFocus(), s.Wnd());
  // The editor frees itself once its release request is handled.
  EXPECT_TRUE(testkit::PumpUntil([&] { return !::IsWindow(ed); }));
}

TEST(TreeEdit, EscapeKeepsTheTextAndAnUnchangedReturnStoresNothing) {
  EditScene s;
  HWND ed = s.EditByKey(0);
  ASSERT_NE(ed, nullptr);
  s.Type(ed, L"zzz");
  Key(ed, VK_ESCAPE);
  EXPECT_FALSE(s.tree->EditingActive());
  EXPECT_EQ(s.texts[0], L"alpha");
  EXPECT_EQ(s.log, (std::vector<std::wstring>{L"cancelled 0"}));

  s.log.clear();
  ed = s.EditByKey(0);
  ASSERT_NE(ed, nullptr);
  Key(ed, VK_RETURN);
  // Return on an unchanged text finishes the edit without calling OnNewText.
  EXPECT_EQ(s.log, (std::vector<std::wstring>{L"edited 0 0"}));
}

TEST(TreeEdit, SingleLineKeysStayInTheEditorTabAndEscapeCharactersAreSwallowed) {
  EditScene s;
  HWND ed = s.EditByKey(2);
  ASSERT_NE(ed, nullptr);
  // The arrow keys must not move the tree's focus to another row, which would end the edit.
  Key(ed, VK_UP);
  Key(ed, VK_DOWN);
  s.Type(ed, L"\t\x1b");
  EXPECT_TRUE(s.tree->EditingActive());
  // Neither character replaced the selected text.
  EXPECT_EQ(s.Editor()->EditText(), L"gamma");
  Key(ed, VK_RETURN);
  EXPECT_EQ(s.texts[2], L"gamma");
}

TEST(TreeEdit, NoEditorWhereTheTreeOrTheHandlerRefuses) {
  // The setters are plain function pointers, so their lambdas capture nothing and reach the tree
  // through the scene passed in.
  struct Case {
    const char* what;
    void (*set)(EditScene&);
  } cases[] = {
      {"read-only", [](EditScene& s) { s.tree->MiscOptions |= toReadOnly; }},
      {"not editable", [](EditScene& s) { s.tree->MiscOptions &= ~toEditable; }},
      {"OnEditing refuses",
       [](EditScene& s) { s.tree->OnEditing = [](TBaseTreeList&, TEditingEvent& e) { e.allowed = false; }; }},
      {"disabled node", [](EditScene& s) { s.Row(1)->Include(nsDisabled); }},
  };
  for (const Case& c : cases) {
    // Each refusal gets its own scene, so that one setting cannot hide another.
    EditScene s;
    s.tree->EditDelay = 1;
    c.set(s);
    EXPECT_EQ(s.EditByKey(1), nullptr) << c.what;
    // Two clicks on the label: the second would arm a delayed edit.
    const POINT p = s.LabelOf(1);
    s.Click(p.x, p.y);
    s.Click(p.x, p.y);
    EXPECT_FALSE(s.tree->InState(tsEditPending) && s.tree->EditingActive()) << c.what;
    EXPECT_FALSE(s.tree->EditingActive()) << c.what;
    EXPECT_FALSE(s.tree->EditLink()) << c.what;
  }
}

TEST(TreeEdit, ASecondClickOnTheFocusedLabelEditsAfterTheDelayADoubleClickDoesNot) {
  EditScene s;
  s.tree->EditDelay = 30;
  const POINT p = s.LabelOf(1);
  s.Click(p.x, p.y);
  EXPECT_FALSE(s.tree->InState(tsEditPending)) << "the first click only selects";
  s.Click(p.x, p.y);
  ASSERT_TRUE(s.tree->InState(tsEditPending));
  // The second half of a double click drops the pending edit.
  s.Click(p.x, p.y, WM_LBUTTONDBLCLK);
  EXPECT_FALSE(s.tree->InState(tsEditPending));
  EXPECT_FALSE(s.tree->EditingActive());
  // A click on another row disarms as well.
  s.Click(p.x, p.y);
  ASSERT_TRUE(s.tree->InState(tsEditPending));
  // Only the button's release is sent to row 2, and that already disarms the edit.
  const POINT q = s.LabelOf(2);
  ::SendMessageW(s.Wnd(), WM_LBUTTONUP, 0, At(q.x, q.y));
  EXPECT_FALSE(s.tree->InState(tsEditPending));

  s.Click(p.x, p.y);
  // The delay passes only while messages are handled, hence the pump.
  ASSERT_TRUE(testkit::PumpUntil([&] { return s.tree->EditingActive(); }));
  EXPECT_EQ(s.tree->EditNode(), s.Row(1));
  // A press in the tree ends the edit, keeping the text.
  ::SendMessageW(s.EditorWnd(), WM_CHAR, L'X', 1);
  // "X" alone is left because the editor opens with its whole text selected, so the first
  // character typed replaced "beta".
  s.Click(p.x, s.LabelOf(0).y);
  EXPECT_FALSE(s.tree->EditingActive());
  EXPECT_EQ(s.texts[1], L"X");
}

TEST(TreeEdit, LeavingTheEditorKeepsTheTextOnlyWithAutoAccept) {
  for (bool accept : {true, false}) {
    EditScene s;
    // The scene relies on the option being on by default; only the second pass removes it.
    if (!accept) s.tree->StringOptions &= ~toAutoAcceptEditChange;
    HWND ed = s.EditByKey(0);
    ASSERT_NE(ed, nullptr);
    s.Type(ed, L"left");
    s.tree->SetFocus();
    EXPECT_FALSE(s.tree->EditingActive()) << accept;
    EXPECT_EQ(s.texts[0], accept ? L"left" : L"alpha");
    EXPECT_EQ(s.log.back(), accept ? L"edited 0 0" : L"cancelled 0");
  }
}

TEST(TreeEdit, ScrollingByHandEndsTheEdit) {
  EditScene s;
  // The vector has to grow before the node count does, because OnGetText indexes it without a
  // check.
  s.texts.resize(60, L"row");
  s.tree->SetRootNodeCount(60);
  HWND ed = s.EditByKey(0);
  ASSERT_NE(ed, nullptr);
  s.Type(ed, L"scrolled");
  ::SendMessageW(s.Wnd(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_FALSE(s.tree->EditingActive());
  EXPECT_EQ(s.texts[0], L"scrolled");
}

TEST(TreeEdit, TheEditorFollowsItsColumnAndStaysInTheClient) {
  EditScene s(2, 300);
  testkit::ShotOnFailure shot(s.Wnd(), L"tree_edit_bounds");
  // Lets a column other than the first take the focus, as an edit in column 1 needs.
  s.tree->SelectionOptions |= toExtendedFocus;
  ASSERT_TRUE(s.tree->EditNodeCell(s.Row(0), 1));
  EXPECT_EQ(s.Editor()->EditText(), L"c1");
  RECT before = s.EditorRect();
  int left, right;
  s.tree->Header().Columns().GetColumnBounds(1, left, right);
  EXPECT_GE(before.left, left);
  EXPECT_LE(before.right, right);
  EXPECT_GE(before.right - before.left, MinEditorWidth);
  // The column before it grows: the editor moves with its cell.
  s.tree->Header().Columns()[0]->SetWidth(180);
  RECT after = s.EditorRect();
  // The first column grows to 180, and the editor moves by exactly the 30 pixels gained.
  EXPECT_EQ(after.left - before.left, 30);
  // Its column shrinks to nothing: the editor keeps its minimum width.
  s.tree->Header().Columns()[1]->SetWidth(0);
  after = s.EditorRect();
  EXPECT_EQ(after.right - after.left, MinEditorWidth);
  // Pushed past the client's right edge: clipped there.
  s.tree->Header().Columns()[0]->SetWidth(290);
  // Column 1 now starts at 290 in a window 300 wide, so about ten pixels are left. Clipping may go
  // below the minimum width here, but the rectangle must not turn inside out.
  after = s.EditorRect();
  EXPECT_LE(after.right, s.tree->ClientWidth());
  EXPECT_GE(after.right, after.left);
  Key(s.EditorWnd(), VK_RETURN);
  // The edit lived through all the resizing and still ends normally, for column 1.
  EXPECT_EQ(s.log.back(), L"edited 0 1");
}

TEST(TreeEdit, DeletingTheEditedNodeOrTheTreeWhileEditingIsSafe) {
  {
    EditScene s;
    HWND ed = s.EditByKey(1);
    ASSERT_NE(ed, nullptr);
    s.Type(ed, L"gone");
    s.tree->DeleteNode(s.Row(1));
    EXPECT_FALSE(s.tree->EditingActive());
    // Deleting the node cancels the edit: "gone" is not stored, and the event carries the column
    // only.
    EXPECT_EQ(s.log, (std::vector<std::wstring>{L"cancelled 0"}));
    EXPECT_FALSE(::IsWindowVisible(ed));
    EXPECT_TRUE(testkit::PumpUntil([&] { return !::IsWindow(ed); }));
  }
  {
    // A handler deletes the node while its text is stored.
    EditScene s;
    // Replaces the scene's own handler, so no "new" entry is logged. The node is gone before the
    // tree can report a finished edit, and the edit ends as cancelled.
    s.tree->OnNewText = [&s](TCustomStringTreeList& t, TNewTextEvent& e) { t.DeleteNode(e.node); };
    HWND ed = s.EditByKey(2);
    s.Type(ed, L"x");
    Key(ed, VK_RETURN);
    EXPECT_FALSE(s.tree->EditingActive());
    EXPECT_EQ(s.tree->GetRootNodeCount(), 2u);
    EXPECT_EQ(s.log, (std::vector<std::wstring>{L"cancelled 0"}));
  }
  // Declared outside the block, so that the handle can still be checked after the tree is
  // destroyed.
  HWND ed;
  {
    EditScene s;
    ed = s.EditByKey(0);
    ASSERT_NE(ed, nullptr);
    s.Type(ed, L"unsaved");
  }
  EXPECT_FALSE(::IsWindow(ed));
  testkit::PumpUntil([] { return true; });
}

}  // namespace
