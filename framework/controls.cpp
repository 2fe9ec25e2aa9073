/*
 * Builds the control tree: windowed controls have a window of their own, and they paint, hit-test
 * and send mouse events to the windowless controls on them. A message enters TWinControl::WndProc,
 * which offers it in turn to the hook, the system control path, the child notifications, the keys
 * and the mouse routing before the default handler. A parent's list and its children's parent_
 * change together, and capture_, hover_ and pressed_ point to controls in that list or to the
 * parent itself, so a control that leaves is cleared from them. Changes of bounds, alignment or
 * visibility make the parent lay out its children again. TScreen keeps the forms and the cursor
 * that overrides those of the controls.
 */
#include "framework/controls.h"

#include <algorithm>
#include <windowsx.h>

#include "framework/application.h"
#include "framework/exception_barrier.h"
#include "framework/form.h"
#include "framework/menus.h"
#include "framework/messages.h"
using namespace base;

// GetKeyState is negative while a key is down. It tells the state that belongs to the message
// being handled, not the state of the keyboard right now.
TShiftState KeyboardShiftState() {
  TShiftState s = 0;
  if (::GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (::GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (::GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (::GetKeyState(VK_LBUTTON) < 0) s |= ssLeft;
  if (::GetKeyState(VK_RBUTTON) < 0) s |= ssRight;
  if (::GetKeyState(VK_MBUTTON) < 0) s |= ssMiddle;
  return s;
}

namespace {

TShiftState MouseShift(WPARAM wp) {
  TShiftState s = 0;
  if (wp & MK_SHIFT) s |= ssShift;
  if (wp & MK_CONTROL) s |= ssCtrl;
  if (wp & MK_LBUTTON) s |= ssLeft;
  if (wp & MK_RBUTTON) s |= ssRight;
  if (wp & MK_MBUTTON) s |= ssMiddle;
  // Mouse messages carry Shift, Ctrl and the buttons in WParam but not Alt, so Alt is asked for
  // separately.
  if (::GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

// Right and bottom lie outside: a rectangle from 0 to 10 holds 0 to 9, so neighbours that touch
// never both claim a point.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

TMouseEvent MouseEventOf(UINT msg, WPARAM wp, int x, int y) {
  TMouseEvent e;
  e.shift = MouseShift(wp) | (msg == WM_LBUTTONDBLCLK ? ssDouble : 0u);
  e.x = x;
  e.y = y;
  switch (msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: e.button = TMouseButton::mbRight; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: e.button = TMouseButton::mbMiddle; break;
    // Covers WM_MOUSEMOVE as well, so for a move the button says nothing; the held buttons are in
    // `shift`.
    default: e.button = TMouseButton::mbLeft; break;
  }
  return e;
}

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
  // A change to the control's own font ends the use of the parent's font, unless fontSilent_ is
  // set meanwhile.
  font_.OnChange = [this] {
    if (fontSilent_) return;
    parentFont_ = false;
    FontChanged();
  };
}

TControl::~TControl() {
  // Has work to do only if no derived destructor has taken the control off its parent already.
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent == this) throw EConvertError(L"A control cannot be its own parent");
  // Leaves the old parent first: RemoveControl clears parent_, which InsertControl then sets anew.
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const RECT r{left, top, left + width, top + height};
  // Unchanged bounds stop here, which spares repaints and a new layout of the parent.
  if (r.left == bounds_.left && r.top == bounds_.top && r.right == bounds_.right && r.bottom == bounds_.bottom) return;
  // A windowless control is a part of its parent's picture, so both the area it leaves and the one
  // it enters must be repainted. A window is moved by the system.
  if (!IsWindowed()) Invalidate();  // the old place
  bounds_ = r;
  UpdateWindowBounds();
  if (!IsWindowed()) Invalidate();  // the new place
  Resized();
  // When the parent's own layout called us, its aligning_ flag turns this into nothing.
  RequestAlign();
}

// Adds up the offsets until an ancestor has a window, then lets Windows convert. For a label at
// (10, 5) the point (2, 3) becomes (12, 8) in its parent's window. With no window at all the
// result is relative to the topmost control's surroundings.
POINT TControl::ClientToScreen(POINT p) const {
  for (const TControl* c = this; c; c = c->parent_) {
    if (c->IsWindowed()) {
      auto* w = static_cast<const TWinControl*>(c);
      if (w->HandleAllocated()) {
        HWND wnd = const_cast<TWinControl*>(w)->Handle();
        ::ClientToScreen(wnd, &p);
        return p;
      }
    }
    p.x += c->Left();
    p.y += c->Top();
  }
  return p;
}

POINT TControl::ScreenToClient(POINT p) const {
  // The screen position of our own (0, 0) is the offset to take away, so both directions share one
  // walk.
  const POINT origin = ClientToScreen({0, 0});
  return {p.x - origin.x, p.y - origin.y};
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  RequestAlign();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  // Must run while visible_ is still true, since a windowless control ignores Invalidate when
  // hidden; showing needs the opposite order.
  if (!visible) Invalidate();
  visible_ = visible;
  if (visible) Invalidate();
  if (!visible && parent_) {
    // A hidden control must not go on receiving captured mouse input or count as the one under the
    // pointer.
    if (parent_->hover_ == this) parent_->hover_ = nullptr;
    if (parent_->capture_ == this) parent_->SetCaptureControl(nullptr);
  }
  RequestAlign();
}

// Asks the visible flags up to the topmost control, not whether a window exists or is on screen.
bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Invalidate();
}

void TControl::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Invalidate();
}

void TControl::SetParentFont(bool value) {
  parentFont_ = value;
  FontChanged();
}

// Climbs to the nearest ancestor that does not take its parent's font, or to the topmost control.
TFont& TControl::EffectiveFont() {
  if (parentFont_ && parent_) return parent_->EffectiveFont();
  return font_;
}

void TControl::SetCaption(const std::wstring& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Invalidate();
}

// Nothing to repaint at this level; the windowless and windowed classes each override it.
void TControl::Invalidate() {}
void TControl::Repaint() { Invalidate(); }

void TControl::BringToFront() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  // The end of the list is the front: painted last and found first by ControlAtPos. The same list
  // gives the order of Tab and of alignment, so both may change too.
  std::erase(list, this);
  list.push_back(this);
  Invalidate();
}

void TControl::RequestAlign() {
  if (parent_) parent_->AlignControls();
}

void TControl::ApplyArgs(const TControlArgs& args) {
  // A width or height that is not positive keeps the present one.
  SetBounds(args.left, args.top, args.width > 0 ? args.width : Width(), args.height > 0 ? args.height : Height());
  SetAlign(args.align);
  if (!args.caption.empty()) SetCaption(args.caption);
  // Last: a parent with a window makes ours at once, with all of the above.
  if (args.parent) SetParent(args.parent);
}

void TControl::Click() {
  if (OnClick) OnClick(*this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(*this);
}

void TControl::MouseDown(TMouseEvent& e) { fw::Fire(OnMouseDown, *this, e); }
void TControl::MouseUp(TMouseEvent& e) { fw::Fire(OnMouseUp, *this, e); }
void TControl::MouseMove(TMouseEvent& e) { fw::Fire(OnMouseMove, *this, e); }

void TControl::MouseEnter() {
  mouseInside_ = true;
  if (OnMouseEnter) OnMouseEnter(*this);
}

void TControl::MouseLeave() {
  mouseInside_ = false;
  if (OnMouseLeave) OnMouseLeave(*this);
}

// ---- TGraphicControl

TGraphicControl::~TGraphicControl() {
  // Done here and not left to the base destructor: RemoveControl calls Invalidate, which in
  // TControl's destructor would be the empty one, and the old picture would stay on the parent.
  if (Parent()) Parent()->RemoveControl(this);
}

void TGraphicControl::Invalidate() {
  TWinControl* p = Parent();
  if (!p || !p->HandleAllocated() || !Visible()) return;
  // The bounds are in the parent's client coordinates, which is what its window needs.
  const RECT r = BoundsRect();
  ::InvalidateRect(p->Handle(), &r, TRUE);
}

void TGraphicControl::Repaint() {
  Invalidate();
  // Paints the parent's whole outstanding area now, not just this control's part.
  if (Parent() && Parent()->HandleAllocated()) ::UpdateWindow(Parent()->Handle());
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Children are owned by their owners, not by us: they only lose their
  // parent. Our window goes first, while our members are still alive.
  for (TControl* c : std::vector<TControl*>(controls_)) c->parent_ = nullptr;
  controls_.clear();
  // Destroying the window still sends messages; none of them may reach a control that has been let
  // go.
  capture_ = hover_ = pressed_ = nullptr;
  DestroyHandle();
  if (Parent()) Parent()->RemoveControl(this);
}

void TWinControl::InsertControl(TControl* control) {
  // The parent link is set before the child's window is made, as FillCreateParams takes the parent
  // window from it.
  controls_.push_back(control);
  control->parent_ = this;
  if (control->IsWindowed() && HandleAllocated()) {
    auto* w = static_cast<TWinControl*>(control);
    if (w->HandleAllocated())
      ::SetParent(w->Handle(), Handle());
    else
      w->Handle();
  }
  // A control that uses its parent's font may have another font from now on.
  control->FontChanged();
  control->Invalidate();
  AlignControls();
}

void TWinControl::RemoveControl(TControl* control) {
  // Makes a second call do nothing, as when several destructors in the chain ask for the removal.
  if (control->parent_ != this) return;
  // Needs parent_ to find the window to repaint, so it comes before the link is cut.
  control->Invalidate();
  std::erase(controls_, control);
  control->parent_ = nullptr;
  if (capture_ == control) SetCaptureControl(nullptr);
  if (hover_ == control) hover_ = nullptr;
  if (pressed_ == control) pressed_ = nullptr;
  if (control->IsWindowed()) {
    auto* w = static_cast<TWinControl*>(control);
    // Without a parent a child window cannot live on.
    if (w->HandleAllocated() && !w->parentWindow_) w->DestroyHandle();
  }
  AlignControls();
}

void TWinControl::SetParentWindow(HWND parent) {
  parentWindow_ = parent;
  // A parent control goes before a bare parent window, here and in FillCreateParams.
  if (HandleAllocated() && !Parent()) ::SetParent(Handle(), parent);
}

void TWinControl::FillCreateParams(CreateParams& p) {
  p.className = L"TwControl";
  p.caption = Caption();
  p.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (Visible() ? WS_VISIBLE : 0u) |
            (Enabled() ? 0u : WS_DISABLED) | (tabStop_ ? WS_TABSTOP : 0u);
  p.exStyle = 0;
  p.x = Left();
  p.y = Top();
  p.width = Width();
  p.height = Height();
  // Asking the parent for its handle makes the parent's window if it has none yet.
  p.parent = Parent() ? Parent()->Handle() : parentWindow_;
  p.classStyle = CS_DBLCLKS;
  p.background = nullptr;  // we paint the background ourselves
}

void TWinControl::CreateHandle() {
  CreateParams p;
  FillCreateParams(p);
  // Windows cannot make a WS_CHILD window without a parent; the exception names the class, which
  // the system's error would not.
  if ((p.style & WS_CHILD) && !p.parent) throw Exception(std::wstring(L"Control has no parent window: ") + ClassName());
  fw::HwndBase::CreateHandle();
  ::SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(EffectiveFont().Handle()), FALSE);
  // Children put on us before we had a window get theirs now. The layout follows, because only now
  // does ClientRect give the real size.
  for (TControl* c : controls_)
    if (c->IsWindowed()) static_cast<TWinControl*>(c)->Handle();
  AlignControls();
}

void TWinControl::RecreateWnd() {
  // Without a window there is nothing to do: the next Handle() reads the current settings anyway.
  if (!HandleAllocated()) return;
  // Child windows die with ours; they are made again with it.
  DestroyHandle();
  // No child may keep a handle to a dead window, so that CreateHandle makes each child window
  // again.
  for (TControl* c : controls_)
    if (c->IsWindowed()) static_cast<TWinControl*>(c)->DestroyHandle();
  Handle();
}

void TWinControl::UpdateWindowBounds() {
  if (HandleAllocated())
    ::SetWindowPos(Handle(), nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetBounds(int left, int top, int width, int height) { TControl::SetBounds(left, top, width, height); }

RECT TWinControl::ClientRect() const {
  // Before the window exists the size comes from the bounds kept in the object, so a layout can
  // already run.
  if (HandleAllocated()) {
    RECT r{};
    ::GetClientRect(const_cast<TWinControl*>(this)->Handle(), &r);
    return r;
  }
  return TControl::ClientRect();
}

void TWinControl::Resized() {
  AlignControls();
  if (OnResize) OnResize(*this);
}

void TWinControl::SetVisible(bool visible) {
  TControl::SetVisible(visible);
  // SW_SHOWNA shows the window without activating it, so the focus stays where it is.
  if (HandleAllocated()) ::ShowWindow(Handle(), visible ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::SetEnabled(bool enabled) {
  TControl::SetEnabled(enabled);
  if (HandleAllocated()) ::EnableWindow(Handle(), enabled ? TRUE : FALSE);
}

void TWinControl::SetCaption(const std::wstring& caption) {
  TControl::SetCaption(caption);
  if (HandleAllocated()) ::SetWindowTextW(Handle(), caption.c_str());
}

void TWinControl::Invalidate() {
  if (HandleAllocated()) ::InvalidateRect(Handle(), nullptr, TRUE);
}

void TWinControl::Repaint() {
  if (HandleAllocated()) ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TWinControl::BringToFront() {
  TControl::BringToFront();
  if (HandleAllocated()) ::SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::FontChanged() {
  // A system control draws with the font it was sent. FALSE asks for no repaint, since Invalidate
  // follows below.
  if (HandleAllocated())
    ::SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(EffectiveFont().Handle()), FALSE);
  for (TControl* c : controls_)
    if (c->ParentFont()) c->FontChanged();
  Invalidate();
}

void TWinControl::SetTabStop(bool value) {
  tabStop_ = value;
  if (!HandleAllocated()) return;
  // Only the tab stop bit changes; the style's other bits are read back and kept.
  const LONG_PTR style = ::GetWindowLongPtrW(Handle(), GWL_STYLE);
  ::SetWindowLongPtrW(Handle(), GWL_STYLE, value ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
}

void TWinControl::SetFocus() {
  // Handle() throws for a child without any parent window, so in that case the call does nothing.
  if (HandleAllocated() || Parent() || ParentWindow()) ::SetFocus(Handle());
}

namespace {

// The tab stops inside `parent` a user can reach now, in the order Tab
// visits them: the order the controls were put on their parent.
void CollectTabStops(const TWinControl& parent, std::vector<TWinControl*>& stops) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    auto* w = dynamic_cast<TWinControl*>(parent.Controls(i));
    // Skips the whole subtree: nothing inside a hidden or disabled control can be reached. A
    // visible control that is no tab stop itself is still searched below.
    if (!w || !w->Visible() || !w->Enabled() || !w->HandleAllocated() || !::IsWindowVisible(w->Handle())) continue;
    if (w->TabStop()) stops.push_back(w);
    CollectTabStops(*w, stops);
  }
}

}  // namespace

// Collects the stops from the topmost control down, so Tab also leaves the panel the control
// stands on. False means the focus did not move and the key is still free.
bool TWinControl::SelectNextTabStop(bool backwards) {
  TWinControl* root = this;
  while (root->Parent()) root = root->Parent();
  std::vector<TWinControl*> stops;
  CollectTabStops(*root, stops);
  if (stops.empty()) return false;
  const auto here = std::find(stops.begin(), stops.end(), this);
  const size_t n = stops.size();
  size_t next;
  // A control that is not a stop itself starts at the first or last one. Otherwise the index
  // wraps: with 3 stops, forwards from 2 gives (2 + 1) % 3 = 0, and backwards from 0 gives (0 + 2)
  // % 3 = 2. Adding n - 1 avoids an unsigned value below zero.
  if (here == stops.end())
    next = backwards ? n - 1 : 0;
  else
    next = (static_cast<size_t>(here - stops.begin()) + (backwards ? n - 1 : 1)) % n;
  if (stops[next] == this) return false;
  stops[next]->SetFocus();
  return true;
}

bool TWinControl::Focused() const {
  return HandleAllocated() && ::GetFocus() == const_cast<TWinControl*>(this)->Handle();
}

void TWinControl::SetCaptureControl(TControl* control) {
  // Set before the system calls, as these send WM_CAPTURECHANGED at once. The window holds the
  // mouse and capture_ tells which control on it gets the input. The mouse is released only if
  // this window holds it.
  capture_ = control;
  if (!HandleAllocated()) return;
  if (control)
    ::SetCapture(Handle());
  else if (::GetCapture() == Handle())
    ::ReleaseCapture();
}

void TWinControl::StartTimer(UINT_PTR id, UINT ms, std::function<void()> handler) {
  // An id used again replaces the handler and restarts the time. The handler is stored before the
  // timer can fire.
  timers_[id] = std::move(handler);
  ::SetTimer(Handle(), id, ms, nullptr);
}

void TWinControl::StopTimer(UINT_PTR id) {
  // A WM_TIMER already waiting in the queue then finds no handler and goes to the default one.
  timers_.erase(id);
  if (HandleAllocated()) ::KillTimer(Handle(), id);
}

// Cuts strips off the client area for the side-aligned controls and gives the rest to alClient. In
// an area of 300 x 200, a top control 30 high takes (0, 0)-(300, 30), a left one 50 wide takes (0,
// 30)-(50, 200), and the client control gets (50, 30)-(300, 200).
void TWinControl::AlignControls() {
  // SetBounds on a child asks its parent for a layout again; the flag ends that circle.
  if (aligning_) return;
  aligning_ = true;
  RECT area = ClientRect();
  auto place = [&](TAlign which) {
    for (TControl* c : controls_) {
      // Hidden controls take no room, which is why SetVisible asks for a new layout.
      if (c->Align() != which || !c->Visible()) continue;
      RECT r = area;
      // A side-aligned control keeps its own height or width even when the
      // area is smaller (a parent not laid out yet has no size at all).
      switch (which) {
        case TAlign::alTop:
          r.bottom = area.top + c->Height();
          area.top = r.bottom;
          break;
        case TAlign::alBottom:
          r.top = area.bottom - c->Height();
          area.bottom = r.top;
          break;
        case TAlign::alLeft:
          r.right = area.left + c->Width();
          area.left = r.right;
          break;
        case TAlign::alRight:
          r.left = area.right - c->Width();
          area.right = r.left;
          break;
        default: break;
      }
      if (which == TAlign::alTop || which == TAlign::alBottom) r.bottom = std::max(r.bottom, r.top);
      if (which != TAlign::alTop && which != TAlign::alBottom) r.bottom = std::max(r.bottom, r.top);
      // Once earlier controls have used up more than there is, the right edge lies left of the
      // left one; the width then becomes 0 instead of negative.
      r.right = std::max(r.right, r.left);
      c->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
  };
  // The order decides the corners: top and bottom take the full width, left and right share the
  // height that remains. alClient must come last, and several such controls all get the same
  // rectangle.
  place(TAlign::alTop);
  place(TAlign::alBottom);
  place(TAlign::alLeft);
  place(TAlign::alRight);
  place(TAlign::alClient);
  aligning_ = false;
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled) const {
  // Goes from front to back, against the painting order, so the control seen on top wins. Windowed
  // children are skipped, because Windows sends them their mouse input directly.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (c->IsWindowed() || !c->Visible() || (!allowDisabled && !c->Enabled())) continue;
    if (Inside(c->BoundsRect(), p)) return c;
  }
  return nullptr;
}

void TWinControl::SetHover(TControl* control) {
  if (control == hover_) return;
  TControl* old = hover_;
  // Stored before the handlers run, so that a nested call for the same control returns at once.
  hover_ = control;
  if (old) old->MouseLeave();
  if (control) control->MouseEnter();
}

// Sends one mouse message to the capturing control, else to the one under the pointer, else to
// this window itself. A left press captures its receiver, so that the moves and the release come
// back to it even from outside its bounds.
void TWinControl::RouteMouse(UINT msg, WPARAM wp, LPARAM lp) {
  const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  TrackLeave();
  TControl* target = capture_ ? capture_ : ControlAtPos(p);
  // capture_ may be this window itself; without a target the coordinates stay as they are.
  if (target == this) target = nullptr;
  // While a press holds the mouse, no other control is entered or left.
  if (!capture_) SetHover(target);
  TControl* receiver = target ? target : this;
  // Handlers get coordinates relative to the receiver: x = 55 over a control at left 40 arrives as
  // 15.
  TMouseEvent e = MouseEventOf(msg, wp, p.x - (target ? target->Left() : 0), p.y - (target ? target->Top() : 0));
  switch (msg) {
    case WM_MOUSEMOVE: receiver->MouseMove(e); break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (e.button == TMouseButton::mbLeft) {
        pressed_ = receiver;
        SetCaptureControl(receiver);
      }
      receiver->MouseDown(e);
      if (e.handled) {
        // The press is the handler's: no capture, no click, no double click.
        if (pressed_ == receiver) {
          pressed_ = nullptr;
          SetCaptureControl(nullptr);
        }
        break;
      }
      if (msg == WM_LBUTTONDBLCLK) receiver->DblClick();
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      // Read before pressed_ is cleared in the next step.
      const bool wasPressed = e.button == TMouseButton::mbLeft && pressed_ == receiver;
      if (e.button == TMouseButton::mbLeft) {
        pressed_ = nullptr;
        // Let go before the handlers run, so that one of them may take the mouse again, for
        // example by opening something; the capture_ test below respects that.
        SetCaptureControl(nullptr);
      }
      receiver->MouseUp(e);
      // A click needs the button to come up over the control it went down on.
      const RECT r = receiver == this ? ClientRect() : receiver->BoundsRect();
      if (!e.handled && wasPressed && Inside(r, p) && receiver->Enabled()) receiver->Click();
      // The hover stood still during the press, and the pointer may be over another control by
      // now.
      if (!capture_) SetHover(ControlAtPos(p));
      break;
    }
    default: break;
  }
}

void TWinControl::TrackLeave() {
  // The system reports a leave once per request. WM_MOUSELEAVE clears the flag, and the next mouse
  // message asks again.
  if (tracking_) return;
  TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, Handle(), 0};
  tracking_ = ::TrackMouseEvent(&t) != FALSE;
  // There is no system message for entering, so the first mouse message after a leave counts as
  // one.
  if (!MouseInside()) MouseEnter();
}

bool TWinControl::SystemMouse(UINT msg, WPARAM wp, LPARAM lp) {
  TrackLeave();
  TMouseEvent e = MouseEventOf(msg, wp, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
  switch (msg) {
    case WM_MOUSEMOVE: MouseMove(e); break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MouseDown(e);
      if (!e.handled && msg == WM_LBUTTONDBLCLK) DblClick();
      break;
    // The caller passes pointer messages only, so what is left here are the button releases.
    default: MouseUp(e); break;
  }
  // The control's click comes from its own notification, not from here.
  return e.handled;
}

// The screen's cursor goes first, then that of the windowless control under the pointer, even a
// disabled one, then our own. False leaves the choice to the window's default handling.
bool TWinControl::SetCursorFor(POINT client) {
  TCursor id = Screen().Cursor();
  if (id == crDefault) {
    TControl* c = ControlAtPos(client, true);
    id = c && c->Cursor != crDefault ? c->Cursor : Cursor;
  }
  if (id == crDefault) return false;
  HCURSOR cursor = Screen().CursorHandle(id);
  if (!cursor) return false;
  ::SetCursor(cursor);
  return true;
}

void TWinControl::PaintBackground(TCanvas& canvas, const RECT& area) {
  canvas.Brush().SetColor(Color());
  canvas.FillRect(area);
}

// Paints the background, then this control, then its windowless children from back to front, each
// clipped to its bounds and with (0, 0) at its own corner. Child windows paint themselves.
void TWinControl::PaintWindow(HDC dc, const RECT& area) {
  TCanvas canvas(dc);
  canvas.Font().Assign(EffectiveFont());
  if (Opaque) PaintBackground(canvas, area);
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  Paint(canvas);
  for (TControl* c : controls_) {
    if (c->IsWindowed() || !c->Visible()) continue;
    const RECT b = c->BoundsRect();
    RECT hit;
    if (!::IntersectRect(&hit, &b, &area)) continue;
    // The clip and the origin add up from child to child unless the DC is put back after each one.
    // The clip is set first, because the bounds are in this window's coordinates.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, b.left, b.top, b.right, b.bottom);
    POINT old;
    ::OffsetViewportOrgEx(dc, b.left, b.top, &old);
    {
      // The block ends the child's canvas before RestoreDC takes the DC's state back.
      TCanvas childCanvas(dc);
      childCanvas.Font().Assign(c->EffectiveFont());
      childCanvas.Brush().SetColor(c->Color());
      // An exception from one child must not skip RestoreDC and the children after it.
      fw::Guarded([&] { c->Paint(childCanvas); });
    }
    ::RestoreDC(dc, saved);
  }
}

void TWinControl::KeyDown(TKeyEvent& e) { fw::Fire(OnKeyDown, *this, e); }
void TWinControl::KeyUp(TKeyEvent& e) { fw::Fire(OnKeyUp, *this, e); }
void TWinControl::KeyPress(TKeyPressEvent& e) { fw::Fire(OnKeyPress, *this, e); }

bool TWinControl::ReflectedMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

// Sends a child's notification back to the child, raised by CN_BASE so that it cannot be mistaken
// for one from the child's own children. The child's ChildMessage hands it to ReflectedMessage.
// False means the window is not one of our controls.
bool TWinControl::Reflect(HWND from, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  auto* child = dynamic_cast<TWinControl*>(fw::HwndBase::FromHandle(from));
  if (!child || child == this) return false;
  result = ::SendMessageW(child->Handle(), fw::CN_BASE + msg, wp, lp);
  return true;
}

void TWinControl::UseSystemClass(CreateParams& p, const wchar_t* className, DWORD classStyle) {
  p.className = className;
  p.systemClass = true;
  p.style = (p.style & ~WS_CLIPCHILDREN) | classStyle;
}

LRESULT TWinControl::ControlColors(HDC dc) {
  const COLORREF back = ColorToRGB(Color());
  // Kept in a member because the system paints with the brush after this function has returned.
  colorBrush_.Reset(::CreateSolidBrush(back));
  ::SetBkColor(dc, back);
  ::SetTextColor(dc, ColorToRGB(EffectiveFont().Color()));
  return reinterpret_cast<LRESULT>(colorBrush_.Get());
}

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM wp, LPARAM lp) { return DefaultProc(msg, wp, lp); }

bool RunWindowProcHook(const std::function<void(TMessageEvent& event)>& hook, UINT msg, WPARAM wp, LPARAM lp,
                       LRESULT& result) {
  if (!hook) return false;
  TMessageEvent e;
  e.msg = msg;
  e.wp = wp;
  e.lp = lp;
  // The hook runs before anything else sees the message; its result counts only if it sets
  // `handled`.
  hook(e);
  result = e.result;
  return e.handled;
}

// The pointer's moves and button presses our controls route (the wheel and
// the leave are handled apart).
static bool IsPointerMessage(UINT msg) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: return true;
  }
  return false;
}

// A system control paints itself and handles its own mouse input; our
// events see the input first and may stop it.
bool TWinControl::SystemControlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (IsPointerMessage(msg)) {
    // A handled event is kept from the system control, which then does not react to the press at
    // all.
    result = SystemMouse(msg, wp, lp) ? 0 : DefaultHandler(msg, wp, lp);
    return true;
  }
  switch (msg) {
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT:
    case WM_PAINT: result = DefaultHandler(msg, wp, lp); return true;
    case WM_MOUSELEAVE:
      // Both sides need the leave: our events, and the system control's own highlighting.
      tracking_ = false;
      if (MouseInside()) MouseLeave();
      result = DefaultHandler(msg, wp, lp);
      return true;
  }
  // The rest, such as keys and notifications, goes on through the common steps of WndProc.
  return false;
}

void TWinControl::PaintMessage(UINT msg, WPARAM wp) {
  // A DC in WParam (a parent painting us into its own DC, as transparent
  // children need) is used as it is.
  HDC given = reinterpret_cast<HDC>(wp);
  // A given DC belongs to the caller, so nothing is begun or validated here and the whole client
  // area is drawn.
  if (given) {
    RECT area = ClientRect();
    PaintWindow(given, area);
    return;
  }
  if (msg == WM_PRINTCLIENT) return;
  fw::PaintScope ps(Handle());
  const RECT area = ps.Area();
  // An empty area needs no bitmap and takes the direct way.
  if (DoubleBuffered && area.right > area.left && area.bottom > area.top) {
    const int w = area.right - area.left, h = area.bottom - area.top;
    fw::MemDCHandle mem(::CreateCompatibleDC(ps.Get()));
    // Made from the window's DC: a fresh memory DC holds a monochrome bitmap, and one compatible
    // with it would have no colours.
    fw::BitmapHandle bmp(::CreateCompatibleBitmap(ps.Get(), w, h));
    fw::SelectGuard sel(mem.Get(), bmp.Get());
    ::SetViewportOrgEx(mem.Get(), -area.left, -area.top, nullptr);
    // The shifted origin lets the painting use window coordinates: with area.left at 100, x = 100
    // lands in column 0 of the bitmap. It is set back before the copy, which starts at (0, 0).
    PaintWindow(mem.Get(), area);
    ::SetViewportOrgEx(mem.Get(), 0, 0, nullptr);
    ::BitBlt(ps.Get(), area.left, area.top, w, h, mem.Get(), 0, 0, SRCCOPY);
  } else {
    PaintWindow(ps.Get(), area);
  }
}

// Keys: the form's preview first, then the control; true when a handler
// took the key. A character a handler changed goes on changed (`wp`).
bool TWinControl::KeyMessage(UINT msg, WPARAM& wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      TKeyEvent e;
      e.key = static_cast<WORD>(wp);
      e.shift = KeyboardShiftState();
      TWinControl* root = this;
      while (root->Parent()) root = root->Parent();
      if (root->KeyPreview) root->KeyPreview(e);
      if (e.handled) return true;
      KeyDown(e);
      if (e.handled) return true;
      // Tab moves between the form's tab stops unless the control keeps
      // it (an in-place editor); there is no dialog manager to do it.
      if (msg == WM_KEYDOWN && e.key == VK_TAB && !(e.shift & (ssCtrl | ssAlt))) {
        MSG key{Handle(), msg, wp, lp, 0, {}};
        // The control is asked with the message itself, as one may want Tab in some states only.
        const LRESULT code = ::SendMessageW(Handle(), WM_GETDLGCODE, wp, reinterpret_cast<LPARAM>(&key));
        if (!(code & DLGC_WANTTAB) && SelectNextTabStop((e.shift & ssShift) != 0)) return true;
      }
      return false;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      TKeyEvent e;
      e.key = static_cast<WORD>(wp);
      e.shift = KeyboardShiftState();
      KeyUp(e);
      return e.handled;
    }
    case WM_CHAR: {
      TKeyPressEvent e;
      e.key = static_cast<wchar_t>(wp);
      KeyPress(e);
      if (e.handled) return true;
      // `wp` is a reference into WndProc, so the default handler there inserts the changed
      // character.
      wp = e.key;
      return false;
    }
  }
  return false;
}

// Notifications of a child window go back to the child's object; owner-drawn
// menus are drawn and measured by their items.
bool TWinControl::ChildMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  result = 0;
  switch (msg) {
    // A WM_COMMAND without a window in LParam comes from a menu or an accelerator and has no child
    // to go to.
    case WM_COMMAND: return lp && Reflect(reinterpret_cast<HWND>(lp), msg, wp, lp, result);
    case WM_NOTIFY: return Reflect(reinterpret_cast<NMHDR*>(lp)->hwndFrom, msg, wp, lp, result);
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (dis->CtlType == ODT_MENU) {
        result = TMenuItem::HandleDrawItem(*dis) ? TRUE : DefaultHandler(msg, wp, lp);
        return true;
      }
      return Reflect(dis->hwndItem, msg, wp, lp, result);
    }
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      if (mis->CtlType == ODT_MENU) {
        result = TMenuItem::HandleMeasureItem(*mis) ? TRUE : DefaultHandler(msg, wp, lp);
        return true;
      }
      // This message carries the control's id but no window, so the window is looked up first.
      return Reflect(::GetDlgItem(Handle(), static_cast<int>(mis->CtlID)), msg, wp, lp, result);
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      // A system control of ours picks its own colours (a brush); others,
      // and ours that do not care (0), get the default ones.
      return Reflect(reinterpret_cast<HWND>(lp), msg, wp, lp, result) && result;
    case fw::CN_COMMAND:
    case fw::CN_NOTIFY:
    case fw::CN_DRAWITEM:
    case fw::CN_MEASUREITEM:
    case fw::CN_CTLCOLOREDIT:
    case fw::CN_CTLCOLORLISTBOX:
    case fw::CN_CTLCOLORBTN:
    case fw::CN_CTLCOLORSTATIC:
      // Ends here in either case, as the default handler knows nothing of these codes. The 0 tells
      // the parent's colour case above that no brush was chosen.
      if (!ReflectedMessage(msg, wp, lp, result)) result = 0;
      return true;
  }
  return false;
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The order of these steps is the order of precedence: the hook can stop everything, and a
  // system control takes its mouse and paint messages before our own routing and painting would.
  if (LRESULT hooked = 0; RunWindowProcHook(WindowProcHook, msg, wp, lp, hooked)) return hooked;
  if (LRESULT result = 0; Subclassed() && SystemControlMessage(msg, wp, lp, result)) return result;
  if (LRESULT result = 0; ChildMessage(msg, wp, lp, result)) return result;
  if (KeyMessage(msg, wp, lp)) return 0;
  if (IsPointerMessage(msg)) {
    RouteMouse(msg, wp, lp);
    return 0;
  }
  switch (msg) {
    // PaintWindow fills the background together with the content; erasing here as well would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PRINTCLIENT:
    case WM_PAINT: PaintMessage(msg, wp); return 0;
    case WM_SIZE:
      AlignControls();
      if (OnResize) OnResize(*this);
      break;
    case WM_MOUSELEAVE:
      tracking_ = false;
      // During a capture the pressed control keeps the hover although the pointer has left the
      // window.
      if (!capture_) SetHover(nullptr);
      if (MouseInside()) MouseLeave();
      return 0;
    case WM_CAPTURECHANGED:
      // Another window taking the mouse breaks the press off. A release to
      // nobody does not: a window that handles the press itself (the tree
      // lists) lets go of the mouse before its windowless children see the
      // button come up, and their click must still count.
      if (reinterpret_cast<HWND>(lp) != Handle()) {
        capture_ = nullptr;
        if (lp) pressed_ = nullptr;
      }
      break;
    case WM_SETCURSOR:
      // A child passes this message up to its parent first; only the pointer over our own client
      // area is our concern, not borders or children.
      if (LOWORD(lp) == HTCLIENT && reinterpret_cast<HWND>(wp) == Handle()) {
        POINT p;
        ::GetCursorPos(&p);
        ::ScreenToClient(Handle(), &p);
        if (SetCursorFor(p)) return TRUE;
      }
      break;
    case WM_TIMER: {
      auto it = timers_.find(wp);
      if (it != timers_.end()) {
        auto handler = it->second;  // the handler may stop its own timer
        fw::Guarded([&] { handler(); });
        return 0;
      }
      break;
    }
    case WM_SETFOCUS:
      if (OnEnter) OnEnter(*this);
      break;
    case WM_DESTROY:
      for (auto& [id, handler] : timers_) ::KillTimer(Handle(), id);
      // A window made again later has to ask for its leave message anew.
      tracking_ = false;
      break;
  }
  return DefaultHandler(msg, wp, lp);
}

// ---- TScreen

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

void TScreen::AddForm(TForm* form) {
  // Adding a form twice leaves one entry.
  if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(form);
}

void TScreen::RemoveForm(TForm* form) { std::erase(forms_, form); }

TForm* TScreen::ActiveForm() const {
  HWND active = ::GetActiveWindow();
  if (!active) return nullptr;
  for (TForm* f : forms_)
    if (f->HandleAllocated() && f->Handle() == active) return f;
  return nullptr;
}

void TScreen::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  // Shown at once instead of at the next mouse move. crDefault shows the arrow until the next
  // WM_SETCURSOR picks the control's cursor again.
  if (HCURSOR h = CursorHandle(cursor == crDefault ? crArrow : cursor)) ::SetCursor(h);
}

HCURSOR TScreen::CursorHandle(TCursor id) const {
  // Positive ids are looked up among the registered cursors, the others are the system's. An
  // unknown id gives null, and the callers then leave the cursor as it is.
  if (id > 0) {
    auto it = cursors_.find(id);
    return it == cursors_.end() ? nullptr : it->second;
  }
  const wchar_t* name = nullptr;
  switch (id) {
    case crDefault:
    case crArrow: name = IDC_ARROW; break;
    case crCross: name = IDC_CROSS; break;
    case crIBeam: name = IDC_IBEAM; break;
    case crSizeAll: name = IDC_SIZEALL; break;
    case crHourGlass: name = IDC_WAIT; break;
    case crNo: name = IDC_NO; break;
    case crHandPoint: name = IDC_HAND; break;
    case crHSplit: name = IDC_SIZEWE; break;
    case crVSplit: name = IDC_SIZENS; break;
    default: return nullptr;
  }
  // A cursor of the system is shared and must not be destroyed by the caller.
  return ::LoadCursorW(nullptr, name);
}

RECT TScreen::WorkArea() const {
  RECT r{};
  // If the system does not answer, the whole screen is taken, task bar included.
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) r = {0, 0, Width(), Height()};
  return r;
}
