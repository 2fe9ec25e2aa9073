#pragma once
// The window kernel: controls with a parent, bounds, alignment, colour,
// font, cursor and mouse events (TControl); windowless controls painted and
// hit-tested by their parent (TGraphicControl); and windowed controls
// (TWinControl), whose window is made on first use and which route mouse
// input, capture, painting and reflected notifications to their children.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/events.h"
#include "framework/gdi_handles.h"
#include "framework/graphics.h"
#include "framework/hwnd_base.h"
#include "framework/portable/component.h"
#include "framework/threads.h"

class TWinControl;
class TForm;
struct THintInfo;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateBits : unsigned {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64
};
using TShiftState = unsigned;

// Cursor ids: 0 and below name the system cursors, above 0 the ones a
// program adds to Screen().
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crHSplit = -14;  // west-east arrows
constexpr TCursor crVSplit = -15;  // north-south arrows

// Mouse events carry client coordinates of the control they go to.
// Handled on a press: no capture and no click follow; on a release: no
// click; on a system control: the control does not see the message.
struct TMouseEvent : fw::HandledEvent {
  TMouseButton button = TMouseButton::mbLeft;
  TShiftState shift = 0;
  int x = 0;
  int y = 0;
};

// The event of a button message (WM_xBUTTONDOWN/UP/DBLCLK) at a client
// point: its button and the shift state, with ssDouble for a double click.
TMouseEvent MouseEventOf(UINT msg, WPARAM wp, int x, int y);

// Handled: the key goes no further (not to the control, not to the
// system control's own handling).
struct TKeyEvent : fw::HandledEvent {
  WORD key = 0;  // virtual key
  TShiftState shift = 0;
};

// A typed character. The handler may put another character in `key`;
// handled swallows it.
struct TKeyPressEvent : fw::HandledEvent {
  wchar_t key = 0;
};

// Every message of a window, before the control sees it. Handled: the
// message ends here with `result`.
struct TMessageEvent : fw::HandledEvent {
  UINT msg = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
  LRESULT result = 0;
};
// Runs a window's message hook (none: nothing); true when the hook handled
// the message, `result` then holding the answer.
bool RunWindowProcHook(const std::function<void(TMessageEvent& event)>& hook, UINT msg, WPARAM wp, LPARAM lp,
                       LRESULT& result);

// What any control can be given when it is made. A control with options
// that only its making can set (a style the system reads once) has a
// CreateArgs derived from this and a static Create(args); those options
// have a getter and no setter, so changing one later does not compile.
struct TControlArgs {
  // Frees the control with itself; null: the caller owns it.
  TComponent* owner = nullptr;
  TWinControl* parent = nullptr;
  int left = 0;
  int top = 0;
  // 0 keeps the control's own default size.
  int width = 0;
  int height = 0;
  TAlign align = TAlign::alNone;
  std::wstring caption{};
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner = nullptr);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.right - bounds_.left; }
  int Height() const { return bounds_.bottom - bounds_.top; }
  RECT BoundsRect() const { return bounds_; }
  virtual void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
  void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
  void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
  void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
  virtual RECT ClientRect() const { return {0, 0, Width(), Height()}; }
  int ClientWidth() const { return ClientRect().right; }
  int ClientHeight() const { return ClientRect().bottom; }
  // Between this control's client coordinates and the screen's.
  POINT ClientToScreen(POINT p) const;
  POINT ScreenToClient(POINT p) const;

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every parent.
  bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // The font; a control with ParentFont draws with its parent's until its
  // own font is changed.
  TFont& Font() { return font_; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value);
  // The font the control draws with (its own or the parent's).
  TFont& EffectiveFont();
  TCursor Cursor = crDefault;
  const std::wstring& Caption() const { return caption_; }
  virtual void SetCaption(const std::wstring& caption);

  virtual void Invalidate();
  // Invalidates and paints at once.
  virtual void Repaint();
  virtual void BringToFront();
  bool MouseInside() const { return mouseInside_; }

  // The pop-up hint, "short|long" (framework/hint_manager.h): the short
  // part shows while ShowHint is set.
  std::wstring Hint;
  bool ShowHint = false;
  // Asked before the hint shows; the control may change what and where
  // (the manager filled the defaults). False: no hint now.
  virtual bool HintShow(THintInfo& /*info*/) { return true; }
  // The rest before the hint shows, preset to the manager's pause.
  virtual void HintShowPause(const THintInfo& /*info*/, unsigned& /*pause*/) {}

  std::function<void(TControl& sender)> OnClick;
  std::function<void(TControl& sender)> OnDblClick;
  std::function<void(TControl& sender, TMouseEvent& event)> OnMouseDown;
  std::function<void(TControl& sender, TMouseEvent& event)> OnMouseUp;
  std::function<void(TControl& sender, TMouseEvent& event)> OnMouseMove;
  std::function<void(TControl& sender)> OnMouseEnter;
  std::function<void(TControl& sender)> OnMouseLeave;

  // Synchronised calls aimed at the control are dropped once it is gone.
  std::weak_ptr<void> Target() const { return life_.Target(); }

  // Called by the parent for windowless controls, and by the control
  // itself inside WM_PAINT.
  virtual void Paint(TCanvas& /*canvas*/) {}
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseEvent& e);
  virtual void MouseUp(TMouseEvent& e);
  virtual void MouseMove(TMouseEvent& e);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual bool IsWindowed() const { return false; }
  const wchar_t* ClassName() const override { return L"TControl"; }

 protected:
  // Bounds changed (after the window moved, if any).
  virtual void Resized() {}
  virtual void FontChanged() { Invalidate(); }
  // Moves the window (windowed controls); the bounds are already stored.
  virtual void UpdateWindowBounds() {}
  void RequestAlign();
  // Parent, bounds, alignment and caption from the creation arguments.
  void ApplyArgs(const TControlArgs& args);
  friend class TWinControl;

 private:
  TWinControl* parent_ = nullptr;
  RECT bounds_{0, 0, 0, 0};
  TAlign align_ = TAlign::alNone;
  bool visible_ = true;
  bool enabled_ = true;
  TColor color_ = clBtnFace;
  TFont font_;
  bool parentFont_ = true;
  bool fontSilent_ = false;
  std::wstring caption_;
  bool mouseInside_ = false;
  fw::LifeToken life_;
};

// A control without a window of its own.
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
  ~TGraphicControl() override;
  void Invalidate() override;
  void Repaint() override;
  const wchar_t* ClassName() const override { return L"TGraphicControl"; }
};

class TWinControl : public TControl, public fw::HwndBase {
 public:
  explicit TWinControl(TComponent* owner = nullptr);
  ~TWinControl() override;

  // Children in z-order, bottom first.
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }

  // A window of another kind (a form, a dialog) to live in when the
  // control has no parent control.
  void SetParentWindow(HWND parent);
  HWND ParentWindow() const { return parentWindow_; }

  void SetBounds(int left, int top, int width, int height) override;
  RECT ClientRect() const override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void SetCaption(const std::wstring& caption) override;
  void Invalidate() override;
  void Repaint() override;
  void BringToFront() override;
  bool IsWindowed() const override { return true; }

  // Paints into a memory bitmap first (no flicker; children that are
  // windows paint themselves).
  bool DoubleBuffered = false;
  // Erases its background with Color before painting; cleared for
  // controls that let their parent show through.
  bool Opaque = true;
  // Whether Tab stops here; applies to a window that exists at once.
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value);

  void SetFocus();
  bool Focused() const;
  // Moves the focus to the next control Tab reaches after this one among
  // the tab stops of its outermost control (the previous one with Shift),
  // wrapping round; false when there is none.
  bool SelectNextTabStop(bool backwards);

  // Mouse capture for this control or one of its windowless children.
  void SetCaptureControl(TControl* control);
  TControl* CaptureControl() const { return capture_; }

  // Timers by id, delivered to `handler` on this control's window.
  void StartTimer(UINT_PTR id, UINT ms, std::function<void()> handler);
  void StopTimer(UINT_PTR id);

  // Sees every message (non-client ones too) before the control does.
  std::function<void(TMessageEvent& event)> WindowProcHook;

  // Destroys and makes the window again (after a style change).
  void RecreateWnd();
  // Lays out the children by their Align.
  void AlignControls();
  // The windowless child at a client point, topmost first; null if none.
  TControl* ControlAtPos(POINT p, bool allowDisabled = false) const;

  std::function<void(TWinControl& sender, TKeyEvent& event)> OnKeyDown;
  std::function<void(TWinControl& sender, TKeyEvent& event)> OnKeyUp;
  std::function<void(TWinControl& sender, TKeyPressEvent& event)> OnKeyPress;
  std::function<void(TWinControl& sender)> OnResize;
  // The keyboard focus came to the control, whatever brought it (a click,
  // Tab, SetFocus, the form getting the activation back).
  std::function<void(TWinControl& sender)> OnEnter;
  // Set on the outermost control of a form with key preview: sees every
  // key of the controls inside before they do.
  std::function<void(TKeyEvent& event)> KeyPreview;

  const wchar_t* ClassName() const override { return L"TWinControl"; }

  using fw::HwndBase::Handle;
  using fw::HwndBase::HandleAllocated;

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CreateHandle() override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  // What a message does when the control does not handle it.
  virtual LRESULT DefaultHandler(UINT msg, WPARAM wp, LPARAM lp);
  // Reflected WM_COMMAND / WM_DRAWITEM / WM_MEASUREITEM / WM_NOTIFY /
  // WM_CTLCOLOR* (CN_* numbers). Return true when handled; an unhandled
  // colour request gets the parent's default colours.
  virtual bool ReflectedMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // For a control that is a system window: made of the system's class
  // (subclassed) with that class's style bits.
  static void UseSystemClass(CreateParams& params, const wchar_t* className, DWORD classStyle);
  // The answer to a reflected colour request of a system control: text in
  // the font's colour on the control's Color.
  LRESULT ControlColors(HDC dc);
  // Paints the background (PaintBackground when Opaque), the control
  // (Paint) and the windowless children.
  virtual void PaintWindow(HDC dc, const RECT& area);
  virtual void PaintBackground(TCanvas& canvas, const RECT& area);
  virtual void KeyDown(TKeyEvent& e);
  virtual void KeyUp(TKeyEvent& e);
  virtual void KeyPress(TKeyPressEvent& e);
  void UpdateWindowBounds() override;
  void FontChanged() override;
  void Resized() override;

 private:
  friend class TControl;
  friend class TGraphicControl;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void RouteMouse(UINT msg, WPARAM wp, LPARAM lp);
  // Mouse input of a subclassed system control: its own events only; true
  // when a handler stopped the control's handling.
  bool SystemMouse(UINT msg, WPARAM wp, LPARAM lp);
  void TrackLeave();
  // Sends a child's notification back to it as CN_BASE + msg; false when
  // `from` is not a control of ours.
  bool Reflect(HWND from, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // WndProc's parts, each true when it answered the message (in `result`).
  bool SystemControlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void PaintMessage(UINT msg, WPARAM wp);
  bool KeyMessage(UINT msg, WPARAM& wp, LPARAM lp);
  bool ChildMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void SetHover(TControl* control);
  bool SetCursorFor(POINT client);

  std::vector<TControl*> controls_;
  HWND parentWindow_ = nullptr;
  TControl* capture_ = nullptr;
  TControl* hover_ = nullptr;
  TControl* pressed_ = nullptr;
  bool tracking_ = false;
  bool aligning_ = false;
  std::map<UINT_PTR, std::function<void()>> timers_;
  bool tabStop_ = false;
  fw::BrushHandle colorBrush_;  // handed out by ControlColors
};

// The process-wide screen: forms, cursors and the work area.
class TScreen {
 public:
  // Forms register themselves while they exist.
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TForm* Forms(int index) const { return forms_.at(static_cast<size_t>(index)); }
  void AddForm(TForm* form);
  void RemoveForm(TForm* form);
  // The form whose window is the active one, or null.
  TForm* ActiveForm() const;

  // Overrides every control's cursor while not crDefault.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  // Custom cursors by id (> 0); the screen does not own them.
  void SetCursorHandle(TCursor id, HCURSOR cursor) { cursors_[id] = cursor; }
  HCURSOR CursorHandle(TCursor id) const;

  RECT WorkArea() const;
  int Width() const { return ::GetSystemMetrics(SM_CXSCREEN); }
  int Height() const { return ::GetSystemMetrics(SM_CYSCREEN); }

 private:
  std::vector<TForm*> forms_;
  std::map<TCursor, HCURSOR> cursors_;
  TCursor cursor_ = crDefault;
};

TScreen& Screen();

// The shift state of the keyboard and mouse buttons now.
TShiftState KeyboardShiftState();
