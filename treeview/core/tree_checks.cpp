// The check-box machine: user and code changes, tristate propagation in both
// directions, radio groups and the pressed form shown while a button or Space
// is held.
#include "treeview/core/base_tree_list.h"

namespace treeview {

namespace {

// Only these two types take part in tristate propagation; radio buttons and plain buttons are
// passed over in both directions.
bool IsBox(uint8_t type) { return type == ctCheckBox || type == ctTriStateCheckBox; }
bool IsCheckedForm(uint8_t state) { return state == csCheckedNormal || state == csCheckedPressed; }
// The pressed form differs from the normal one in the lowest bit only, so pressing and releasing
// keep the state underneath.
TCheckState PressedForm(uint8_t state) { return static_cast<TCheckState>(state | 1u); }
TCheckState NormalForm(uint8_t state) { return static_cast<TCheckState>(state & ~1u); }

}  // namespace

TCheckState TBaseTreeList::NextCheckStateFor(TCheckType Type, TCheckState State) const {
  switch (Type) {
    case ctCheckBox:
    // A mixed box becomes checked; a click on a box never leads to mixed.
    case ctTriStateCheckBox: return State == csCheckedNormal ? csUncheckedNormal : csCheckedNormal;
    case ctRadioButton: return csCheckedNormal;
    case ctButton: return csUncheckedNormal;
    default: return csMixedNormal;
  }
}

// Asks whether a change may happen. The handler may put another state into the event, and NewState
// takes it over, so callers must go on with NewState and not with the value they asked for.
// Without a handler the change is allowed, but a read-only tree refuses before asking.
bool TBaseTreeList::FireChecking(PTreeNode Node, TCheckState& NewState) {
  if (MiscOptions & toReadOnly) return false;
  TCheckingEvent e{Node, NewState};
  if (!OnChecking) return true;
  TNodeWatch watch(*this, Node);
  OnChecking(*this, e);
  NewState = e.newState;
  // A node its handler deleted changes no more.
  return e.allowed && !watch.Gone();
}

void TBaseTreeList::FireChecked(PTreeNode Node) {
  if (OnChecked) OnChecked(*this, Node);
  AccessibleStateChanged();
}

void TBaseTreeList::FireCheckClick(PTreeNode Node, TCheckState NewState) {
  const uint8_t before = Node->CheckState;
  TNodeWatch watch(*this, Node);
  ChangeCheckState(Node, NewState);
  if (watch.Gone()) return;
  // Reported whenever the node's state changed, even when a parent further up
  // refused to follow: handlers that count checked nodes must see every change.
  if (Node->CheckState != before) FireChecked(Node);
}

// An equal value returns before any event, which also ends propagation at nodes that already have
// the wanted state.
void TBaseTreeList::SetNodeCheckState(PTreeNode Node, TCheckState Value) {
  if (!Node || IsRoot(Node) || Node->CheckState == Value || Node->Has(nsDisabled)) return;
  if (FireChecking(Node, Value)) FireCheckClick(Node, Value);
}

void TBaseTreeList::SetNodeCheckType(PTreeNode Node, TCheckType Value) {
  if (!Node || IsRoot(Node) || Node->CheckType == Value || (MiscOptions & toReadOnly)) return;
  Node->CheckType = Value;
  // A new type starts unchecked, set directly without events. Only the state then taken over from
  // a tristate parent goes through the handlers.
  Node->CheckState = csUncheckedNormal;
  if ((AutoOptions & toAutoTristateTracking) && IsBox(Value) && !IsRoot(Node->Parent)) {
    PTreeNode parent = Node->Parent;
    EnsureInit(parent);
    // A mixed parent has no single state to pass on, so the node then stays unchecked.
    if (parent->CheckType == ctTriStateCheckBox &&
        (parent->CheckState == csUncheckedNormal || parent->CheckState == csCheckedNormal))
      SetNodeCheckState(Node, static_cast<TCheckState>(parent->CheckState));
  }
  InvalidateNode(Node);
}

uint32_t TBaseTreeList::GetCheckedCount() const {
  uint32_t count = 0;
  for (PTreeNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
    if (n->CheckState == csCheckedNormal) ++count;
  return count;
}

// Sets the state and carries it down to the child boxes, across a radio group and up to the
// parent. False means that the node was already being changed, that a node involved was deleted,
// or that a parent further up did not follow.
bool TBaseTreeList::ChangeCheckState(PTreeNode Node, TCheckState NewState) {
  if (Node->Has(nsChecking)) return false;
  // Handlers may throw: the marks and the propagation state must not stay.
  // A handler further down may delete the node: it is then left alone.
  struct Scope {
    TBaseTreeList* tree;
    PTreeNode node;
    TNodeWatch watch;
    Scope(TBaseTreeList* t, PTreeNode n) : tree(t), node(n), watch(*t, n) {
      node->Include(nsChecking);
      // Propagation nests through children and parents; the depth count makes only the outermost
      // change enter and leave tsCheckPropagation.
      if (tree->checkDepth_++ == 0) tree->DoStateChange(tsCheckPropagation);
    }
    ~Scope() {
      if (!watch.Gone()) node->Exclude(nsChecking);
      if (--tree->checkDepth_ == 0) tree->DoStateChange(0, tsCheckPropagation);
    }
  } scope(this, Node);
  EnsureInit(Node);
  if (scope.watch.Gone()) return false;

  const bool tracking = (AutoOptions & toAutoTristateTracking) != 0;
  if (Node->CheckType == ctTriStateCheckBox && tracking &&
      (NewState == csUncheckedNormal || NewState == csCheckedNormal) && Node->Has(nsHasChildren)) {
    EnsureChildren(Node);
    bool anyMixed = false, anyChecked = false, anyUnchecked = false;
    // Children may refuse or be disabled, so the node's state is read back from them afterwards.
    // If a parent of three boxes is checked and one is disabled and unchecked, the parent ends up
    // mixed.
    for (PTreeNode c = Node->FirstChild; c; c = c->NextSibling) {
      if (!IsBox(c->CheckType)) continue;
      TNodeWatch child(*this, c);
      SetNodeCheckState(c, NewState);
      // Once the child is gone its NextSibling cannot be read, so the loop cannot go on.
      if (child.Gone() || scope.watch.Gone()) return false;
      anyMixed |= c->CheckState == csMixedNormal;
      anyChecked |= c->CheckState == csCheckedNormal;
      anyUnchecked |= c->CheckState == csUncheckedNormal;
    }
    if (anyMixed)
      NewState = csMixedNormal;
    else if (anyChecked)
      NewState = anyUnchecked ? csMixedNormal : csCheckedNormal;
  }

  if (Node->CheckType == ctRadioButton && NewState == csCheckedNormal) {
    // Siblings are cleared directly, so no events are fired for them. The loop clears Node too,
    // which is why its own state is set only afterwards.
    for (PTreeNode s = Node->Parent->FirstChild; s; s = s->NextSibling)
      if (s->CheckType == ctRadioButton) s->CheckState = csUncheckedNormal;
    InvalidateAll();
  }

  Node->CheckState = NewState;
  PTreeNode parent = Node->Parent;
  EnsureInit(parent);
  bool result = true;
  // A parent marked nsChecking is itself passing its state down and will sum up its children when
  // its loop ends; going up from here would start that work again for each child.
  if (tracking && !IsRoot(parent) && !parent->Has(nsChecking) && !parent->Has(nsDisabled) && IsBox(Node->CheckType) &&
      parent->CheckType == ctTriStateCheckBox)
    result = PropagateCheckUp(Node, NewState);
  if (scope.watch.Gone()) return false;
  InvalidateNode(Node);
  return result;
}

// Works out the parent's state from all its child boxes, asks the handler and applies the answer
// through ChangeCheckState.
bool TBaseTreeList::PropagateCheckUp(PTreeNode Node, TCheckState NewState) {
  PTreeNode parent = Node->Parent;
  uint32_t count = 0, checked = 0;
  bool mixed = false;
  for (PTreeNode c = parent->FirstChild; c; c = c->NextSibling) {
    if (!IsBox(c->CheckType)) continue;
    const uint8_t state = c == Node ? static_cast<uint8_t>(NewState) : c->CheckState;
    ++count;
    // A box held down while checked still counts as checked.
    checked += IsCheckedForm(state) ? 1 : 0;
    mixed |= state == csMixedNormal;
  }
  // With three boxes, none checked or mixed gives unchecked, one checked gives mixed and three
  // checked give checked. A single mixed child is enough for mixed, as it is not counted as
  // checked.
  TCheckState state = (checked == 0 && !mixed) ? csUncheckedNormal : checked < count ? csMixedNormal : csCheckedNormal;
  if (!FireChecking(parent, state)) return false;
  const uint8_t before = parent->CheckState;
  TNodeWatch watch(*this, parent);
  // A checked or unchecked parent runs its own downward pass here, but children that already have
  // that state return at once from SetNodeCheckState.
  const bool changed = ChangeCheckState(parent, state);
  if (watch.Gone()) return false;
  if (parent->CheckState != before) FireChecked(parent);
  // The parent's own change carries the propagation one level higher.
  return changed;
}

// Asks the handler at the press and not at the release, and keeps the allowed state in
// pendingCheckState_. Until EndCheckPress only the pressed form is shown.
bool TBaseTreeList::BeginCheckPress(PTreeNode Node, bool ByKey) {
  CancelCheckPress();
  if (!Node || IsRoot(Node) || Node->CheckType == ctNone || Node->Has(nsDisabled)) return false;
  TCheckState next = NextCheckStateFor(static_cast<TCheckType>(Node->CheckType), NormalForm(Node->CheckState));
  if (!FireChecking(Node, next)) return false;
  checkNode_ = Node;
  pendingCheckState_ = next;
  Node->CheckState = PressedForm(Node->CheckState);
  DoStateChange(ByKey ? tsKeyCheckPending : tsMouseCheckPending);
  InvalidateNode(Node);
  return true;
}

bool TBaseTreeList::EndCheckPress(PTreeNode Node) {
  PTreeNode pressed = checkNode_;
  if (!pressed) return false;
  // Cancelling first restores the normal form, so FireCheckClick compares with the state before
  // the press. pendingCheckState_ is left alone and can still be used below.
  CancelCheckPress();
  // Releasing over another node drops the press without changing either node.
  if (Node != pressed || pressed->Has(nsDisabled)) return false;
  FireCheckClick(pressed, pendingCheckState_);
  return true;
}

// Ends a press without a click. With no press pending it changes nothing, so BeginCheckPress can
// call it every time.
void TBaseTreeList::CancelCheckPress() {
  if (InState(tsMouseCheckPending | tsKeyCheckPending)) DoStateChange(0, tsMouseCheckPending | tsKeyCheckPending);
  PTreeNode pressed = checkNode_;
  if (!pressed) return;
  checkNode_ = nullptr;
  pressed->CheckState = NormalForm(pressed->CheckState);
  InvalidateNode(pressed);
}

}  // namespace treeview
