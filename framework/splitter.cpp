/*
 * Turns a mouse drag on a thin bar into a new height or width for the control touching it.
 * MouseDown picks that control and notes the pointer position and size, MouseMove sizes it from
 * those two values, and MouseUp ends the drag and reports it. While dragging_ is null, moves
 * change no size.
 */
#include "framework/splitter.h"

#include <algorithm>

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 3, 100);
  SetAlign(TAlign::alLeft);
  Cursor = crHSplit;
}

bool TSplitter::Vertical() const { return Align() == TAlign::alTop || Align() == TAlign::alBottom; }

void TSplitter::Resized() { Cursor = Vertical() ? crVSplit : crHSplit; }

// The edges must meet exactly: a left-aligned bar whose left is 100 takes the visible left-aligned
// control whose right is 100. A gap of one pixel yields null, and then no drag starts.
TControl* TSplitter::ResizedControl() const {
  TWinControl* parent = Parent();
  if (!parent) return nullptr;
  const RECT me = BoundsRect();
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    const RECT r = c->BoundsRect();
    switch (Align()) {
      case TAlign::alTop:
        if (r.bottom == me.top) return c;
        break;
      case TAlign::alBottom:
        if (r.top == me.bottom) return c;
        break;
      case TAlign::alLeft:
        if (r.right == me.left) return c;
        break;
      case TAlign::alRight:
        if (r.left == me.right) return c;
        break;
      default: break;
    }
  }
  return nullptr;
}

// The bar's own thickness is taken off too. In a parent 400 wide with this 3-pixel bar, another
// left-aligned control of 50 and MinSize 30, the limit is 400 - 3 - 50 - 30 = 317.
int TSplitter::MaxSize(const TControl& resized) const {
  TWinControl* parent = Parent();
  const RECT area = parent->ClientRect();
  int space = Vertical() ? area.bottom - area.top : area.right - area.left;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const TControl* c = parent->Controls(i);
    if (c == &resized || !c->Visible()) continue;
    const TAlign a = c->Align();
    if (Vertical() && (a == TAlign::alTop || a == TAlign::alBottom)) space -= c->Height();
    if (!Vertical() && (a == TAlign::alLeft || a == TAlign::alRight)) space -= c->Width();
  }
  return space - MinSize;
}

// Event positions are relative to the bar, which itself moves during the drag; adding its offset
// gives a steady reference.
int TSplitter::ParentPos(const TMouseEvent& e) const { return Vertical() ? e.y + Top() : e.x + Left(); }

void TSplitter::Paint(TCanvas& canvas) {
  canvas.Brush().SetColor(Color());
  const RECT r = ClientRect();
  canvas.FillRect(r);
}

void TSplitter::MouseDown(TMouseEvent& e) {
  TGraphicControl::MouseDown(e);
  if (e.handled || e.button != TMouseButton::mbLeft) return;
  dragging_ = ResizedControl();
  if (!dragging_) return;
  startPos_ = ParentPos(e);
  startSize_ = Vertical() ? dragging_->Height() : dragging_->Width();
}

void TSplitter::MouseMove(TMouseEvent& e) {
  TGraphicControl::MouseMove(e);
  if (!dragging_) return;
  // Towards the resized control shrinks it: down for a bottom splitter,
  // up for a top one.
  int delta = ParentPos(e) - startPos_;
  // A bottom bar dragged from 300 to 280 gives -20, turned to +20, so a control of 100 grows to
  // 120.
  if (Align() == TAlign::alBottom || Align() == TAlign::alRight) delta = -delta;
  // Both bounds at once: when the parent is too small for both, the
  // resized control keeps MinSize.
  const int size = std::max(MinSize, std::min(startSize_ + delta, MaxSize(*dragging_)));
  if (size == (Vertical() ? dragging_->Height() : dragging_->Width())) return;
  // The control keeps its side; the parent's alignment moves this bar
  // and the rest after it.
  if (Vertical()) {
    dragging_->SetHeight(size);
  } else {
    dragging_->SetWidth(size);
  }
}

void TSplitter::MouseUp(TMouseEvent& e) {
  TControl* dragged = dragging_;
  // Cleared before the base class runs, so that code called from there finds the drag already
  // over.
  dragging_ = nullptr;
  TGraphicControl::MouseUp(e);
  if (!dragged) return;
  const int size = Vertical() ? dragged->Height() : dragged->Width();
  if (size != startSize_ && OnMoved) OnMoved(*this);
}
