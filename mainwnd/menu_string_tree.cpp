#include "mainwnd/menu_string_tree.h"

#include <algorithm>

#include "base/text.h"

TMenuStringTree::TMenuStringTree(TComponent* owner) : TWinControl(owner) {
  SetColor(0xF7F7F7);
  DoubleBuffered = true;
}

TMenuStringTree* TMenuStringTree::Create(const CreateArgs& args) {
  auto* tree = new TMenuStringTree(args.owner);
  tree->defaultHeight_ = args.defaultNodeHeight > 0 ? args.defaultNodeHeight : 18;
  tree->ApplyArgs(args);
  return tree;
}

TMenuStringTree::~TMenuStringTree() {
  if (dropTarget_) dropTarget_->Revoke();
}

void TMenuStringTree::SetRootNodeCount(int count) {
  count = std::max(count, 0);
  // A selected node that goes is deselected while it still exists.
  if (selected_ >= count) SetNodeSelected(selected_, false);
  if (focused_ >= count) focused_ = -1;
  heights_.resize(static_cast<size_t>(count), defaultHeight_);
  Invalidate();
}

int TMenuStringTree::NodeHeight(int node) const {
  return node >= 0 && node < RootNodeCount() ? heights_[static_cast<size_t>(node)] : 0;
}

void TMenuStringTree::SetNodeHeight(int node, int height) {
  if (node < 0 || node >= RootNodeCount()) return;
  heights_[static_cast<size_t>(node)] = std::max(height, 0);
  Invalidate();
}

void TMenuStringTree::SetNodeSelected(int node, bool selected) {
  if (node < 0 || node >= RootNodeCount()) return;
  const int now = selected ? node : (selected_ == node ? -1 : selected_);
  if (now == selected_) return;
  const int old = selected_;
  selected_ = now;
  RepaintNode(old);
  RepaintNode(now);
  if (OnChange) OnChange(*this, selected_);
}

bool TMenuStringTree::SetFocusedNode(int node) {
  if (node < -1 || node >= RootNodeCount()) return false;
  if (node == focused_) return true;
  TFocusChangingEvent e{focused_, node, true};
  if (OnFocusChanging) OnFocusChanging(*this, e);
  if (!e.allowed) return false;
  focused_ = node;
  if (node >= 0) SetNodeSelected(node, true);
  return true;
}

int TMenuStringTree::GetNodeAt(int x, int y) const {
  if (x < 0 || x >= ClientWidth() || y < 0) return -1;
  int top = 0;
  for (int i = 0; i < RootNodeCount(); ++i) {
    const int h = heights_[static_cast<size_t>(i)];
    if (y < top + h) return i;
    top += h;
  }
  return -1;
}

RECT TMenuStringTree::GetNodeDisplayRect(int node) const {
  if (node < 0 || node >= RootNodeCount()) return RECT{};
  int top = 0;
  for (int i = 0; i < node; ++i) top += heights_[static_cast<size_t>(i)];
  return RECT{0, top, ClientWidth(), top + heights_[static_cast<size_t>(node)]};
}

void TMenuStringTree::RepaintNode(int node) {
  if (node < 0 || !HandleAllocated()) return;
  const RECT r = GetNodeDisplayRect(node);
  ::InvalidateRect(Handle(), &r, FALSE);
}

void TMenuStringTree::Paint(TCanvas& canvas) {
  const bool focused = Focused();
  for (int i = 0; i < RootNodeCount(); ++i) {
    const RECT cell = GetNodeDisplayRect(i);
    if (cell.top >= ClientHeight()) break;
    if (IsNodeSelected(i)) {
      canvas.Brush().SetColor(focused ? FocusedSelectionColor : UnfocusedSelectionColor);
      canvas.FillRect(cell);
    }
    if (OnAfterCellPaint) OnAfterCellPaint(*this, canvas, i, cell);
  }
  if (OnAfterPaint) OnAfterPaint(*this, canvas);
}

void TMenuStringTree::MouseDown(TMouseEvent& e) {
  TWinControl::MouseDown(e);
  if (e.handled || e.button != TMouseButton::mbLeft) return;
  const int node = GetNodeAt(e.x, e.y);
  if (node >= 0) SetFocusedNode(node);
}

void TMenuStringTree::MouseMove(TMouseEvent& e) {
  Cursor = GetNodeAt(e.x, e.y) >= 0 ? crHandPoint : crDefault;
  TWinControl::MouseMove(e);
}

void TMenuStringTree::MouseLeave() {
  TWinControl::MouseLeave();
  if (AsciiSameText(Name(), L"tlv_WizardList") && selected_ >= 0) SetNodeSelected(selected_, false);
}

void TMenuStringTree::CreateHandle() {
  TWinControl::CreateHandle();
  if (!OnDragOver && !OnDragDrop) return;
  if (!dropTarget_) {
    dropTarget_ = fw::ComPtr<fw::TDropTarget>::Attach(new fw::TDropTarget);
    dropTarget_->OnDragOver = [this](fw::DragEvent& e) {
      if (OnDragOver) OnDragOver(*this, e);
    };
    dropTarget_->OnDragDrop = [this](fw::DragEvent& e) {
      if (OnDragDrop) OnDragDrop(*this, e);
    };
  }
  dropTarget_->Register(Handle());
}

void TMenuStringTree::HandleDestroyed() {
  if (dropTarget_) dropTarget_->Revoke();
  TWinControl::HandleDestroyed();
}
