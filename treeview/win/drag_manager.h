#pragma once
// A tree's part in OLE drag and drop: the drop source of the nodes dragged
// out of it and the drop target registered on its window. It keeps the
// data object of a drag over the tree and hands every step to the tree.
//
// The system's drag loop runs through DragLoop, which tests (and anything
// that must run without a mouse) may replace: a loop of their own calls
// the target's IDropTarget methods and the source's QueryContinueDrag the
// way the system would.
#include <windows.h>
#include <functional>
#include <oleidl.h>

#include "framework/com_object.h"

namespace treeview {

class TTreeListControl;

class TTLDragManager : public fw::ComObject<IDropSource, IDropTarget> {
 public:
  explicit TTLDragManager(TTreeListControl& Owner);

  using DragLoopFunction = std::function<HRESULT(IDataObject* Data, IDropSource* Source, DWORD Allowed, DWORD* Effect)>;
  // Null: the system's DoDragDrop.
  static DragLoopFunction DragLoop;
  HRESULT StartSystemDragLoop(IDataObject* Data, DWORD Allowed, DWORD* Effect);

  // The data object of the drag over the owner, or a new one of the owner
  // for a drag out of it (a reference the caller takes over).
  IDataObject* ObtainDataObject();
  // The tree of this process the drag over the owner comes from, or null
  // (another program, or a tree that is gone).
  TTreeListControl* SourceTree() const;
  bool IsDropTarget() const { return isDropTarget_; }
  // No system drop-target helper: the source shows its own picture.
  bool HasDropTargetHelper() const { return false; }
  void LeaveDropTargetHelper() {}
  // The owner is going: every later call does nothing.
  void Detach() { owner_ = nullptr; }
  TTreeListControl* Owner() const { return owner_; }

  // IDropTarget
  STDMETHODIMP DragEnter(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  STDMETHODIMP DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  STDMETHODIMP DragLeave() override;
  STDMETHODIMP Drop(IDataObject* Data, DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  // IDropSource
  STDMETHODIMP QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override;
  STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 protected:
  // Reference-counted: a manager of a tree's own (OnCreateDragManager)
  // derives from this one and goes with its last reference.
  ~TTLDragManager() override;

 private:
  TTreeListControl* owner_;
  fw::ComPtr<IDataObject> data_;
  bool isDropTarget_ = false;
};

}  // namespace treeview
