// Random structural operations applied to the tree and to a naive model of
// it (plain vectors of children); after every step the two must describe the
// same tree, the O(n) checker must pass, and the walks must list the model's
// pre-order, post-order and row order without asking the owner anything.
#include <algorithm>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "tree_fixture.h"
using namespace treeview;

namespace {
// The defaults must equal the state of a freshly added tree node, since Step sets only the id of a
// new one and Compare checks all the other fields.
struct MNode {
  uint64_t id = 0;
  bool visible = true;
  bool expanded = false;
  bool selected = false;
  int height = 18;
  MNode* parent = nullptr;
  std::vector<MNode*> kids;
};

// The map owns the nodes; parent and kids are plain pointers, so erasing an entry frees the node
// and it must be unlinked first. The root lives outside the map with id 0, which Make never hands
// out because it counts from 1.
class Model {
 public:
  MNode root;
  std::unordered_map<uint64_t, std::unique_ptr<MNode>> nodes;
  uint64_t nextId = 1;

  MNode* Make() {
    auto n = std::make_unique<MNode>();
    n->id = nextId++;
    MNode* raw = n.get();
    nodes[raw->id] = std::move(n);
    return raw;
  }
  static size_t Pos(MNode* n) {
    auto& v = n->parent->kids;
    return static_cast<size_t>(std::find(v.begin(), v.end(), n) - v.begin());
  }
  // Leaves n->parent as it was; Link overwrites it. A parent that loses its last child becomes
  // collapsed, as the comparison expects of the tree, but the root's flag is never touched.
  void Detach(MNode* n) {
    MNode* p = n->parent;
    p->kids.erase(p->kids.begin() + static_cast<long>(Pos(n)));
    if (p != &root && p->kids.empty()) p->expanded = false;
  }
  // The insert modes need a dest with a parent, so callers must replace them when dest is the
  // root. The position of dest is looked up at the time of the call, after any Detach has shifted
  // it.
  void Link(MNode* n, MNode* dest, TTLNodeAttachMode mode) {
    switch (mode) {
      case amInsertBefore:
        n->parent = dest->parent;
        n->parent->kids.insert(n->parent->kids.begin() + static_cast<long>(Pos(dest)), n);
        break;
      case amInsertAfter:
        n->parent = dest->parent;
        n->parent->kids.insert(n->parent->kids.begin() + static_cast<long>(Pos(dest)) + 1, n);
        break;
      case amAddChildFirst:
        n->parent = dest;
        dest->kids.insert(dest->kids.begin(), n);
        break;
      case amAddChildLast:
        n->parent = dest;
        dest->kids.push_back(n);
        break;
      default: break;
    }
  }
  void Erase(MNode* n) {
    std::vector<MNode*> stack{n};
    while (!stack.empty()) {
      MNode* x = stack.back();
      stack.pop_back();
      // The children are stacked before the erase below frees x and its list.
      for (MNode* k : x->kids) stack.push_back(k);
      nodes.erase(x->id);
    }
  }
  void Delete(MNode* n) {
    Detach(n);
    Erase(n);
  }
  void DeleteKids(MNode* n) {
    // Walks a copy, because each Delete removes an entry from n->kids.
    for (MNode* k : std::vector<MNode*>(n->kids)) Delete(k);
    if (n != &root) n->expanded = false;
  }
  // A node counts as inside itself, since the climb starts at n.
  bool Inside(MNode* n, MNode* ancestor) const {
    for (MNode* p = n; p; p = p->parent)
      if (p == ancestor) return true;
    return false;
  }
  // Children are pushed in reverse so that the first one is popped first. The callback must not
  // delete nodes: the stack holds plain pointers and n->kids is read after the call.
  template <class F>
  void PreOrder(F f) {
    std::vector<std::pair<MNode*, int>> stack;
    for (auto it = root.kids.rbegin(); it != root.kids.rend(); ++it) stack.push_back({*it, 0});
    while (!stack.empty()) {
      auto [n, level] = stack.back();
      stack.pop_back();
      f(n, level);
      for (auto it = n->kids.rbegin(); it != n->kids.rend(); ++it) stack.push_back({*it, level + 1});
    }
  }
  // The node's own expanded flag plays no part; what counts is that it is visible and that all its
  // ancestors below the root are visible and expanded.
  bool Shown(MNode* n) const {
    if (!n->visible) return false;
    for (MNode* p = n->parent; p != &root; p = p->parent)
      if (!p->visible || !p->expanded) return false;
    return true;
  }
  // Each node is stacked twice: the first pop puts it back marked done, under its children, and
  // the second one lists it. A with children A1 and A2 gives A1, A2, A.
  std::vector<uint64_t> PostOrder() {
    std::vector<uint64_t> out;
    std::vector<std::pair<MNode*, bool>> stack;
    for (auto it = root.kids.rbegin(); it != root.kids.rend(); ++it) stack.push_back({*it, false});
    while (!stack.empty()) {
      auto [n, done] = stack.back();
      stack.pop_back();
      if (done) {
        out.push_back(n->id);
        continue;
      }
      stack.push_back({n, true});
      for (auto it = n->kids.rbegin(); it != n->kids.rend(); ++it) stack.push_back({*it, false});
    }
    return out;
  }
};

struct Harness {
  TBaseTreeList tree;
  Model model;
  std::mt19937 rng;
  int ownerCalls = 0;

  explicit Harness(unsigned seed) : rng(seed) {
    tree.SetNodeDataSize(8);
    tree.SelectionOptions |= toMultiSelect;
    tree.OnInitNode = [this](TBaseTreeList&, TInitNodeEvent&) { ++ownerCalls; };
    tree.OnInitChildren = [this](TBaseTreeList&, TInitChildrenEvent& e) {
      ++ownerCalls;
      // Answers with the count the node already has, so being asked does not change the tree
      // behind the model's back.
      e.childCount = e.node->ChildCount;
    };
    tree.OnMeasureItem = [this](TBaseTreeList&, TMeasureItemEvent&) { ++ownerCalls; };
  }

  // Yields 0 to n - 1, so n must be at least 1; Pick tests for an empty list before it draws.
  int Rand(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  // Tree and model nodes are matched by id. A new tree node must get its id through SetId before
  // it is passed here, as at() throws for an unknown one.
  MNode* M(PTreeNode n) { return n ? model.nodes.at(IdOf(tree, n)).get() : &model.root; }
  // A random node, or nil (the root) now and then.
  PTreeNode Pick(bool allowRoot) {
    std::vector<PTreeNode> all = AllNodes(tree);
    if (all.empty() || (allowRoot && Rand(6) == 0)) return nullptr;
    return all[static_cast<size_t>(Rand(static_cast<int>(all.size())))];
  }
  // Names the children from index from on, after SetChildCount has appended them, and adds them to
  // the model in the same order.
  void NameNewChildren(PTreeNode parent, uint32_t from) {
    MNode* mp = M(parent);
    PTreeNode p = parent ? parent : tree.RootNode();
    for (PTreeNode c = p->FirstChild; c; c = c->NextSibling) {
      if (c->Index < from) continue;
      MNode* m = model.Make();
      SetId(tree, c, m->id);
      model.Link(m, mp, amAddChildLast);
    }
  }

  void Step() {
    int op = Rand(14);
    size_t size = AllNodes(tree).size();
    if (size > 60 && op < 3) op = 5;  // keep the trees small enough to compare often
    switch (op) {
      case 0: {  // add
        PTreeNode p = Pick(true);
        MNode* m = model.Make();
        PTreeNode n = tree.AddChildNode(p);
        SetId(tree, n, m->id);
        model.Link(m, M(p), amAddChildLast);
        break;
      }
      case 1:
      case 2: {  // insert in one of four modes
        PTreeNode target = Pick(true);
        auto mode = static_cast<TTLNodeAttachMode>(1 + Rand(4));
        MNode* m = model.Make();
        PTreeNode n = tree.InsertNode(target, mode);
        SetId(tree, n, m->id);
        TTLNodeAttachMode mm = mode;
        // The root has no siblings, so for a nil target InsertNode is expected to make the node
        // the first or the last child of the root instead.
        if (!target && mode == amInsertBefore) mm = amAddChildFirst;
        if (!target && mode == amInsertAfter) mm = amAddChildLast;
        model.Link(m, M(target), mm);
        break;
      }
      case 3: {  // move, whole node or its children only
        PTreeNode source = Pick(false);
        if (!source) break;
        PTreeNode target = Pick(true);
        auto mode = static_cast<TTLNodeAttachMode>(1 + Rand(4));
        bool childrenOnly = Rand(3) == 0;
        MNode* ms = M(source);
        MNode* mt = M(target);
        TTLNodeAttachMode mm = mode;
        // Unlike InsertNode, a move to nil is expected to put the nodes first under the root in
        // whatever mode.
        if (!target) mm = amAddChildFirst;
        // Moving a node onto itself changes nothing. The exception is moving only its children
        // before or after it, which turns them into its siblings.
        bool refused = target == source && !(childrenOnly && (mode == amInsertBefore || mode == amInsertAfter));
        // A target below the source must throw. The model is left alone in that case, so the next
        // comparison also shows that the tree did not change.
        bool intoOwn = !refused && target && model.Inside(mt, ms) && !(childrenOnly && target == source);
        if (intoOwn) {
          EXPECT_THROW(tree.MoveTo(source, target, mode, childrenOnly), ETreeListError);
          break;
        }
        tree.MoveTo(source, target, mode, childrenOnly);
        if (refused) break;
        std::vector<MNode*> moved = childrenOnly ? ms->kids : std::vector<MNode*>{ms};
        // These two modes insert every node at the same spot, so the last must go first to keep
        // the order. Moving X, Y after T one by one would give T, Y, X; starting with Y gives T,
        // X, Y.
        if (childrenOnly && (mm == amAddChildFirst || mm == amInsertAfter)) std::reverse(moved.begin(), moved.end());
        for (MNode* x : moved) {
          model.Detach(x);
          model.Link(x, mt, mm);
        }
        break;
      }
      case 4: {  // delete, renumbering or deleting the last child without
        PTreeNode n = Pick(false);
        if (!n) break;
        bool reindex = Rand(2) == 0;
        // Removing the last sibling leaves no later one whose Index would need renumbering.
        if (!reindex) n = n->Parent->LastChild;
        // Looked up before the deletion, while the tree node and its id can still be read.
        MNode* m = M(n);
        tree.DeleteNode(n, reindex);
        model.Delete(m);
        break;
      }
      case 5: {  // hide or show
        PTreeNode n = Pick(false);
        if (!n) break;
        tree.SetNodeVisible(n, !n->Has(nsVisible));
        M(n)->visible = !M(n)->visible;
        break;
      }
      case 6: {  // height
        PTreeNode n = Pick(false);
        if (!n) break;
        int h = Rand(40);
        tree.SetNodeHeight(n, static_cast<uint32_t>(h));
        M(n)->height = h;
        break;
      }
      case 7: {  // expand or collapse
        PTreeNode n = Pick(false);
        if (!n) break;
        tree.ToggleNode(n);
        // The flag is expected to flip for a node without children as well.
        M(n)->expanded = !M(n)->expanded;
        break;
      }
      case 8: {  // child count
        PTreeNode n = Pick(true);
        PTreeNode p = n ? n : tree.RootNode();
        uint32_t count = static_cast<uint32_t>(Rand(5));
        uint32_t old = p->ChildCount;
        if (count < old) {
          MNode* m = M(n);
          // Shrinking takes children from the end: from 4 to 1 the model drops the last three.
          for (uint32_t i = old; i > count; --i) model.Delete(m->kids.back());
          tree.SetChildCount(n, count);
        } else {
          tree.SetChildCount(n, count);
          NameNewChildren(n, old);
        }
        break;
      }
      case 9: {  // delete children
        PTreeNode n = Pick(true);
        tree.DeleteChildren(n, Rand(2) == 0);
        // If children remain, the model is left as it is, and the comparison then expects that
        // none was deleted.
        if ((n ? n : tree.RootNode())->ChildCount == 0) {
          MNode* m = M(n);
          if (!m->kids.empty()) model.DeleteKids(m);
        }
        break;
      }
      case 10: {  // select or deselect
        PTreeNode n = Pick(false);
        if (!n) break;
        tree.SetNodeSelected(n, !n->Has(nsSelected));
        M(n)->selected = n->Has(nsSelected);
        break;
      }
      case 11: {  // delete the selection (selected descendants of selected nodes go with them)
        // The ids are collected first, since deleting during the walk would free nodes it still
        // holds. Only the topmost selected nodes are listed: deleting one removes its whole
        // subtree, and at() would throw for a descendant already gone.
        std::vector<uint64_t> doomed;
        model.PreOrder([&](MNode* m, int) {
          bool underSelected = false;
          for (MNode* p = m->parent; p != &model.root; p = p->parent) underSelected |= p->selected;
          if (m->selected && !underSelected) doomed.push_back(m->id);
        });
        tree.DeleteSelectedNodes();
        for (uint64_t id : doomed) model.Delete(model.nodes.at(id).get());
        break;
      }
      case 12: {  // a batch inside an update bracket
        tree.BeginUpdate();
        for (int i = 0; i < 3; ++i) {
          // Nodes added earlier in the bracket can be picked here too, so the links and ids must
          // be right before EndUpdate.
          PTreeNode p = Pick(true);
          MNode* m = model.Make();
          SetId(tree, tree.AddChildNode(p), m->id);
          model.Link(m, M(p), amAddChildLast);
          PTreeNode h = Pick(false);
          if (h) {
            tree.SetNodeVisible(h, !h->Has(nsVisible));
            M(h)->visible = h->Has(nsVisible);
          }
        }
        tree.EndUpdate();
        break;
      }
      default:
        // Clearing is kept rare, one step in 14 * 8 = 112, so that trees have time to grow.
        if (Rand(8) == 0) {
          tree.Clear();
          model.DeleteKids(&model.root);
        }
        break;
    }
  }

  void Compare() {
    ASSERT_CONSISTENT(tree);
    // Taken before the walks and compared at the end, so a single check covers all of them.
    int before = ownerCalls;
    struct Row {
      uint64_t id;
      int level;
      bool visible, expanded, selected;
      int height;
      bool operator==(const Row&) const = default;
    };
    std::vector<Row> got, want;
    for (PTreeNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n))
      got.push_back({IdOf(tree, n), static_cast<int>(tree.GetNodeLevel(n)), n->Has(nsVisible), n->Has(nsExpanded),
                     n->Has(nsSelected), n->NodeHeight});
    model.PreOrder([&](MNode* m, int level) {
      want.push_back({m->id, level, m->visible, m->expanded, m->selected, m->height});
    });
    ASSERT_TRUE(got == want);
    std::vector<uint64_t> rows, wantRows;
    for (PTreeNode n = tree.GetFirstVisibleNoInit(); n; n = tree.GetNextVisibleNoInit(n)) rows.push_back(IdOf(tree, n));
    // The root's TotalHeight includes a height of its own, the default one. With a default of 18
    // and shown rows of 18 and 30 the total is 66.
    uint32_t height = tree.DefaultNodeHeight();
    model.PreOrder([&](MNode* m, int) {
      if (model.Shown(m)) {
        wantRows.push_back(m->id);
        height += static_cast<uint32_t>(m->height);
      }
    });
    ASSERT_EQ(rows, wantRows);
    ASSERT_EQ(tree.RootNode()->TotalHeight, height);
    std::vector<uint64_t> backRows;
    for (PTreeNode n = tree.GetLastVisibleNoInit(); n; n = tree.GetPreviousVisibleNoInit(n))
      backRows.push_back(IdOf(tree, n));
    std::reverse(backRows.begin(), backRows.end());
    ASSERT_EQ(backRows, wantRows);
    std::vector<uint64_t> back;
    for (PTreeNode n = tree.GetLastNoInit(); n; n = tree.GetPreviousNoInit(n)) back.push_back(IdOf(tree, n));
    std::reverse(back.begin(), back.end());
    std::vector<uint64_t> ids;
    for (const Row& r : want) ids.push_back(r.id);
    ASSERT_EQ(back, ids);
    tree.PaintOptions |= toChildrenAbove;
    std::vector<uint64_t> post;
    for (PTreeNode n = tree.GetFirstNoInit(true); n; n = tree.GetNextNoInit(n, true)) post.push_back(IdOf(tree, n));
    // Cleared before the assertion, which returns on failure; the next step and the other walks
    // count on the normal order.
    tree.PaintOptions &= ~toChildrenAbove;
    ASSERT_EQ(post, model.PostOrder());
    ASSERT_EQ(ownerCalls, before) << "a NoInit walk called the owner";
  }
};
}  // namespace

TEST(TreeOperationFuzz, AgreesWithANaiveModel) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    Harness h(seed);
    for (int step = 0; step < 400; ++step) {
      h.Step();
      h.Compare();
      // A failed ASSERT only leaves Compare, so the loop has to stop itself. Further steps on a
      // tree and model that differ would only add follow-up errors. The seed and step reported
      // identify the run to repeat.
      if (testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "seed " << seed << " step " << step;
        return;
      }
    }
  }
}
