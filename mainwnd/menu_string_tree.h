#pragma once
// The main window's two trees: a flat, owner-drawn list of root nodes with
// per-node heights, one selected and focused node, a veto on focus
// changes, full-row selection colours, no header and no scroll bars, the
// hand cursor over nodes, OLE file drops and child controls on top. A tree
// named "tlv_WizardList" deselects its node when the mouse leaves it.
//
// Nodes are named by their index (-1: none), which is what the main window
// keeps in them.
#include <windows.h>

#include <functional>
#include <vector>

#include "framework/com_object.h"
#include "framework/controls.h"
#include "framework/drop_target.h"

class TMenuStringTree;

struct TFocusChangingEvent {
  int oldNode = -1;
  int newNode = -1;
  bool allowed = true;
};

class TMenuStringTree : public TWinControl {
 public:
  struct CreateArgs : TControlArgs {
    int defaultNodeHeight = 18;
  };
  explicit TMenuStringTree(TComponent* owner = nullptr);
  static TMenuStringTree* Create(const CreateArgs& args);
  ~TMenuStringTree() override;

  int RootNodeCount() const { return static_cast<int>(heights_.size()); }
  void SetRootNodeCount(int count);
  int NodeHeight(int node) const;
  void SetNodeHeight(int node, int height);
  int DefaultNodeHeight() const { return defaultHeight_; }

  bool IsNodeSelected(int node) const { return node >= 0 && node == selected_; }
  // Selects one node (or none with -1); fires OnChange when it changed.
  void SetNodeSelected(int node, bool selected);
  int GetFirstSelectedNode() const { return selected_; }
  int FocusedNode() const { return focused_; }
  // Moves the focus (and the selection) to `node` unless OnFocusChanging
  // refuses; true when the focus is there afterwards.
  bool SetFocusedNode(int node);

  // The node under a client point, or -1.
  int GetNodeAt(int x, int y) const;
  // The node's whole row in client coordinates (empty for no node).
  RECT GetNodeDisplayRect(int node) const;
  void RepaintNode(int node);

  TColor FocusedSelectionColor = 0xB7B7B8;
  TColor UnfocusedSelectionColor = 0xE64F15;

  std::function<void(TMenuStringTree& sender, TFocusChangingEvent& event)> OnFocusChanging;
  // After the selection changed; the node is -1 when nothing is selected.
  std::function<void(TMenuStringTree& sender, int node)> OnChange;
  std::function<void(TMenuStringTree& sender, TCanvas& canvas, int node, const RECT& cellRect)> OnAfterCellPaint;
  std::function<void(TMenuStringTree& sender, TCanvas& canvas)> OnAfterPaint;
  // OLE drags over and drops on the tree (registered once the window
  // exists; the thread must have OLE initialised).
  std::function<void(TMenuStringTree& sender, fw::DragEvent& event)> OnDragOver;
  std::function<void(TMenuStringTree& sender, fw::DragEvent& event)> OnDragDrop;
  // The tree's OLE drop target, as the shell sees it.
  IDropTarget* DropTarget() const { return dropTarget_.Get(); }

  void Paint(TCanvas& canvas) override;
  void MouseDown(TMouseEvent& e) override;
  void MouseMove(TMouseEvent& e) override;
  void MouseLeave() override;
  const wchar_t* ClassName() const override { return L"TMenuStringTree"; }

 protected:
  void CreateHandle() override;
  void HandleDestroyed() override;

 private:
  std::vector<int> heights_;
  int defaultHeight_ = 18;
  int selected_ = -1;
  int focused_ = -1;
  fw::ComPtr<fw::TDropTarget> dropTarget_;
};
