// The ring between the window's own border and the header band / client:
// a DrawEdge bevel on the chosen edges, then BorderWidth pixels in the
// tree's border colour. Both are non-client room, so the client shrinks by
// them and the header band sits inside them.
#include <algorithm>

#include "framework/gdi_handles.h"
#include "treeview/win/tree_list_control.h"

namespace treeview {

namespace {

int EdgeSize(TBevelCut inner, TBevelCut outer, int width) {
  return (inner != TBevelCut::bvNone ? width : 0) + (outer != TBevelCut::bvNone ? width : 0);
}

UINT InnerStyle(TBevelCut c) {
  return c == TBevelCut::bvLowered ? BDR_SUNKENINNER : c == TBevelCut::bvRaised ? BDR_RAISEDINNER : 0u;
}

UINT OuterStyle(TBevelCut c) {
  return c == TBevelCut::bvLowered ? BDR_SUNKENOUTER : c == TBevelCut::bvRaised ? BDR_RAISEDOUTER : 0u;
}

// Restores the clip region the caller's DC had.
class SavedDC {
 public:
  explicit SavedDC(HDC dc) : dc_(dc), id_(::SaveDC(dc)) {}
  ~SavedDC() {
    if (id_) ::RestoreDC(dc_, id_);
  }
  SavedDC(const SavedDC&) = delete;
  SavedDC& operator=(const SavedDC&) = delete;

 private:
  HDC dc_;
  int id_;
};

}  // namespace

void TTreeListControl::GetBorderSize(SIZE& Size) {
  Size = {0, 0};
  if (!HandleAllocated()) return;
  const LONG_PTR st = ::GetWindowLongPtrW(Handle(), GWL_STYLE);
  const LONG_PTR ex = ::GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
  // WS_CAPTION holds the WS_BORDER bit too; a caption is no plain border.
  if ((st & WS_CAPTION) == WS_BORDER) {
    Size.cx -= 1;
    Size.cy -= 1;
  }
  if ((st & WS_CAPTION) == WS_DLGFRAME) {
    Size.cx -= ::GetSystemMetrics(SM_CXDLGFRAME);
    Size.cy -= ::GetSystemMetrics(SM_CYDLGFRAME);
  }
  if (ex & WS_EX_CLIENTEDGE) {
    Size.cx -= ::GetSystemMetrics(SM_CXEDGE);
    Size.cy -= ::GetSystemMetrics(SM_CYEDGE);
  }
}

RECT TTreeListControl::BevelAndBorderInsets() const {
  RECT r{borderWidth_, borderWidth_, borderWidth_, borderWidth_};
  if (bevelKind_ == bkNone) return r;
  const int e = EdgeSize(bevelInner_, bevelOuter_, bevelWidth_);
  if (bevelEdges_ & beLeft) r.left += e;
  if (bevelEdges_ & beTop) r.top += e;
  if (bevelEdges_ & beRight) r.right += e;
  if (bevelEdges_ & beBottom) r.bottom += e;
  return r;
}

void TTreeListControl::PaintBevelAndBorder(HDC DC) {
  if (bevelKind_ == bkNone && borderWidth_ == 0) return;
  SIZE border{0, 0};
  GetBorderSize(border);
  RECT r{0, 0, Width(), Height()};
  if (HandleAllocated()) {
    RECT w;
    ::GetWindowRect(Handle(), &w);
    r = {0, 0, w.right - w.left, w.bottom - w.top};
  }
  ::InflateRect(&r, border.cx, border.cy);
  const RECT outer = r;
  SavedDC saved(DC);
  if (bevelKind_ != bkNone) {
    const UINT style = InnerStyle(bevelInner_) | OuterStyle(bevelOuter_);
    UINT flags = bevelEdges_;
    if (bevelKind_ == bkSoft) flags |= BF_SOFT;
    if (bevelKind_ == bkFlat) flags |= BF_FLAT;
    if (!ctl3d_) flags |= BF_MONO;
    ::DrawEdge(DC, &r, style, flags);
    const int e = EdgeSize(bevelInner_, bevelOuter_, bevelWidth_);
    if (bevelEdges_ & beLeft) r.left += e;
    if (bevelEdges_ & beTop) r.top += e;
    if (bevelEdges_ & beRight) r.right -= e;
    if (bevelEdges_ & beBottom) r.bottom -= e;
  }
  ::IntersectClipRect(DC, r.left, r.top, r.right, r.bottom);
  ::InflateRect(&r, -borderWidth_, -borderWidth_);
  ::ExcludeClipRect(DC, r.left, r.top, r.right, r.bottom);
  fw::BrushHandle brush(::CreateSolidBrush(ColorToRGB(Colors.GetColor(TTLColors::BorderColor))));
  ::FillRect(DC, &outer, brush.Get());
}

// A new ring size reaches the client through WM_NCCALCSIZE; the frame is
// painted again at its new width.
void TTreeListControl::BevelChanged() {
  if (!HandleAllocated()) return;
  UpdateHeaderRect();
  ::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING | SWP_NOMOVE | SWP_NOSIZE |
                     SWP_NOZORDER);
  ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOERASE | RDW_NOCHILDREN);
}

void TTreeListControl::SetBevelEdges(TBevelEdges Value) {
  Value &= AllBevelEdges;
  if (Value == bevelEdges_) return;
  bevelEdges_ = Value;
  BevelChanged();
}

void TTreeListControl::SetBevelInner(TBevelCut Value) {
  if (Value == bevelInner_) return;
  bevelInner_ = Value;
  BevelChanged();
}

void TTreeListControl::SetBevelOuter(TBevelCut Value) {
  if (Value == bevelOuter_) return;
  bevelOuter_ = Value;
  BevelChanged();
}

void TTreeListControl::SetBevelKind(TBevelKind Value) {
  if (Value == bevelKind_) return;
  bevelKind_ = Value;
  BevelChanged();
  // The last header cell's right edge depends on whether there is a bevel.
  InvalidateHeaderBand(ColumnNone, false);
}

void TTreeListControl::SetBevelWidth(int Value) {
  Value = std::clamp(Value, 1, 1000);
  if (Value == bevelWidth_) return;
  bevelWidth_ = Value;
  BevelChanged();
}

void TTreeListControl::SetBorderWidth(int Value) {
  Value = std::clamp(Value, 0, 1000);
  if (Value == borderWidth_) return;
  borderWidth_ = Value;
  BevelChanged();
}

void TTreeListControl::SetCtl3D(bool Value) {
  if (Value == ctl3d_) return;
  ctl3d_ = Value;
  if (HandleAllocated())
    ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOERASE | RDW_NOCHILDREN);
}

}  // namespace treeview
