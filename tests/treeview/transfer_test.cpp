// Nodes between trees: the tree reference names only live trees of this
// process, tree data copies subtrees in order, and forged or damaged tree
// data leaves the target tree exactly as it was.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tree_fixture.h"
#include "treeview/core/tree_transfer.h"
using namespace treeview;

namespace {

void WireIds(TBaseTreeList& tree) {
  tree.SetNodeDataSize(8);
  tree.OnSaveNode = [](TBaseTreeList& t, TSaveNodeEvent& e) {
    uint64_t id = IdOf(t, e.node);
    e.stream.WriteBuffer(&id, 8);
  };
  tree.OnLoadNode = [](TBaseTreeList& t, TLoadNodeEvent& e) {
    uint64_t id = 0;
    if (e.stream.Size() >= 8) e.stream.ReadBuffer(&id, 8);
    SetId(t, e.node, id);
  };
}

// Ids and levels in tree order: "1 2.1 3" style, a dot per level.
std::string Shape(TBaseTreeList& tree) {
  std::string s;
  for (PTreeNode n : AllNodes(tree)) {
    if (!s.empty()) s += ' ';
    s += std::string(tree.GetNodeLevel(n), '.') + std::to_string(IdOf(tree, n));
  }
  return s;
}

// Top-level ids 1..count, each with two children id*10+1, id*10+2.
void Build(TBaseTreeList& tree, uint64_t count) {
  WireIds(tree);
  for (uint64_t i = 1; i <= count; ++i) {
    PTreeNode n = tree.AddChildNode(nullptr);
    SetId(tree, n, i);
    for (uint64_t k = 1; k <= 2; ++k) SetId(tree, tree.AddChildNode(n), i * 10 + k);
  }
}

TEST(TreeReference, NamesOnlyLiveTreesOfThisProcess) {
  auto* tree = new TBaseTreeList;
  TBaseTreeList other;
  const std::vector<uint8_t> ref = EncodeTreeReference(4242, *tree);
  ASSERT_EQ(ref.size(), kTreeReferenceSize);
  EXPECT_EQ(ref[0], 0x92);  // the process id, little-endian
  EXPECT_EQ(ref[1], 0x10);
  EXPECT_EQ(DecodeTreeReference(ref.data(), ref.size(), 4242), tree);
  EXPECT_EQ(EncodeTreeReference(4242, *tree), ref);  // one id per tree
  EXPECT_NE(EncodeTreeReference(4242, other), ref);
  EXPECT_EQ(DecodeTreeReference(ref.data(), ref.size(), 4243), nullptr);
  EXPECT_EQ(DecodeTreeReference(ref.data(), 7, 4242), nullptr);
  delete tree;
  EXPECT_EQ(DecodeTreeReference(ref.data(), ref.size(), 4242), nullptr);
  // A new tree, even at the same address, gets a new id.
  TBaseTreeList later;
  EXPECT_EQ(DecodeTreeReference(ref.data(), ref.size(), 4242), nullptr);
}

TEST(TreeData, CopiesSubtreesInOrder) {
  TBaseTreeList source, target;
  Build(source, 3);
  Build(target, 2);
  PTreeNode a = source.GetFirstChild(nullptr);
  PTreeNode c = a->NextSibling->NextSibling;
  const std::vector<uint8_t> data = EncodeTreeData(source, {a, c});
  struct Case {
    TTLNodeAttachMode mode;
    bool onFirst;  // the target is the first top-level node (else the root)
    const char* shape;
  } cases[] = {
      {amAddChildLast, false, "1 .11 .12 2 .21 .22 1 .11 .12 3 .31 .32"},
      {amInsertBefore, false, "1 .11 .12 3 .31 .32 1 .11 .12 2 .21 .22"},
      {amInsertAfter, true, "1 .11 .12 1 .11 .12 3 .31 .32 2 .21 .22"},
      {amInsertBefore, true, "1 .11 .12 3 .31 .32 1 .11 .12 2 .21 .22"},
      {amAddChildFirst, true, "1 .1 ..11 ..12 .3 ..31 ..32 .11 .12 2 .21 .22"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shape);
    TBaseTreeList t;
    Build(t, 2);
    int copied = 0;
    t.OnNodeCopied = [&](TBaseTreeList&, PTreeNode) { ++copied; };
    PTreeNode where = k.onFirst ? t.GetFirstChild(nullptr) : nullptr;
    ASSERT_TRUE(InsertTreeData(t, data.data(), data.size(), where, k.mode, crNodeCopied));
    EXPECT_EQ(Shape(t), k.shape);
    EXPECT_EQ(copied, 2);
    EXPECT_CONSISTENT(t);
  }
  // A refused node is deleted again; the rest keep their order.
  int asked = 0;
  ASSERT_TRUE(InsertTreeData(target, data.data(), data.size(), nullptr, amAddChildLast, crNodeAdded,
                             [&](PTreeNode n, PTreeNode) { return ++asked, IdOf(target, n) != 1; }));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Shape(target), "1 .11 .12 2 .21 .22 3 .31 .32");
  // An empty block is no error and adds nothing.
  const std::vector<uint8_t> empty = EncodeTreeData(source, {});
  EXPECT_EQ(empty, std::vector<uint8_t>(4, 0));
  EXPECT_TRUE(InsertTreeData(target, empty.data(), empty.size(), nullptr, amAddChildLast, crNodeAdded));
  target.MiscOptions |= toReadOnly;
  EXPECT_FALSE(InsertTreeData(target, data.data(), data.size(), nullptr, amAddChildLast, crNodeAdded));
  EXPECT_EQ(Shape(target), "1 .11 .12 2 .21 .22 3 .31 .32");
}

TEST(TreeData, BadBlocksLeaveTheTreeAsItWas) {
  TBaseTreeList source;
  Build(source, 3);
  const TNodeArray all{source.GetFirstChild(nullptr), source.GetFirstChild(nullptr)->NextSibling,
                       source.GetLastChild(nullptr)};
  const std::vector<uint8_t> good = EncodeTreeData(source, all);
  auto withLength = [](std::vector<uint8_t> b, uint32_t n) {
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    return b;
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
  truncated = withLength(truncated, static_cast<uint32_t>(truncated.size() - 4));
  std::vector<uint8_t> noise(300);
  std::mt19937 rng(7);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  noise = withLength(noise, 296);
  // 10^5 anchors each claiming one child: nesting far past the reader's bound.
  std::vector<uint8_t> nested(4);
  {
    TBaseTreeList deep;
    PTreeNode n = deep.AddChildNode(nullptr);
    for (int i = 0; i < 3; ++i) n = deep.AddChildNode(n);
    const std::vector<uint8_t> four = EncodeTreeData(deep, {deep.GetFirstChild(nullptr)});
    // Each record is its anchor and base chunk, then its children; repeat
    // the first record's head (everything before its child) 10^5 times.
    const size_t head = (four.size() - 4) / 4;
    for (int i = 0; i < 100000; ++i) nested.insert(nested.end(), four.begin() + 4, four.begin() + 4 + head);
    nested = withLength(nested, static_cast<uint32_t>(nested.size() - 4));
  }
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"length past the block", withLength(good, static_cast<uint32_t>(good.size() - 3))},
      {"length 0xFFFFFFFF", withLength(good, 0xFFFFFFFFu)},
      {"truncated record", truncated},
      {"random bytes", noise},
      {"deeply nested anchors", nested},
      {"shorter than the length field", {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBaseTreeList t;
    Build(t, 2);
    const std::string before = Shape(t);
    int copied = 0;
    t.OnNodeCopied = [&](TBaseTreeList&, PTreeNode) { ++copied; };
    RunOnSmallStack([&] {
      EXPECT_FALSE(
          InsertTreeData(t, c.bytes.data(), c.bytes.size(), t.GetFirstChild(nullptr), amAddChildLast, crNodeAdded));
    });
    EXPECT_EQ(Shape(t), before);
    EXPECT_EQ(t.RootNode()->TotalCount, 7u);
    EXPECT_EQ(copied, 0);
    EXPECT_CONSISTENT(t);
  }
  // The good block still reads, so the cases above failed on their damage.
  TBaseTreeList t;
  Build(t, 0);
  EXPECT_TRUE(InsertTreeData(t, good.data(), good.size(), nullptr, amAddChildLast, crNodeAdded));
  EXPECT_EQ(Shape(t), Shape(source));
}

}  // namespace
