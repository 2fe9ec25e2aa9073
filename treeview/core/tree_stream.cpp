// The chunked node stream. Every chunk is (type i32, size i32, body); a node
// record is an anchor chunk holding the base chunk (fields, then the child
// records), the owner's user-data chunk and whatever descendants append.
//
// Reading trusts nothing: every size is checked against the chunk or stream
// that encloses it before anything is allocated, a child count must fit the
// bytes of its base chunk (a child record takes at least 33 bytes), nesting
// is read with an explicit stack and limited, and the transient state bits a
// writer never emits are refused. A failing record is removed whole; the
// records before it stay.
#include <cstring>
#include <string>
#include <vector>

#include "treeview/core/base_tree_list.h"
using namespace base;

namespace treeview {

namespace {
constexpr int kAnchorChunk = 1;
constexpr int kBaseChunk = 2;
constexpr int kUserChunk = 4;
constexpr int kBaseBodyV2 = 17;
constexpr int kBaseBodyV1 = 12;
// The smallest version 2 record is 8 bytes of anchor header, 8 of base header and 17 of fields, 33
// in all; version 1 needs 8 + 8 + 12 = 28. ReadRecordBody bounds child counts with these.
constexpr int64_t kMinRecordV2 = 8 + 8 + kBaseBodyV2;
constexpr int64_t kMinRecordV1 = 8 + 8 + kBaseBodyV1;
// Transient states: never written, refused when read.
constexpr uint16_t kRefusedStates =
    nsChecking | nsCutOrCopy | nsDeleting | nsInitialUserData | nsHeightMeasured | 0x8000;
// Passed by the writer's mask but meaningless outside a running operation.
constexpr uint16_t kDroppedStates = nsClearing | nsToggling;
// 0xDDE9 already lacks the five named transient states; taking out nsClearing and nsToggling
// (0x4800) leaves 0x95E9. A new node state is saved only if its bit is in this mask.
constexpr uint16_t kWriteMask = 0xDDE9 & ~kDroppedStates;
// Bytes 6 and 7 hold the version, 2. LoadFromStream compares bytes 0 to 5 and 10 to 11 and does
// not look at 8 and 9.
constexpr uint8_t kHeader[12] = {0x45, 0x20, 0x56, 0x00, 0x54, 0x00, 0x02, 0x00, 0x20, 0x00, 0x46, 0x20};

// Shifts fix the byte order as low byte first whatever the host uses, so 0x21 is stored as 21 00
// 00 00.
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
// Each byte is widened to uint32_t before shifting; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

[[noreturn]] void Corrupt(int64_t offset, const std::wstring& reason) {
  throw ETreeListError(L"Stream data corrupt. Unexpected data after node's end position. (offset " +
                           std::to_wstring(offset) + L": " + reason + L")",
                       2006);
}

[[noreturn]] void MissingAnchor(int64_t offset) {
  throw ETreeListError(
      L"Stream data corrupt. A node's anchor chunk is missing. (offset " + std::to_wstring(offset) + L")", 2005);
}

// Turns a short read into a corruption error at the offset the caller names, so the code after it
// can use the whole buffer.
void ReadExact(TStream& s, void* buffer, int64_t count, int64_t offset, const wchar_t* what) {
  if (s.Read(buffer, count) != count) Corrupt(offset, std::wstring(L"truncated ") + what);
}

// A read-only window on one chunk body, so that an owner's OnLoadNode can
// neither read into the next chunk nor write into the stream being loaded.
class TChunkView : public TStream {
 public:
  // start is an absolute position in the base stream, while positions in the view count from 0 at
  // the chunk body.
  TChunkView(TStream& base, int64_t start, int64_t size) : base_(base), start_(start), size_(size) {}
  int64_t Read(void* buffer, int64_t count) override {
    if (count <= 0 || pos_ >= size_) return 0;
    // Comparing with the remainder rather than adding pos_ + count keeps a huge count from
    // overflowing.
    if (count > size_ - pos_) count = size_ - pos_;
    // The base stream is positioned before each read, so the view depends on its own pos_ and not
    // on where the base was left.
    base_.SetPosition(start_ + pos_);
    int64_t got = base_.Read(buffer, count);
    if (got > 0) pos_ += got;
    return got;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    int64_t p = origin == SeekOrigin::Begin ? offset : origin == SeekOrigin::Current ? pos_ + offset : size_ + offset;
    if (p < 0) throw EStreamError(L"Seek before the start of a chunk.");
    // A position past the end is accepted; Read then returns 0.
    pos_ = p;
    return pos_;
  }
  int64_t Size() override { return size_; }
  void SetSize(int64_t) override { throw EStreamError(L"A chunk being loaded cannot be resized."); }

 private:
  TStream& base_;
  int64_t start_;
  int64_t size_;
  int64_t pos_ = 0;
};
}  // namespace

// ---------------------------------------------------------------- writing

void TBaseTreeList::FixChunkSize(TStream& Stream, int64_t ChunkStart, int64_t ChunkEnd) {
  // The stored size leaves out the 8 header bytes: a chunk from 100 to 141 gets 33. The limit
  // keeps the value positive when the reader takes it as int32.
  int64_t size = ChunkEnd - ChunkStart - 8;
  if (size > INT32_MAX) throw ETreeListError(L"The node data is too large for the tree stream format.", 0);
  uint8_t b[4];
  PutU32(b, static_cast<uint32_t>(size));
  Stream.SetPosition(ChunkStart + 4);
  Stream.WriteBuffer(b, 4);
  // Back to the end of the chunk, so the caller can go on appending.
  Stream.SetPosition(ChunkEnd);
}

void TBaseTreeList::SaveToStream(TStream& Stream, PTreeNode Node) {
  Stream.WriteBuffer(kHeader, sizeof kHeader);
  int64_t countPos = Stream.Position();
  uint8_t b[4] = {0, 0, 0, 0};
  Stream.WriteBuffer(b, 4);
  uint32_t written = 0;
  // A null Node or the root means the whole tree: the top-level nodes are written one after
  // another, and the root itself gets no record.
  if (Node && Node != root_) {
    WriteNode(Stream, Node);
    written = 1;
  } else {
    for (PTreeNode n = root_->FirstChild; n; n = n->NextSibling, ++written) WriteNode(Stream, n);
  }
  // Patched afterwards: with toInitOnSave the owner could change the count.
  int64_t end = Stream.Position();
  PutU32(b, written);
  Stream.SetPosition(countPos);
  Stream.WriteBuffer(b, 4);
  Stream.SetPosition(end);
}

void TBaseTreeList::WriteChunks(TStream& Stream, PTreeNode Node) {
  if (!OnSaveNode) return;
  // Collected first: the chunk exists only when the owner wrote something,
  // and nothing behind the writing position is ever cut off.
  TMemoryStream data;
  TSaveNodeEvent e{Node == root_ ? nullptr : Node, data};
  OnSaveNode(*this, e);
  if (data.Size() == 0) return;
  // The 8 bytes held back are the size of this chunk's own header, which counts towards the anchor
  // chunk around it.
  if (data.Size() > INT32_MAX - 8) throw ETreeListError(L"The node data is too large for the tree stream format.", 0);
  uint8_t h[8];
  PutU32(h, kUserChunk);
  PutU32(h + 4, static_cast<uint32_t>(data.Size()));
  Stream.WriteBuffer(h, 8);
  Stream.WriteBuffer(data.Memory(), data.Size());
}

// Writes a subtree depth first with an explicit stack, so deep trees don't use up the call stack.
// Headers go out first and sizes are patched once a node's children are done. For a parent at 0
// with one leaf child and no user data, the child fills 33 to 66, the parent's base size becomes
// 66 - 8 - 8 = 50 and its anchor size 58.
void TBaseTreeList::WriteNode(TStream& Stream, PTreeNode Node) {
  struct Frame {
    PTreeNode node;
    int64_t anchorStart;
    int64_t baseStart;
    // The child to write next, taken before its predecessor's subtree is written.
    PTreeNode next;
    // The child count put in the record when it was opened; written is the number of child records
    // that really followed.
    uint32_t declared;
    uint32_t written;
  };
  std::vector<Frame> stack;
  // Writes a node's fixed 33 bytes and pushes its frame. Initialisation has to come first, because
  // it can change the states, height and child count stored here.
  auto open = [&](PTreeNode n) {
    if (MiscOptions & toInitOnSave) {
      EnsureInit(n);
      EnsureChildren(n);
    }
    // An uninitialised node is stored as having no children, whatever its ChildCount says.
    bool init = n->Has(nsInitialized);
    uint32_t childCount = init ? n->ChildCount : 0;
    uint8_t rec[8 + 8 + kBaseBodyV2] = {};
    // The anchor size stays zero for now; it is known only after the children and the user data.
    // The last four body bytes also stay zero.
    int64_t start = Stream.Position();
    PutU32(rec, kAnchorChunk);
    PutU32(rec + 8, kBaseChunk);
    PutU32(rec + 12, kBaseBodyV2);
    PutU32(rec + 16, childCount);
    PutU32(rec + 20, n->NodeHeight);
    uint16_t states = n->States & kWriteMask;
    rec[24] = static_cast<uint8_t>(states);
    rec[25] = static_cast<uint8_t>(states >> 8);
    rec[26] = n->Align;
    rec[27] = n->CheckState;
    rec[28] = n->CheckType;
    Stream.WriteBuffer(rec, sizeof rec);
    stack.push_back(Frame{n, start, start + 8, init ? n->FirstChild : nullptr, childCount, 0});
  };
  open(Node);
  while (!stack.empty()) {
    Frame& f = stack.back();
    // Children added during the save are not followed beyond the declared number; if the list ends
    // early, the count is corrected below.
    if (f.next && f.written < f.declared) {
      PTreeNode child = f.next;
      f.next = child->NextSibling;
      ++f.written;
      // Pushes onto the stack and may move its frames, so f must not be used afterwards.
      open(child);
      continue;
    }
    // Copied because pop_back destroys the frame f refers to.
    Frame done = f;
    stack.pop_back();
    int64_t end = Stream.Position();
    if (done.written != done.declared) {
      // The owner changed the children while they were written.
      uint8_t b[4];
      PutU32(b, done.written);
      Stream.SetPosition(done.baseStart + 8);
      Stream.WriteBuffer(b, 4);
      Stream.SetPosition(end);
    }
    // The children lie inside the base chunk, so its size grows with them. This must happen before
    // WriteChunks, whose data belongs to the anchor and not to the base.
    if (done.written > 0) FixChunkSize(Stream, done.baseStart, end);
    WriteChunks(Stream, done.node);
    end = Stream.Position();
    // With no children and no user data the record ends at anchorStart + 33, and the anchor size
    // is 8 + 17 = 25.
    if (end != done.anchorStart + 8 + 8 + kBaseBodyV2)
      FixChunkSize(Stream, done.anchorStart, end);
    else {
      uint8_t b[4];
      PutU32(b, 8 + kBaseBodyV2);
      Stream.SetPosition(done.anchorStart + 4);
      Stream.WriteBuffer(b, 4);
      Stream.SetPosition(end);
    }
  }
}

// Writes bare records with no file header and no count; ReadNodeRecords reads such data until the
// stream ends.
void TBaseTreeList::WriteNodeRecords(TStream& Stream, const TNodeArray& Nodes) {
  for (PTreeNode n : Nodes) WriteNode(Stream, n);
}

// ---------------------------------------------------------------- reading

bool TBaseTreeList::ReadChunk(TStream& Stream, int /*Version*/, PTreeNode Node, int ChunkType, int ChunkSize) {
  if (ChunkType != kUserChunk) return false;
  if (ChunkSize > 0 && OnLoadNode) {
    // The owner sees positions from 0 to ChunkSize. It may read less than that, since
    // ReadRecordBody moves to the end of the chunk afterwards.
    TChunkView view(Stream, Stream.Position(), ChunkSize);
    TLoadNodeEvent e{Node == root_ ? nullptr : Node, view};
    OnLoadNode(*this, e);
  }
  return true;
}

// Reads one record into Node, which must already be allocated. The top frame is in one of two
// phases: inside its base chunk it takes child records until remaining is 0, outside it takes
// further chunks until anchorEnd. Totals are left for AddNodeFromStream to work out. Errors are
// thrown with the partly built subtree still hanging on Node.
void TBaseTreeList::ReadRecordBody(TStream& Stream, int Version, PTreeNode Node, int64_t Limit) {
  struct Frame {
    PTreeNode node;
    int64_t anchorEnd;
    int64_t baseEnd;
    uint32_t remaining;
    bool baseSeen;
    bool inBase;
  };
  const int bodySize = Version >= 2 ? kBaseBodyV2 : kBaseBodyV1;
  const int64_t minRecord = Version >= 2 ? kMinRecordV2 : kMinRecordV1;
  std::vector<Frame> stack;
  // Checks an anchor header against the end of what encloses it: Limit for the first record, the
  // parent's base chunk for a child.
  auto openAnchor = [&](PTreeNode n, int64_t limit) {
    int64_t pos = Stream.Position();
    if (limit - pos < 8) Corrupt(pos, L"node record cut short");
    uint8_t h[8];
    ReadExact(Stream, h, 8, pos, L"chunk header");
    int32_t type = static_cast<int32_t>(GetU32(h));
    int32_t size = static_cast<int32_t>(GetU32(h + 4));
    if (type != kAnchorChunk) MissingAnchor(pos);
    // A stored size above INT32_MAX turns up here as negative. The sum is done in 64 bits, so it
    // can't wrap.
    if (size < 0 || pos + 8 + size > limit) Corrupt(pos, L"anchor size outside its parent");
    if (stack.size() >= static_cast<size_t>(MaxStreamDepth)) Corrupt(pos, L"nodes nested too deeply");
    stack.push_back(Frame{n, pos + 8 + size, 0, 0, false, false});
  };
  openAnchor(Node, Limit);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.inBase) {
      if (f.remaining > 0) {
        --f.remaining;
        PTreeNode parent = f.node;
        int64_t limit = f.baseEnd;
        PTreeNode child = AllocateNode();
        // The child is linked before its record is read. If that fails, the caller can still reach
        // it from the top node and free it.
        child->Parent = parent;
        child->Index = parent->LastChild ? parent->LastChild->Index + 1 : 0;
        child->PrevSibling = parent->LastChild;
        if (parent->LastChild)
          parent->LastChild->NextSibling = child;
        else
          parent->FirstChild = child;
        parent->LastChild = child;
        // Counts the children actually made; the number from the stream only sets how many are
        // expected.
        ++parent->ChildCount;
        openAnchor(child, limit);  // may reallocate the stack: f is not used after this
        continue;
      }
      int64_t pos = Stream.Position();
      // The children must fill the base chunk exactly. This also refuses a childless base chunk
      // longer than its fields.
      if (pos != f.baseEnd) Corrupt(pos, L"data after the children inside a base chunk");
      f.inBase = false;
      continue;
    }
    int64_t pos = Stream.Position();
    if (pos == f.anchorEnd) {
      PTreeNode n = f.node;
      // The children have been read by now, so nsHasChildren follows from what is really there and
      // not just from the stored bit.
      if (n->ChildCount > 0) {
        n->Include(nsHasChildren);
        UpdateHiddenChildrenFlag(n);
      }
      stack.pop_back();
      continue;
    }
    if (f.anchorEnd - pos < 8) Corrupt(pos, L"stray bytes at the end of a node record");
    uint8_t h[8];
    ReadExact(Stream, h, 8, pos, L"chunk header");
    int32_t type = static_cast<int32_t>(GetU32(h));
    int32_t size = static_cast<int32_t>(GetU32(h + 4));
    if (size < 0 || pos + 8 + size > f.anchorEnd) Corrupt(pos, L"chunk size outside its node record");
    int64_t chunkEnd = pos + 8 + size;
    if (type == kBaseChunk) {
      // A second one would overwrite the fields and append more children to the same node.
      if (f.baseSeen) Corrupt(pos, L"second base chunk in one node record");
      f.baseSeen = true;
      if (size < bodySize) Corrupt(pos, L"base chunk too short");
      uint8_t body[kBaseBodyV2];
      ReadExact(Stream, body, bodySize, pos + 8, L"base chunk");
      uint32_t childCount = GetU32(body);
      uint32_t height = GetU32(body + 4);
      uint16_t states;
      uint8_t align, checkState, checkType;
      // Version 1 has one state byte where version 2 has two, so the fields after it sit one byte
      // earlier.
      if (Version >= 2) {
        states = GetU16(body + 8);
        align = body[10];
        checkState = body[11];
        checkType = body[12];
        if (states & kRefusedStates) Corrupt(pos, L"node states that are never stored");
        states &= static_cast<uint16_t>(~kDroppedStates);
      } else {
        uint8_t old = body[8];
        // Bits 0, 3, 5 and 6 have kept their places, old bit 7 meant selected, and nsVisible is
        // added to every version 1 node. So 0xA1 gives 0x21, plus 0x80 and 0x100, which is 0x1A1.
        states = static_cast<uint16_t>((old & 0x69) | nsVisible | ((old & 0x80) ? nsSelected : 0));
        align = body[9];
        checkState = body[10];
        checkType = body[11];
      }
      if (checkState > csMixedPressed) Corrupt(pos, L"unknown check state");
      if (checkType > ctButton) Corrupt(pos, L"unknown check type");
      // NodeHeight has 16 bits; a larger value would be cut off when stored.
      if (height > 65535) Corrupt(pos, L"node height out of range");
      // With size 50 there are 50 - 17 = 33 bytes for children, enough for one; a count of 2 needs
      // 66 and is refused. The product is 64-bit, so a huge count can't wrap past the check.
      if (static_cast<int64_t>(childCount) * minRecord > size - bodySize)
        Corrupt(pos, L"child count larger than its chunk can hold");
      PTreeNode n = f.node;
      n->States = states;
      // Asks about the change in height, before anything is stored: going from 18 to 20 asks for
      // 2.
      if (!HeightFits(static_cast<int64_t>(height) - n->NodeHeight))
        Corrupt(pos, L"row heights add up beyond the scrollable range");
      StoreHeight(n, height);
      // The node's own height for now; AddNodeFromStream sums the subtree when there are children.
      n->TotalHeight = n->NodeHeight;
      n->Align = align;
      n->CheckState = checkState;
      n->CheckType = checkType;
      f.baseEnd = chunkEnd;
      f.remaining = childCount;
      f.inBase = true;
      continue;
    }
    // Child records live inside the base chunk; one beside it is not a child
    // of anything, and skipping it would hide arbitrarily deep nesting.
    if (type == kAnchorChunk) Corrupt(pos, L"node record outside a base chunk");
    ReadChunk(Stream, Version, f.node, type, size);
    // Chunk types that ReadChunk doesn't know are skipped here, and so is whatever the owner left
    // unread.
    Stream.SetPosition(chunkEnd);
  }
}

void TBaseTreeList::ReadNode(TStream& Stream, int Version, PTreeNode Node) {
  ReadRecordBody(Stream, Version, Node, Stream.Size());
}

// Takes the nsSelected bits that came with the stream off the subtree, then passes those nodes to
// IncludeInSelection in one call. Without toMultiSelect the loaded selection is dropped.
void TBaseTreeList::RepairLoadedSubtree(PTreeNode Node) {
  bool multi = (SelectionOptions & toMultiSelect) != 0;
  TNodeArray selected;
  std::vector<PTreeNode> stack{Node};
  while (!stack.empty()) {
    PTreeNode n = stack.back();
    stack.pop_back();
    if (n->Has(nsSelected)) {
      n->Exclude(nsSelected);
      if (multi) selected.push_back(n);
    }
    for (PTreeNode c = n->FirstChild; c; c = c->NextSibling) stack.push_back(c);
  }
  if (!selected.empty()) IncludeInSelection(selected.data(), static_cast<int>(selected.size()), true);
}

// Fills a node that is already linked under its parent, then brings the parent's totals and the
// visible count up to date. The node must be a fresh one without children, because the failure
// path resets it to exactly that.
void TBaseTreeList::AddNodeFromStream(TStream& Stream, int Version, PTreeNode Node) {
  if (Node == root_) TreeListAssert(L"The root node cannot be loaded from stream.");
  PTreeNode parent = Node->Parent;
  TNodeStates savedStates = Node->States;
  uint16_t savedHeight = Node->NodeHeight;
  uint32_t savedTotalHeight = Node->TotalHeight;
  // Taken before reading, since the loaded states replace the node's own and the corrections below
  // need the state it was linked with.
  bool parentShows = parent->Has(nsExpanded) && (parent == root_ || IsFullyVisible(parent));
  bool wasShown = Node->Has(nsVisible) && parentShows;
  bool wasContributing = Node->Has(nsVisible) && parent->Has(nsExpanded);
  try {
    ReadNode(Stream, Version, Node);
  } catch (...) {
    // Put the node back as it was linked, then remove it with whatever it got.
    std::exception_ptr failure = std::current_exception();
    // The children go first and the old states, height and totals come back, so DeleteNode takes
    // away what this node counted for when linked and nothing from the failed record.
    RawFreeSubtree(Node);
    Node->FirstChild = Node->LastChild = nullptr;
    Node->ChildCount = 0;
    Node->States = savedStates;
    StoreHeight(Node, savedHeight);
    Node->TotalHeight = savedTotalHeight;
    Node->TotalCount = 1;
    DeleteNode(Node, true);
    try {
      // Only EStreamError is turned into a tree error with code 2006; other exceptions pass
      // through unchanged.
      std::rethrow_exception(failure);
    } catch (const EStreamError& e) {
      throw ETreeListError(
          std::wstring(L"Stream data corrupt. Unexpected data after node's end position. (") + e.Message() + L")",
          2006);
    }
  }
  if (Node->FirstChild) {
    SumTotalCounts(Node);
    // The node itself is left out: with two leaf children its TotalCount is 3 and the parent gains
    // 2.
    AddToTotalCount(parent, static_cast<int64_t>(Node->TotalCount) - 1, true);
    SumTotalHeights(Node);
  }
  // Only the difference goes up to the parent. A node linked with 18 and loaded with a total of 54
  // adds 36; loaded as invisible it adds -18.
  int64_t before = wasContributing ? savedTotalHeight : 0;
  int64_t after = (Node->Has(nsVisible) && parent->Has(nsExpanded)) ? Node->TotalHeight : 0;
  if (after != before) AddToTotalHeight(parent, after - before, true);
  int64_t shownBefore = wasShown ? 1 : 0;
  // A node shown before that now has three visible descendants changes the count by 4 - 1 = 3; if
  // it arrives hidden, by -1.
  int64_t shownAfter = (Node->Has(nsVisible) && parentShows) ? 1 + CountVisibleDescendants(Node) : 0;
  visibleCount_ = static_cast<uint32_t>(visibleCount_ + (shownAfter - shownBefore));
  if (parent != root_) UpdateHiddenChildrenFlag(parent);
  if (Node->FirstChild || Node->Has(nsSelected)) RepairLoadedSubtree(Node);
  InvalidatePositionCache();
}

// Steps over a record by its anchor size alone, without looking at the chunks inside.
void TBaseTreeList::SkipNode(TStream& Stream) {
  int64_t pos = Stream.Position();
  uint8_t h[8];
  if (Stream.Read(h, 8) != 8) Corrupt(pos, L"node record cut short");
  int32_t type = static_cast<int32_t>(GetU32(h));
  int32_t size = static_cast<int32_t>(GetU32(h + 4));
  if (type != kAnchorChunk) MissingAnchor(pos);
  if (size < 0 || pos + 8 + size > Stream.Size()) Corrupt(pos, L"anchor size outside the stream");
  Stream.SetPosition(pos + 8 + size);
}

void TBaseTreeList::LoadFromStream(TStream& Stream) {
  if (MiscOptions & toReadOnly) return;
  // The old content goes before the header is checked, so a refused stream leaves the tree empty.
  Clear();
  uint8_t h[12];
  if (Stream.Read(h, 12) != 12)
    throw ETreeListError(L"Unable to load tree structure, not enough data available.", 2004);
  if (GetU16(h) != 0x2045 || GetU16(h + 2) != 0x0056 || GetU16(h + 4) != 0x0054 || GetU16(h + 10) != 0x2046)
    throw ETreeListError(L"Unable to load tree structure, the format is wrong.", 2002);
  int version = GetU16(h + 6);
  if (version > 2) throw ETreeListError(L"Unable to load tree structure, the version is unknown.", 2003);
  BeginUpdate();
  try {
    // Version 2 stores a record count. Older streams have none, so this large number stands in and
    // the end of the stream stops the loop.
    uint32_t count = 0x7FFFFFFF;
    if (version == 2) {
      uint8_t c[4];
      if (Stream.Read(c, 4) != 4)
        throw ETreeListError(L"Unable to load tree structure, not enough data available.", 2004);
      count = GetU32(c);
    }
    int64_t size = Stream.Size();
    while (count > 0 && Stream.Position() < size) {
      --count;
      PTreeNode n = AllocateNode();
      LinkNode(n, root_, amAddChildLast);
      AddNodeFromStream(Stream, version, n);
    }
    // Fewer records than counted is an error, but the ones already loaded stay. Bytes after the
    // last counted record are not read.
    if (version == 2 && count > 0) Corrupt(Stream.Position(), L"the stream ends before its last counted node record");
    if (OnNodeCopied) OnNodeCopied(*this, nullptr);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TBaseTreeList::LoadFromFile(const std::wstring& FileName) {
  TFileStream file(FileName, TFileStream::Mode::OpenRead);
  LoadFromStream(file);
}

// Adds bare version 2 records, from the current position to the end of the stream, to the existing
// content.
void TBaseTreeList::ReadNodeRecords(TStream& Stream, PTreeNode Target, TTLNodeAttachMode Mode) {
  if (MiscOptions & toReadOnly) return;
  // The root has no siblings, so before becomes first child, and after or nowhere becomes last
  // child.
  if (!Target || Target == root_) {
    Target = root_;
    if (Mode == amInsertBefore)
      Mode = amAddChildFirst;
    else if (Mode == amInsertAfter || Mode == amNoWhere)
      Mode = amAddChildLast;
  }
  BeginUpdate();
  try {
    int64_t size = Stream.Size();
    PTreeNode previous = nullptr;
    while (Stream.Position() < size) {
      PTreeNode n = AllocateNode();
      // Every later record follows the one before it, so the order survives
      // whichever place the first one went to.
      if (previous)
        LinkNode(n, previous, amInsertAfter);
      else
        LinkNode(n, Target, Mode);
      AddNodeFromStream(Stream, 2, n);
      previous = n;
      if (OnNodeCopied) OnNodeCopied(*this, n);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

}  // namespace treeview
