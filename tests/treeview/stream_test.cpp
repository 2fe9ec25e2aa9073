// The chunked stream: exact bytes against hand-built streams, round trips of
// random trees, old versions, and bad input that must fail cleanly.
#include <random>
#include <vector>

#include "tree_fixture.h"
using namespace base;
using namespace treeview;

namespace {
// Builds streams byte by byte and compares them with what the tree saves, or loads them and checks
// the tree that results. A stream is a header, a record count in version 2 only, and one record
// per top-level node, with child records nested inside their parent's base chunk. Loads go through
// a helper that turns a tree error into its code, with 0 for success. The random trees pass their
// ids through the save and load handlers, which have to be attached before either operation.
std::vector<uint8_t> Stream(const std::vector<std::vector<uint8_t>>& records, uint16_t version = 2) {
  Bytes b;
  b.header(version);
  if (version == 2) b.u32(static_cast<uint32_t>(records.size()));
  for (const auto& r : records) b.add(r);
  return b.b;
}

// Only ETreeListError becomes a return value; an exception of another type escapes and fails the
// calling test.
int LoadCode(TBaseTreeList& tree, const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes);
  try {
    tree.LoadFromStream(s);
  } catch (const ETreeListError& e) {
    return e.Code();
  }
  return 0;
}

// Ids go out through OnSaveNode and come back through OnLoadNode.
void WireIds(TBaseTreeList& tree) {
  tree.SetNodeDataSize(8);
  tree.OnSaveNode = [](TBaseTreeList& t, TSaveNodeEvent& e) {
    uint64_t id = IdOf(t, e.node);
    if (id) e.stream.WriteBuffer(&id, 8);  // nodes without an id write nothing
  };
  tree.OnLoadNode = [](TBaseTreeList& t, TLoadNodeEvent& e) {
    uint64_t id;
    e.stream.ReadBuffer(&id, 8);
    SetId(t, e.node, id);
  };
}

void RandomTree(TBaseTreeList& tree, std::mt19937& rng, int nodes) {
  std::vector<PTreeNode> all;
  for (int i = 0; i < nodes; ++i) {
    // The empty check comes first, so the modulo by all.size() is not reached while there is no
    // node to choose from. After that about one node in four goes to the top level.
    PTreeNode parent = all.empty() || rng() % 4 == 0 ? nullptr : all[rng() % all.size()];
    PTreeNode n = tree.AddChildNode(parent);
    tree.ValidateNode(n, false);
    // About a third of the nodes keep no id and so write no user data. Using i + 1 keeps a real id
    // from being 0, which the save handler takes as none.
    if (rng() % 3) SetId(tree, n, i + 1);
    all.push_back(n);
  }
  // A second pass, because a node just added has no children yet, and expanding or hiding it
  // should also affect a subtree.
  for (PTreeNode n : all) {
    if (rng() % 3 == 0) tree.ToggleNode(n);
    if (rng() % 7 == 0) tree.SetNodeVisible(n, false);
    if (rng() % 5 == 0) tree.SetNodeHeight(n, rng() % 300);
    // Types 0 to 4 and states 0 to 5 are the values a load accepts; the bad-input test uses 5 and
    // 6 as the first ones refused.
    if (rng() % 4 == 0) n->CheckType = static_cast<uint8_t>(rng() % 5);
    if (rng() % 4 == 0) n->CheckState = static_cast<uint8_t>(rng() % 6);
    if (rng() % 6 == 0) tree.SetNodeSelected(n, true);
  }
}
}  // namespace

TEST(TreeStream, EmptyTreeAndOneNodeHaveTheirExactBytes) {
  TBaseTreeList tree;
  int copied = 0;
  // Counts only calls with a null node, which is how a finished load of the whole tree is
  // reported.
  tree.OnNodeCopied = [&](TBaseTreeList&, PTreeNode n) { copied += n == nullptr; };
  EXPECT_EQ(SaveBytes(tree), Stream({}));
  EXPECT_EQ(SaveBytes(tree).size(), 16u);
  EXPECT_EQ(LoadCode(tree, Stream({})), 0);
  EXPECT_EQ(copied, 1);
  EXPECT_EQ(tree.GetRootNodeCount(), 0u);

  tree.SetRootNodeCount(1);
  tree.GetFirstNode();  // initialised: states 0x0081
  // A chunk's size leaves out its own eight bytes of type and length. The base body has 17 bytes,
  // so the anchor holds 8 + 17 = 25 and the whole record takes 33.
  std::vector<uint8_t> expected = {0x45, 0x20, 0x56, 0x00, 0x54, 0x00, 0x02, 0x00, 0x20,
                                   0x00, 0x46, 0x20, 0x01, 0x00, 0x00, 0x00,        // one record
                                   0x01, 0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00,  // anchor, 25
                                   0x02, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00,  // base, 17
                                   0x00, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00,  // no children, height 18
                                   0x81, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(SaveBytes(tree), expected);
}

TEST(TreeStream, RandomTreesRoundTripByteForByte) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    TBaseTreeList a;
    WireIds(a);
    // Without multi-selection each selected node would replace the one before, and the random
    // trees would hold one at most.
    a.SelectionOptions |= toMultiSelect;
    RandomTree(a, rng, 1 + static_cast<int>(rng() % 80));
    ASSERT_CONSISTENT(a);
    std::vector<uint8_t> first = SaveBytes(a);
    TBaseTreeList b;
    WireIds(b);
    b.SelectionOptions |= toMultiSelect;
    ASSERT_EQ(LoadCode(b, first), 0) << "seed " << seed;
    ASSERT_CONSISTENT(b);
    EXPECT_EQ(b.RootNode()->TotalCount, a.RootNode()->TotalCount);
    EXPECT_EQ(b.RootNode()->TotalHeight, a.RootNode()->TotalHeight);
    EXPECT_EQ(b.VisibleCount(), a.VisibleCount());
    EXPECT_EQ(b.SelectedCount(), a.SelectedCount());
    // Saving the loaded tree again also compares what the totals above don't show, such as ids,
    // check states and the height of single nodes.
    EXPECT_EQ(SaveBytes(b), first) << "seed " << seed;
  }
}

TEST(TreeStream, SubtreeSaveAndSaveIntoTheMiddleOfAStream) {
  TBaseTreeList tree;
  WireIds(tree);
  PTreeNode a = tree.AddChildNode(nullptr);
  tree.ValidateNode(a, false);
  SetId(tree, tree.AddChildNode(a), 5);
  // A save in the middle of a stream leaves what follows untouched.
  TMemoryStream s(std::vector<uint8_t>(400, 0xAA));
  s.SetPosition(10);
  tree.SaveToStream(s, a);
  int64_t end = s.Position();
  // An unchanged size shows that the save overwrote bytes in place and neither extended nor cut
  // the stream.
  ASSERT_EQ(s.Size(), 400);
  for (int64_t i = end; i < 400; ++i) ASSERT_EQ(s.Bytes()[static_cast<size_t>(i)], 0xAA) << i;
  // The bytes from position 10 to the end of the save form a complete stream with its own header,
  // so another tree can load them alone.
  std::vector<uint8_t> part(s.Bytes().begin() + 10, s.Bytes().begin() + end);
  TBaseTreeList copy;
  WireIds(copy);
  ASSERT_EQ(LoadCode(copy, part), 0);
  ASSERT_EQ(copy.GetRootNodeCount(), 1u);
  ASSERT_EQ(copy.RootNode()->FirstChild->ChildCount, 1u);
  EXPECT_EQ(IdOf(copy, copy.RootNode()->FirstChild->FirstChild), 5u);
}

TEST(TreeStream, UninitialisedNodesWriteNoChildrenUnlessInitOnSave) {
  TBaseTreeList tree;
  tree.MiscOptions &= ~toInitOnSave;
  tree.SetRootNodeCount(1);
  tree.SetChildCount(tree.RootNode()->FirstChild, 3);  // children of a node never initialised
  std::vector<uint8_t> bytes = SaveBytes(tree);
  // The node has three children in memory, but its record holds a child count of 0 and only the
  // flag that children exist.
  EXPECT_EQ(bytes, Stream({Record(nsVisible | nsHasChildren)}));
  TBaseTreeList copy;
  EXPECT_EQ(LoadCode(copy, bytes), 0);
  EXPECT_CONSISTENT(copy);

  TBaseTreeList lazy;  // with toInitOnSave (the default) the owner fills everything in
  int inits = 0;
  lazy.OnInitNode = [&](TBaseTreeList&, TInitNodeEvent& e) {
    ++inits;
    // Only top-level nodes claim children, so the save stops filling in after the second level: 2
    // nodes plus 2 * 2 children make the 6 initialisations.
    if (!e.parentNode) e.initialStates |= ivsHasChildren;
  };
  lazy.OnInitChildren = [](TBaseTreeList&, TInitChildrenEvent& e) { e.childCount = 2; };
  lazy.SetRootNodeCount(2);
  TMemoryStream s;
  lazy.SaveToStream(s);
  EXPECT_EQ(inits, 6);
  EXPECT_EQ(s.Size(), 16 + 6 * 33);
}

TEST(TreeStream, OldVersionsLoadUntilTheEnd) {
  // Version 1: no count, 12-byte bodies with one state byte (bit 7 = selected).
  auto record = [](uint8_t states, uint32_t children, const std::vector<uint8_t>& kids) {
    Bytes base;
    // The old body is 4 + 4 + 1 + 1 + 1 + 1 = 12 bytes, and the size also covers the child records
    // that follow it.
    base.i32(2).i32(12 + static_cast<int32_t>(kids.size())).u32(children).u32(20).u8(states).u8(50).u8(2).u8(2);
    base.add(kids);
    Bytes rec;
    rec.i32(1).i32(static_cast<int32_t>(base.b.size())).add(base.b);
    return rec.b;
  };
  // In version 2 the low byte 0x81 belongs to a node that is not selected, as in the exact-bytes
  // test. Here it means selected, so old state bytes need translating by version.
  std::vector<uint8_t> child = record(0x81, 0, {});
  for (uint16_t version : {0, 1}) {
    TBaseTreeList tree;
    tree.SelectionOptions |= toMultiSelect;
    std::vector<uint8_t> bytes = Stream({record(0x61, 1, child), record(0x01, 0, {})}, version);
    ASSERT_EQ(LoadCode(tree, bytes), 0);
    ASSERT_EQ(tree.GetRootNodeCount(), 2u);
    PTreeNode first = tree.RootNode()->FirstChild;
    EXPECT_TRUE(first->Has(nsExpanded | nsVisible));
    EXPECT_EQ(first->FirstChild->NodeHeight, 20u);
    EXPECT_TRUE(first->FirstChild->Has(nsSelected));
    EXPECT_EQ(tree.SelectedCount(), 1u);
    EXPECT_EQ(tree.VisibleCount(), 3u);
    EXPECT_CONSISTENT(tree);
  }
  TBaseTreeList tree;  // word 4 of the header is not checked
  std::vector<uint8_t> odd = Stream({Record()});
  odd[8] = 0x77;
  EXPECT_EQ(LoadCode(tree, odd), 0);
  EXPECT_EQ(tree.GetRootNodeCount(), 1u);
}

TEST(TreeStream, BadInputFailsCleanlyAndKeepsEarlierRecords) {
  const std::vector<uint8_t> good = Record();
  // The record is taken by value, so the good one stays intact for the next case. Within a record,
  // offset 0 is the anchor type, 4 its size, 12 the base size, 16 the child count, 20 the height,
  // 24 the states, 27 the check state and 28 the check type.
  auto corrupt = [&](std::vector<uint8_t> r, size_t at, std::vector<uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) r[at + i] = bytes[i];
    return r;
  };
  Bytes deep;  // 100,000 nested anchors
  // Each size covers exactly what lies inside. The outermost anchor holds 8 * 99,999 + 33 =
  // 800,025 bytes and the innermost 33, so the lengths agree with each other and only the nesting
  // is wrong.
  for (int i = 0; i < 100000; ++i) deep.i32(1).i32(8 * (100000 - 1 - i) + static_cast<int32_t>(good.size()));
  deep.add(good);
  Bytes deepBase;  // children nested 20,000 levels inside base chunks
  constexpr int kLevels = 20000;
  for (int i = 0; i < kLevels; ++i) {
    // Each level adds 33 bytes of its own and the good record at the bottom adds 33 more. Level 0
    // therefore contains 33 * 20,000 = 660,000 bytes of children and the last level 33.
    int32_t child = 33 * (kLevels - i);
    deepBase.i32(1).i32(8 + 17 + child).i32(2).i32(17 + child);
    deepBase.u32(1).u32(18).u16(nsVisible | nsHasChildren | nsInitialized).u8(50).u8(0).u8(0).u32(0);
  }
  deepBase.add(good);
  std::vector<uint8_t> stray = good;  // one byte after the base chunk, counted in the anchor
  stray[4] = static_cast<uint8_t>(stray[4] + 1);
  stray.push_back(0);

  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    int code;
  };
  std::vector<Case> cases = {
      {"negative chunk size", corrupt(good, 4, {0xFF, 0xFF, 0xFF, 0xFF}), 2006},
      {"anchor past the stream", corrupt(good, 4, {0x00, 0x01, 0x00, 0x00}), 2006},
      {"base past its anchor", corrupt(good, 12, {0x12, 0x00, 0x00, 0x00}), 2006},
      {"child count the chunk cannot hold", corrupt(good, 16, {0xFF, 0xFF, 0xFF, 0xFF}), 2006},
      {"replaced anchor type", corrupt(good, 0, {0x07}), 2005},
      {"stray byte in an anchor", stray, 2006},
      {"nsDeleting stored", corrupt(good, 24, {0x90, 0x00}), 2006},
      {"nsChecking stored", corrupt(good, 24, {0x82, 0x00}), 2006},
      {"bit 15 stored", corrupt(good, 24, {0x80, 0x80}), 2006},
      {"check state out of range", corrupt(good, 27, {0x06}), 2006},
      {"check type out of range", corrupt(good, 28, {0x05}), 2006},
      {"height beyond 16 bits", corrupt(good, 20, {0x00, 0x00, 0x01, 0x00}), 2006},
      {"base chunk too short", corrupt(good, 12, {0x10}), 2006},
      {"nested anchors", deep.b, 2006},
      {"nested children", deepBase.b, 2006},
  };
  for (const Case& c : cases) {
    TBaseTreeList tree;
    // The bad record comes third, behind one plain node and one node with two children. With the
    // root itself that leaves a TotalCount of 1 + 1 + 3 = 5.
    std::vector<uint8_t> bytes = Stream({good, Record(nsVisible, {good, good}), c.record});
    EXPECT_EQ(LoadCode(tree, bytes), c.code) << c.name;
    EXPECT_EQ(tree.GetRootNodeCount(), 2u) << c.name;  // the records before the bad one stay
    EXPECT_EQ(tree.RootNode()->TotalCount, 5u) << c.name;
    EXPECT_EQ(tree.UpdateCount(), 0) << c.name;
    EXPECT_CONSISTENT(tree) << c.name;
  }
  struct HeaderCase {
    std::vector<uint8_t> bytes;
    int code;
  };
  // Eleven bytes break off inside the 12-byte header, and twelve hold the header but no count.
  // Both give 2004, unlike a wrong signature or an unknown version.
  std::vector<uint8_t> eleven = Stream({});
  eleven.resize(11);
  std::vector<uint8_t> noCount = Stream({});
  noCount.resize(12);
  std::vector<uint8_t> magic = Stream({good});
  magic[2] = 0x57;
  for (const HeaderCase& c :
       std::vector<HeaderCase>{{eleven, 2004}, {noCount, 2004}, {magic, 2002}, {Stream({good}, 3), 2003}}) {
    TBaseTreeList tree;
    tree.SetRootNodeCount(4);  // loading clears first, so a failed header leaves it empty
    EXPECT_EQ(LoadCode(tree, c.bytes), c.code);
    EXPECT_EQ(tree.GetRootNodeCount(), 0u);
    EXPECT_CONSISTENT(tree);
  }
}

TEST(TreeStream, EveryTruncationFailsAndKeepsWholeRecords) {
  std::vector<uint8_t> first = Record(nsVisible | nsExpanded | nsInitialized, {Record(), Record()});
  std::vector<uint8_t> bytes = Stream({first, Record(nsVisible | nsInitialized, {Record()})});
  // Shorter cuts would damage the header or the count, which is a different error. From 16 bytes
  // on the count still promises two records, so even a cut between them must fail.
  for (size_t cut = 16; cut < bytes.size(); ++cut) {
    TBaseTreeList tree;
    int code = LoadCode(tree, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    EXPECT_EQ(code, 2006) << cut;
    // The first record is three times 33 bytes, so it is whole from a cut of 16 + 99 = 115 bytes.
    // From there on one top-level node stays.
    EXPECT_EQ(tree.GetRootNodeCount(), cut >= 16 + first.size() ? 1u : 0u) << cut;
    EXPECT_CONSISTENT(tree) << cut;
  }
}

TEST(TreeStream, FlagsAreRecomputedAndTransientBitsDropped) {
  // Bits 11 and 14 are cleared; a parent claiming nothing about its children
  // gets nsHasChildren, and nsAllChildrenHidden follows the children.
  std::vector<uint8_t> bytes =
      Stream({Record(nsVisible | nsInitialized | nsExpanded | nsClearing | nsToggling, {Record(0), Record(0)})});
  TBaseTreeList tree;
  ASSERT_EQ(LoadCode(tree, bytes), 0);
  PTreeNode n = tree.RootNode()->FirstChild;
  EXPECT_FALSE(n->Has(nsClearing | nsToggling));
  EXPECT_TRUE(n->Has(nsHasChildren | nsAllChildrenHidden));
  // The parent is expanded, but both child records lack nsVisible, so only its own row counts.
  EXPECT_EQ(tree.VisibleCount(), 1u);
  EXPECT_CONSISTENT(tree);
}

TEST(TreeStream, LoadHandlerSeesOnlyItsChunk) {
  TBaseTreeList tree;
  tree.SetNodeDataSize(8);
  std::vector<int64_t> sizes;
  tree.OnLoadNode = [&](TBaseTreeList&, TLoadNodeEvent& e) {
    TStream& s = e.stream;
    sizes.push_back(s.Size());
    uint8_t b[64];
    // The handler asks for 64 bytes and gets just the 6 or 3 of its own chunk.
    EXPECT_EQ(s.Read(b, 64), s.Size());  // cannot read into the next chunk
    s.SetPosition(1);                    // and may stop anywhere
    EXPECT_EQ(s.Write(b, 1), 0);         // nor write into the stream being loaded
  };
  auto withUser = [](std::vector<uint8_t> rec, uint32_t size) {
    Bytes user;
    user.i32(4).i32(static_cast<int32_t>(size));
    for (uint32_t i = 0; i < size; ++i) user.u8(0x5A);
    rec.insert(rec.end(), user.b.begin(), user.b.end());
    // The user chunk goes behind the base chunk, so the anchor's size has to grow with it. Six
    // data bytes make the record 33 + 8 + 6 = 47 long and the anchor 39, written back low byte
    // first.
    uint32_t anchor = static_cast<uint32_t>(rec.size() - 8);
    for (int i = 0; i < 4; ++i) rec[4 + i] = static_cast<uint8_t>(anchor >> (8 * i));
    return rec;
  };
  // The handler stops at position 1 each time, so the second record loads only if the tree finds
  // the next chunk from its size.
  ASSERT_EQ(LoadCode(tree, Stream({withUser(Record(), 6), withUser(Record(), 3)})), 0);
  EXPECT_EQ(sizes, (std::vector<int64_t>{6, 3}));
  EXPECT_EQ(tree.GetRootNodeCount(), 2u);
}

TEST(TreeStream, HeightsBeyondScrollPositionsAreRejected) {
  // With 18 for the root, 32,768 rows of 65,535 add up to 2,147,450,898. One more would pass
  // INT32_MAX, so the load fails before all 33,000 are in.
  std::vector<std::vector<uint8_t>> records(33000, Record(nsVisible, {}, 65535));
  TBaseTreeList tree;
  EXPECT_EQ(LoadCode(tree, Stream(records)), 2006);
  EXPECT_LE(tree.RootNode()->TotalHeight, static_cast<uint32_t>(INT32_MAX));
  EXPECT_GT(tree.GetRootNodeCount(), 32000u);  // the records that fit stay
  EXPECT_CONSISTENT(tree);
}
