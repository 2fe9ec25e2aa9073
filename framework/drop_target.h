#pragma once
// OLE drag and drop: a drop target that hands drag-over and drop to
// std::function events with the data object and its format list, a data
// object carrying a file list (CF_HDROP), and reading the files of a drop.
#include <windows.h>
#include <functional>
#include <oleidl.h>
#include <string>
#include <vector>

#include "framework/com_object.h"

namespace fw {

struct DragEvent {
  IDataObject* data = nullptr;
  // Clipboard formats the data object offers (CF_HDROP, registered ids...).
  std::vector<CLIPFORMAT> formats;
  POINT point{};   // screen coordinates
  DWORD keys = 0;  // MK_* state
  // In: what the source allows. Out: what the handler accepts
  // (DROPEFFECT_NONE refuses).
  DWORD effect = DROPEFFECT_NONE;
  bool HasFormat(CLIPFORMAT f) const;
};

class TDropTarget : public ComObject<IDropTarget> {
 public:
  // Called on enter and on every move; leave `effect` as it is to accept.
  std::function<void(DragEvent& event)> OnDragOver;
  std::function<void(DragEvent& event)> OnDragDrop;
  std::function<void()> OnDragLeave;

  // RegisterDragDrop on the window (OLE must be initialised on the
  // thread); the window holds a reference until Revoke.
  HRESULT Register(HWND wnd);
  void Revoke();

  STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
  STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  STDMETHODIMP DragLeave() override;
  STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

 private:
  ~TDropTarget() override = default;
  DragEvent MakeEvent(IDataObject* data, DWORD keys, POINTL pt, DWORD effect);
  ComPtr<IDataObject> current_;
  std::vector<CLIPFORMAT> formats_;
  HWND wnd_ = nullptr;
};

// The formats a data object offers, in its order.
std::vector<CLIPFORMAT> DataObjectFormats(IDataObject* data);
// The paths of a CF_HDROP drop; empty when the data carries none.
std::vector<std::wstring> DroppedFiles(IDataObject* data);

// A data object that offers a list of files as CF_HDROP (a drag source's
// payload, and a dropped file list in tests).
class TFileDataObject : public ComObject<IDataObject> {
 public:
  explicit TFileDataObject(std::vector<std::wstring> files);

  STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC* format) override;
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override;
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  ~TFileDataObject() override = default;
  std::vector<std::wstring> files_;
};

}  // namespace fw
