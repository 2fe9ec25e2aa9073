// The tree control's keyboard: navigation, the keys' own actions, and
// incremental search.
#include <algorithm>

#include "framework/shell_ui.h"
#include "treeview/core/key_navigation.h"
#include "treeview/win/tree_list_control.h"
#include "treeview/win/tree_list_timers.h"
using namespace base;

namespace treeview {

// ---- The keyboard's view of the window

class TTreeListControl::KeyView : public ITreeKeyView {
 public:
  // Gives NavigateByKey its sizes and scrolling without tying it to the control. WMKeyDown makes
  // one on the stack for each navigation key, so the reference must not be kept beyond that call.
  explicit KeyView(TTreeListControl& t) : t_(t) {}
  int ClientHeight() const override { return t_.ClientHeight(); }
  int ClientWidth() const override { return t_.ClientWidth(); }
  const TTreeListColumns* Columns() const override { return &t_.header_->Columns(); }
  // Offsets go down from zero as the view moves on, so a positive Delta moves back towards the
  // first row. The sum is made in 64 bits to avoid overflow.
  void ScrollRows(int Delta) override { t_.ApplyScrollOffset(t_.OffsetX, int64_t{t_.OffsetY} + Delta, sufAll); }
  void ScrollColumns(int Direction, bool Page) override {
    // A page is the whole client width: in a window 400 wide, Direction -1 takes OffsetX from 0 to
    // -400. A single step is the average width of the scrollable columns.
    const int step = Page ? t_.ClientWidth() : t_.header_->Columns().GetAverageScrollableWidth(t_.indent_);
    t_.ApplyScrollOffset(int64_t{t_.OffsetX} + int64_t{Direction} * step, t_.OffsetY, sufAll);
  }
  void ScrollToNode(PTreeNode Node, bool LeftEnd) override {
    t_.ScrollIntoView(Node, t_.SelectionOptions & toCenterScrollIntoView,
                      !(t_.AutoOptions & toDisableAutoscrollOnFocus));
    // The right end is asked for as the full RangeX, further than a filled window can scroll, so
    // this depends on ApplyScrollOffset to limit it. It runs after ScrollIntoView and so decides
    // the horizontal position.
    t_.ApplyScrollOffset(LeftEnd ? 0 : -int64_t{t_.RangeX()}, t_.OffsetY, sufAll);
  }

 private:
  TTreeListControl& t_;
};

// ---- Keyboard

void TTreeListControl::KeyDown(TKeyEvent& e) {
  // The base class goes first. A key it reports as handled, or has set to zero, gets no action
  // from the tree.
  TWinControl::KeyDown(e);
  if (e.handled || !e.key) return;
  if (WMKeyDown(e.key, e.shift)) e.handled = true;
}

bool TTreeListControl::WMKeyDown(WORD Key, TShiftState Shift) {
  // A handler may take the key or replace it. Everything below works with the replaced key and
  // shift state.
  if (OnKeyAction) {
    TKeyActionEvent e{{}, Key, Shift};
    OnKeyAction(*this, e);
    if (e.handled) return true;
    Key = e.charCode;
    Shift = e.shift;
  }
  // Any key but Space abandons a check box press that Space began and that KeyUp would have
  // applied.
  if (InState(tsKeyCheckPending) && Key != VK_SPACE) CancelCheckPress();

  // VK_PRIOR to VK_DOWN is one unbroken run: Page Up, Page Down, End, Home and the four arrows.
  const bool navigation = Key == VK_BACK || Key == VK_TAB || (Key >= VK_PRIOR && Key <= VK_DOWN);
  if (navigation) {
    // During a search Backspace edits the typed text. It is only marked here, and its WM_CHAR
    // carries it to SearchIncrementally.
    if (Key == VK_BACK && InState(tsIncrementalSearching)) {
      TBaseTreeList::DoStateChange(tsIncrementalSearchPending);
      return true;
    }
    unsigned shift = 0;
    if (Shift & ssShift) shift |= ksShift;
    if (Shift & ssCtrl) shift |= ksCtrl;
    if (Shift & ssAlt) shift |= ksAlt;
    KeyView view(*this);
    const bool handled = NavigateByKey(*this, view, Key, shift);
    // Moving away from a multiple selection can change many rows at once, so the whole window is
    // repainted.
    if (handled && SelectedCount() > 1) Invalidate();
    return handled;
  }

  // A key that types one of the numeric-pad operators acts like that key.
  WORD key = Key;
  // The mapping gives the character the key types without Shift, and the mask drops the dead-key
  // mark in the top bit. The main block's minus key thus acts like VK_SUBTRACT.
  if (key != VK_SPACE) {
    switch (::MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) & 0x7FFF) {
      case '*': key = VK_MULTIPLY; break;
      case '+': key = VK_ADD; break;
      case '-': key = VK_SUBTRACT; break;
      case '/': key = VK_DIVIDE; break;
      default: break;
    }
  }
  const bool ctrl = Shift & ssCtrl, shiftKey = Shift & ssShift, altKey = Shift & ssAlt;
  // While a search runs, the four operator keys are text to look for and not commands.
  const bool searching = InState(tsIncrementalSearching);
  PTreeNode focused = FocusedNode();
  // Searches for nothing itself. It marks the key so that the WM_CHAR that follows is taken as
  // search input.
  auto feedSearch = [&] {
    TBaseTreeList::DoStateChange(tsIncrementalSearchPending);
    return true;
  };
  switch (key) {
    case VK_ESCAPE:
      // Without a band, Escape counts as handled only if it cancelled an edit; otherwise it stays
      // free for others, such as a dialog's Cancel.
      if (!RubberBandActive()) return InState(tsEditing) && CancelNodeEdit();
      if (::GetCapture() == Handle()) ::ReleaseCapture();
      StopAutoScroll();
      EndBand();
      return true;
    case VK_SPACE:
      if ((MiscOptions & toCheckSupport) && focused && focused->CheckType != ctNone) {
        // Holding Space repeats the key press. The test keeps the repeats from starting over, and
        // they still count as handled.
        if (!InState(tsKeyCheckPending | tsMouseCheckPending)) BeginCheckPress(focused, true);
        return true;
      }
      return feedSearch();
    case VK_MULTIPLY:
      if (searching) return feedSearch();
      if (focused) FullExpand(focused);
      return true;
    case VK_ADD:
      if (searching) return feedSearch();
      // Ctrl with Shift expands the whole tree and Ctrl alone fits the columns. The plain key
      // expands the focused node; since ToggleNode works both ways, the test keeps it from
      // collapsing an open one. VK_SUBTRACT mirrors this.
      if (ctrl && shiftKey)
        FullExpand();
      else if (ctrl)
        AutoFitColumns(true, smaUseColumnOption);
      else if (focused && !IsNodeExpanded(focused))
        ToggleNode(focused);
      return true;
    case VK_SUBTRACT:
      if (searching) return feedSearch();
      if (ctrl && shiftKey)
        FullCollapse();
      else if (ctrl)
        RestoreColumnWidths();
      else if (focused && IsNodeExpanded(focused))
        ToggleNode(focused);
      return true;
    case VK_DIVIDE:
      if (searching) return feedSearch();
      if (focused) FullCollapse(focused);
      return true;
    default: break;
  }
  if (key == VK_APPS) {
    if (!focused) return false;
    const TColumnIndex column = FocusedColumn();
    RECT text = GetNodeDisplayRect(focused, column, true);
    const TColumnIndex main = header_->GetMainColumn();
    // A text wider than its column, or than the client area without one, is cut to that limit, so
    // the menu opens over the visible cell.
    const int limit = header_->Columns().IsValidColumn(column) ? header_->Columns()[column]->Width() : ClientWidth();
    fw::ClientDC screen;
    fw::MemDCHandle dc(::CreateCompatibleDC(screen.Get()));
    TCanvas canvas(dc.Get());
    canvas.Font().Assign(Font());
    // The menu opens at the middle of the text: a left edge of 100 and a measured width of 60 give
    // x 130, and a row from 40 to 58 gives y 49.
    const int width = std::min(FireGetNodeWidth(&canvas, focused, column < 0 ? main : column), limit);
    ShowNodePopup(focused, column, {text.left + width / 2, (text.top + text.bottom) / 2});
    return true;
  }
  if (key == VK_F2 && !ctrl && !shiftKey && !altKey) return EditFocusedByKey();
  if (key == VK_F1) {
    ShowHelp();
    return true;
  }
  if (ctrl && (key == 'A' || key == 0x61)) {
    SelectAllNodes(true);
    Invalidate();
    return true;
  }
  // Combinations with Alt or Ctrl and codes below the space are not text and stay unhandled.
  if (altKey || ctrl || key < 32) return false;
  return feedSearch();
}

void TTreeListControl::KeyUp(TKeyEvent& e) {
  TWinControl::KeyUp(e);
  if (e.handled) return;
  // Completes the press that WMKeyDown began for Space.
  if (e.key == VK_SPACE && InState(tsKeyCheckPending)) {
    // The press applies only while its node is still the focused one.
    EndCheckPress(FocusedNode());
    e.handled = true;
  }
}

void TTreeListControl::SearchIncrementally(wchar_t C) {
  // The time-out counts from the latest character, so the running timer is stopped and a new one
  // is started below when the search asks for it.
  if (HandleAllocated()) TWinControl::StopTimer(tree_timers::kSearch);
  // The settings are copied for each character, so a change made in mid-search counts from the
  // next one.
  searcher_.Mode = IncrementalSearch;
  searcher_.Direction = IncrementalSearchDirection;
  searcher_.Start = IncrementalSearchStart;
  // A handler, where there is one, replaces the built-in comparison entirely.
  searcher_.Compare = [this](PTreeNode n, const std::wstring& text) {
    if (!OnIncrementalSearch) return CompareSearchText(n, text);
    TIncrementalSearchEvent e{n, text};
    OnIncrementalSearch(*this, e);
    return e.result;
  };
  const TSearchOutcome out = searcher_.Search(*this, C);
  if (out.Beep) fw::Beep(0);
  if (out.RestartTimer && HandleAllocated()) {
    TTreeListControl* tree = this;
    // A time-out of 0 is raised to 1. The timer works once: its callback stops it, forgets the
    // typed text and leaves the searching state, after which the operator keys are commands again.
    TWinControl::StartTimer(tree_timers::kSearch, std::max(1u, IncrementalSearchTimeout), [tree] {
      tree->TWinControl::StopTimer(tree_timers::kSearch);
      tree->searcher_.Reset();
      tree->TBaseTreeList::DoStateChange(0, tsIncrementalSearching);
    });
  }
}

void TTreeListControl::StopInputTimers() {
  // Only timers are stopped here. Callers that abandon a search must reset searcher_ and clear the
  // states themselves, as the loss of focus does.
  if (!HandleAllocated()) return;
  for (UINT_PTR id : {tree_timers::kExpand, UINT_PTR{TBaseTreeList::EditTimer}, tree_timers::kHeaderHover,
                      tree_timers::kScroll, tree_timers::kSearch})
    TWinControl::StopTimer(id);
}

}  // namespace treeview
