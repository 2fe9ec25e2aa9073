#pragma once
// The trees' data object for the clipboard and drag and drop: it offers the
// tree's formats and renders each one only when a consumer asks, through
// the tree that made it. When that tree goes, it is detached and answers
// nothing more (the tree flushes the clipboard first when the object is
// current there, so the text formats stay readable).
#include <windows.h>
#include <objidl.h>
#include <utility>
#include <vector>

#include "framework/com_object.h"
#include "treeview/core/data_object_logic.h"
#include "treeview/core/format_registry.h"

namespace treeview {

class TTreeListControl;

// The process-wide registry of the trees' formats, registered with the
// system on first use.
struct TTreeClipboard {
  TClipboardFormatList List;
  TTreeFormatNumbers Numbers;
};
const TTreeClipboard& TreeClipboard();

FORMATETC ToFormatEtc(const TFormatSpec& Spec);
TFormatSpec ToFormatSpec(const FORMATETC& Format);
// A moveable global block holding Size bytes (zero-filled), or null.
HGLOBAL AllocTransferBlock(const void* Data, size_t Size);

class TTLDataObject : public fw::ComObject<IDataObject> {
 public:
  TTLDataObject(TTreeListControl& Tree, bool ForClipboard);

  STDMETHODIMP GetData(FORMATETC* Format, STGMEDIUM* Medium) override;
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC* Format) override;
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC* In, FORMATETC* Out) override;
  STDMETHODIMP SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) override;
  STDMETHODIMP EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Out) override;
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

  // The tree is going: later requests fail.
  void Detach() { tree_ = nullptr; }
  bool ForClipboard() const { return forClipboard_; }

 private:
  ~TTLDataObject() override;
  TTreeListControl* tree_;
  bool forClipboard_;
  std::vector<TFormatSpec> offered_;
  std::vector<std::pair<CLIPFORMAT, STGMEDIUM>> stored_;
};

class TEnumFormatEtc : public fw::ComObject<IEnumFORMATETC> {
 public:
  explicit TEnumFormatEtc(TFormatEnumerator Walk) : walk_(std::move(Walk)) {}
  STDMETHODIMP Next(ULONG Count, FORMATETC* Out, ULONG* Fetched) override;
  STDMETHODIMP Skip(ULONG Count) override { return walk_.Skip(Count); }
  STDMETHODIMP Reset() override {
    walk_.Reset();
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumFORMATETC** Out) override;

 private:
  ~TEnumFormatEtc() override = default;
  TFormatEnumerator walk_;
};

}  // namespace treeview
