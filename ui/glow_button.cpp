/*
 * Implements a glowing button that can push, check, act in a group or open a menu. WndProc feeds
 * mouse and key messages to Press, MoveTo, Release and the key handlers, which change the shared
 * state_, down_ and fade_ and end in Click or RunMenu. While a fade runs, a timer ticks it and
 * invalidates; Paint then has DrawArgs turn state and fade into colours before DrawButton draws
 * them. A message hook, installed with the first button and removed with the last, redirects
 * Enter, Escape and accelerator keys to the button that answers them.
 */
#include "ui/glow_button.h"

#include <algorithm>
#include <windowsx.h>

#include "framework/exception_barrier.h"
#include "framework/form.h"
#include "framework/messages.h"
#include "ui/core/colour.h"
#include "ui/vista_probe.h"

namespace ui {

namespace {

constexpr UINT_PTR kGlowTimer = 1;
constexpr UINT_PTR kRepeatTimer = 2;
constexpr UINT kGlowInterval = 30;

TColor Bright(TColor c, int dr, int dg, int db) {
  return static_cast<TColor>(BrightnessColor(ColorToRGB(c), dr, dg, db));
}
TColor Blend(TColor a, TColor b, int percent) {
  return static_cast<TColor>(BlendColor(ColorToRGB(a), ColorToRGB(b), percent));
}
// Blends only the four fill colours. The border and gradients stay as they were in out, so a
// caller that wants the border to fade blends it separately.
void BlendFill(TGlowColourSet& out, const TGlowColourSet& a, const TGlowColourSet& b, int percent) {
  out.face = Blend(a.face, b.face, percent);
  out.faceTo = Blend(a.faceTo, b.faceTo, percent);
  out.mirror = Blend(a.mirror, b.mirror, percent);
  out.mirrorTo = Blend(a.mirrorTo, b.mirrorTo, percent);
}

// Enter, Escape and accelerator characters reach a form's glow buttons
// through one message hook of the GUI thread: it sees a key as the message
// loop takes it, before a modal form's own Enter/Escape handling and before
// the focused control, and hands the key to the button that answers it.
HHOOK g_dialogKeyHook = nullptr;
int g_glowButtons = 0;

TCustomGlowButton* GlowButtonOf(HWND wnd) {
  return wnd ? dynamic_cast<TCustomGlowButton*>(fw::HwndBase::FromHandle(wnd)) : nullptr;
}

// The root must be enabled as well as the button, so a form disabled behind a modal one answers no
// keys. The ancestor test rejects a button whose top-level window is a different one.
bool CanTakeFocus(TCustomGlowButton* b, HWND root) {
  if (!b || !b->HandleAllocated()) return false;
  HWND h = b->Handle();
  return ::GetAncestor(h, GA_ROOT) == root && ::IsWindowVisible(h) && ::IsWindowEnabled(h) && ::IsWindowEnabled(root);
}

// The first glow button under `root`, in window order, that `pick` accepts
// and that can take the focus.
template <class Pick>
TCustomGlowButton* FindButton(HWND root, Pick pick) {
  struct Search {
    HWND root;
    Pick* pick;
    TCustomGlowButton* found = nullptr;
  } search{root, &pick};
  ::EnumChildWindows(
      root,
      [](HWND wnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        TCustomGlowButton* b = GlowButtonOf(wnd);
        if (b && CanTakeFocus(b, s->root) && (*s->pick)(*b)) {
          s->found = b;
          // FALSE ends the enumeration at the first match. EnumChildWindows also visits nested
          // children, so buttons on panels are found; the result travels through search, which
          // outlives the synchronous call.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Counts Ctrl and Alt as well as Shift. GetKeyState is negative while the key is down.
bool ShiftHeld() { return ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0; }

// The focused control keeps the key when it asks for it (a multi-line edit
// takes Enter, an open combo list takes both keys).
bool FocusWantsKey(HWND focus, MSG& msg) {
  if (!focus) return false;
  // The message itself goes along in lParam, so a control can decide for this particular key
  // instead of for keys in general.
  const LRESULT code = ::SendMessageW(focus, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
  if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return true;
  // The focus may be in the edit inside a combo box, so the parent is checked too. An open list
  // needs Enter and Escape to accept or close it.
  for (HWND w : {focus, ::GetParent(focus)}) {
    wchar_t cls[32] = {};
    if (w && ::GetClassNameW(w, cls, 32) && std::wstring_view(cls) == L"ComboBox" &&
        ::SendMessageW(w, CB_GETDROPPEDSTATE, 0, 0))
      return true;
  }
  return false;
}

// Whether the focused control types characters itself.
bool FocusTypesChars(HWND focus, MSG& msg) {
  // A glow button answers WM_GETDLGCODE with DLGC_WANTCHARS and would pass for a typing control.
  // Leaving it out keeps plain accelerator letters working while one has the focus.
  if (!focus || GlowButtonOf(focus)) return false;
  const LRESULT code = ::SendMessageW(focus, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
  return (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_HASSETSEL)) != 0;
}

// The button that answers msg, with the message it gets instead.
TCustomGlowButton* DialogKeyTarget(MSG& msg, UINT& handOver) {
  // Keys go to the focused window: the message's own window is the control
  // that would take the key.
  HWND focus = msg.hwnd;
  HWND root = focus ? ::GetAncestor(focus, GA_ROOT) : nullptr;
  if (!root) return nullptr;
  if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
    if (ShiftHeld() || FocusWantsKey(focus, msg)) return nullptr;
    handOver = fw::CM_DIALOGKEY;
    if (msg.wParam == VK_ESCAPE) return FindButton(root, [](TCustomGlowButton& b) { return b.Cancel; });
    // A focused glow button takes Enter ahead of the Default one. If it cannot act, for example
    // because it is disabled, the key is left alone and does not fall through to the Default
    // button.
    TCustomGlowButton* focused = GlowButtonOf(focus);
    if (focused) return CanTakeFocus(focused, root) ? focused : nullptr;
    return FindButton(root, [](TCustomGlowButton& b) { return b.Default; });
  }
  // Alt plus a letter arrives as WM_SYSCHAR. It must bypass ShiftHeld, which is true because of
  // Alt itself, and it needs no typing test. A plain letter counts only with no modifier held and
  // no typing control focused.
  const bool sysChar = msg.message == WM_SYSCHAR;
  if (sysChar || (msg.message == WM_CHAR && !ShiftHeld() && !FocusTypesChars(focus, msg))) {
    const auto c = static_cast<wchar_t>(msg.wParam);
    // A focused glow button presses itself with Space and Enter.
    if (!sysChar && (c == L' ' || c == L'\r') && GlowButtonOf(focus)) return nullptr;
    handOver = fw::CM_DIALOGCHAR;
    return FindButton(root, [c](TCustomGlowButton& b) { return IsGlowAccel(c, b.Caption()); });
  }
  return nullptr;
}

LRESULT CALLBACK DialogKeyHook(int code, WPARAM wp, LPARAM lp) {
  // A message looked at with PM_NOREMOVE stays in the queue and comes round again, so only the
  // removing call may rewrite it. Once WM_KEYDOWN has become another message, TranslateMessage
  // makes no WM_CHAR from it.
  if (code == HC_ACTION && wp == PM_REMOVE) {
    MSG& msg = *reinterpret_cast<MSG*>(lp);
    UINT handOver = 0;
    if (TCustomGlowButton* b = DialogKeyTarget(msg, handOver)) {
      // The loop dispatches the rewritten message in the key's place.
      msg.hwnd = b->Handle();
      msg.message = handOver;
    }
  }
  return ::CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

// Only the first single ampersand counts, and the comparison ignores case. "&Save" answers s and
// S; in "A && &B" the doubled pair is skipped as a literal ampersand and B is the key. An empty
// caption or a lone ampersand at the end matches nothing.
bool IsGlowAccel(wchar_t key, std::wstring_view caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] == L'&') {
      ++i;
      continue;
    }
    // CharUpperW converts a terminated string in place, hence the two-element arrays.
    wchar_t a[2] = {caption[i + 1], 0}, b[2] = {key, 0};
    ::CharUpperW(a);
    ::CharUpperW(b);
    return a[0] == b[0];
  }
  return false;
}

TGlowButtonAppearance::TGlowButtonAppearance() {
  // Down and checked: the hot colours with red and green 10 % darker;
  // disabled: the normal colours 5 % darker.
  ColorDown = ColorChecked = Bright(ColorHot, -10, -10, 0);
  ColorDownTo = ColorCheckedTo = Bright(ColorHotTo, -10, -10, 0);
  ColorMirrorDown = ColorMirrorChecked = Bright(ColorMirrorHot, -10, -10, 0);
  ColorMirrorDownTo = ColorMirrorCheckedTo = Bright(ColorMirrorHotTo, -10, -10, 0);
  ColorDisabled = Bright(Color, -5, -5, -5);
  ColorDisabledTo = Bright(ColorTo, -5, -5, -5);
  ColorMirrorDisabled = Bright(ColorMirror, -5, -5, -5);
  ColorMirrorDisabledTo = Bright(ColorMirrorTo, -5, -5, -5);
}

TGlowColourSet TGlowButtonAppearance::Normal() const {
  return {Color, ColorTo, ColorMirror, ColorMirrorTo, BorderColor, Gradient, GradientMirror};
}
TGlowColourSet TGlowButtonAppearance::Hot() const {
  return {ColorHot, ColorHotTo, ColorMirrorHot, ColorMirrorHotTo, BorderColorHot, GradientHot, GradientMirrorHot};
}
TGlowColourSet TGlowButtonAppearance::Down() const {
  return {ColorDown,       ColorDownTo,  ColorMirrorDown,   ColorMirrorDownTo,
          BorderColorDown, GradientDown, GradientMirrorDown};
}
TGlowColourSet TGlowButtonAppearance::Checked() const {
  return {ColorChecked,       ColorCheckedTo,  ColorMirrorChecked,   ColorMirrorCheckedTo,
          BorderColorChecked, GradientChecked, GradientMirrorChecked};
}
TGlowColourSet TGlowButtonAppearance::Disabled() const {
  return {ColorDisabled,       ColorDisabledTo,  ColorMirrorDisabled,   ColorMirrorDisabledTo,
          BorderColorDisabled, GradientDisabled, GradientMirrorDisabled};
}

// Accepts styles 0 to 7 and 9; others change no colour but still report a change. The zero row for
// 8 only keeps the table index equal to the style number. Disabled colours are not touched, and
// BorderColorChecked is set for styles 4, 5, 6 and 9 only.
void ApplyGlowComponentStyle(TGlowButtonAppearance& a, int style) {
  struct Preset {
    TColor face, faceTo, mirror, mirrorTo, border;
  };
  static const Preset presets[10] = {
      {0xEEDBC8, 0xF6DDC9, 0xEDD4C0, 0xF7E1D0, 0xE0B99B},
      {0xE6E9E2, 0xE6D8D8, 0xE6E9E2, 0xC8B2B3, 0x927476},
      {0xCFF0EA, 0xCFF0EA, 0xCFF0EA, 0x8CC0B1, 0x8CC0B1},
      {0xFFFFFF, 0xC9D1D5, 0xFFFFFF, 0xC9D1D5, 0x000000},
      {0xEEDBC8, 0xF6DDC9, 0xEDD4C0, 0xF7E1D0, 0xE0B99B},
      {0xDFDED6, 0xE4E2DB, 0xD7D5CE, 0xE7E5E0, 0xC0BCB2},
      {0xFFFFFF, 0xB9D8DC, 0xB9D8DC, 0xB9D8DC, 0xB9D8DC},
      {0xFFFFFF, 0xDFEDF0, 0xDFEDF0, 0xDFEDF0, 0x99A8AC},
      {0, 0, 0, 0, 0},
      {0xF3F3F1, 0xF5F5F3, 0xEEEAE7, 0xF8F7F6, 0xCCCAC9},
  };
  if (style < 0 || style > 9 || style == 8) {
    a.Changed();
    return;
  }
  const Preset& p = presets[style];
  a.Color = p.face;
  a.ColorTo = p.faceTo;
  a.ColorMirror = p.mirror;
  a.ColorMirrorTo = p.mirrorTo;
  a.BorderColor = p.border;
  a.Gradient = a.GradientMirror = a.GradientHot = a.GradientMirrorHot = ggVertical;
  a.GradientDown = a.GradientMirrorDown = a.GradientChecked = a.GradientMirrorChecked = ggVertical;
  if (style == 6) {
    a.ColorHot = a.ColorHotTo = a.ColorMirrorHot = a.ColorMirrorHotTo = 0xEFD3C6;
    a.ColorDown = a.ColorDownTo = a.ColorMirrorDown = a.ColorMirrorDownTo = 0xB59284;
    a.BorderColorHot = a.BorderColorDown = static_cast<TColor>(0xFF00000D);
    a.ColorChecked = a.ColorCheckedTo = a.ColorMirrorChecked = a.ColorMirrorCheckedTo = 0xB9D8DC;
    a.BorderColorChecked = 0x000000;
  } else {
    a.ColorHot = 0xEBFDFF;
    a.ColorHotTo = 0xACECFF;
    a.ColorMirrorHot = 0x59DAFF;
    a.ColorMirrorHotTo = 0xA4E9FF;
    a.BorderColorHot = 0x99CEDB;
    a.ColorDown = 0x76AFF1;
    a.ColorDownTo = 0x4190F3;
    a.ColorMirrorDown = 0x0E72F1;
    a.ColorMirrorDownTo = 0x4C9FFD;
    a.BorderColorDown = 0x45667B;
    a.ColorChecked = 0xB5DBFB;
    a.ColorCheckedTo = 0x78C7FE;
    a.ColorMirrorChecked = 0x9FEBFD;
    a.ColorMirrorCheckedTo = 0x56B4FE;
    if (style == 4 || style == 5 || style == 9) a.BorderColorChecked = 0x45667B;
  }
  a.Changed();
}

TCustomGlowButton::TCustomGlowButton(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 100, 41);
  DoubleBuffered = true;
  Opaque = false;
  SetTabStop(true);
  NotesFont.SetName(L"Tahoma");
  NotesFont.SetSize(8);
  Appearance.OnChange = [this] { Invalidate(); };
  // The hook belongs to the thread that creates the first button and sees only that thread's
  // messages, so the buttons must live on that one GUI thread.
  if (g_glowButtons++ == 0 && !g_dialogKeyHook)
    g_dialogKeyHook = ::SetWindowsHookExW(WH_GETMESSAGE, DialogKeyHook, nullptr, ::GetCurrentThreadId());
}

TCustomGlowButton::~TCustomGlowButton() {
  if (--g_glowButtons == 0 && g_dialogKeyHook) {
    ::UnhookWindowsHookEx(g_dialogKeyHook);
    g_dialogKeyHook = nullptr;
  }
}

// Plays a whole press and release for one key. The menu test matches the one in Press except for
// the split case: a key has no position, so a split button that is not a menu button clicks
// instead of opening its menu.
void TCustomGlowButton::DialogKey() {
  const bool menuPath = IsMenuButton() || (DropDownButton && !DropDownSplit && Style == bsButton && groupIndex_ <= 0);
  if (menuPath) {
    state_ = dsPressed;
    RunMenu();
  } else {
    if (Style == bsCheck) SetDown(!down_);
    if (!down_ || Style == bsCheck) {
      state_ = dsPressed;
      Repaint();
    }
    Click();
  }
  state_ = dsUp;
  Invalidate();
}

// With a menu attached the accelerator opens it, even on a split button; otherwise it clicks.
void TCustomGlowButton::DialogChar() {
  if (DropDownMenu) {
    RunMenu();
    return;
  }
  Click();
}

TGlowButton* TGlowButton::Create(const CreateArgs& args) {
  auto* b = new TGlowButton(args.owner);
  // Style goes in before SetGroupIndex, whose handling of the down state depends on it.
  b->Style = args.style;
  b->ModalResult = args.modalResult;
  b->ApplyArgs(args);
  b->SetGroupIndex(args.groupIndex);
  return b;
}

void TCustomGlowButton::SetAutoSize(bool value) {
  autoSize_ = value;
  UpdateSize();
}

// The larger of the two limits wins, so a maximum below the minimum has no effect on the size.
// SetMinButtonSizeState only ever raises the current state; lowering the minimum does not shrink
// the button.
void TCustomGlowButton::SetMaxButtonSizeState(TButtonSizeState state) {
  maxSizeState_ = state;
  SwitchSizeState(std::max(state, minSizeState_));
}

void TCustomGlowButton::SetMinButtonSizeState(TButtonSizeState state) {
  minSizeState_ = state;
  if (sizeState_ < state) SwitchSizeState(state);
}

void TCustomGlowButton::SwitchSizeState(TButtonSizeState state) {
  if (state == sizeState_) return;
  // Leaving bsLarge stores the layout and drop-down position, then forces the compact arrangement;
  // coming back restores them. A change to either property made while compact is therefore
  // overwritten on return to bsLarge. Moves between the smaller states leave both alone.
  if (sizeState_ == bsLarge) {
    largeLayout_ = Layout;
    largeDropDownPosition_ = DropDownPosition;
    Layout = blGlyphLeft;
    DropDownPosition = dpRight;
  } else if (state == bsLarge) {
    Layout = largeLayout_;
    DropDownPosition = largeDropDownPosition_;
  }
  sizeState_ = state;
  UpdateSize();
  Invalidate();
}

void TCustomGlowButton::SetComponentStyle(int style) {
  ApplyGlowComponentStyle(Appearance, style);
  Invalidate();
}

void TCustomGlowButton::SetCaption(const std::wstring& caption) {
  TWinControl::SetCaption(caption);
  UpdateSize();
  Invalidate();
}

void TCustomGlowButton::SetEnabled(bool enabled) {
  TWinControl::SetEnabled(enabled);
  Invalidate();
}

// An ungrouped bsButton can never be down. In a group without allowAllUp_ the button that is down
// refuses to come up, so clicking it again leaves it down; it rises only when another member goes
// down. A down check button uses dsPressed, a down group button dsChecked.
void TCustomGlowButton::SetDown(bool down) {
  if (groupIndex_ == 0 && Style == bsButton) down = false;
  if (down == down_) return;
  if (down_ && !down && groupIndex_ != 0 && !allowAllUp_ && Style == bsButton) return;
  down_ = down;
  if (Style == bsCheck) {
    state_ = down ? dsPressed : dsUp;
  } else {
    state_ = down ? dsChecked : dsUp;
  }
  if (down_ && groupIndex_ != 0) GroupChanged();
  Invalidate();
}

void TCustomGlowButton::SetGroupIndex(int index) {
  groupIndex_ = index;
  // Taking a plain button out of its group releases it, since only grouped ones may stay down. A
  // button that joins a group while down lifts the others through GroupChanged.
  if (groupIndex_ == 0 && Style == bsButton && down_) {
    down_ = false;
    state_ = dsUp;
  }
  GroupChanged();
}

void TCustomGlowButton::SetAllowAllUp(bool value) {
  allowAllUp_ = value;
  GroupChanged();
}

// The others of the group on this parent come up when this one is down.
void TCustomGlowButton::GroupChanged() {
  if (groupIndex_ == 0 || !down_ || !Parent()) return;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    auto* other = dynamic_cast<TCustomGlowButton*>(Parent()->Controls(i));
    if (!other || other == this || other->groupIndex_ != groupIndex_ || !other->down_) continue;
    // Writes the fields directly, because SetDown would refuse to release the down button of a
    // group that does not allow all up.
    other->down_ = false;
    other->state_ = dsUp;
    other->Invalidate();
  }
}

// Call this after every change to fade_. It does nothing when no fade is running, the timer
// already runs or there is no window yet. DrawArgs also reads glowTimer_ to tell whether colours
// must be blended.
void TCustomGlowButton::StartGlowTimer() {
  if (!fade_.TimerRunning() || glowTimer_ || !HandleAllocated()) return;
  glowTimer_ = true;
  StartTimer(kGlowTimer, kGlowInterval, [this] { GlowTick(); });
}

void TCustomGlowButton::GlowTick() {
  const GlowFade::Step step = fade_.Tick();
  if (step.repaint) Invalidate();
  if (step.finished && glowTimer_) {
    glowTimer_ = false;
    StopTimer(kGlowTimer);
  }
}

// MoveTo calls this for every move inside the button, so the guard makes the fade and OnMouseEnter
// start once per visit. GlowLeave has the matching guard.
void TCustomGlowButton::GlowEnter() {
  if (fade_.Inside()) return;
  fade_.MouseEnter();
  StartGlowTimer();
  Invalidate();
  if (OnMouseEnter) OnMouseEnter(*this);
}

void TCustomGlowButton::GlowLeave() {
  if (!fade_.Inside()) return;
  overDropDown_ = false;
  fade_.MouseLeave();
  Invalidate();
  StartGlowTimer();
  if (OnMouseLeave) OnMouseLeave(*this);
}

bool TCustomGlowButton::FocusBorder() {
  return HandleAllocated() && ::GetFocus() == Handle() && (FocusType == ftBorder || FocusType == ftHotBorder);
}

void TCustomGlowButton::Press(int x, int y) {
  if (RepeatClick) {
    repeatTimer_ = true;
    // A click that throws stops the repeating before the error is reported.
    auto repeat = [this] {
      // The repeat clicks only while the button is held and still owns the capture, so a lost
      // capture silences it.
      if (!fade_.Pressed() || ::GetCapture() != Handle()) return;
      try {
        Click();
      } catch (...) {
        repeatTimer_ = false;
        StopTimer(kRepeatTimer);
        throw;
      }
    };
    // The first tick comes after InitRepeatPause; it restarts the same timer id at RepeatPause and
    // clicks at once. The lower bound of 1 keeps zero or negative pauses from becoming huge
    // unsigned intervals.
    StartTimer(kRepeatTimer, static_cast<UINT>(std::max(1, InitRepeatPause)), [this, repeat] {
      StartTimer(kRepeatTimer, static_cast<UINT>(std::max(1, RepeatPause)), repeat);
      repeat();
    });
  }
  mouseDownInside_ = true;
  if (TabStop() && ::GetFocus() != Handle()) SetFocus();
  if (!fade_.Inside()) GlowEnter();
  fade_.PressDown();
  StartGlowTimer();
  const bool inPart = InGlowDropDownPart(x, y, Width(), Height(), DropDownPosition == dpBottom);
  // Three cases open the menu: a menu button, a press on the drop-down part of a split button, and
  // any press on an unsplit, ungrouped drop-down button.
  const bool menuPath = IsMenuButton() || (DropDownButton && DropDownSplit && inPart) ||
                        (DropDownButton && !DropDownSplit && Style == bsButton && groupIndex_ <= 0);
  if (menuPath) {
    RunMenu();
    return;
  }
  ::SetCapture(Handle());
  // A check button toggles on the press, a group button on the release. A group button that is
  // already down keeps its checked look while held.
  if (Style == bsCheck) SetDown(!down_);
  if (!down_ || Style == bsCheck) {
    state_ = dsPressed;
    Invalidate();
  }
  // Tells Release that a real press began here. The menu path returns before this line, so letting
  // go after a menu does not click.
  pressBeganInside_ = true;
}

void TCustomGlowButton::RunMenu() {
  // The handler runs before DropDownMenu is tested, so it can still supply or fill the menu.
  // Without a menu the event is all that happens.
  if (OnDropDown) OnDropDown(*this);
  fade_.PressUp();
  StartGlowTimer();
  if (!DropDownMenu) return;
  // Must be set before the capture is released and the menu opens: WM_CAPTURECHANGED and
  // WM_MOUSELEAVE are then ignored and do not cancel the press or the glow.
  menuShown_ = true;
  state_ = down_ ? dsChecked : dsUp;
  Repaint();
  if (::GetCapture() == Handle()) ::ReleaseCapture();
  // For a 100 by 41 button the menu opens at client point (0, 41) when it drops down, otherwise at
  // (100, 0).
  const POINT at = DropDownDirection == ddDown ? ClientToScreen(POINT{0, Height()}) : ClientToScreen(POINT{Width(), 0});
  DropDownMenu->Popup(at.x, at.y, nullptr);
  menuShown_ = false;
  mouseDownInside_ = false;
  POINT cursor{};
  ::GetCursorPos(&cursor);
  // Leave messages were ignored while the menu was up, so the glow is ended here if the mouse is
  // now elsewhere.
  if (::WindowFromPoint(cursor) != Handle()) GlowLeave();
  Invalidate();
}

void TCustomGlowButton::MoveTo(int x, int y) {
  // A TME_LEAVE request is used up by the WM_MOUSELEAVE it delivers. That message clears
  // tracking_, so the next move asks again.
  if (!tracking_) {
    TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, Handle(), 0};
    tracking_ = ::TrackMouseEvent(&t) != FALSE;
  }
  const bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
  if (inside)
    GlowEnter();
  else
    GlowLeave();
  // The strip at the edge is tested without the vertical or horizontal centre: on a button 100
  // wide with the arrow on the right, x from 89 to 99 counts.
  const bool over = DropDownButton && inside && (DropDownPosition == dpRight ? x > Width() - 12 : y > Height() - 12);
  if (over != overDropDown_) {
    overDropDown_ = over;
    Invalidate();
  }
  // Dragging out of a held button shows it up, and dragging back shows it pressed again. One that
  // is down keeps its down look either way.
  if (pressBeganInside_ && mouseDownInside_) {
    DrawState s = inside ? dsPressed : dsUp;
    if (down_) s = (Style == bsCheck) ? dsPressed : dsChecked;
    if (s != state_) {
      state_ = s;
      Invalidate();
    }
  }
}

void TCustomGlowButton::Release(int x, int y) {
  fade_.PressUp();
  StartGlowTimer();
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight away. That handler would
  // otherwise cancel the press and reset pressBeganInside_ before it is read below.
  mouseDownInside_ = false;
  if (repeatTimer_) {
    repeatTimer_ = false;
    StopTimer(kRepeatTimer);
  }
  if (::GetCapture() == Handle()) ::ReleaseCapture();
  const bool inside = x >= 0 && y >= 0 && x < Width() && y < Height();
  const bool began = pressBeganInside_;
  pressBeganInside_ = false;
  if (began) {
    // An action that decides Down sets it when the click runs it.
    const bool actionDown = actionLink_ && actionLink_->DrivesDown();
    if (groupIndex_ != 0 && Style == bsButton) {
      if (inside) {
        if (!actionDown) SetDown(!down_);
      } else if (down_) {
        state_ = dsChecked;
      } else {
        state_ = dsUp;
      }
    } else {
      state_ = down_ && Style == bsCheck ? dsPressed : dsUp;
      // A check press dragged out undoes the toggle it made.
      if (Style == bsCheck && !inside && down_ && !(Action() && Action()->AutoCheck)) SetDown(false);
    }
  }
  if (inside)
    GlowEnter();
  else
    GlowLeave();
  // The click comes after the down state and capture are settled, so a handler that opens a dialog
  // or reads Down() does not meet a half-finished press.
  if (began && inside && Enabled()) Click();
  Invalidate();
}

void TCustomGlowButton::Click() {
  // The form gets its ModalResult before the handler runs, so the handler can still change it, for
  // instance back to 0 to keep the form open. An OnClick handler takes precedence over the
  // action's Execute.
  if (HandleAllocated() && ModalResult != 0) {
    HWND root = ::GetAncestor(Handle(), GA_ROOT);
    if (auto* form = dynamic_cast<TForm*>(fw::HwndBase::FromHandle(root))) form->ModalResult = ModalResult;
  }
  if (Action() && !OnClick)
    actionLink_->Execute();
  else
    TWinControl::Click();
}

void TCustomGlowButton::SetAction(TAction* action) {
  if (!action) {
    actionLink_.reset();
    return;
  }
  if (!actionLink_) actionLink_ = std::make_unique<TGlowButtonActionLink>(*this);
  actionLink_->SetAction(action);
  Invalidate();
}

TGlowButtonActionLink::TGlowButtonActionLink(TCustomGlowButton& button) : TActionLink(button), button_(button) {}

// True while the button agrees with the action on the checked state or the group index. Release
// then leaves the toggle to the action, as doing both could turn the button down and up again in
// one click.
bool TGlowButtonActionLink::DrivesDown() const {
  const TAction* a = Action();
  return a && (button_.Down() == a->Checked() || button_.GroupIndex() == a->GroupIndex());
}

// Follows the action only if the button still had the old value, so a state set on the button
// itself is kept. GroupIndexChanged works the same way.
void TGlowButtonActionLink::CheckedChanged(bool was, bool now) {
  if (button_.Down() == was) button_.SetDown(now);
}

void TGlowButtonActionLink::GroupIndexChanged(int was, int now) {
  if (button_.GroupIndex() == was) button_.SetGroupIndex(now);
}

void TGlowButtonActionLink::ImageIndexChanged() { button_.Invalidate(); }

void TGlowButtonActionLink::ActionChange(bool checkDefaults) {
  TActionLink::ActionChange(checkDefaults);
  const TAction* a = Action();
  if (!a) return;
  // Outside a defaults check the button's own group index is kept, and the action's is taken only
  // when the button has none.
  if (checkDefaults || button_.GroupIndex() == 0) button_.SetGroupIndex(a->GroupIndex());
  button_.Invalidate();
}

LRESULT TCustomGlowButton::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Reports the background as erased, since Paint supplies it; erasing first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: MoveTo(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      if (::GetCapture() != Handle() && !menuShown_) GlowLeave();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (Enabled()) Press(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      return 0;
    case WM_LBUTTONUP: Release(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture during a press. The press is dropped without a click, and
      // a later button-up finds pressBeganInside_ false.
      if (reinterpret_cast<HWND>(lp) != Handle() && mouseDownInside_ && !menuShown_) {
        mouseDownInside_ = false;
        pressBeganInside_ = false;
        fade_.PressUp();
        StartGlowTimer();
        state_ = down_ ? (Style == bsCheck ? dsPressed : dsChecked) : dsUp;
        Invalidate();
      }
      break;
    case WM_GETDLGCODE: return DLGC_BUTTON | DLGC_WANTCHARS;
    case fw::CM_DIALOGKEY: fw::Guarded([this] { DialogKey(); }); return 0;
    case fw::CM_DIALOGCHAR: fw::Guarded([this] { DialogChar(); }); return 0;
    case WM_KEYDOWN:
      // A held key repeats WM_KEYDOWN; keyPressed_ lets only the first one count, and the click
      // waits for the key-up. Plain Enter normally arrives as CM_DIALOGKEY from the hook instead,
      // so this mostly serves Space.
      if ((wp == VK_RETURN || wp == VK_SPACE) && !keyPressed_) {
        keyPressed_ = true;
        state_ = dsPressed;
        Repaint();
        return 0;
      }
      if (wp == VK_F4 && DropDownMenu) {
        state_ = dsPressed;
        RunMenu();
        state_ = down_ ? dsChecked : dsUp;
        Invalidate();
        return 0;
      }
      break;
    case WM_KEYUP:
      // A key-up whose key-down went to another control is ignored. WM_KILLFOCUS clears
      // keyPressed_, so moving the focus away cancels the click.
      if ((wp == VK_RETURN || wp == VK_SPACE) && keyPressed_) {
        keyPressed_ = false;
        state_ = down_ ? (Style == bsCheck ? dsPressed : dsChecked) : dsUp;
        Repaint();
        if (Style == bsCheck) SetDown(!down_);
        Click();
        return 0;
      }
      break;
    case WM_SETFOCUS: Invalidate(); break;
    case WM_KILLFOCUS:
      keyPressed_ = false;
      if (state_ == dsPressed && Style == bsButton) state_ = down_ ? dsChecked : dsUp;
      Invalidate();
      break;
    case WM_ENABLE: Invalidate(); break;
  }
  return TWinControl::WndProc(msg, wp, lp);
}

void TCustomGlowButton::UpdateSize() {
  if (!autoSize_) return;
  const GlowSize content = MeasureContent();
  const GlowSize size =
      GlowAutoSize(content, Spacing, MarginHorz, MarginVert, DropDownButton, DropDownPosition == dpBottom);
  if (size.width != Width() || size.height != Height()) SetBounds(Left(), Top(), size.width, size.height);
}

// Not a pure query: it corrects state_ after enabling or disabling, records painted_ and may copy
// the action's image index. Measuring runs through it too. Colours are layered in order: state,
// running fade, focus, then the border of joined buttons, with each later step overriding the
// earlier ones.
TGlowDrawArgs TCustomGlowButton::DrawArgs(const RECT& client) {
  if (Enabled() && state_ == dsDisabled) state_ = (down_ && groupIndex_ != 0) ? dsChecked : dsUp;
  if (!Enabled()) {
    state_ = dsDisabled;
    pressBeganInside_ = false;
  }
  if (Style == bsCheck && down_ && Enabled()) state_ = dsPressed;

  const bool pressed = fade_.Pressed() || keyPressed_;
  const bool timer = glowTimer_;
  const TGlowButtonAppearance& a = Appearance;
  TGlowColourSet set;
  bool pressedSet = false;
  bool disabledSet = false;
  if ((state_ == dsDisabled || !Enabled()) && ShowDisabled) {
    set = a.Disabled();
    disabledSet = true;
  } else if (state_ == dsPressed && Style == bsButton) {
    set = a.Down();
    pressedSet = true;
  } else if (state_ == dsChecked || (state_ == dsPressed && Style == bsCheck)) {
    set = a.Checked();
    if (timer && (fade_.Inside() || (Style == bsButton && (groupIndex_ == 0 || pressed))))
      BlendFill(set, a.Checked(), a.Down(), fade_.PressAmount());
  } else if (fade_.Hot()) {
    set = a.Hot();
  } else {
    set = a.Normal();
  }
  // A held button blends between its down colours and its hot or checked ones, while an idle
  // opaque button blends between hot and normal. Disabled colours are left out of the fade.
  if (timer && !disabledSet) {
    if (pressed || Transparent || state_ == dsChecked || (Style == bsCheck && state_ == dsPressed)) {
      if (Style == bsCheck && pressed) {
        BlendFill(set, a.Down(), a.Checked(), fade_.PressAmount());
      } else if (Style == bsButton && pressed && state_ != dsChecked) {
        BlendFill(set, a.Down(), a.Hot(), fade_.PressAmount());
        set.border = Blend(a.BorderColorDown, a.BorderColorHot, fade_.PressAmount());
      }
    } else {
      BlendFill(set, a.Hot(), a.Normal(), fade_.HotAmount());
      set.border = Blend(a.BorderColorHot, a.BorderColor, fade_.HotAmount());
    }
  }
  const bool focused = HandleAllocated() && ::GetFocus() == Handle();
  if (!Enabled() && ShowDisabled) {
    set = a.Disabled();
  } else if (focused && (FocusType == ftHot || FocusType == ftHotBorder) && !pressed) {
    set = a.Hot();
  }
  // A button joined to neighbours keeps the normal border colour while it is held.
  if (Position != bpStandalone && pressBeganInside_ && mouseDownInside_) set.border = a.BorderColor;
  painted_ = set;

  TGlowDrawArgs d;
  d.rect = client;
  d.face = set.face;
  d.faceTo = set.faceTo;
  d.mirror = set.mirror;
  d.mirrorTo = set.mirrorTo;
  d.border = set.border;
  d.gradient = set.gradient;
  d.mirrorGradient = set.gradientMirror;
  d.pressedColours = pressedSet;

  const bool hot = fade_.Hot();
  if (Enabled() || !DisabledImages) {
    d.images = (hot && HotImages) ? HotImages : Images;
    d.imageEnabled = Enabled();
  } else {
    d.images = DisabledImages;
    d.imageEnabled = true;
  }
  d.imageIndex = ImageIndex;
  // A linked action's image, when its list has images.
  if (const TAction* a = Action(); a && a->ImageIndex() >= 0 && a->Images && a->Images->Count() > 0) {
    ImageIndex = a->ImageIndex();
    d.images = a->Images;
    d.imageIndex = ImageIndex;
  }
  if (!Enabled() && !DisabledPicture.Empty())
    d.picture = &DisabledPicture;
  else if (hot && !HotPicture.Empty())
    d.picture = &HotPicture;
  else
    d.picture = &Picture;

  d.caption = ShowCaption ? Caption() : std::wstring();
  if (sizeState_ != bsLarge) {
    d.glyphWidth = d.glyphHeight = 16;
    // In the compact states a valid list image replaces the picture; without one the picture
    // stays, with a glyph size of 16 by 16.
    if (d.images && d.imageIndex >= 0 && d.imageIndex < d.images->Count()) d.picture = nullptr;
    if (sizeState_ == bsGlyph) d.caption.clear();
  }
  d.arrowState = 0;
  // 0 is no highlight, 1 the mouse on the button or a press in progress, 2 the mouse over the
  // drop-down strip.
  if ((fade_.Inside() || pressBeganInside_) && DropDownButton) d.arrowState = overDropDown_ ? 2 : 1;
  d.dropDown = DropDownButton;
  d.dropDownPosition = DropDownPosition;
  d.dropDownDirection = DropDownDirection;
  d.dropDownSplit = DropDownSplit;

  // The copy is a member because the returned struct holds only a pointer to it; a local font
  // would be gone when DrawButton uses it.
  captionFont_.Assign(EffectiveFont());
  if (!ParentFont() && Appearance.SystemFont) captionFont_.SetName(IsVistaOrLater() ? L"Segoe UI" : L"Tahoma");
  d.font = &captionFont_;
  d.layout = Layout;
  d.enabled = Enabled();
  d.focusBorder = FocusBorder();
  d.antiAlias = AntiAlias;
  d.skipBackground =
      Transparent && !fade_.Inside() && !(focused && (FocusType == ftHot || FocusType == ftHotBorder)) && !pressed;
  d.position = Position;
  d.borderVisible = BorderVisible();
  d.wordWrap = WordWrap;
  d.trimming = Trimming;
  d.spacing = Spacing;
  d.rounded = Rounded;
  d.notes = &Notes;
  d.notesFont = &NotesFont;
  return d;
}

GlowSize TCustomGlowButton::MeasureContent() {
  // The bitmap only provides a canvas to measure on; with measureOnly set, DrawButton is called
  // for the size it returns.
  TBitmap scratch(1, 1);
  TGlowDrawArgs d = DrawArgs(RECT{0, 0, Width(), Height()});
  d.measureOnly = true;
  return DrawButton(scratch.Canvas(), d);
}

// Has the parent draw itself with its origin moved: for a button at (40, 10), the parent's pixel
// (40, 10) lands on the button's (0, 0). The clip is set before the shift because it is given in
// button coordinates. RestoreDC undoes both.
void TCustomGlowButton::PaintParentInto(HDC dc, const RECT& clip) {
  TWinControl* parent = Parent();
  if (!parent || !parent->HandleAllocated()) return;
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  POINT old;
  ::OffsetViewportOrgEx(dc, -Left(), -Top(), &old);
  ::SendMessageW(parent->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ::SendMessageW(parent->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  ::RestoreDC(dc, saved);
}

void TCustomGlowButton::Paint(TCanvas& canvas) {
  // Stops a nested call, such as one set off by the messages sent to the parent, from painting
  // again. Reset clears the flag even if drawing throws.
  if (painting_) return;
  painting_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{painting_};
  const RECT client{0, 0, Width(), Height()};
  HDC dc = canvas.Handle();
  if (Transparent && !fade_.Inside()) PaintParentInto(dc, client);
  TGlowDrawArgs d = DrawArgs(client);
  DrawButton(canvas, d);
  // The corner pixels outside the rounded outline show the parent.
  if (Parent() && (!Transparent || fade_.Inside() || fade_.Pressed() || fade_.Hot())) {
    const int r = Width() - 1, b = Height() - 1;
    const bool left = Position == bpStandalone || Position == bpLeft;
    const bool right = Position == bpStandalone || Position == bpRight;
    const POINT corners[4] = {{0, 0}, {0, b}, {r, 0}, {r, b}};
    for (int i = 0; i < 4; ++i) {
      // Entries 0 and 1 are the left corners, 2 and 3 the right ones. A bpLeft button 41 high thus
      // restores only (0, 0) and (0, 40), since its right edge meets a neighbour.
      if ((i < 2 && !left) || (i >= 2 && !right)) continue;
      PaintParentInto(dc, RECT{corners[i].x, corners[i].y, corners[i].x + 1, corners[i].y + 1});
    }
  }
  // Raised last, so whatever the handler draws lies on top of the finished button.
  if (OnDrawButton) {
    TDrawButtonEvent event{canvas, client, state_ == dsPressed ? gsDown : fade_.Inside() ? gsHot : gsNormal};
    OnDrawButton(*this, event);
  }
}

}  // namespace ui
