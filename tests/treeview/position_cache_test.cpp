// The position cache: its layout, and lookups through it agreeing with the
// plain walk after random changes.
#include <random>
#include <vector>

#include "tree_fixture.h"
using namespace treeview;

namespace {
// Row tops from the plain walk.
std::vector<std::pair<PTreeNode, int64_t>> Rows(TBaseTreeList& tree) {
  std::vector<std::pair<PTreeNode, int64_t>> rows;
  int64_t top = 0;
  for (PTreeNode n = tree.GetFirstVisibleNoInit(); n; n = tree.GetNextVisibleNoInit(n)) {
    rows.push_back({n, top});
    top += n->NodeHeight;
  }
  return rows;
}
}  // namespace

TEST(TreePositionCache, OneEntryPerTwoThousandRows) {
  struct Case {
    uint32_t rows;
    size_t entries;
  };
  // Entries stand at rows 0, 2000, 4000 and so on, which makes three for both 4001 and 5000 rows.
  // A tree of exactly 2000 rows still gets none.
  for (Case c : {Case{1500, 0}, Case{2000, 0}, Case{4001, 3}, Case{5000, 3}, Case{1000000, 500}}) {
    TBaseTreeList tree;
    tree.SetRootNodeCount(c.rows);
    int top;
    // All rows have the default height of 18, so this position is the top of the last row. The
    // cache checks below look at the state this lookup leaves behind.
    PTreeNode hit = tree.GetNodeAtPosition(0, static_cast<int>(18 * (c.rows - 1)), false, top);
    EXPECT_EQ(hit, tree.RootNode()->LastChild) << c.rows;
    EXPECT_EQ(tree.PositionCache().size(), c.entries) << c.rows;
    EXPECT_EQ(tree.InState(tsUseCache), c.entries > 0) << c.rows;
    if (c.entries == 0) {
      EXPECT_TRUE(tree.InState(tsValidationNeeded));
      continue;
    }
    const auto& cache = tree.PositionCache();
    // The final entry is left out here because its place depends on the row count; it is checked
    // separately below.
    for (size_t k = 0; k + 1 < cache.size(); ++k) {
      EXPECT_EQ(cache[k].AbsoluteTop, 18u * 2000u * k);
      EXPECT_EQ(cache[k].Node->Index, 2000u * k);
    }
    if (c.rows % 2000 == 1) {
      EXPECT_EQ(cache.back().Node, tree.RootNode()->LastChild);  // the last row ends it
    } else {
      EXPECT_EQ(cache.back().Node->Index, 2000u * (cache.size() - 1));
    }
    tree.SetNodeHeight(tree.RootNode()->FirstChild, 40);  // any change drops the cache
    EXPECT_FALSE(tree.InState(tsUseCache));
  }
}

TEST(TreePositionCache, CachedLookupsAgreeWithTheWalkAfterChanges) {
  // A fixed seed makes a failing sequence repeatable.
  std::mt19937 rng(11);
  TBaseTreeList tree;
  tree.SetRootNodeCount(1500);
  for (PTreeNode n = tree.RootNode()->FirstChild; n; n = n->NextSibling) {
    tree.SetNodeHeight(n, 1 + rng() % 3);
    if (n->Index % 3 == 0) {
      tree.SetChildCount(n, 2);
      tree.ToggleNode(n);
      // Children may get height 0, so several rows can share one top.
      for (PTreeNode c = n->FirstChild; c; c = c->NextSibling) tree.SetNodeHeight(c, rng() % 4);
    }
  }
  for (int round = 0; round < 6; ++round) {
    std::vector<PTreeNode> all = AllNodes(tree);
    for (int i = 0; i < 40; ++i) {
      PTreeNode n = all[rng() % all.size()];
      switch (rng() % 4) {
        case 0: tree.SetNodeVisible(n, !n->Has(nsVisible)); break;
        case 1: tree.SetNodeHeight(n, rng() % 5); break;
        case 2: tree.ToggleNode(n); break;
        default: break;
      }
    }
    ASSERT_CONSISTENT(tree);
    auto rows = Rows(tree);
    // With 2000 rows or fewer no cache is built, and the comparison would no longer exercise
    // cached lookups.
    ASSERT_GT(rows.size(), 2000u);
    // The root's total includes a default height of its own, which no row occupies.
    int64_t total = tree.RootNode()->TotalHeight - tree.DefaultNodeHeight();
    size_t r = 0;
    for (int64_t y = 0; y < total + 3; ++y) {
      // Moves on while the next row starts at or above y, which also steps over rows of height 0.
      // With tops 0, 2, 2 and heights 2, 0, 3, y = 2 belongs to the third row.
      while (r < rows.size() &&
             (r + 1 < rows.size() ? rows[r + 1].second <= y : rows[r].second + rows[r].first->NodeHeight <= y))
        ++r;
      // The loop runs three pixels past the end, where the lookup must return null and a top of
      // -1.
      PTreeNode want = r < rows.size() && y < total ? rows[r].first : nullptr;
      int top;
      PTreeNode got = tree.GetNodeAtPosition(0, static_cast<int>(y), false, top);
      ASSERT_EQ(got, want) << "y " << y;
      ASSERT_EQ(top, want ? rows[r].second : -1) << "y " << y;
    }
    EXPECT_TRUE(tree.InState(tsUseCache));
    for (size_t i = 0; i < rows.size(); i += 7) ASSERT_EQ(tree.GetNodeTop(rows[i].first), rows[i].second);
    ASSERT_CONSISTENT(tree);
  }
}
