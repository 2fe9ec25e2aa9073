// The edit state machine: when an edit may start (a click on the focused
// label after EditDelay, F2, EditNodeCell), how it ends (kept, dropped, or
// cut short because its node went away) and which events report it. The
// editor itself sits behind ITLEditLink.
#include <algorithm>
#include <utility>

#include "treeview/core/base_tree_list.h"

namespace treeview {

namespace {
constexpr int kAutoScrollTimer = 4;
}

// The event starts with the tree's own answer and the handler may turn it either way. StartEditing
// tests toReadOnly again, so a handler's yes opens no editor in a read-only tree.
bool TBaseTreeList::CanEditCell(PTreeNode Node, TColumnIndex Column) {
  TEditingEvent e{Node, Column, (MiscOptions & toEditable) && InputEnabled() && !(MiscOptions & toReadOnly)};
  if (OnEditing) OnEditing(*this, e);
  return e.allowed;
}

// True means an editor is open on return, which includes one that was already open on another
// cell; that one is left alone. With 3 columns, -1 to 2 pass the column check.
bool TBaseTreeList::EditNodeCell(PTreeNode Node, TColumnIndex Column) {
  if (!Node) TreeListAssert(L"Node must not be nil.");
  if (Column < ColumnNone || Column >= std::max(EditColumnCount(), 0))
    if (Column != ColumnNone) TreeListAssert(L"Column must be a valid column index (-1 if no header is shown).");
  if (InState(tsEditing) || (MiscOptions & toReadOnly)) return InState(tsEditing);
  // Focusing, the OnEditing handler and initialising can each run application code that deletes
  // the node, so the watch is asked after each one before Node is used again.
  TNodeWatch watch(*this, Node);
  SetFocusedNode(Node);
  if (watch.Gone() || FocusedNode() != Node) return false;
  if (!CanEditCell(Node, Column) || watch.Gone() || FocusedNode() != Node) return false;
  editColumn_ = Column;
  EnsureInit(Node);
  if (watch.Gone()) return false;
  StartEditing();
  return InState(tsEditing);
}

// With nothing to end the answer is true. A click still waiting for EditDelay is dropped and gives
// false, because no editor finished.
bool TBaseTreeList::EndNodeEdit() {
  if (InState(tsEditing | tsEditPending)) return CompleteEditing();
  return true;
}

bool TBaseTreeList::CancelNodeEdit() {
  if (InState(tsEditing | tsEditPending)) return AbortEditing();
  return true;
}

void TBaseTreeList::CreateEditLink(PTreeNode Node, TColumnIndex Column, TEditLinkRef& Link) {
  Link.reset();
  if (!OnCreateEditor) return;
  TCreateEditorEvent e{Node, Column, {}};
  OnCreateEditor(*this, e);
  if (!e.editLink) throw ETreeListError(L"Edit link must not be nil.", 2000);
  Link = std::move(e.editLink);
}

// Works on focusedNode_ and editColumn_, so callers set both first. It returns nothing: tsEditing
// tells whether an editor opened.
void TBaseTreeList::StartEditing() {
  if (InState(tsHint)) {
    CancelHint();
    DoStateChange(0, tsHint);
  }
  if (timerHost_) {
    timerHost_->StopTimer(kAutoScrollTimer);
    timerHost_->StopTimer(EditTimer);
  }
  DoStateChange(0, tsEditPending);
  PTreeNode node = focusedNode_;
  if (!node || node->Has(nsDisabled) || (MiscOptions & toReadOnly) || editLink_) return;
  TNodeWatch watch(*this, node);
  TEditLinkRef link;
  CreateEditLink(node, editColumn_, link);
  // The creating handler may have deleted the node, moved the focus or opened another edit. The
  // new link is then dropped before any edit field has changed.
  if (!link || watch.Gone() || focusedNode_ != node || editLink_) return;
  editLink_ = link;
  editNode_ = node;
  editNodeGone_ = false;
  DoStateChange(tsEditing);
  ScrollIntoView(node, SelectionOptions & toCenterScrollIntoView, !(AutoOptions & toDisableAutoscrollOnEdit));
  // Each step below may run the application's code, which may delete the
  // node: EditedNodeFreed then ends the edit and clears editNode_.
  if (editNode_ && link->PrepareEditing(*this, node, editColumn_) && editNode_ && InState(tsEditing)) {
    UpdateEditorBounds();
    InvalidateNode(node);
    if (!editNode_ || !link->BeginEditing()) DoStateChange(0, tsEditing);
  } else {
    DoStateChange(0, tsEditing);
  }
  // Releases the fields after a refusal, but only if they still belong to this link: nested code
  // may have ended this edit and begun another.
  if (!InState(tsEditing) && editLink_ == link) {
    editLink_.reset();
    editNode_ = nullptr;
  }
}

bool TBaseTreeList::CompleteEditing() {
  if (timerHost_) timerHost_->StopTimer(EditTimer);
  bool result = false;
  if (InState(tsEditing) && editLink_) {
    // The link may drop the tree's reference while it finishes.
    TEditLinkRef link = editLink_;
    // While this is set, EditedNodeFreed only records the loss of the node, so the edit is not
    // aborted from inside FinishEditing. It must be cleared on a throw too, or later node
    // deletions would no longer end the edit.
    finishing_ = true;
    try {
      result = link->FinishEditing();
    } catch (...) {
      finishing_ = false;
      DoStateChange(0, tsEditPending);
      throw;
    }
    finishing_ = false;
    // A link that answers false keeps its edit open. Otherwise the fields are copied and cleared
    // before the event, so that a handler finds no edit running and may start a new one.
    if (result && InState(tsEditing)) {
      const PTreeNode node = editNode_;
      const bool gone = editNodeGone_;
      const TColumnIndex column = editColumn_;
      DoStateChange(0, tsEditing);
      editLink_.reset();
      editNode_ = nullptr;
      if (gone) {
        // The node went away while its text was stored: nothing was edited.
        if (OnEditCancelled) OnEditCancelled(*this, column);
      } else if (OnEdited) {
        OnEdited(*this, node, column);
      }
    }
  }
  DoStateChange(0, tsEditPending);
  return result;
}

bool TBaseTreeList::AbortEditing() {
  if (timerHost_) timerHost_->StopTimer(EditTimer);
  DoStateChange(0, tsEditPending);
  if (!InState(tsEditing) || !editLink_) return false;
  TEditLinkRef link = editLink_;
  // Cancelling may end the edit through a nested call; the second state test then keeps
  // OnEditCancelled from being raised twice.
  if (!link->CancelEditing() || !InState(tsEditing)) return false;
  const TColumnIndex column = editColumn_;
  DoStateChange(0, tsEditing);
  editLink_.reset();
  editNode_ = nullptr;
  if (OnEditCancelled) OnEditCancelled(*this, column);
  return true;
}

void TBaseTreeList::EditedNodeFreed() {
  editNode_ = nullptr;
  editNodeGone_ = true;
  if (finishing_ || !InState(tsEditing)) return;
  if (AbortEditing() || !InState(tsEditing)) return;
  // The link would not cancel, but its node is gone: the edit ends anyway.
  const TColumnIndex column = editColumn_;
  DoStateChange(0, tsEditing);
  editLink_.reset();
  if (OnEditCancelled) OnEditCancelled(*this, column);
}

bool TBaseTreeList::EditPressed() {
  if (InState(tsEditPending)) DropPendingEdit();
  if (InState(tsEditing)) return CompleteEditing();
  return true;
}

void TBaseTreeList::DropPendingEdit() {
  if (timerHost_) timerHost_->StopTimer(EditTimer);
  DoStateChange(0, tsEditPending);
}

void TBaseTreeList::EditReleased(PTreeNode HitNode, bool OnItem, TColumnIndex HitColumn) {
  if (!InState(tsEditPending)) return;
  if (HitNode && OnItem && HitNode == focusedNode_) {
    TNodeWatch watch(*this, HitNode);
    if (CanEditCell(HitNode, HitColumn) && !watch.Gone() && HitNode == focusedNode_ && InState(tsEditPending)) {
      editColumn_ = focusedColumn_;
      if (timerHost_) {
        // tsEditPending stays set while the timer runs, so a new press or CancelNodeEdit can still
        // call the edit off.
        timerHost_->StartTimer(EditTimer, EditDelay);
        return;
      }
      // Without timers the delay has nothing to run on.
      StartEditing();
      return;
    }
  }
  DropPendingEdit();
}

// True says the edit was allowed, not that an editor opened: StartEditing may still give up.
bool TBaseTreeList::EditFocusedByKey() {
  PTreeNode node = focusedNode_;
  if (!node) return false;
  TNodeWatch watch(*this, node);
  if (!CanEditCell(node, focusedColumn_) || watch.Gone() || node != focusedNode_) return false;
  editColumn_ = focusedColumn_;
  StartEditing();
  return true;
}

}  // namespace treeview
