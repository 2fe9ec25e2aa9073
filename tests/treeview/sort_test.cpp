// Sorting sibling lists: a stable merge in both directions, the owner's
// comparisons only, and a throwing comparison that leaves the list whole.
#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "tree_fixture.h"
using namespace treeview;

namespace {
// Sorts sibling lists whose ids hold a key in the high half and the starting position in the low
// half, so one value shows both order and stability. The helper owns the tree, counts comparisons
// and can make a chosen one throw. The expected order comes from std::stable_sort over the same
// ids, and the actual one from walking the sibling links after the sort.
struct Keyed {
  TBaseTreeList tree;
  int compares = 0;
  int throwAt = -1;  // comparison number that throws, -1 never
  Keyed() {
    tree.SetNodeDataSize(8);
    tree.OnCompareNodes = [this](TBaseTreeList& t, TCompareNodesEvent& e) {
      // The count is taken before it is raised, so throwAt 0 fails the very first comparison and
      // -1 matches none.
      if (compares++ == throwAt) throw std::runtime_error("comparison failed");
      uint64_t ka = IdOf(t, e.node1) >> 32, kb = IdOf(t, e.node2) >> 32;
      e.result = ka < kb ? -1 : (ka > kb ? 1 : 0);
    };
  }
  // Keys in the high half of the id, the original position in the low half.
  void Fill(const std::vector<uint32_t>& keys) {
    tree.SetRootNodeCount(static_cast<uint32_t>(keys.size()));
    uint32_t i = 0;
    for (PTreeNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling, ++i)
      SetId(tree, n, uint64_t(keys[i]) << 32 | i);
  }
  std::vector<uint64_t> Order() {
    std::vector<uint64_t> out;
    for (PTreeNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) out.push_back(IdOf(tree, n));
    return out;
  }
};

std::vector<uint64_t> Expected(const std::vector<uint32_t>& keys, bool descending) {
  std::vector<uint64_t> ids(keys.size());
  for (uint32_t i = 0; i < keys.size(); ++i) ids[i] = uint64_t(keys[i]) << 32 | i;
  std::stable_sort(ids.begin(), ids.end(), [descending](uint64_t a, uint64_t b) {
    // Descending swaps the comparison instead of reversing the result, so equal keys stay in their
    // starting order in both directions.
    return descending ? (a >> 32) > (b >> 32) : (a >> 32) < (b >> 32);
  });
  return ids;
}
}  // namespace

TEST(TreeSort, MatchesStableSortInBothDirections) {
  std::mt19937 rng(7);
  std::vector<std::vector<uint32_t>> cases;
  for (uint32_t n = 0; n <= 64; ++n) {
    std::vector<uint32_t> keys(n);
    for (auto& k : keys) k = rng() % 8;  // many duplicates
    cases.push_back(keys);
  }
  for (int i = 0; i < 20; ++i) {
    std::vector<uint32_t> keys(200 + rng() % 300);
    for (auto& k : keys) k = rng() % 50;
    cases.push_back(keys);
  }
  for (const auto& keys : cases) {
    for (TSortDirection dir : {sdAscending, sdDescending}) {
      Keyed k;
      k.Fill(keys);
      k.tree.Sort(nullptr, 0, dir, false);
      ASSERT_EQ(k.Order(), Expected(keys, dir == sdDescending)) << keys.size() << " keys";
      ASSERT_CONSISTENT(k.tree);
      if (keys.size() < 2) {
        EXPECT_EQ(k.compares, 0);
      }
    }
  }
  Keyed k;  // B, A, C with keys 2, 1, 2
  k.Fill({2, 1, 2});
  k.tree.Sort(nullptr, 0, sdDescending, false);
  // Positions 0 and 2 share key 2 and must stay in that order. Reversing an ascending sort would
  // give 2, 0, 1 instead of 0, 2, 1.
  EXPECT_EQ(k.Order(), (std::vector<uint64_t>{2ull << 32 | 0, 2ull << 32 | 2, 1ull << 32 | 1}));
}

TEST(TreeSort, ThrowingComparisonLeavesTheListWhole) {
  std::vector<uint32_t> keys(40);
  // Filling through reverse iterators gives keys 39 down to 0, so an ascending sort has to move
  // nodes and a half-finished one would differ from the starting order.
  std::iota(keys.rbegin(), keys.rend(), 0u);
  Keyed probe;
  probe.Fill(keys);
  probe.tree.Sort(nullptr, 0, sdAscending, false);
  // The probe run tells how many comparisons this input takes, so each k names one that really
  // happens. Steps of 7 reach from the first comparison into the late merges.
  for (int k = 0; k < probe.compares; k += 7) {
    Keyed t;
    t.Fill(keys);
    std::vector<uint64_t> before = t.Order();
    t.throwAt = k;
    EXPECT_THROW(t.tree.Sort(nullptr, 0, sdAscending, false), std::runtime_error);
    ASSERT_CONSISTENT(t.tree);
    EXPECT_EQ(t.Order(), before);
    EXPECT_EQ(t.tree.UpdateCount(), 0);
  }
  Keyed t;  // the update counter comes back from a whole-tree sort too
  t.Fill(keys);
  t.throwAt = 3;
  EXPECT_THROW(t.tree.SortTree(0, sdAscending, false), std::runtime_error);
  EXPECT_EQ(t.tree.UpdateCount(), 0);
  EXPECT_CONSISTENT(t.tree);
}

TEST(TreeSort, UnassignedComparisonKeepsTheOrder) {
  TBaseTreeList tree;
  tree.SetNodeDataSize(8);
  tree.SetRootNodeCount(10);
  std::vector<PTreeNode> before = AllNodes(tree);
  tree.SortTree(0, sdDescending, true);
  EXPECT_EQ(AllNodes(tree), before);
}

TEST(TreeSort, SortTreeSortsEveryInitialisedLevel) {
  Keyed k;
  k.Fill({3, 1, 2});
  PTreeNode parent = k.tree.RootNode()->FirstChild;
  k.tree.ValidateNode(parent, false);
  for (uint32_t key : {9u, 4u, 6u}) SetId(k.tree, k.tree.AddChildNode(parent), uint64_t(key) << 32);
  k.tree.SortTree(0, sdAscending, false);
  std::vector<uint64_t> keys;
  for (PTreeNode n = parent->FirstChild; n; n = n->NextSibling) keys.push_back(IdOf(k.tree, n) >> 32);
  EXPECT_EQ(keys, (std::vector<uint64_t>{4, 6, 9}));
  // The parent held key 3 and is no longer first among its siblings, yet its pointer stays valid
  // because sorting relinks nodes.
  EXPECT_EQ(IdOf(k.tree, k.tree.RootNode()->FirstChild) >> 32, 1u);
  // Column -2 sorts nothing.
  int compares = k.compares;
  k.tree.SortTree(ColumnInvalid, sdDescending, true);
  EXPECT_EQ(k.compares, compares);
  EXPECT_CONSISTENT(k.tree);
}

TEST(TreeSort, AutoSortAtTheEndOfABracket) {
  Keyed k;
  k.tree.AutoOptions |= toAutoSort;
  k.tree.SetHeaderSortKey(0, sdAscending);
  k.tree.BeginUpdate();
  // Fill creates the nodes before it writes their ids. The bracket spans both steps, so the sort
  // at its end sees finished keys.
  k.Fill({5, 3, 4});
  k.tree.EndUpdate();
  std::vector<uint64_t> keys;
  for (uint64_t id : k.Order()) keys.push_back(id >> 32);
  EXPECT_EQ(keys, (std::vector<uint64_t>{3, 4, 5}));
}
