/*
 * Keeps each node's cell texts in a heap vector whose pointer sits in the node's data area, and
 * ties the tree's events to it. Fill makes the columns and nodes, Cells reads the pointer back,
 * and the text, save, load and free handlers go through it. The node owns its vector: OnFreeNode
 * deletes it, and OnLoadNode deletes a former one before storing another. OnSaveNode writes the
 * texts themselves, not the pointer, so another process can rebuild them.
 */
#include "apps/treeview_demo/clip_tree.h"

#include <cstring>

#include "base/text.h"
using namespace base;
using namespace treeview;

namespace apps {

namespace {
// Works depth first. A node is expanded only once its children exist, and the vector made for it
// stays alive until OnFreeNode deletes it.
void AddNodes(ClipTree& t, PTreeNode parent, const std::vector<TTreeJsonNode>& nodes) {
  for (const TTreeJsonNode& j : nodes) {
    PTreeNode n = t.tree->AddChildNode(parent, new std::vector<std::wstring>(j.Cells));
    if (j.Selected) t.tree->SetNodeSelected(n, true);
    AddNodes(t, n, j.Children);
    if (!j.Children.empty()) t.tree->SetNodeExpanded(n, true);
  }
}

// A short read clears ok and gives 0. Nothing here sets ok back to true, so one flag can cover a
// run of reads.
uint32_t ReadU32(TStream& s, bool& ok) {
  uint8_t b[4];
  if (s.Read(b, 4) != 4) {
    ok = false;
    return 0;
  }
  // The lowest byte comes first: bytes 10 02 00 00 in hex give 16 + 512 = 528.
  return static_cast<uint32_t>(b[0]) | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}
void WriteU32(TStream& s, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  s.WriteBuffer(b, 4);
}
}  // namespace

ClipTree::ClipTree() : TreeForm(400, 300) {
  TStringTreeList& t = *tree;
  t.SetNodeDataSize(sizeof(void*));
  t.SelectionOptions |= toMultiSelect;
  t.OnGetText = [this](TCustomStringTreeList&, TGetTextEvent& e) {
    const std::vector<std::wstring>* cells = Cells(e.node);
    // A negative column shows the first cell; a column past the last cell shows an empty text.
    const size_t i = e.column < 0 ? 0 : static_cast<size_t>(e.column);
    e.cellText = cells && i < cells->size() ? (*cells)[i] : std::wstring();
  };
  t.OnFreeNode = [this](TBaseTreeList&, PTreeNode n) {
    delete Cells(n);
    // Clearing the pointer makes a later Cells call return null instead of a deleted vector.
    std::memset(tree->GetNodeData(n), 0, sizeof(void*));
  };
  // The cells: a count, then each as a byte length and UTF-16LE bytes.
  t.OnSaveNode = [this](TBaseTreeList&, TSaveNodeEvent& e) {
    const std::vector<std::wstring>* cells = Cells(e.node);
    if (!cells) return;
    WriteU32(e.stream, static_cast<uint32_t>(cells->size()));
    for (const std::wstring& c : *cells) {
      const std::string bytes = EncodeUtf16LE(c);
      WriteU32(e.stream, static_cast<uint32_t>(bytes.size()));
      e.stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
  };
  // Data from another program: every length is checked against the chunk.
  t.OnLoadNode = [this](TBaseTreeList&, TLoadNodeEvent& e) {
    if (!e.node) return;
    auto cells = std::make_unique<std::vector<std::wstring>>();
    bool ok = true;
    const uint32_t count = ReadU32(e.stream, ok);
    for (uint32_t i = 0; ok && i < count; ++i) {
      const uint32_t size = ReadU32(e.stream, ok);
      // The size is tested before the string is allocated: with 6 bytes left, a size of 10 ends
      // the loop, and the cells read so far are kept.
      if (!ok || size > e.stream.Size() - e.stream.Position()) break;
      std::string bytes(size, '\0');
      e.stream.ReadBuffer(bytes.data(), size);
      cells->push_back(DecodeUtf16LE(bytes));
    }
    delete Cells(e.node);
    std::vector<std::wstring>* raw = cells.release();
    std::memcpy(tree->GetNodeData(e.node), &raw, sizeof raw);
    e.node->Include(nsInitialUserData);
  };
  t.OnNodeCopying = [this](TTreeListControl&, TNodeCopyingEvent&) { ++copying; };
  t.OnNodeCopied = [this](TBaseTreeList&, PTreeNode) { ++copied; };
  t.SetClipboardFormats(AllTreeFormatNames());
}

void ClipTree::Fill(const TTreeJson& json) {
  for (const TTreeJsonColumn& c : json.Columns) {
    TTreeListColumn* col = tree->Header().Columns().Add();
    col->SetText(c.Text);
    col->SetWidth(c.Width);
  }
  // The main column can only be named once the columns above have been added.
  if (!json.Columns.empty()) tree->Header().SetMainColumn(json.Main);
  AddNodes(*this, nullptr, json.Nodes);
}

std::vector<std::wstring>* ClipTree::Cells(PTreeNode node) const {
  void* data = node ? tree->GetNodeData(node) : nullptr;
  std::vector<std::wstring>* cells = nullptr;
  if (data) std::memcpy(&cells, data, sizeof cells);
  return cells;
}

std::string ClipTree::Listing() const {
  std::string out;
  for (PTreeNode n = tree->GetFirstNoInit(); n; n = tree->GetNextNoInit(n)) {
    out += std::to_string(tree->GetNodeLevel(n));
    if (const std::vector<std::wstring>* cells = Cells(n))
      for (const std::wstring& c : *cells) {
        out.push_back('\t');
        out.append(WideToUtf8(c));
      }
    out.push_back('\n');
  }
  return out;
}

const std::vector<std::wstring>& AllTreeFormatNames() {
  static const std::vector<std::wstring> names{L"Tree List Data",   L"HTML Format", L"Rich Text Format Without Objects",
                                               L"Rich Text Format", L"CSV",         L"Unicode text",
                                               L"Plain text"};
  return names;
}

}  // namespace apps
