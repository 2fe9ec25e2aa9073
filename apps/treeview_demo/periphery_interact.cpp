// The periphery self test's interaction cases: in-place editing, hints and
// the draw tree.
#include <windows.h>
#include <string>

#include "apps/treeview_demo/periphery_selftest.h"
#include "framework/hint_manager.h"
#include "testkit/gui_wait.h"
#include "testkit/tree_form.h"
#include "treeview/win/draw_tree_list.h"
#include "treeview/win/string_edit_link.h"
#include "treeview/win/tree_list_hint.h"
using namespace treeview;

namespace apps {

namespace {

const std::wstring kLongText = L"A text far too long to fit into its column of 120 pixels";

// One column of 120 pixels; row 0 short, row 1 long; tooltips.
struct TooltipForm : testkit::TreeForm<> {
  // The handler picks the text by node Index, so with two root nodes row 1 gets the long text and
  // row 0 the short one, both in the same 120 pixel column. The cases can then compare two rows
  // that differ in nothing but their text.
  TooltipForm() : TreeForm(300, 200) {
    tree->Header().Columns().Add()->SetWidth(120);
    tree->OnGetText = [](TCustomStringTreeList&, TGetTextEvent& e) {
      e.cellText = e.node->Index == 1 ? kLongText : L"ok";
    };
    tree->SetRootNodeCount(2);
    tree->ShowHint = true;
    tree->HintMode = hmTooltip;
    tree->HintAnimation = hatNone;
    Show();
    tree->SetFocus();
  }
  // Calls HintShow directly with a hand-filled request, so no mouse movement or hint delay is
  // involved, and returns its answer. The row must be 0 or 1, because the search ends with a null
  // node for a larger one. x is taken as given, while y is the middle of the row's display
  // rectangle.
  bool AskAt(uint32_t row, int x, THintInfo& info) {
    PTreeNode n = tree->GetFirstNode();
    while (n && n->Index != row) n = n->NextSibling;
    const RECT r = tree->GetNodeDisplayRect(n, ColumnNone, false);
    // Resetting the caller's struct keeps the text and data of an earlier question from being
    // taken for the answer to this one.
    info = THintInfo{};
    info.HintControl = tree.get();
    info.CursorPos = {x, (r.top + r.bottom) / 2};
    info.CursorRect = tree->ClientRect();
    return tree->HintShow(info);
  }
};

bool TooltipOnlyOverCutOffText(std::string& detail) {
  TooltipForm f;
  THintInfo info;
  if (f.AskAt(0, 30, info)) return detail = "a tooltip over a text that fits", false;
  if (!f.AskAt(1, 40, info)) return detail = "no tooltip over a cut-off text", false;
  // HintData is an untyped pointer, so this cast relies on the tree having put a TTLHintData
  // behind it in the call just made.
  const auto* data = static_cast<TTLHintData*>(info.HintData);
  if (!data || data->HintNode != f.tree->GetFirstNode()->NextSibling) return detail = "wrong node", false;
  return true;
}

bool HintStaysOnTheDesktop(std::string& detail) {
  TooltipForm f;
  HintManager().CancelHint();
  HintManager().HintPause = 20;
  THintInfo info;
  f.AskAt(1, 40, info);
  TTreeListHintWindow w;
  // The hint is measured first and then shifted by the work area's right and bottom edges less 10
  // and 5 pixels. A rectangle starting at 0,0 thus begins just inside the bottom right corner, and
  // anything larger than 10 by 5 pixels would hang over the edge unless ActivateHint moves it.
  RECT r = w.CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  const RECT work = Screen().WorkArea();
  ::OffsetRect(&r, work.right - 10, work.bottom - 5);
  w.ActivateHint(r, info.HintStr, info.HintData);
  RECT shown;
  ::GetWindowRect(w.Handle(), &shown);
  f.tree->CancelHint();
  if (shown.right > work.right || shown.bottom > work.bottom || shown.left < work.left || shown.top < work.top)
    return detail = "the hint left the desktop", false;
  // The window has to be moved back as a whole: one narrowed to fit the work area would pass the
  // check above but fail here.
  if (shown.right - shown.left != r.right - r.left) return detail = "the hint changed its size", false;
  return true;
}

// One column, three rows whose texts an edit changes.
struct EditForm : testkit::TreeForm<> {
  // Indexed by node Index, which works because the form has exactly three root nodes and no
  // children.
  std::wstring texts[3] = {L"alpha", L"beta", L"gamma"};
  // Counts the OnNewText calls, so a case can tell that nothing was committed even where the text
  // would look unchanged.
  int newTexts = 0;
  EditForm() : TreeForm(300, 200) {
    tree->Header().Columns().Add()->SetWidth(200);
    tree->MiscOptions |= toEditable;
    tree->OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) { e.cellText = texts[e.node->Index]; };
    tree->OnNewText = [this](TCustomStringTreeList&, TNewTextEvent& e) {
      texts[e.node->Index] = e.newText;
      ++newTexts;
    };
    tree->SetRootNodeCount(3);
    Show();
    tree->SetFocus();
  }
  // F2 on a row; the editor's window, or null when no edit started.
  HWND EditRow(uint32_t row) {
    PTreeNode n = tree->GetFirstNode();
    while (n && n->Index != row) n = n->NextSibling;
    // F2 acts on the focused node, so the focus moves first. SendMessage returns only after the
    // tree has handled the key, which is why the edit link can be read straight afterwards.
    tree->SetFocusedNode(n);
    ::SendMessageW(tree->Handle(), WM_KEYDOWN, VK_F2, 1);
    // The cast gives null both for a missing link and for one of another type. HandleAllocated is
    // asked before Handle, so an editor without a window also counts as no edit.
    auto link = std::dynamic_pointer_cast<TStringEditLink>(tree->EditLink());
    return link && link->Edit()->HandleAllocated() ? link->Edit()->Handle() : nullptr;
  }
};

// The node starts as "beta" and must end up as exactly the typed text, so the first character has
// to replace the old content rather than add to it.
bool EditReturnKeepsAUnicodeText(std::string& detail) {
  EditForm f;
  HWND ed = f.EditRow(1);
  if (!ed) return detail = "F2 opened no editor", false;
  const std::wstring typed = L"\u0416\u00eb \u6f22 \u20ac";
  // Every character here fits in one UTF-16 unit, so one WM_CHAR per wchar_t is enough and no
  // surrogate pairs have to be sent.
  for (wchar_t c : typed) ::SendMessageW(ed, WM_CHAR, c, 1);
  ::SendMessageW(ed, WM_KEYDOWN, VK_RETURN, 1);
  if (f.tree->EditingActive()) return detail = "Return did not end the edit", false;
  if (f.texts[1] != typed) return detail = "the node did not get the typed text", false;
  return true;
}

bool EditEscapeKeepsTheNode(std::string& detail) {
  EditForm f;
  HWND ed = f.EditRow(0);
  if (!ed) return detail = "F2 opened no editor", false;
  ::SendMessageW(ed, WM_CHAR, L'z', 1);
  ::SendMessageW(ed, WM_KEYDOWN, VK_ESCAPE, 1);
  if (f.tree->EditingActive()) return detail = "Escape did not end the edit", false;
  // Both conditions are needed: the text shows that the typed z was dropped, and the zero count
  // shows that OnNewText was not even called.
  if (f.texts[0] != L"alpha" || f.newTexts != 0) return detail = "Escape changed the node", false;
  return true;
}

// Each refusal gets its own form, so the read-only flag of the first cannot be what stops the edit
// in the second. The inner block destroys the first form before the second is created.
bool EditRefusedByAReadOnlyTreeOrTheHandler(std::string& detail) {
  {
    EditForm f;
    f.tree->MiscOptions |= toReadOnly;
    if (f.EditRow(0) || f.tree->EditingActive()) return detail = "a read-only tree started an edit", false;
  }
  EditForm f;
  f.tree->OnEditing = [](TBaseTreeList&, TEditingEvent& e) { e.allowed = false; };
  if (f.EditRow(0) || f.tree->EditingActive()) return detail = "a refusing OnEditing started an edit", false;
  return true;
}

// No draw or measure handler is set, so the node has no content of its own and its text rectangle
// shrinks to the left and right margins.
bool BareDrawTree(std::string& detail) {
  testkit::TreeForm<TCustomDrawTreeList> f(200, 100);
  f.tree->SetRootNodeCount(1);
  f.tree->ShowHint = true;
  f.tree->HintMode = hmHint;
  f.Show();
  f.tree->SetFocus();
  PTreeNode n = f.tree->GetFirstNode();
  const RECT text = f.tree->GetCellTextRect(n, ColumnNone);
  if (text.right - text.left != 2 * f.tree->TextMargin()) return detail = "node width is not 2 x TextMargin", false;
  THintInfo info;
  info.HintControl = f.tree.get();
  // The point lies one pixel inside the text rectangle, so the missing hint cannot be put down to
  // the cursor being beside the node.
  info.CursorPos = {text.left + 1, (text.top + text.bottom) / 2};
  if (f.tree->HintShow(info)) return detail = "a hint without OnMeasureHint", false;
  return true;
}

}  // namespace

void AddInteractionCases(PeripheryCases& cases) {
  cases.push_back({"edit: Return keeps a non-ASCII text", EditReturnKeepsAUnicodeText});
  cases.push_back({"edit: Escape keeps the node", EditEscapeKeepsTheNode});
  cases.push_back({"edit: read-only tree or refusing OnEditing", EditRefusedByAReadOnlyTreeOrTheHandler});
  cases.push_back({"hint: tooltip only over cut-off text", TooltipOnlyOverCutOffText});
  cases.push_back({"hint: kept on the desktop", HintStaysOnTheDesktop});
  cases.push_back({"draw tree: bare width and no hint", BareDrawTree});
}

}  // namespace apps
