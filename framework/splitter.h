#pragma once
// TSplitter: a bar the user drags to share a parent's space between two
// controls. It is aligned to a side of its parent like the control it
// resizes, which stands directly beside it on that side (a bottom splitter
// resizes the bottom-aligned control right below it); the space left over
// for the rest (the client-aligned control) shrinks or grows with it.
#include <windows.h>
#include <functional>

#include "framework/controls.h"

class TSplitter : public TGraphicControl {
 public:
  // Aligned left, 3 pixels wide, until told otherwise.
  explicit TSplitter(TComponent* owner = nullptr);

  // The least either side may keep: the resized control and the space left
  // for the others.
  int MinSize = 30;
  // The control the splitter resizes now; null when none stands beside it.
  TControl* ResizedControl() const;
  // Fired once a drag has changed the resized control's size.
  std::function<void(TSplitter& sender)> OnMoved;

  void Paint(TCanvas& canvas) override;
  void MouseDown(TMouseEvent& e) override;
  void MouseMove(TMouseEvent& e) override;
  void MouseUp(TMouseEvent& e) override;
  const wchar_t* ClassName() const override { return L"TSplitter"; }

 protected:
  // Aligned anew: the pointer's shape follows the axis.
  void Resized() override;

 private:
  bool Vertical() const;  // moves up and down
  // The pointer along the moving axis, in the parent's client coordinates.
  int ParentPos(const TMouseEvent& e) const;
  // The largest size the resized control may take: what the parent's
  // space along the axis leaves once the other side-aligned controls and
  // MinSize for the rest are taken off.
  int MaxSize(const TControl& resized) const;

  TControl* dragging_ = nullptr;
  int startPos_ = 0;
  int startSize_ = 0;
};
