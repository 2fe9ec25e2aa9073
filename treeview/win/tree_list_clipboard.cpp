// Copy, cut and paste of nodes through the OLE clipboard. Copy and cut put
// a data object on the clipboard and mark the nodes; the data is rendered
// when someone asks. Paste moves the nodes of a pending cut within this
// process and copies them otherwise (and always from another process).
#include <windows.h>
#include <ole2.h>
#include <algorithm>
#include <vector>

#include "framework/exception_barrier.h"
#include "treeview/core/tree_transfer.h"
#include "treeview/win/tree_data_object.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

namespace {
// The request for tree data and tree references: global memory or a stream.
FORMATETC TreeRequest(uint32_t format) {
  // An lindex of -1 asks for the whole content.
  return FORMATETC{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM};
}

// The bytes of a medium (global memory or a stream), bounded by its size.
bool MediumBytes(const STGMEDIUM& medium, std::vector<uint8_t>& out) {
  // The bytes are copied out, so the caller can and must release the medium afterwards. GlobalSize
  // may report more than was allocated, so padding can follow the data.
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    const SIZE_T size = ::GlobalSize(medium.hGlobal);
    const void* p = ::GlobalLock(medium.hGlobal);
    if (!p) return false;
    out.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
    ::GlobalUnlock(medium.hGlobal);
    return true;
  }
  if (medium.tymed == TYMED_ISTREAM && medium.pstm) {
    STATSTG stat{};
    // The limit keeps the size within what the ULONG cast below can hold.
    if (FAILED(medium.pstm->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > 0x7FFFFFFF) return false;
    LARGE_INTEGER zero{};
    // The stream may arrive positioned at its end, where its writer stopped, so reading starts
    // with a rewind.
    medium.pstm->Seek(zero, STREAM_SEEK_SET, nullptr);
    out.resize(static_cast<size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    if (!out.empty() && FAILED(medium.pstm->Read(out.data(), static_cast<ULONG>(out.size()), &read))) return false;
    // A short read leaves fewer bytes than announced; the buffer shrinks to what really came.
    out.resize(read);
    return true;
  }
  return false;
}
}  // namespace

TClipboardFormats& TTreeListControl::ClipboardFormats() {
  if (!clipboardFormats_)
    clipboardFormats_ = std::make_unique<TClipboardFormats>(TreeClipboard().List, ClipboardTreeClass());
  return *clipboardFormats_;
}

std::vector<TFormatSpec> TTreeListControl::GetNativeFormats() {
  std::vector<TFormatSpec> formats =
      TreeClipboard().List.CollectFormats(ClipboardTreeClass(), &ClipboardFormats().Names());
  if (OnGetUserClipboardFormats) {
    TGetUserClipboardFormatsEvent e{formats};
    OnGetUserClipboardFormats(*this, e);
  }
  return formats;
}

// Tree data is rendered here; any other request goes to the event, or is refused without a
// handler. The cleared medium has no release object, so the receiver's ReleaseStgMedium frees the
// block.
HRESULT TTreeListControl::RenderData(const FORMATETC& Format, STGMEDIUM& Medium, bool ForClipboard) {
  Medium = STGMEDIUM{};
  if (Format.cfFormat != TreeClipboard().Numbers.TreeData || !(Format.tymed & (TYMED_HGLOBAL | TYMED_ISTREAM))) {
    if (!OnRenderOLEData) return DV_E_FORMATETC;
    TRenderOLEDataEvent e{Format, Medium, ForClipboard};
    OnRenderOLEData(*this, e);
    return e.result;
  }
  // The clipboard may ask long after the copy, when the selection has moved on, so it gets the
  // marked nodes. Other requests get the current selection.
  const TNodeArray nodes = ForClipboard ? GetSortedCutCopySet(true) : GetSortedSelection(true);
  const std::vector<uint8_t> data = EncodeTreeData(*this, nodes);
  if (data.size() <= 4) return E_FAIL;  // nothing to transfer
  Medium.hGlobal = AllocTransferBlock(data.data(), data.size());
  if (!Medium.hGlobal) return E_OUTOFMEMORY;
  Medium.tymed = TYMED_HGLOBAL;
  return S_OK;
}

void TTreeListControl::MarkSelectionForClipboard() {
  for (PTreeNode n = GetFirstSelectedNode(); n; n = GetNextSelected(n))
    if (!n->Has(nsDisabled)) n->Include(nsCutOrCopy);
}

void TTreeListControl::ClearCutCopyMarks() {
  // Without a pending copy or cut the walk over the whole tree is skipped.
  if (!InState(tsCopyPending) && !InState(tsCutPending)) return;
  for (PTreeNode n = GetFirstNoInit(); n; n = GetNextNoInit(n)) n->Exclude(nsCutOrCopy);
  DoStateChange(0, tsCopyPending | tsCutPending);
  if (HandleAllocated()) Invalidate();
}

// Deletes the nodes that still carry the mark. Those InsertFromDataObject moved to another tree
// lost theirs on the way and are not touched.
void TTreeListControl::CompleteCut() {
  if (!InState(tsCutPending)) return;
  const TNodeArray marked = GetSortedCutCopySet(true);
  BeginUpdate();
  for (PTreeNode n : marked) DeleteNode(n, true);
  EndUpdate();
  DoStateChange(0, tsCutPending);
}

void TTreeListControl::ClipboardObjectGone(TTLDataObject* Object) {
  // A late notice from an object that has since been replaced is ignored; it would otherwise wipe
  // the marks of the newer copy.
  if (Object != clipboardObject_) return;
  clipboardObject_ = nullptr;
  ClearCutCopyMarks();
}

namespace {
// Puts a new clipboard object of the tree up; the object, or null.
TTLDataObject* OfferToClipboard(TTreeListControl& tree) {
  // The caller takes over the reference made here; the clipboard adds its own. On failure the
  // object is detached before its release, so it does not report back to the tree.
  auto* object = new TTLDataObject(tree, true);
  const HRESULT r = ::OleSetClipboard(object);
  if (FAILED(r)) {
    object->Detach();
    object->Release();
    return nullptr;
  }
  return object;
}
}  // namespace

void TTreeListControl::CopySelectionToClipboard() {
  if (SelectedCount() == 0) return;
  ClearCutCopyMarks();
  TTLDataObject* object = OfferToClipboard(*this);
  if (!object) return;
  // Replacing the clipboard's content may already have let the old object go, and its notice then
  // cleared this pointer. If something else still holds it, it is cut off from the tree here.
  if (clipboardObject_) clipboardObject_->Detach();
  clipboardObject_ = object;
  object->Release();  // the clipboard keeps it alive; it tells us when it goes
  // Marking waits until the new object is up, because the old one's notice clears all marks while
  // a copy or cut is pending.
  MarkSelectionForClipboard();
  DoStateChange(tsCopyPending, tsCutPending);
  if (HandleAllocated()) Invalidate();
}

void TTreeListControl::CutSelectionToClipboard() {
  if (SelectedCount() == 0 || (MiscOptions & toReadOnly)) return;
  ClearCutCopyMarks();
  TTLDataObject* object = OfferToClipboard(*this);
  if (!object) return;
  if (clipboardObject_) clipboardObject_->Detach();
  clipboardObject_ = object;
  object->Release();
  MarkSelectionForClipboard();
  // The marks are the same as for a copy; this state is what makes a paste move the nodes and
  // DrawNodeImage dim them.
  DoStateChange(tsCutPending, tsCopyPending);
  if (HandleAllocated()) Invalidate();
}

// Null means that the data does not come from a tree in this process, and PasteClipboard then
// copies from the data itself.
TTreeListControl* TTreeListControl::TreeFromDataObject(IDataObject* Data) {
  if (!Data) return nullptr;
  FORMATETC request = TreeRequest(TreeClipboard().Numbers.TreeReference);
  STGMEDIUM medium{};
  if (FAILED(Data->GetData(&request, &medium))) return nullptr;
  std::vector<uint8_t> bytes;
  const bool read = MediumBytes(medium, bytes);
  ::ReleaseStgMedium(&medium);
  if (!read) return nullptr;
  return dynamic_cast<TTreeListControl*>(DecodeTreeReference(bytes.data(), bytes.size(), ::GetCurrentProcessId()));
}

bool TTreeListControl::PasteClipboard() {
  if (MiscOptions & toReadOnly) return false;
  fw::ComPtr<IDataObject> data;
  if (FAILED(::OleGetClipboard(data.Put())) || !data) throw ETreeListError(L"Clipboard operation failed.", 2007);
  TTreeListControl* source = TreeFromDataObject(data.Get());
  const bool result = InsertFromDataObject(source, data.Get(), FocusedNode(), DefaultPasteMode,
                                           source && source->InState(tsCutPending));
  if (source == this) {
    DoStateChange(0, tsCutPending);
  } else if (source) {
    source->CompleteCut();
  }
  return result;
}

bool TTreeListControl::InsertFromDataObject(TTreeListControl* Source, IDataObject* Data, PTreeNode Target,
                                            TTLNodeAttachMode Mode, bool OptimizedMove) {
  if (!Data || (MiscOptions & toReadOnly)) return false;
  FORMATETC request = TreeRequest(TreeClipboard().Numbers.TreeData);
  // Compared with S_OK because S_FALSE, which also counts as success, means no.
  if (Data->QueryGetData(&request) != S_OK) return false;
  if (!Target) Target = RootNode();
  if (OptimizedMove && Source) {
    // During a drag the selection is what moves; otherwise it is the cut nodes.
    TNodeArray nodes =
        Source->InState(tsOLEDragging) ? Source->GetSortedSelection(true) : Source->GetSortedCutCopySet(true);
    // Each node goes directly after the target or first among its children, so the last one placed
    // ends up in front. Placing A, B, C as C, B, A keeps their order.
    if (Mode == amInsertAfter || Mode == amAddChildFirst) std::reverse(nodes.begin(), nodes.end());
    BeginUpdate();
    for (PTreeNode n : nodes) {
      // Never into its own subtree.
      if (n == Target || (Source == this && HasAsParent(Target, n))) continue;
      // The mark goes before the move, so that CompleteCut on the source does not delete a node
      // that now lives here.
      n->Exclude(nsCutOrCopy);
      Source->MoveTo(n, Target, Mode, false);
    }
    EndUpdate();
    return true;
  }
  STGMEDIUM medium{};
  if (FAILED(Data->GetData(&request, &medium))) return false;
  std::vector<uint8_t> bytes;
  const bool read = MediumBytes(medium, bytes);
  ::ReleaseStgMedium(&medium);
  if (!read) return false;
  const TChangeReason reason = Source == this ? crNodeCopied : crNodeAdded;
  return InsertTreeData(*this, bytes.data(), bytes.size(), Target, Mode, reason, [&](PTreeNode node, PTreeNode at) {
    // The hidden root is reported as null, so a handler sees a null target for top-level nodes.
    TNodeCopyingEvent e{node, at == RootNode() ? nullptr : at};
    if (OnNodeCopying) OnNodeCopying(*this, e);
    return e.allowed;
  });
}

void TTreeListControl::ReleaseClipboard() {
  // The member is cleared first, so a notice arriving during the flush no longer matches and
  // leaves the marks alone; rendering needs them. The nodes must still exist at this point, and
  // Detach comes after the flush for the same reason.
  TTLDataObject* object = std::exchange(clipboardObject_, nullptr);
  if (!object) return;
  // Still on the clipboard: render every format now, so the text stays
  // readable after this tree is gone.
  object->AddRef();  // the flush may release the clipboard's reference
  if (::OleIsCurrentClipboard(object) == S_OK) ::OleFlushClipboard();
  object->Detach();
  object->Release();
}

}  // namespace treeview
