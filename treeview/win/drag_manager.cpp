/*
 * Connects a tree to OLE drag and drop, both as the source and as the target. DragEnter stores the
 * data object, DragOver uses it to find the source tree, and DragLeave or Drop lets it go. The
 * steps are forwarded to owner_ while there is one; after Detach the target methods still answer,
 * with no drop effect. The entry points hold a reference to this object because handlers in the
 * owner may release the manager.
 */
#include "treeview/win/drag_manager.h"

#include <ole2.h>

#include "framework/exception_barrier.h"
#include "treeview/win/tree_data_object.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

TTLDragManager::DragLoopFunction TTLDragManager::DragLoop;

TTLDragManager::TTLDragManager(TTreeListControl& Owner) : owner_(&Owner) {}

TTLDragManager::~TTLDragManager() {
  if (owner_) owner_->DragManagerGone(this);
}

HRESULT TTLDragManager::StartSystemDragLoop(IDataObject* Data, DWORD Allowed, DWORD* Effect) {
  // The loop runs until the drag ends, and the tree may drop its manager meanwhile.
  fw::ComPtr<IDropSource> self(this);
  if (DragLoop) return DragLoop(Data, this, Allowed, Effect);
  return ::DoDragDrop(Data, this, Allowed, Effect);
}

IDataObject* TTLDragManager::ObtainDataObject() {
  if (data_) {
    // The caller takes over one reference, so data_ keeps its own.
    data_->AddRef();
    return data_.Get();
  }
  if (!owner_) return nullptr;
  if (owner_->OnCreateDataObject) {
    TCreateDataObjectEvent e;
    owner_->OnCreateDataObject(*owner_, e);
    // Handed on without AddRef: the handler's reference becomes the caller's.
    if (e.dataObject) return e.dataObject;
  }
  return new TTLDataObject(*owner_, false);
}

TTreeListControl* TTLDragManager::SourceTree() const {
  return owner_ && data_ ? owner_->TreeFromDataObject(data_.Get()) : nullptr;
}

STDMETHODIMP TTLDragManager::DragEnter(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  fw::ComPtr<IDropTarget> self(this);
  // DragOver is not passed the data object, so it is kept from here.
  data_ = fw::ComPtr<IDataObject>(Data);
  isDropTarget_ = true;
  if (!owner_) {
    *Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // An exception must not cross into OLE; the call then answers E_UNEXPECTED.
  return fw::Guarded<HRESULT>(E_UNEXPECTED, [&] {
    return owner_->OLEDragEnter(Data, KeyState, {Pt.x, Pt.y}, *Effect);
  });
}

STDMETHODIMP TTLDragManager::DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  fw::ComPtr<IDropTarget> self(this);
  if (!owner_ || !isDropTarget_) {
    *Effect = DROPEFFECT_NONE;
    return S_OK;
  }
  return fw::Guarded<HRESULT>(E_UNEXPECTED, [&] {
    return owner_->OLEDragOver(SourceTree(), KeyState, dsDragMove, {Pt.x, Pt.y}, *Effect);
  });
}

STDMETHODIMP TTLDragManager::DragLeave() {
  fw::ComPtr<IDropTarget> self(this);
  if (owner_) fw::Guarded([&] { owner_->OLEDragLeave(); });
  isDropTarget_ = false;
  data_.Reset();
  return S_OK;
}

STDMETHODIMP TTLDragManager::Drop(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) {
  if (!Effect) return E_INVALIDARG;
  fw::ComPtr<IDropTarget> self(this);
  HRESULT r = E_UNEXPECTED;
  if (owner_) {
    // data_ is still set here, so SourceTree works while the owner handles the drop.
    r = fw::Guarded<HRESULT>(E_UNEXPECTED, [&] { return owner_->OLEDragDrop(Data, KeyState, {Pt.x, Pt.y}, *Effect); });
  } else {
    *Effect = DROPEFFECT_NONE;
  }
  // OLE sends no DragLeave after a Drop, so the state is cleared here, whatever the result.
  isDropTarget_ = false;
  data_.Reset();
  return r;
}

STDMETHODIMP TTLDragManager::QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) {
  const bool left = KeyState & MK_LBUTTON, right = KeyState & MK_RBUTTON;
  // Pressing the second button during a drag cancels it; the drop comes when neither button is
  // down.
  if (EscapePressed || (left && right)) return DRAGDROP_S_CANCEL;
  if (!left && !right) return DRAGDROP_S_DROP;
  return S_OK;
}

}  // namespace treeview
