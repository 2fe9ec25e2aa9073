/*
 * Answers clipboard and drag-and-drop consumers through IDataObject. The constructor copies
 * nothing but the tree's list of native formats into offered_; SetData adds a caller's block to
 * stored_ and its format to offered_, which QueryGetData and EnumFormatEtc then read. GetData
 * tries the tree reference first, then the stored blocks, and has the tree render the rest. Stored
 * blocks belong to the object until they are replaced or it is destroyed, so consumers receive
 * copies. Once Detach has cleared tree_, GetData and QueryGetData fail.
 */
#include "treeview/win/tree_data_object.h"

#include <cstring>

#include "framework/exception_barrier.h"
#include "treeview/core/tree_transfer.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

const TTreeClipboard& TreeClipboard() {
  // Built once, on the first call, and never freed, so the returned reference stays valid even for
  // objects destroyed while the process exits.
  static const TTreeClipboard* formats = [] {
    auto* t = new TTreeClipboard;
    t->Numbers = RegisterTreeFormats(t->List, [](const std::wstring& name) {
      return static_cast<uint32_t>(::RegisterClipboardFormatW(name.c_str()));
    });
    // The tree data also travels as a stream for consumers that ask for one.
    return t;
  }();
  return *formats;
}

FORMATETC ToFormatEtc(const TFormatSpec& Spec) {
  // The target device is always null here, and ToFormatSpec drops it on the way in, so it plays no
  // part in matching formats.
  return FORMATETC{static_cast<CLIPFORMAT>(Spec.Format), nullptr, Spec.Aspect, static_cast<LONG>(Spec.Index),
                   Spec.Tymed};
}

TFormatSpec ToFormatSpec(const FORMATETC& Format) {
  return TFormatSpec{Format.cfFormat, Format.dwAspect, static_cast<int32_t>(Format.lindex), Format.tymed};
}

HGLOBAL AllocTransferBlock(const void* Data, size_t Size) {
  // A request for 0 bytes still allocates 1, because a moveable block of size 0 would come back
  // already discarded and could not be locked.
  HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, Size ? Size : 1);
  if (!h) return nullptr;
  if (Size) {
    void* p = ::GlobalLock(h);
    if (!p) {
      ::GlobalFree(h);
      return nullptr;
    }
    std::memcpy(p, Data, Size);
    ::GlobalUnlock(h);
  }
  return h;
}

TTLDataObject::TTLDataObject(TTreeListControl& Tree, bool ForClipboard)
    : tree_(&Tree), forClipboard_(ForClipboard), offered_(Tree.GetNativeFormats()) {}

TTLDataObject::~TTLDataObject() {
  // The clipboard no longer holds this tree's nodes.
  if (tree_ && forClipboard_) fw::Guarded([&] { tree_->ClipboardObjectGone(this); });
  // The media in stored_ are owned here, whether SetData copied them or took them over.
  for (auto& [format, medium] : stored_) ::ReleaseStgMedium(&medium);
}

STDMETHODIMP TTLDataObject::GetData(FORMATETC* Format, STGMEDIUM* Medium) {
  if (!Format || !Medium) return E_INVALIDARG;
  *Medium = STGMEDIUM{};
  if (!tree_) return E_FAIL;
  fw::ComPtr<IDataObject> self(this);  // a consumer may release us while we render
  HRESULT result = E_FAIL;
  fw::Guarded([&] {
    const TTreeClipboard& clip = TreeClipboard();
    // The tree reference is matched by its format number alone and is answered before the offered
    // list is consulted.
    if (Format->cfFormat == clip.Numbers.TreeReference) {
      const std::vector<uint8_t> ref = EncodeTreeReference(::GetCurrentProcessId(), *tree_);
      Medium->hGlobal = AllocTransferBlock(ref.data(), ref.size());
      Medium->tymed = TYMED_HGLOBAL;
      result = Medium->hGlobal ? S_OK : E_OUTOFMEMORY;
      return;
    }
    // SetData enters its formats in offered_ too, so this check lets stored blocks through as well
    // as the tree's own formats.
    result = QueryGetData(Format);
    if (result != S_OK) return;
    for (auto& [format, stored] : stored_) {
      if (format != Format->cfFormat || stored.tymed == TYMED_NULL) continue;
      // Handed out as a copy, so the consumer owns what it gets.
      if (stored.tymed != TYMED_HGLOBAL) {
        result = DV_E_TYMED;
        return;
      }
      const SIZE_T size = ::GlobalSize(stored.hGlobal);
      const void* p = ::GlobalLock(stored.hGlobal);
      Medium->hGlobal = p ? AllocTransferBlock(p, size) : nullptr;
      if (p) ::GlobalUnlock(stored.hGlobal);
      Medium->tymed = TYMED_HGLOBAL;
      result = Medium->hGlobal ? S_OK : E_OUTOFMEMORY;
      return;
    }
    result = tree_->RenderData(*Format, *Medium, forClipboard_);
  });
  // A failed call leaves the caller an empty medium; whatever was partly rendered is released
  // first.
  if (result != S_OK) {
    if (Medium->tymed != TYMED_NULL) ::ReleaseStgMedium(Medium);
    *Medium = STGMEDIUM{};
  }
  return result;
}

STDMETHODIMP TTLDataObject::QueryGetData(FORMATETC* Format) {
  if (!Format) return E_INVALIDARG;
  if (!tree_) return E_FAIL;
  if (Format->cfFormat == TreeClipboard().Numbers.TreeReference) return S_OK;
  return QueryOfferedFormat(offered_, ToFormatSpec(*Format));
}

STDMETHODIMP TTLDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* Out) {
  if (Out) Out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

STDMETHODIMP TTLDataObject::SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) {
  if (!Format || !Medium) return E_INVALIDARG;
  // Only global memory is kept: other media cannot be copied safely here.
  if (Medium->tymed != TYMED_HGLOBAL) return DV_E_TYMED;
  STGMEDIUM own{};
  own.tymed = TYMED_HGLOBAL;
  // With Release set, the block changes owner without a copy; otherwise the caller keeps its block
  // and a duplicate is stored. The duplicate is made before offered_ or stored_ changes, so
  // running out of memory leaves both as they were.
  if (Release) {
    own.hGlobal = Medium->hGlobal;
  } else {
    const SIZE_T size = ::GlobalSize(Medium->hGlobal);
    const void* p = ::GlobalLock(Medium->hGlobal);
    if (!p) return E_OUTOFMEMORY;
    own.hGlobal = AllocTransferBlock(p, size);
    ::GlobalUnlock(Medium->hGlobal);
    if (!own.hGlobal) return E_OUTOFMEMORY;
  }
  const TFormatSpec spec = ToFormatSpec(*Format);
  bool offered = false;
  // Only the format number is compared, so setting a known format again with another aspect adds
  // no second entry.
  for (const TFormatSpec& f : offered_) offered = offered || f.Format == spec.Format;
  if (!offered) offered_.push_back(spec);
  // A format rendered by the tree gets a stored medium of its own as well.
  for (auto& [format, stored] : stored_) {
    if (format != Format->cfFormat) continue;
    ::ReleaseStgMedium(&stored);
    stored = own;
    return S_OK;
  }
  stored_.emplace_back(Format->cfFormat, own);
  return S_OK;
}

STDMETHODIMP TTLDataObject::EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Out) {
  if (!Out) return E_INVALIDARG;
  *Out = nullptr;
  // Only the get direction is enumerated here; this code tells OLE to look in the registry for the
  // other.
  if (Direction != DATADIR_GET) return OLE_S_USEREG;
  *Out = new TEnumFormatEtc(TFormatEnumerator(offered_));
  return S_OK;
}

STDMETHODIMP TEnumFormatEtc::Next(ULONG Count, FORMATETC* Out, ULONG* Fetched) {
  // Under the COM rules a caller may leave out the fetched count only when it asks for a single
  // element.
  if (!Out || (Count > 1 && !Fetched)) return E_INVALIDARG;
  std::vector<TFormatSpec> got;
  const HRESULT r = walk_.Next(Count, got);
  for (size_t i = 0; i < got.size(); ++i) Out[i] = ToFormatEtc(got[i]);
  if (Fetched) *Fetched = static_cast<ULONG>(got.size());
  return r;
}

STDMETHODIMP TEnumFormatEtc::Clone(IEnumFORMATETC** Out) {
  if (!Out) return E_INVALIDARG;
  *Out = new TEnumFormatEtc(walk_.Clone());
  return S_OK;
}

}  // namespace treeview
