// Node store, running totals, structure changes and the update bracket.
#include "treeview/core/base_tree_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "treeview/core/tree_transfer.h"
using namespace base;

namespace treeview {

namespace {
// A node block holds the TTreeNode fields first, then the reserved internal areas, then padding to
// a multiple of 8, then the user data. CreateRootNode, ReserveInternalData, GetNodeData and
// AllocateNode derive their offsets from this and must agree.
constexpr size_t kFixedPart = sizeof(TTreeNode);

// LinkNode strips these marks from a node when it puts it in a new place, because they describe an
// action that was under way at the old one.
constexpr TNodeStates kTransientStates = nsChecking | nsCutOrCopy | nsDeleting | nsClearing;

// Rounds v up to the next multiple of a, which must be a power of two for the mask to work. With a
// = 8, 61 gives (61 + 7) & ~7 = 64, and 64 stays 64.
size_t AlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }

// Hands every node of the subtree at `node` to `sum`, each after all its
// children, so a node's total is made from its children's fresh ones. The
// walk keeps its own stack: a deep tree costs no call stack.
template <typename Sum>
void SumBottomUp(PTreeNode node, Sum sum) {
  std::vector<std::pair<PTreeNode, bool>> stack{{node, false}};
  while (!stack.empty()) {
    auto [n, childrenDone] = stack.back();
    stack.pop_back();
    if (!childrenDone) {
      // The node goes back on the stack beneath its children and marked as done, so it is popped a
      // second time only after all of them have been summed.
      stack.push_back({n, true});
      for (PTreeNode c = n->FirstChild; c; c = c->NextSibling) stack.push_back({c, false});
    } else {
      sum(n);
    }
  }
}
}  // namespace

// Does not return. Callers rely on this and go on without a branch for the rejected case.
void TreeListAssert(const wchar_t* text) { throw ETreeListAssertion(text); }

// Climbs to the root, which is the one node whose NextSibling points to itself, and reads the tree
// from the root's Parent field. CreateRootNode sets up both links; without them this walk would
// not end at the right place.
TBaseTreeList* NodeOwnerTree(PTreeNode Node) {
  if (!Node) TreeListAssert(L"Node must not be nil.");
  while (Node->NextSibling != Node) Node = Node->Parent;
  return reinterpret_cast<TBaseTreeList*>(Node->Parent);
}

TBaseTreeList::TBaseTreeList() { CreateRootNode(); }

TBaseTreeList::~TBaseTreeList() {
  // A reference to this tree on the clipboard finds nothing from now on.
  TTreeTransferRegistry::Forget(*this);
  destroying_ = true;
  // Clear lets a tree that is being destroyed pass its own read-only test, but DeleteChildren
  // tests the option alone, so the option has to go as well or the nodes would stay.
  MiscOptions &= ~toReadOnly;
  // A derived tree ends its edit while it still exists; what is left here
  // is let go without calling into it.
  states_ &= ~(tsEditing | tsEditPending);
  editLink_.reset();
  editNode_ = nullptr;
  try {
    Clear();
  } catch (...) {
    // A throwing OnFreeNode must not leak the remaining nodes out of a destructor.
  }
  // The root comes from calloc or realloc and not from the node pool, so it is released separately
  // and after the nodes below it.
  std::free(root_);
}

// Makes the root on the first call and enlarges it on later ones. realloc may move the block, so
// the self links and the tree pointer are written again each time. If memory runs out, root_ still
// points to the old block.
void TBaseTreeList::CreateRootNode() {
  size_t size = kFixedPart + static_cast<size_t>(internalDataSize_);
  auto* block = static_cast<TTreeNode*>(root_ ? std::realloc(root_, size) : std::calloc(1, size));
  if (!block) throw std::bad_alloc();
  if (root_) {
    // Internal areas grow only before the first node exists; zero the new part.
    std::memset(reinterpret_cast<char*>(block) + kFixedPart, 0, static_cast<size_t>(internalDataSize_));
  }
  root_ = block;
  // The root's Parent is the tree itself and not a node. Upward walks must therefore stop at root_
  // and not follow its Parent as a node.
  root_->Parent = reinterpret_cast<PTreeNode>(this);
  root_->PrevSibling = root_;
  root_->NextSibling = root_;
  root_->States = nsInitialized | nsExpanded | nsHasChildren | nsVisible;
  // TotalCount includes the node itself, so a fresh root gets 1, while a root that already has a
  // total of 5 keeps 1 + 4 = 5.
  root_->TotalCount = 1 + (root_->TotalCount ? root_->TotalCount - 1 : 0);
  root_->NodeHeight = static_cast<uint16_t>(defaultNodeHeight_);
  if (root_->TotalHeight == 0) root_->TotalHeight = defaultNodeHeight_;
  root_->Align = 50;
}

// Returns the byte offset of the new area from the start of a node. Sizes are rounded up to a
// multiple of 4, so asking for 5 bytes reserves 8. Growing the area moves the start of the user
// data, which is why it is refused once nodes exist.
int TBaseTreeList::ReserveInternalData(int Size) {
  if (root_->ChildCount > 0 || pool_.LiveCount() > 0)
    TreeListAssert(L"Internal data allocation must be done before any node is created.");
  int offset = static_cast<int>(kFixedPart) + internalDataSize_;
  internalDataSize_ += (Size + 3) & ~3;
  CreateRootNode();
  return offset;
}

// The user data begins at the first multiple of 8 behind the internal areas, the same sum
// AllocateNode uses for the block size. The root has no user data and gives null; a size of 0, or
// one not yet asked for, raises the assertion.
void* TBaseTreeList::GetNodeData(PTreeNode Node) const {
  if (nodeDataSize_ <= 0) TreeListAssert(L"NodeDataSize not initialized.");
  if (!Node || Node == root_) return nullptr;
  return reinterpret_cast<char*>(Node) + AlignUp(kFixedPart + internalDataSize_, 8);
}

void TBaseTreeList::QueryNodeDataSize() {
  TGetNodeDataSizeEvent e;
  if (OnGetNodeDataSize) OnGetNodeDataSize(*this, e);
  // A negative answer is stored as 0, because -1 stands for a size not yet asked for and would
  // bring the question up again at the next allocation.
  nodeDataSize_ = e.nodeDataSize < 0 ? 0 : e.nodeDataSize;
}

// Returns a visible, uninitialised node that belongs to no parent yet. The caller links it and
// brings the totals of the ancestors up to date.
PTreeNode TBaseTreeList::AllocateNode() {
  if (nodeDataSize_ == -1) QueryNodeDataSize();
  size_t size = AlignUp(kFixedPart + internalDataSize_, 8) + static_cast<size_t>(std::max(nodeDataSize_, 0));
  size = AlignUp(size, 8);
  // All blocks in the pool share one size, so it can change only while no node is alive.
  if (pool_.BlockSize() != size) {
    if (pool_.LiveCount() != 0) TreeListAssert(L"NodeDataSize not initialized.");
    pool_.SetBlockSize(size);
  }
  // Tested before a block is taken, so a refusal leaves the pool and heightSum_ as they were.
  if (!HeightFits(defaultNodeHeight_))
    throw ETreeListError(L"The tree cannot hold more rows: their heights exceed the scrollable range.", 0);
  auto* node = static_cast<PTreeNode>(pool_.Allocate());
  node->TotalCount = 1;
  node->NodeHeight = static_cast<uint16_t>(defaultNodeHeight_);
  // heightSum_ holds the own heights of all nodes except the root, whether they are shown or not.
  // FreeNode takes the height off again. Limiting this sum keeps the height totals in range even
  // if everything is expanded and visible.
  heightSum_ += node->NodeHeight;
  node->TotalHeight = node->NodeHeight;
  node->States = nsVisible;
  node->Align = 50;
  return node;
}

// Empties the tree and then makes as many top-level nodes as there were. They are new and
// uninitialised; deeper levels and the old user data are gone. A value of -1 lets
// OnGetNodeDataSize decide at the next allocation.
void TBaseTreeList::SetNodeDataSize(int Value) {
  if (Value < -1) Value = -1;
  if (Value == nodeDataSize_) return;
  // A size change re-creates every node; a read-only tree cannot be emptied.
  if ((MiscOptions & toReadOnly) && root_->ChildCount > 0) return;
  uint32_t count = root_->ChildCount;
  Clear();
  nodeDataSize_ = Value;
  SetRootNodeCount(count);
}

// Changes the root and the nodes created from now on; existing nodes keep their heights. The
// root's own height is part of its TotalHeight, so going from 18 to 20 adds 2 there.
void TBaseTreeList::SetDefaultNodeHeight(uint32_t Value) {
  if (Value == 0) Value = 18;
  if (Value > 65535) Value = 65535;
  // The root's height and heightSum_ together must stay within INT32_MAX, so a value that is too
  // large is cut to what heightSum_ leaves over.
  if (!HeightFits(static_cast<int64_t>(Value) - root_->NodeHeight))
    Value = static_cast<uint32_t>(INT32_MAX - static_cast<int64_t>(heightSum_));
  if (Value == defaultNodeHeight_) return;
  DoStateChange(tsNeedScale);
  int64_t delta = static_cast<int64_t>(Value) - defaultNodeHeight_;
  root_->TotalHeight = static_cast<uint32_t>(root_->TotalHeight + delta);
  root_->NodeHeight = static_cast<uint16_t>(Value);
  defaultNodeHeight_ = Value;
  InvalidatePositionCache();
  if (updateCount_ == 0) {
    StartCacheValidation();
    UpdateScrollBars(true);
    InvalidateAll();
  }
}

// A state named in both sets ends up cleared, since Leave is applied last. OnStateChange runs
// after states_ is updated and only if a bit really changed; it receives the requested sets, not
// the difference.
void TBaseTreeList::DoStateChange(TTreeListStates Enter, TTreeListStates Leave) {
  TTreeListStates before = states_;
  states_ = (states_ | Enter) & ~Leave;
  if (OnStateChange && before != states_) {
    TStateChangeEvent e{Enter, Leave};
    OnStateChange(*this, e);
  }
}

// ---------------------------------------------------------------- totals

bool TBaseTreeList::IsReachable(PTreeNode Node) const {
  // Tests the ancestors only: the node's own visibility is not looked at. It must not be called
  // for the root, whose Parent is not a node.
  for (PTreeNode p = Node->Parent; p != root_; p = p->Parent)
    if (!p->Has(nsExpanded) || !p->Has(nsVisible)) return false;
  return true;
}

// With Relative false, Value is the new total and is first turned into a difference. Setting a
// node with a total of 5 to 1 gives -4, which is applied to it and every ancestor up to the root.
// Visibility plays no part in these counts.
void TBaseTreeList::AddToTotalCount(PTreeNode Node, int64_t Value, bool Relative) {
  if (!Relative) Value -= Node->TotalCount;
  if (Value == 0) return;
  for (;;) {
    Node->TotalCount = static_cast<uint32_t>(Node->TotalCount + Value);
    if (Node == root_) break;
    Node = Node->Parent;
  }
}

// Keeps the rule that TotalHeight is the node's own height plus, while it is expanded, the
// TotalHeight of its visible children. The given node is changed in any case; the ancestors follow
// only as far as the rule includes it.
void TBaseTreeList::AddToTotalHeight(PTreeNode Node, int64_t Value, bool Relative) {
  if (!Relative) Value -= Node->TotalHeight;
  if (Value == 0) return;
  for (;;) {
    Node->TotalHeight = static_cast<uint32_t>(Node->TotalHeight + Value);
    // The parent's total leaves out a hidden node, so the change ends here. A collapsed parent
    // ends it below for the same reason. The difference is made good when the node is shown or the
    // parent expanded.
    if (Node == root_ || !Node->Has(nsVisible)) break;
    PTreeNode parent = Node->Parent;
    if (!parent->Has(nsExpanded)) break;
    Node = parent;
  }
}

// Counts the rows that would show below Node, taking Node itself as shown and leaving it out of
// the result. Callers that add or remove the node's own row add 1. A collapsed node gives 0, so
// this must be called while nsExpanded is still set.
uint32_t TBaseTreeList::CountVisibleDescendants(PTreeNode Node) const {
  if (!Node->Has(nsExpanded)) return 0;
  uint32_t count = 0;
  std::vector<PTreeNode> stack;
  PTreeNode n = Node->FirstChild;
  // Depth-first over expanded, visible nodes without recursion.
  while (n || !stack.empty()) {
    // A list of siblings has ended: go on with the sibling after their parent. Node is not put on
    // the stack, so the walk cannot leave its subtree.
    if (!n) {
      n = stack.back()->NextSibling;
      stack.pop_back();
      continue;
    }
    if (n->Has(nsVisible)) {
      ++count;
      if (n->Has(nsExpanded) && n->FirstChild) {
        stack.push_back(n);
        n = n->FirstChild;
        continue;
      }
    }
    n = n->NextSibling;
  }
  return count;
}

// Post-order rebuild for freshly loaded subtrees (children start with
// TotalCount 1 and TotalHeight = NodeHeight).
void TBaseTreeList::SumTotalCounts(PTreeNode Node) {
  SumBottomUp(Node, [](PTreeNode n) {
    uint32_t total = 1;
    for (PTreeNode c = n->FirstChild; c; c = c->NextSibling) total += c->TotalCount;
    n->TotalCount = total;
  });
}

void TBaseTreeList::SumTotalHeights(PTreeNode Node) {
  SumBottomUp(Node, [](PTreeNode n) {
    uint32_t total = n->NodeHeight;
    if (n->Has(nsExpanded))
      for (PTreeNode c = n->FirstChild; c; c = c->NextSibling)
        if (c->Has(nsVisible)) total += c->TotalHeight;
    n->TotalHeight = total;
  });
}

// With children, the flag is set only when none is visible. A node that announces children not yet
// created has it cleared, and a node without any prospect of children has it set.
void TBaseTreeList::UpdateHiddenChildrenFlag(PTreeNode Node) {
  if (Node->ChildCount > 0) {
    bool anyVisible = false;
    for (PTreeNode c = Node->FirstChild; c && !anyVisible; c = c->NextSibling) anyVisible = c->Has(nsVisible);
    if (anyVisible)
      Node->Exclude(nsAllChildrenHidden);
    else
      Node->Include(nsAllChildrenHidden);
  } else if (Node->Has(nsHasChildren)) {
    Node->Exclude(nsAllChildrenHidden);
  } else {
    Node->Include(nsAllChildrenHidden);
  }
}

void TBaseTreeList::UpdateAllHiddenChildrenFlags() {
  for (PTreeNode n = GetFirstNoInit(); n; n = GetNextNoInit(n)) UpdateHiddenChildrenFlag(n);
}

// ---------------------------------------------------------------- init

void TBaseTreeList::InitNode(PTreeNode Node) {
  // Set before OnInitNode runs, so the handler already sees the node as initialised.
  Node->Include(nsInitialized);
  TInitNodeEvent e{ParentOrNil(Node), Node, 0};
  if (OnInitNode) {
    // The handler may delete the node. The watch notices that through FreeNode, and nothing after
    // it touches the freed block.
    TNodeWatch watch(*this, Node);
    OnInitNode(*this, e);
    if (watch.Gone()) return;
  }
  const TTreeNodeInitStates initial = e.initialStates;
  if (initial & ivsDisabled) Node->Include(nsDisabled);
  if (initial & ivsHasChildren) Node->Include(nsHasChildren);
  if (initial & ivsSelected) IncludeInSelection(Node);
  if (initial & ivsMultiline) Node->Include(nsMultiline);
  bool wantExpanded = (initial & ivsExpanded) != 0;
  // A collapsed node that is wanted expanded is toggled, which also creates its children. A node
  // that is expanded already, as can happen when it is initialised again, is not collapsed for
  // lack of ivsExpanded; only its children are asked for anew.
  if (Node->Has(nsExpanded) != wantExpanded) {
    if (wantExpanded)
      ToggleNode(Node);
    else if (Node->Has(nsHasChildren))
      InitChildren(Node);
  }
}

void TBaseTreeList::InitChildren(PTreeNode Node) {
  if (!Node || Node == root_ || !Node->Has(nsHasChildren)) return;
  // The event starts with the present count, so without a handler or an answer SetChildCount finds
  // nothing to change.
  TInitChildrenEvent e{Node, Node->ChildCount};
  if (OnInitChildren) {
    TNodeWatch watch(*this, Node);
    OnInitChildren(*this, e);
    if (watch.Gone()) return;
  }
  const uint32_t count = e.childCount;
  if (count != 0) {
    SetChildCount(Node, count);
  } else {
    DeleteChildren(Node, false);
    // An answer of 0 also withdraws the announcement of children, so a later call returns at the
    // top without asking again.
    Node->Exclude(nsHasChildren);
  }
}

void TBaseTreeList::ValidateNode(PTreeNode Node, bool Recursive) {
  if (!Node) Node = root_;
  EnsureInit(Node);
  if (!Recursive) return;
  std::vector<PTreeNode> stack{Node};
  while (!stack.empty()) {
    PTreeNode n = stack.back();
    stack.pop_back();
    EnsureChildren(n);
    std::vector<PTreeNode> children;
    for (PTreeNode c = n->FirstChild; c; c = c->NextSibling) children.push_back(c);
    for (PTreeNode c : children) EnsureInit(c);
    // Pushed in reverse, so that the first child is popped first and the subtree is handled in
    // display order. All children of a node are initialised before the first of them is entered.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

void TBaseTreeList::ValidateChildren(PTreeNode Node, bool Recursive) {
  if (!Node) Node = root_;
  EnsureChildren(Node);
  std::vector<PTreeNode> children;
  for (PTreeNode c = Node->FirstChild; c; c = c->NextSibling) children.push_back(c);
  for (PTreeNode c : children) ValidateNode(c, Recursive);
}

void TBaseTreeList::ReinitNode(PTreeNode Node, bool Recursive) {
  if (!Node || Node == root_) {
    if (Recursive) ReinitChildren(Node, true);
    return;
  }
  // Dropping nsHeightMeasured lets MeasureNodeHeight ask for the height again. Selection,
  // visibility and expansion are kept, and InitNode builds on them.
  Node->Exclude(nsChecking | nsCutOrCopy | nsDeleting | nsHeightMeasured);
  InitNode(Node);
  if (Recursive) ReinitChildren(Node, true);
}

void TBaseTreeList::ReinitChildren(PTreeNode Node, bool Recursive) {
  if (!Node) Node = root_;
  // Pre-order with an explicit stack: a node's children are asked for before
  // its first child is re-initialised, as the nested calls would do.
  std::vector<PTreeNode> stack{Node};
  // The starting node only has its children asked for; InitNode runs on nodes below it. Without
  // Recursive the walk ends at its direct children.
  bool first = true;
  while (!stack.empty()) {
    PTreeNode n = stack.back();
    stack.pop_back();
    if (!first) {
      n->Exclude(nsChecking | nsCutOrCopy | nsDeleting | nsHeightMeasured);
      InitNode(n);
      if (!Recursive) continue;
    }
    first = false;
    InitChildren(n);
    std::vector<PTreeNode> children;
    for (PTreeNode c = n->FirstChild; c; c = c->NextSibling) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

void TBaseTreeList::ResetNode(PTreeNode Node) {
  AbortEditing();
  if (!Node || Node == root_) {
    Clear();
    return;
  }
  if (OnResetNode) OnResetNode(*this, Node);
  DeleteChildren(Node, false);
  if (Node->Has(nsExpanded)) {
    // A node left expanded without children only carries its own height.
    AddToTotalHeight(Node, Node->NodeHeight, false);
  }
  // Without nsInitialized the node counts as new and can go through InitNode again. Its place, own
  // height and visibility stay as they are.
  Node->Exclude(nsInitialized | nsChecking | nsCutOrCopy | nsDeleting | nsExpanded | nsHasChildren | nsHeightMeasured);
  InvalidatePositionCache();
  InvalidateNode(Node);
}

// ---------------------------------------------------------------- counts

void TBaseTreeList::SetRootNodeCount(uint32_t Value) {
  if (Value == root_->ChildCount) return;
  BeginUpdate();
  try {
    StopCacheValidation();
    SetChildCount(root_, Value);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Appends uninitialised nodes or removes children from the end until NewCount is reached. A count
// of 0 goes to DeleteChildren, and an unchanged count does nothing, not even a notification.
void TBaseTreeList::SetChildCount(PTreeNode Node, uint32_t NewCount) {
  if (MiscOptions & toReadOnly) return;
  if (!Node) Node = root_;
  if (NewCount == 0) {
    DeleteChildren(Node, false);
    return;
  }
  if (NewCount == Node->ChildCount) return;
  StopCacheValidation();
  if (NewCount > Node->ChildCount) {
    uint32_t index = Node->LastChild ? Node->LastChild->Index + 1 : 0;
    if (!Node->FirstChild) Node->Include(nsHasChildren);
    Node->Exclude(nsAllChildrenHidden | nsHeightMeasured);
    // Totals are settled once after the loop instead of walking up to the root for each child.
    // ChildCount also keeps its old value until then, so added tells the handler below how many
    // children were really linked.
    uint32_t added = 0;
    uint64_t heights = 0;
    try {
      for (uint32_t i = Node->ChildCount; i < NewCount; ++i) {
        PTreeNode child = AllocateNode();
        child->Index = index++;
        child->Parent = Node;
        child->PrevSibling = Node->LastChild;
        if (Node->LastChild)
          Node->LastChild->NextSibling = child;
        else
          Node->FirstChild = child;
        Node->LastChild = child;
        ++added;
        heights += child->NodeHeight;
      }
    } catch (...) {
      // Out of memory half way: keep the children that exist, consistently.
      NewCount = Node->ChildCount + added;
      Node->ChildCount = NewCount;
      if (Node->Has(nsExpanded)) AddToTotalHeight(Node, static_cast<int64_t>(heights), true);
      if (Node->Has(nsExpanded) && IsFullyVisible(Node)) visibleCount_ += added;
      AddToTotalCount(Node, added, true);
      InvalidatePositionCache();
      throw;
    }
    Node->ChildCount = NewCount;
    // Three new rows of 18 under an expanded node add 54 to its TotalHeight, and to its ancestors
    // as far as they show it. visibleCount_ grows by 3 only if the node itself is on view.
    if (Node->Has(nsExpanded)) AddToTotalHeight(Node, static_cast<int64_t>(heights), true);
    if (Node->Has(nsExpanded) && IsFullyVisible(Node)) visibleCount_ += added;
    AddToTotalCount(Node, added, true);
    // Inside a bracket the sort is left to EndUpdate, or to AddChildNode, which sorts after it has
    // stored the user data.
    if (updateCount_ == 0 && (AutoOptions & toAutoSort) && HeaderSortColumn() >= ColumnNone)
      Sort(Node, HeaderSortColumn(), HeaderSortDirection(), true);
    InvalidatePositionCache();
  } else {
    while (Node->ChildCount > NewCount && Node->LastChild) DeleteNode(Node->LastChild, true);
  }
  if (updateCount_ == 0) {
    StartCacheValidation();
    UpdateScrollBars(true);
    InvalidateAll();
  }
  NotifyStructureChange(Node == root_ ? nullptr : Node, crChildAdded);
}

void TBaseTreeList::SetNodeHasChildren(PTreeNode Node, bool Value) {
  if (!Node || (MiscOptions & toReadOnly)) return;
  if (Value) {
    Node->Include(nsHasChildren);
    if (Node->ChildCount == 0) Node->Exclude(nsAllChildrenHidden);
  } else {
    DeleteChildren(Node, false);
    Node->Exclude(nsHasChildren);
  }
  InvalidateNode(Node);
}

// ---------------------------------------------------------------- heights

uint32_t TBaseTreeList::GetNodeHeight(PTreeNode Node) {
  if (!Node || Node == root_) return 0;
  if (MiscOptions & toVariableNodeHeight) {
    EnsureInit(Node);
    MeasureNodeHeight(Node);
  }
  return Node->NodeHeight;
}

void TBaseTreeList::MeasureNodeHeight(PTreeNode Node) {
  if (!Node || Node == root_ || Node->Has(nsHeightMeasured)) return;
  // Set before the event, so a handler that reads the height of this same node gets the present
  // value and does not start a second measurement.
  Node->Include(nsHeightMeasured);
  TMeasureItemEvent e{Node, Node->NodeHeight};
  if (OnMeasureItem) {
    TNodeWatch watch(*this, Node);
    OnMeasureItem(*this, e);
    if (watch.Gone()) return;
  }
  // NodeHeight is stored in 16 bits, hence the upper limit.
  const int height = std::clamp(e.nodeHeight, 0, 65535);
  if (height != Node->NodeHeight) SetNodeHeight(Node, static_cast<uint32_t>(height));
}

void TBaseTreeList::SetNodeHeight(PTreeNode Node, uint32_t Value) {
  if (!Node || Node == root_ || (MiscOptions & toReadOnly)) return;
  if (Value > 65535) Value = 65535;
  if (!HeightFits(static_cast<int64_t>(Value) - Node->NodeHeight)) {
    // With a root height of 18 and a heightSum_ of 2147483000, room is 2147483647 - 18 -
    // 2147483000 = 629. A node 20 high can then grow to 649 at most, whatever was asked for.
    int64_t room = INT32_MAX - static_cast<int64_t>(root_->NodeHeight) - static_cast<int64_t>(heightSum_);
    Value = static_cast<uint32_t>(Node->NodeHeight + room);
  }
  if (Value == Node->NodeHeight) return;
  int64_t delta = static_cast<int64_t>(Value) - Node->NodeHeight;
  StoreHeight(Node, Value);
  // Only the difference travels upwards, so a node going from 18 to 30 adds 12 to itself and to
  // each ancestor that includes it.
  AddToTotalHeight(Node, delta, true);
  UpdateEditorBounds();
  // A cache being built right now measures the row before it uses its height.
  if (InState(tsValidating)) return;
  InvalidatePositionCache();
  if (updateCount_ == 0 && IsFullyVisible(Node)) {
    StartCacheValidation();
    InvalidateToBottom(Node);
    UpdateScrollBars(true);
  }
}

// ---------------------------------------------------------------- visibility

bool TBaseTreeList::IsNodeVisible(PTreeNode Node) {
  if (!Node) Node = root_;
  EnsureInit(Node);
  return Node->Has(nsVisible);
}

void TBaseTreeList::SetNodeVisible(PTreeNode Node, bool Value) {
  if (!Node || Node == root_) TreeListAssert(L"Invalid parameter.");
  if (Node->Has(nsVisible) == Value) return;
  StopCacheValidation();
  PTreeNode parent = Node->Parent;
  // visibleCount_ changes only when every ancestor is expanded and visible. The height needs just
  // the direct parent expanded, because AddToTotalHeight stops by itself where the totals no
  // longer include the branch.
  bool parentShows = parent->Has(nsExpanded) && (parent == root_ || IsFullyVisible(parent));
  uint32_t before = visibleCount_;
  if (Value) {
    Node->Include(nsVisible);
    // A hidden node keeps its own TotalHeight up to date, so it can be added to the parent as it
    // stands.
    if (parent->Has(nsExpanded)) AddToTotalHeight(parent, Node->TotalHeight, true);
    if (parentShows) visibleCount_ += CountVisibleDescendants(Node) + 1;
    if (parent != root_) parent->Exclude(nsAllChildrenHidden);
  } else {
    if (parentShows) visibleCount_ -= CountVisibleDescendants(Node) + 1;
    Node->Exclude(nsVisible);
    if (parent->Has(nsExpanded)) AddToTotalHeight(parent, -static_cast<int64_t>(Node->TotalHeight), true);
    if (parent != root_) {
      // Showing one child settles the parent's flag at once, but hiding one means looking through
      // its siblings. Inside a bracket that is put off, and EndUpdate does it in a single pass
      // however many nodes were hidden.
      if (updateCount_ > 0)
        DoStateChange(tsUpdateHiddenChildrenNeeded);
      else
        UpdateHiddenChildrenFlag(parent);
    }
  }
  InvalidatePositionCache();
  // Hiding or showing a node inside a collapsed branch changes no row on view, so nothing is
  // repainted.
  if (before != visibleCount_ && updateCount_ == 0) {
    StartCacheValidation();
    UpdateScrollBars(true);
    InvalidateAll();
  }
}

// ---------------------------------------------------------------- linking

void TBaseTreeList::LinkNode(PTreeNode Node, PTreeNode Destination, TTLNodeAttachMode Mode) {
  // Each mode names the parent and the two siblings the node goes between.
  PTreeNode parent = nullptr, previous = nullptr, next = nullptr;
  // Node must be detached. The root is no valid Destination for the two insert modes, since its
  // Parent is the tree; InsertNode and MoveTo turn those into the child modes first. With
  // amNoWhere no parent is found and only the transient marks are removed.
  switch (Mode) {
    case amNoWhere: break;
    case amInsertBefore: parent = Destination->Parent, previous = Destination->PrevSibling, next = Destination; break;
    case amInsertAfter: parent = Destination->Parent, previous = Destination, next = Destination->NextSibling; break;
    case amAddChildFirst: parent = Destination, next = Destination->FirstChild; break;
    case amAddChildLast: parent = Destination, previous = Destination->LastChild; break;
  }
  if (parent) {
    Node->Parent = parent;
    Node->PrevSibling = previous;
    Node->NextSibling = next;
    Node->Index = previous ? previous->Index + 1 : 0;
    (previous ? previous->NextSibling : parent->FirstChild) = Node;
    (next ? next->PrevSibling : parent->LastChild) = Node;
    // A node put between the siblings with index 2 and 3 gets 3, and the old 3 and all after it
    // move up by one.
    for (PTreeNode n = next; n; n = n->NextSibling) ++n->Index;
    ++parent->ChildCount;
    parent->Include(nsHasChildren);
    // The node may bring a subtree along, so its whole totals are added and not just one row. A
    // node with three descendants adds 4.
    AddToTotalCount(parent, Node->TotalCount, true);
    if (parent->Has(nsExpanded) && Node->Has(nsVisible)) AddToTotalHeight(parent, Node->TotalHeight, true);
    if (Node->Has(nsVisible) && parent->Has(nsExpanded) && (parent == root_ || IsFullyVisible(parent)))
      visibleCount_ += CountVisibleDescendants(Node) + 1;
  }
  Node->Exclude(kTransientStates);
  if (parent && parent != root_) {
    if (Node->Has(nsVisible))
      parent->Exclude(nsAllChildrenHidden);
    else
      UpdateHiddenChildrenFlag(parent);
  }
}

void TBaseTreeList::UnlinkNode(PTreeNode Node, bool KeepFocus, bool Reindex) {
  if (!Node || Node == root_) TreeListAssert(L"Node must neither be nil nor the root node.");
  // MoveTo keeps the focus, since the node is linked again straight away. Otherwise the focus is
  // given up first, while the node is still in its place.
  if (Node == focusedNode_ && !KeepFocus) {
    focusedNode_ = nullptr;
    if (OnFocusChanged && !destroying_) OnFocusChanged(*this, nullptr, focusedColumn_);
    if (!destroying_) AccessibleFocusChanged();
  }
  if (Node == rangeAnchor_) rangeAnchor_ = nullptr;
  PTreeNode parent = Node->Parent;
  if (Node->Has(nsDeleting)) return;
  Node->Exclude(nsChecking);
  // Read before anything changes: the totals and the row count must be corrected by the state in
  // which the node was counted, and nsExpanded may be cleared further down.
  bool wasExpanded = parent->Has(nsExpanded);
  bool wasShown = Node->Has(nsVisible) && wasExpanded && (parent == root_ || IsFullyVisible(parent));
  if (wasShown) visibleCount_ -= CountVisibleDescendants(Node) + 1;
  AddToTotalCount(parent, -static_cast<int64_t>(Node->TotalCount), true);
  if (wasExpanded && Node->Has(nsVisible)) AddToTotalHeight(parent, -static_cast<int64_t>(Node->TotalHeight), true);
  --parent->ChildCount;
  if (Node->PrevSibling)
    Node->PrevSibling->NextSibling = Node->NextSibling;
  else
    parent->FirstChild = Node->NextSibling;
  if (Node->NextSibling)
    Node->NextSibling->PrevSibling = Node->PrevSibling;
  else
    parent->LastChild = Node->PrevSibling;
  // A caller may skip this when it goes on to remove the remaining siblings or an earlier one,
  // whose own renumbering covers this gap. Otherwise Index would no longer match the position.
  if (Reindex) {
    uint32_t index = Node->Index;
    for (PTreeNode n = Node->NextSibling; n; n = n->NextSibling) n->Index = index++;
  }
  // Parent is left in place on purpose: forgetNode may still need it, and LinkNode overwrites it
  // when the node is moved.
  Node->PrevSibling = Node->NextSibling = nullptr;
  if (parent->ChildCount == 0) {
    parent->Exclude(nsAllChildrenHidden | nsHasChildren);
    // A parent without children is collapsed, which needs no height correction because its total
    // has already fallen to its own height. The root stays expanded, as the top level depends on
    // it.
    if (parent != root_) parent->Exclude(nsExpanded);
  } else if (parent != root_ && !parent->Has(nsClearing)) {
    // Judged after the node left the list; judging before would count it.
    if (updateCount_ > 0)
      DoStateChange(tsUpdateHiddenChildrenNeeded);
    else
      UpdateHiddenChildrenFlag(parent);
  }
}

// ---------------------------------------------------------------- adding

PTreeNode TBaseTreeList::AddChildNode(PTreeNode Parent, void* UserData) {
  if (MiscOptions & toReadOnly) return nullptr;
  CancelNodeEdit();
  if (!Parent)
    Parent = root_;
  else
    EnsureInit(Parent);
  if (UserData) {
    if (nodeDataSize_ == -1) QueryNodeDataSize();
    if (nodeDataSize_ < static_cast<int>(sizeof(void*)))
      throw ETreeListError(L"Cannot set initial user data because there is not enough user data space allocated.",
                           2008);
  }
  // Raising the counter directly, without BeginUpdate, sends no OnUpdating event and does not
  // suspend drawing. It makes SetChildCount record its structure change but neither fire it nor
  // sort or repaint before the user data is in place.
  ++updateCount_;
  PTreeNode result;
  try {
    SetChildCount(Parent, Parent->ChildCount + 1);
  } catch (...) {
    --updateCount_;
    throw;
  }
  Parent->Exclude(nsAllChildrenHidden);
  result = Parent->LastChild;
  if (UserData) {
    // Copies the pointer value itself, not what it points to, into the start of the node's data.
    // The mark set next makes FreeNode call OnFreeNode even for a node that was never initialised.
    std::memcpy(GetNodeData(result), &UserData, sizeof(void*));
    result->Include(nsInitialUserData);
  }
  --updateCount_;
  InvalidatePositionCache();
  if (updateCount_ == 0) {
    StartCacheValidation();
    if (InState(tsStructureChangePending)) {
      // Dispatch the change recorded above as it stands: re-arming it would
      // turn one added child into an accumulated change.
      if (ChangeDelay == 0 || InState(tsSynchMode) || !timerHost_)
        FireStructureChange();
      else
        StartChangeTimer(StructureChangeTimer);
    }
    if ((AutoOptions & toAutoSort) && HeaderSortColumn() >= ColumnNone)
      Sort(Parent, HeaderSortColumn(), HeaderSortDirection(), true);
    InvalidateToBottom(Parent);
    UpdateScrollBars(true);
  }
  return result;
}

PTreeNode TBaseTreeList::InsertNode(PTreeNode Node, TTLNodeAttachMode Mode, void* UserData) {
  if ((MiscOptions & toReadOnly) || Mode == amNoWhere) return nullptr;
  // The root has no siblings, so inserting before or after it means becoming the first or last
  // top-level node.
  if (!Node || Node == root_) {
    Node = root_;
    if (Mode == amInsertBefore)
      Mode = amAddChildFirst;
    else if (Mode == amInsertAfter)
      Mode = amAddChildLast;
  }
  if (Mode == amAddChildFirst || Mode == amAddChildLast) {
    EnsureInit(Node);
    if (Node != root_) EnsureChildren(Node);
  }
  if (UserData) {
    if (nodeDataSize_ == -1) QueryNodeDataSize();
    if (nodeDataSize_ < static_cast<int>(sizeof(void*)))
      throw ETreeListError(L"Cannot set initial user data because there is not enough user data space allocated.",
                           2008);
  }
  StopCacheValidation();
  PTreeNode node = AllocateNode();
  LinkNode(node, Node, Mode);
  if (UserData) {
    std::memcpy(GetNodeData(node), &UserData, sizeof(void*));
    node->Include(nsInitialUserData);
  }
  InvalidatePositionCache();
  if (updateCount_ == 0) {
    StartCacheValidation();
    UpdateScrollBars(true);
    InvalidateToBottom(node->Parent);
  }
  NotifyStructureChange(ParentOrNil(node), crNodeAdded);
  return node;
}

// ---------------------------------------------------------------- deleting

void TBaseTreeList::forgetNode(PTreeNode Node) {
  if (editNode_ == Node) EditedNodeFreed();
  if (changeNode_ == Node) changeNode_ = nullptr;
  // A structure change still waiting to be fired falls back to the parent, so its event does not
  // name a freed node.
  if (structureChangeNode_ == Node) structureChangeNode_ = ParentOrNil(Node);
  if (focusedNode_ == Node) focusedNode_ = nullptr;
  if (rangeAnchor_ == Node) rangeAnchor_ = nullptr;
  if (checkNode_ == Node) {
    checkNode_ = nullptr;
    if (InState(tsMouseCheckPending | tsKeyCheckPending)) DoStateChange(0, tsMouseCheckPending | tsKeyCheckPending);
  }
  if (Node->Has(nsSelected)) {
    int index;
    if (FindInSelection(Node, index)) {
      selection_.erase(selection_.begin() + index);
      --selectionCount_;
    }
    Node->Exclude(nsSelected);
  }
  if (nodeCacheCount_ > 0) {
    auto end = nodeCache_.begin() + nodeCacheCount_;
    // std::remove closes the gaps and keeps the order; the count and the size of the array are
    // then cut to what is left.
    auto it = std::remove(nodeCache_.begin(), end, Node);
    nodeCacheCount_ = static_cast<uint32_t>(it - nodeCache_.begin());
    nodeCache_.resize(nodeCacheCount_);
  }
  if (!cache_.empty()) {
    cache_.clear();
    InvalidatePositionCache();
  }
}

// Watches form a list through objects on the call stack, headed by watches_. FreeNode goes through
// the whole list, so every nested call that watches the same node learns that it is gone.
TBaseTreeList::TNodeWatch::TNodeWatch(TBaseTreeList& Tree, PTreeNode Node)
    : tree_(Tree), node_(Node), next_(Tree.watches_) {
  Tree.watches_ = this;
}

TBaseTreeList::TNodeWatch::~TNodeWatch() {
  // Watches nest with the calls that make them: the newest goes first.
  tree_.watches_ = next_;
}

// The node must already be out of its parent's list. Watches and stored references are dealt with
// first, so OnFreeNode runs when the tree no longer refers to the node, while its data can still
// be read.
void TBaseTreeList::FreeNode(PTreeNode Node) {
  ++freedNodes_;
  for (TNodeWatch* w = watches_; w; w = w->next_)
    if (w->node_ == Node) w->gone_ = true;
  forgetNode(Node);
  heightSum_ -= Node->NodeHeight;
  if (Node->Has(nsInitialized | nsInitialUserData) && OnFreeNode) {
    try {
      OnFreeNode(*this, Node);
    } catch (...) {
      // The block goes back to the pool even if the handler throws, because nothing else points to
      // it any more.
      pool_.Free(Node);
      throw;
    }
  }
  pool_.Free(Node);
}

// Frees a detached subtree's descendants, last child first and every child
// before its parent, without recursion. Returns whether any of them had
// children of its own.
void TBaseTreeList::RawFreeSubtree(PTreeNode Top) {
  PTreeNode n = Top->LastChild;
  while (n) {
    while (n->LastChild) n = n->LastChild;
    PTreeNode up = n->Parent;
    // Neighbours are read and the links cut before FreeNode runs. If OnFreeNode throws, the nodes
    // that remain still form a proper tree, which DeleteChildren then counts again.
    PTreeNode prev = n->PrevSibling;
    up->LastChild = prev;
    if (prev)
      prev->NextSibling = nullptr;
    else
      up->FirstChild = nullptr;
    --up->ChildCount;
    if (n->Has(nsSelected)) MarkRemovedFromSelection(n);
    FreeNode(n);
    // Goes on with the previous sibling, or with the parent, which has just lost its last child
    // and is freed next. Reaching Top ends the walk; Top itself is not freed.
    if (prev)
      n = prev;
    else if (up == Top)
      n = nullptr;
    else
      n = up;
  }
}

// Frees everything below Node and corrects the totals once at the end, not for each freed node.
// Node itself stays and is collapsed unless it is the root.
void TBaseTreeList::DeleteChildren(PTreeNode Node, bool ResetHasChildren) {
  if (!Node) Node = root_;
  if (!Node->FirstChild || (MiscOptions & toReadOnly)) return;
  ++updateCount_;
  bool deeper = false;
  try {
    StopCacheValidation();
    bool onScreen = Node == root_ || (Node->Has(nsExpanded) && IsFullyVisible(Node));
    // Must come before the nodes are freed and before nsExpanded is cleared, as the count walks
    // over them.
    if (onScreen) visibleCount_ -= CountVisibleDescendants(Node);
    Node->Include(nsClearing);
    for (PTreeNode c = Node->FirstChild; c && !deeper; c = c->NextSibling) deeper = c->FirstChild != nullptr;
    // The raised counter means this is only recorded. The notification at the end then finds one
    // pending and turns the reason into crAccumulated, whereas children without children of their
    // own are reported as crChildDeleted if nothing else was waiting.
    if (deeper) NotifyStructureChange(Node, crChildDeleted);
    RawFreeSubtree(Node);
  } catch (...) {
    // A throwing OnFreeNode: whatever is left stays linked and counted.
    Node->Exclude(nsClearing);
    uint32_t count = 0;
    for (PTreeNode c = Node->FirstChild; c; c = c->NextSibling) c->Index = count++;
    Node->ChildCount = count;
    SumTotalCounts(Node);
    SumTotalHeights(Node);
    // The count was lowered for all rows at the start, but some of them survived, so it is taken
    // again over the whole tree.
    visibleCount_ = root_->Has(nsExpanded) ? CountVisibleDescendants(root_) : 0;
    // Each ancestor is added up afresh from its children, from the bottom up, since there is no
    // reliable difference to pass on after a partial removal.
    for (PTreeNode p = Node; p != root_;) {
      p = p->Parent;
      uint32_t total = 1;
      uint32_t height = p->NodeHeight;
      for (PTreeNode c = p->FirstChild; c; c = c->NextSibling) {
        total += c->TotalCount;
        if (p->Has(nsExpanded) && c->Has(nsVisible)) height += c->TotalHeight;
      }
      p->TotalCount = total;
      p->TotalHeight = height;
    }
    --updateCount_;
    InvalidatePositionCache();
    throw;
  }
  Node->Exclude(nsClearing);
  if (ResetHasChildren) Node->Exclude(nsHasChildren);
  if (Node != root_) Node->Exclude(nsExpanded);
  Node->ChildCount = 0;
  Node->FirstChild = Node->LastChild = nullptr;
  if (Node == root_) {
    root_->TotalHeight = root_->NodeHeight;
    root_->TotalCount = 1;
  } else if (Node->Has(nsDeleting)) {
    Node->TotalHeight = Node->NodeHeight;
    Node->TotalCount = 1;
  } else {
    // Setting the total to the node's own height passes the loss upwards: 18 with a total of 72
    // sends -54 to the ancestors. A node that was collapsed has equal values, and nothing moves.
    AddToTotalHeight(Node, Node->NodeHeight, false);
    AddToTotalCount(Node, 1, false);
  }
  --updateCount_;
  InvalidatePositionCache();
  if (updateCount_ == 0) {
    PackSelection();
    StartCacheValidation();
    UpdateScrollBars(true);
    InvalidateToBottom(Node);
  }
  NotifyStructureChange(Node, crChildDeleted);
}

// The order matters: the edit ends, the change is recorded and the selection is corrected while
// the node is whole. Then its children go, the node is unlinked and finally freed. UnlinkNode thus
// has only a single row left to subtract.
void TBaseTreeList::DeleteNode(PTreeNode Node, bool Reindex) {
  if (!Node || Node == root_ || (MiscOptions & toReadOnly)) return;
  // The edit of a node about to go ends first, while the tree is whole.
  if (editNode_ && (editNode_ == Node || HasAsParent(editNode_, Node))) {
    TNodeWatch watch(*this, Node);
    CancelNodeEdit();
    if (watch.Gone()) return;
  }
  PTreeNode parent = Node->Parent;
  if (!parent->Has(nsClearing)) NotifyStructureChange(ParentOrNil(Node), crChildDeleted);
  if (Node->Has(nsSelected)) {
    if (updateCount_ > 0) {
      // Only marked inside a bracket; PackSelection clears up all marked entries together in
      // EndUpdate.
      MarkRemovedFromSelection(Node);
    } else {
      bool wasSynch = InState(tsSynchMode);
      // In this state NotifyChange fires at once instead of waiting for the timer, so a handler
      // hears of the change while the node still exists. The state is taken back only if it was
      // not set before.
      DoStateChange(tsSynchMode);
      try {
        ExcludeFromSelection(Node);
      } catch (...) {
        if (!wasSynch) DoStateChange(0, tsSynchMode);
        throw;
      }
      if (!wasSynch) DoStateChange(0, tsSynchMode);
    }
  }
  InvalidateToBottom(parent);
  if (InState(tsHint)) {
    CancelHint();
    DoStateChange(0, tsHint);
  }
  DeleteChildren(Node, false);
  UnlinkNode(Node, false, Reindex);
  FreeNode(Node);
  if (parent->Has(nsClearing)) return;
  InvalidatePositionCache();
  if (updateCount_ == 0) {
    StartCacheValidation();
    UpdateScrollBars(true);
  }
}

// Drops edit, selection, focus and caches first, so that freeing the nodes has few references left
// to clear, and goes back to the scroll origin. The bracket joins all of this into one update.
void TBaseTreeList::Clear() {
  if ((MiscOptions & toReadOnly) && !destroying_) return;
  BeginUpdate();
  try {
    StopCacheValidation();
    CancelNodeEdit();
    if (InState(tsCopyPending | tsCutPending)) {
      EmptyClipboardState();
      DoStateChange(0, tsCopyPending | tsCutPending);
    }
    DeselectAll();
    focusedNode_ = nullptr;
    rangeAnchor_ = nullptr;
    changeNode_ = nullptr;
    lastSelectionLevel_ = -1;
    EmptyNodeCache();
    DeleteChildren(root_, true);
    OffsetX = OffsetY = 0;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  pool_.Release();  // only when nothing is left: gives the slabs back
}

void TBaseTreeList::DeleteSelectedNodes() {
  if (selectionCount_ == 0 || (MiscOptions & toReadOnly)) return;
  BeginUpdate();
  try {
    TNodeArray nodes = GetSortedSelection(true);
    // Works from last to first on a copy of the selection and relies on its order. Renumbering is
    // skipped if the entry before is a sibling. With siblings 0 to 4 and 1 and 3 selected,
    // removing 3 leaves 0, 1, 2, 4, and removing 1 then renumbers the rest to 0, 1, 2.
    for (size_t i = nodes.size(); i-- > 1;) DeleteNode(nodes[i], nodes[i]->Parent != nodes[i - 1]->Parent);
    if (!nodes.empty()) DeleteNode(nodes[0], true);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---------------------------------------------------------------- moving

bool TBaseTreeList::OwnsNode(PTreeNode Node) const { return NodeOwnerTree(Node) == this; }

void TBaseTreeList::MoveTo(PTreeNode Source, PTreeNode Target, TTLNodeAttachMode Mode, bool ChildrenOnly) {
  if (!Source || Source == root_ || Mode == amNoWhere || (MiscOptions & toReadOnly)) return;
  if (!OwnsNode(Source)) TreeListAssert(L"The source tree must contain the source node.");
  // A node cannot be moved to itself, but its children can be moved out to stand before or after
  // it.
  if (Target == Source && !(ChildrenOnly && (Mode == amInsertBefore || Mode == amInsertAfter))) return;
  if (!Target) {
    Target = root_;
    Mode = amAddChildFirst;
  }
  TBaseTreeList* targetTree = NodeOwnerTree(Target);
  if (Target == targetTree->root_) {
    if (Mode == amInsertBefore)
      Mode = amAddChildFirst;
    else if (Mode == amInsertAfter)
      Mode = amAddChildLast;
  } else {
    targetTree->EnsureInit(Target);
    targetTree->EnsureChildren(Target);
  }
  TNodeMovingEvent moving{Source, Target == targetTree->root_ ? nullptr : Target};
  if (OnNodeMoving) OnNodeMoving(*this, moving);
  if (moving.allowed) {
    // Taken last to first where each link goes to the same fixed place in
    // front of the previous one, so that the moved children keep their order.
    TNodeArray moved;
    if (ChildrenOnly) {
      for (PTreeNode c = Source->FirstChild; c; c = c->NextSibling) moved.push_back(c);
      // With children A, B, C and amInsertAfter, the list becomes C, B, A. Each goes directly
      // behind the target, giving C, then B C, then A B C.
      if (Mode == amAddChildFirst || Mode == amInsertAfter) std::reverse(moved.begin(), moved.end());
    } else {
      moved.push_back(Source);
    }
    if (targetTree == this) {
      // Checked before anything is unlinked. Linking a node below itself would cut the branch off
      // from the root and send the upward walks round in a circle.
      if (Target != root_ && (Target == Source || HasAsParent(Target, Source)) && !(ChildrenOnly && Target == Source))
        throw ETreeListError(L"Target node cannot be a child node of the node to be moved.", 2001);
      StopCacheValidation();
      for (PTreeNode n : moved) {
        // When all children leave, renumbering those still waiting would be wasted work; LinkNode
        // gives each its new index.
        UnlinkNode(n, true, !ChildrenOnly);
        LinkNode(n, Target, Mode);
        if (OnNodeMoved) OnNodeMoved(*this, n);
      }
    } else {
      StopCacheValidation();
      targetTree->StopCacheValidation();
      TMemoryStream records;
      // Each tree has its own pool and block size, so nodes cannot change trees. They are written
      // to a stream and rebuilt in the target, and the source is deleted only afterwards; a
      // failure while reading leaves the source nodes in place.
      WriteNodeRecords(records, moved);
      records.SetPosition(0);
      targetTree->BeginUpdate();
      try {
        for (size_t i = 0; i < moved.size(); ++i) {
          PTreeNode n = targetTree->AllocateNode();
          targetTree->LinkNode(n, Target, Mode);
          targetTree->AddNodeFromStream(records, 2, n);
          if (OnNodeMoved) OnNodeMoved(*this, n);
        }
      } catch (...) {
        targetTree->EndUpdate();
        throw;
      }
      targetTree->EndUpdate();
      BeginUpdate();
      try {
        if (ChildrenOnly)
          DeleteChildren(Source, false);
        else
          DeleteNode(Source, true);
      } catch (...) {
        EndUpdate();
        throw;
      }
      EndUpdate();
    }
    InvalidatePositionCache();
    targetTree->InvalidatePositionCache();
    if (updateCount_ == 0) {
      StartCacheValidation();
      UpdateScrollBars(true);
      InvalidateAll();
      if (targetTree != this) targetTree->InvalidateAll();
    }
  }
  NotifyStructureChange((ChildrenOnly || targetTree != this) ? nullptr : Source, crNodeMoved);
}

// ---------------------------------------------------------------- bracket

void TBaseTreeList::BeginOperation() {
  // Only the outermost call resets the cancel flag, so a nested operation cannot undo a
  // cancellation of the one around it.
  if (operationCount_++ == 0) operationCancelled_ = false;
}

void TBaseTreeList::EndOperation() {
  if (operationCount_ == 0) TreeListAssert(L"EndOperation must not be called when no operation in progress.");
  --operationCount_;
}

void TBaseTreeList::FireUpdating(TTLUpdateState State) {
  if (!OnUpdating) return;
  TUpdatingEvent e{State};
  OnUpdating(*this, e);
}

// Brackets nest through updateCount_. The event runs before the counter goes up, so a handler for
// usBegin still sees the tree outside the bracket, and if it throws there is no level to take
// back.
void TBaseTreeList::BeginUpdate() {
  if (destroying_) return;
  if (updateCount_ == 0) {
    FireUpdating(usBegin);
    SetRedrawSuspended(true);
  } else {
    FireUpdating(usUpdate);
  }
  ++updateCount_;
  DoStateChange(tsUpdating);
}

// Only the end of the outermost bracket does the postponed work: hidden flags, selection,
// positions, scroll bars, events and sorting, with the repaint last. While the tree is being
// destroyed only the counter is lowered.
void TBaseTreeList::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (destroying_) return;
  if (updateCount_ == 0 && InState(tsUpdating)) {
    if (InState(tsUpdateHiddenChildrenNeeded)) {
      UpdateAllHiddenChildrenFlags();
      DoStateChange(0, tsUpdateHiddenChildrenNeeded);
    }
    DoStateChange(0, tsUpdating);
    PackSelection();
    InvalidatePositionCache();
    StartCacheValidation();
    UpdateScrollBars(true);
    // An exception from a change handler is held back until sorting is done and drawing is
    // resumed; otherwise the tree would stay frozen on screen.
    std::exception_ptr failure;
    try {
      if (InState(tsStructureChangePending)) FireStructureChange();
      if (InState(tsChangePending)) FireChange();
    } catch (...) {
      failure = std::current_exception();
    }
    if (AutoOptions & toAutoSort) SortTree(HeaderSortColumn(), HeaderSortDirection(), true);
    SetRedrawSuspended(false);
    InvalidateAll();
    if (failure) std::rethrow_exception(failure);
  }
  FireUpdating(updateCount_ == 0 ? usEnd : usUpdate);
}

// ---------------------------------------------------------------- notifications

void TBaseTreeList::StartChangeTimer(int id) {
  if (timerHost_) timerHost_->StartTimer(id, ChangeDelay);
}

void TBaseTreeList::StopChangeTimer(int id) {
  if (timerHost_) timerHost_->StopTimer(id);
}

// One structure change and one selection change can wait at a time. If crNodeAdded is waiting and
// crChildDeleted arrives, the reason becomes crAccumulated and the node is that of the second
// call; crIgnore leaves the reason alone. Stopping the timer makes the delay start over.
void TBaseTreeList::ArmNotification(bool Structure, PTreeNode Node, TChangeReason Reason) {
  if (Structure) {
    if (InState(tsStructureChangePending)) {
      StopChangeTimer(StructureChangeTimer);
      if (Reason != crIgnore) structureChangeReason_ = crAccumulated;
    } else {
      DoStateChange(tsStructureChangePending);
      structureChangeReason_ = Reason;
    }
    structureChangeNode_ = Node;
  } else {
    if (InState(tsChangePending))
      StopChangeTimer(ChangeTimer);
    else
      DoStateChange(tsChangePending);
    changeNode_ = Node;
  }
}

// Within a bracket the change is only recorded and EndUpdate fires it. Outside, it is fired at
// once if there is no delay, no timer host or tsSynchMode is on; otherwise the timer does it.
void TBaseTreeList::NotifyStructureChange(PTreeNode Node, TChangeReason Reason) {
  if (destroying_) return;  // only OnFreeNode reaches an owner that is going away
  ArmNotification(true, Node, Reason);
  if (updateCount_ > 0) return;
  if (ChangeDelay == 0 || InState(tsSynchMode) || !timerHost_)
    FireStructureChange();
  else
    StartChangeTimer(StructureChangeTimer);
}

void TBaseTreeList::NotifyChange(PTreeNode Node) {
  if (destroying_) return;
  ArmNotification(false, Node, crIgnore);
  if (updateCount_ > 0) return;
  if (ChangeDelay == 0 || InState(tsSynchMode) || !timerHost_)
    FireChange();
  else
    StartChangeTimer(ChangeTimer);
}

void TBaseTreeList::FireChange() {
  StopChangeTimer(ChangeTimer);
  PTreeNode node = changeNode_;
  // The record is cleared before the handler runs, so a change made by the handler is recorded as
  // a new one and not lost afterwards. FireStructureChange does the same.
  changeNode_ = nullptr;
  DoStateChange(0, tsChangePending);
  if (OnChange) OnChange(*this, node);
}

void TBaseTreeList::FireStructureChange() {
  StopChangeTimer(StructureChangeTimer);
  PTreeNode node = structureChangeNode_;
  TChangeReason reason = structureChangeReason_;
  structureChangeNode_ = nullptr;
  structureChangeReason_ = crIgnore;
  DoStateChange(0, tsStructureChangePending);
  if (OnStructureChange) {
    TStructureChangeEvent e{node, reason};
    OnStructureChange(*this, e);
  }
}

void TBaseTreeList::TimerExpired(int id) {
  if (id == EditTimer) {
    if (timerHost_) timerHost_->StopTimer(EditTimer);
    if (InState(tsEditPending)) StartEditing();
    return;
  }
  // FireChange and FireStructureChange stop their timers themselves. The last branch stops one
  // that expires after its change has already been fired another way.
  if (id == ChangeTimer && InState(tsChangePending))
    FireChange();
  else if (id == StructureChangeTimer && InState(tsStructureChangePending))
    FireStructureChange();
  else if (timerHost_ && (id == ChangeTimer || id == StructureChangeTimer))
    timerHost_->StopTimer(id);
}

// ---------------------------------------------------------------- expand / collapse

void TBaseTreeList::ToggleNode(PTreeNode Node) {
  if (!Node) TreeListAssert(L"Node must not be nil.");
  // nsToggling keeps a handler from toggling the same node again from within. Other nodes may be
  // toggled meanwhile, and only the outermost call ends tsToggling.
  if (Node == root_ || Node->Has(nsToggling | nsDeleting)) return;
  bool wasToggling = InState(tsToggling);
  if (!wasToggling) DoStateChange(tsToggling);
  Node->Include(nsToggling);
  // A handler may delete the node it is told about: from then on the node
  // is not touched again.
  TNodeWatch watch(*this, Node);
  auto leave = [&] {
    if (!watch.Gone()) Node->Exclude(nsToggling);
    if (!wasToggling) DoStateChange(0, tsToggling);
  };
  try {
    bool allowed = true;
    if (Node->Has(nsExpanded)) {
      TCollapsingEvent collapsing{Node};
      if (OnCollapsing) OnCollapsing(*this, collapsing);
      allowed = collapsing.allowed && !watch.Gone();
      if (allowed) {
        AnimateToggle(Node, static_cast<int64_t>(Node->NodeHeight) - Node->TotalHeight);
        StopCacheValidation();
        // Counted before nsExpanded is cleared, since a collapsed node counts as having no visible
        // descendants.
        if (IsFullyVisible(Node)) visibleCount_ -= CountVisibleDescendants(Node);
        AddToTotalHeight(Node, Node->NodeHeight, false);
        Node->Exclude(nsExpanded);
        if (OnCollapsed) OnCollapsed(*this, Node);
        AccessibleStateChanged();
        if (!watch.Gone() && (AutoOptions & toAutoFreeOnCollapse) && Node->FirstChild) DeleteChildren(Node, false);
      }
    } else {
      TExpandingEvent expanding{Node};
      if (OnExpanding) OnExpanding(*this, expanding);
      allowed = expanding.allowed && !watch.Gone();
      if (allowed) {
        StopCacheValidation();
        // Creating the children runs handlers, which may delete the node or change it, so both are
        // tested again before it is expanded.
        EnsureInit(Node);
        if (!watch.Gone()) EnsureChildren(Node);
        if (!watch.Gone() && !Node->Has(nsExpanded)) {
          // A collapsed node's total leaves its children out, so their sum is formed here: three
          // visible children of 18 give 54, which is then passed up from the node.
          int64_t d = 0;
          for (PTreeNode c = Node->FirstChild; c; c = c->NextSibling)
            if (c->Has(nsVisible)) d += c->TotalHeight;
          if (d > 0) AnimateToggle(Node, d);
          Node->Include(nsExpanded);
          AddToTotalHeight(Node, d, true);
          if (IsFullyVisible(Node)) visibleCount_ += CountVisibleDescendants(Node);
          if (OnExpanded) OnExpanded(*this, Node);
          AccessibleStateChanged();
        }
      }
    }
    if (allowed || watch.Gone()) {
      InvalidatePositionCache();
      if (updateCount_ == 0) {
        StartCacheValidation();
        UpdateScrollBars(true);
        InvalidateToBottom(watch.Gone() ? nullptr : Node);
      }
    }
  } catch (...) {
    leave();
    throw;
  }
  leave();
}

void TBaseTreeList::SetNodeExpanded(PTreeNode Node, bool Value) {
  if (!Node || Node == root_) return;
  if (Node->Has(nsExpanded) != Value) ToggleNode(Node);
}

void TBaseTreeList::FullExpand(PTreeNode Node) {
  if (root_->TotalCount < 2) return;
  if (Node == root_) Node = nullptr;
  DoStateChange(tsExpanding);
  BeginUpdate();
  try {
    PTreeNode stop = nullptr;
    PTreeNode n;
    if (Node) {
      // Finds the first node behind the subtree: the next sibling of Node or of its nearest
      // ancestor that has one. If there is none, stop stays null and the walk runs to the end of
      // the tree.
      for (PTreeNode p = Node; p != root_ && !stop; p = p->Parent) stop = p->NextSibling;
      n = Node;
      EnsureInit(n);
    } else {
      n = GetFirstNode();
    }
    while (n && n != stop) {
      // Expanded before moving on, because this creates the children that GetNextNode then steps
      // into. Deeper levels are reached this way, so the whole branch comes into being.
      if (!n->Has(nsExpanded)) ToggleNode(n);
      n = GetNextNode(n);
    }
  } catch (...) {
    EndUpdate();
    DoStateChange(0, tsExpanding);
    throw;
  }
  EndUpdate();
  DoStateChange(0, tsExpanding);
}

void TBaseTreeList::FullCollapse(PTreeNode Node) {
  if (root_->TotalCount < 2) return;
  if (Node == root_) Node = nullptr;
  DoStateChange(tsCollapsing);
  BeginUpdate();
  try {
    // Goes backwards from the last node, so children are collapsed before their parents. The
    // previous node is fetched first, because a handler may delete the current one while it is
    // toggled.
    PTreeNode n = GetLastNoInit(Node);
    while (n && n != Node) {
      PTreeNode prev = GetPreviousNoInit(n);
      if (n->Has(nsExpanded) && n->Has(nsHasChildren)) ToggleNode(n);
      n = prev;
    }
    if (Node && Node->Has(nsExpanded) && Node->Has(nsHasChildren)) ToggleNode(Node);
  } catch (...) {
    EndUpdate();
    DoStateChange(0, tsCollapsing);
    throw;
  }
  EndUpdate();
  DoStateChange(0, tsCollapsing);
}

}  // namespace treeview
