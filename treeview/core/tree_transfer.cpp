/*
 * Hands nodes from one tree to another as flat byte blocks. A reference block holds a process id
 * and a registry id, which lead back to the live tree within the same process. A data block holds
 * a length and node records, written by the source tree and read back through AddNodeFromStream on
 * the target. The registry is shared by the whole process and guarded by a lock; inserting runs
 * inside one update of the target tree and is rolled back on a bad record.
 */
#include "treeview/core/tree_transfer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "base/stream.h"
#include "treeview/core/base_tree_list.h"
using namespace base;

namespace treeview {

namespace {

// The two maps mirror each other and must be changed together under lock. last is the highest id
// handed out.
struct Registry {
  std::mutex lock;
  std::map<uint32_t, TBaseTreeList*> byId;
  std::map<TBaseTreeList*, uint32_t> byTree;
  uint32_t last = 0;
};

Registry& TheRegistry() {
  static Registry* r = new Registry;  // outlives every tree, static ones too
  return *r;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A read-only view of the records, so nothing is copied and nothing written.
class TRecordView : public TStream {
 public:
  TRecordView(const uint8_t* data, int64_t size) : data_(data), size_(size) {}
  int64_t Read(void* buffer, int64_t count) override {
    // After a seek past the end the remainder is negative; max turns that, and a negative count,
    // into a read of 0 bytes.
    const int64_t n = std::max<int64_t>(0, std::min(count, size_ - pos_));
    if (n) std::memcpy(buffer, data_ + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { throw EStreamError(L"Can't write to a read-only resource stream"); }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : size_;
    if (base + offset < 0) throw EStreamError(L"seek before the start");
    return pos_ = base + offset;
  }
  int64_t Size() override { return size_; }
  void SetSize(int64_t) override { throw EStreamError(L"Can't write to a read-only resource stream"); }

 private:
  const uint8_t* data_;
  int64_t size_;
  int64_t pos_ = 0;
};

}  // namespace

// Returns the tree's id, giving it one on the first call. Counting starts at 1.
uint32_t TTreeTransferRegistry::IdOf(TBaseTreeList& Tree) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byTree.find(&Tree);
  if (it != r.byTree.end()) return it->second;
  const uint32_t id = ++r.last;
  r.byTree[&Tree] = id;
  r.byId[id] = &Tree;
  return id;
}

TBaseTreeList* TTreeTransferRegistry::Find(uint32_t Id) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byId.find(Id);
  return it == r.byId.end() ? nullptr : it->second;
}

// Does nothing for a tree that was never given an id. last is left alone, so the freed id is not
// handed to the next tree.
void TTreeTransferRegistry::Forget(TBaseTreeList& Tree) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byTree.find(&Tree);
  if (it == r.byTree.end()) return;
  r.byId.erase(it->second);
  r.byTree.erase(it);
}

std::vector<uint8_t> EncodeTreeReference(uint32_t ProcessId, TBaseTreeList& Tree) {
  std::vector<uint8_t> bytes(kTreeReferenceSize);
  PutU32(bytes.data(), ProcessId);
  PutU32(bytes.data() + 4, TTreeTransferRegistry::IdOf(Tree));
  return bytes;
}

// Size is checked before any byte is read. A longer block is accepted and its extra bytes are
// ignored.
TBaseTreeList* DecodeTreeReference(const void* Data, size_t Size, uint32_t OwnProcessId) {
  if (!Data || Size < kTreeReferenceSize) return nullptr;
  const auto* p = static_cast<const uint8_t*>(Data);
  if (GetU32(p) != OwnProcessId) return nullptr;
  return TTreeTransferRegistry::Find(GetU32(p + 4));
}

// One childless node without user data gives a 33-byte record, so the block is 37 bytes long and
// starts with 21 00 00 00.
std::vector<uint8_t> EncodeTreeData(TBaseTreeList& Tree, const TNodeArray& Nodes) {
  TMemoryStream records;
  Tree.WriteNodeRecords(records, Nodes);
  const std::vector<uint8_t>& body = records.Bytes();
  // The length prefix has 32 bits; a larger size would be cut off.
  if (body.size() > 0xFFFFFFFFu) throw EStreamError(L"the nodes are too large to transfer");
  std::vector<uint8_t> bytes(4 + body.size());
  PutU32(bytes.data(), static_cast<uint32_t>(body.size()));
  if (!body.empty()) std::memcpy(bytes.data() + 4, body.data(), body.size());
  return bytes;
}

bool InsertTreeData(TBaseTreeList& Tree, const void* Data, size_t Size, PTreeNode Target, TTLNodeAttachMode Mode,
                    TChangeReason Reason, const TNodeCopyingCheck& Copying) {
  if (!Data || Size < 4 || (Tree.MiscOptions & toReadOnly)) return false;
  const auto* p = static_cast<const uint8_t*>(Data);
  const uint64_t n = GetU32(p);
  // Size is at least 4 here, so the subtraction can't wrap. Bytes beyond the stated length are
  // ignored.
  if (n > Size - 4) return false;
  if (!Target || Target == Tree.RootNode()) {
    Target = Tree.RootNode();
    if (Mode == amInsertBefore)
      Mode = amAddChildFirst;
    else if (Mode == amInsertAfter || Mode == amNoWhere)
      Mode = amAddChildLast;
  }
  TRecordView records(p + 4, static_cast<int64_t>(n));
  std::vector<PTreeNode> added;
  Tree.BeginUpdate();
  try {
    PTreeNode previous = nullptr;
    while (records.Position() < records.Size()) {
      // Every later record follows the one before it, so the order survives
      // wherever the first one went.
      PTreeNode node = previous ? Tree.InsertNode(previous, amInsertAfter) : Tree.InsertNode(Target, Mode);
      if (!node) break;
      // A bad record removes its own node before the error comes out.
      Tree.AddNodeFromStream(records, 2, node);
      // Added only after a successful read, because a failed record has already deleted its node
      // and the rollback must not delete it again.
      added.push_back(node);
      if (Copying && !Copying(node, Target)) {
        // Off the list before deletion, so a later failure doesn't touch it. previous stays at the
        // last node kept; if there is none yet, the next record goes to Target with Mode again.
        added.pop_back();
        Tree.DeleteNode(node);
        continue;
      }
      previous = node;
    }
  } catch (const std::exception&) {
    // A bad record: what this block inserted goes again, last first.
    for (auto it = added.rbegin(); it != added.rend(); ++it) Tree.DeleteNode(*it);
    Tree.EndUpdate();
    return false;
  }
  // The owner hears about the nodes only once every record is in, so a block that is rolled back
  // causes no copy events here.
  for (PTreeNode node : added) {
    if (Tree.OnNodeCopied) Tree.OnNodeCopied(Tree, node);
    Tree.NotifyStructureChange(node, Reason);
  }
  Tree.EndUpdate();
  return true;
}

}  // namespace treeview
