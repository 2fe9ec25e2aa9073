/*
 * Implements top-level windows in two layers: a base that keeps caption, bounds, visibility and
 * style in members, and the form built on it. The members are filled before a window exists, feed
 * its creation, and are then kept current from the window's own messages. A form covers its client
 * area with one child control, and the two windows are made together, whichever is asked for
 * first. Closing goes through WM_CLOSE for a plain form; a modal one only gets a result there, and
 * its own loop then asks the close handlers. Teardown drops the canvas first, then the window,
 * then the client control.
 */
#include "framework/form.h"

#include <string_view>
#include <utility>
#include <vector>

#include "framework/application.h"
#include "framework/exception_barrier.h"
#include "framework/menus.h"
#include "framework/messages.h"
using namespace base;

namespace fw {

// Without a window the text only waits in caption_ for FillCreateParams. With one, the WM_SETTEXT
// sent from here reaches WndProc, which stores the same text again.
void WindowBase::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (HandleAllocated()) ::SetWindowTextW(Handle(), caption_.c_str());
}

// Before the window exists the bounds are kept for its creation. Afterwards the system may adjust
// the request, and WM_WINDOWPOSCHANGED then overwrites bounds_ with what the window really got.
void WindowBase::SetBounds(int left, int top, int width, int height) {
  bounds_ = RECT{left, top, left + width, top + height};
  haveBounds_ = true;
  if (HandleAllocated()) {
    ::SetWindowPos(Handle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

int WindowBase::ClientWidth() {
  RECT rc{};
  ::GetClientRect(Handle(), &rc);
  return rc.right - rc.left;
}

int WindowBase::ClientHeight() {
  RECT rc{};
  ::GetClientRect(Handle(), &rc);
  return rc.bottom - rc.top;
}

// AdjustWindowRectEx grows the rectangle outwards, so its left and top turn negative and only the
// differences count: 400 wide with an 8 pixel frame on each side gives -8 to 408, an outer width
// of 416. No menu bar is allowed for (FALSE). The position stays as it is, or is 0,0 when no
// bounds are known yet.
void WindowBase::SetClientSize(int width, int height) {
  RECT rc{0, 0, width, height};
  ::AdjustWindowRectEx(&rc, style_, FALSE, exStyle_);
  const int left = haveBounds_ ? bounds_.left : 0, top = haveBounds_ ? bounds_.top : 0;
  SetBounds(left, top, rc.right - rc.left, rc.bottom - rc.top);
}

void WindowBase::CenterOnScreen() {
  RECT work{};
  // Without a window the null handle selects the primary monitor; asking Handle() here would make
  // the window too early.
  HMONITOR mon = ::MonitorFromWindow(HandleAllocated() ? Handle() : nullptr, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{sizeof(mi), {}, {}, 0};
  if (mon && ::GetMonitorInfoW(mon, &mi)) {
    work = mi.rcWork;
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  }
  const int w = haveBounds_ ? Width() : 640, h = haveBounds_ ? Height() : 480;
  // The work area need not start at 0, so its origin is added. A 640 x 480 window on a work area
  // of 1920 x 1040 at 0,0 lands at 640,280.
  SetBounds(work.left + ((work.right - work.left) - w) / 2, work.top + ((work.bottom - work.top) - h) / 2, w, h);
}

void WindowBase::Show() {
  visible_ = true;
  ::ShowWindow(Handle(), SW_SHOW);
  ::UpdateWindow(Handle());
}

void WindowBase::Hide() {
  visible_ = false;
  if (HandleAllocated()) ::ShowWindow(Handle(), SW_HIDE);
}

// The values asked for are remembered whole for the next window; a window already made takes them
// over merged with its live state. SWP_FRAMECHANGED is needed because the system keeps using the
// old frame until told to work it out again.
void WindowBase::SetStyle(DWORD style, DWORD exStyle) {
  style_ = style;
  exStyle_ = exStyle;
  if (HandleAllocated()) {
    // Shown, disabled, minimised, maximised and topmost are the window's
    // state, not the look asked for: written over, a shown window would
    // lose WS_VISIBLE without being hidden (no clicks reach it, its task-bar
    // button goes) and a topmost one would claim a z-order it lacks.
    const auto live = static_cast<DWORD>(::GetWindowLongPtrW(Handle(), GWL_STYLE));
    const auto liveEx = static_cast<DWORD>(::GetWindowLongPtrW(Handle(), GWL_EXSTYLE));
    constexpr DWORD kState = WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE;
    ::SetWindowLongPtrW(Handle(), GWL_STYLE, static_cast<LONG_PTR>((style & ~kState) | (live & kState)));
    ::SetWindowLongPtrW(Handle(), GWL_EXSTYLE,
                        static_cast<LONG_PTR>((exStyle & ~WS_EX_TOPMOST) | (liveEx & WS_EX_TOPMOST)));
    ::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

void WindowBase::FillCreateParams(CreateParams& params) {
  params.className = L"TwWindow";
  params.caption = caption_;
  // Creation never shows the window; that is left to Show, so WM_CREATE is finished before
  // WM_SHOWWINDOW arrives. Without known bounds the position and size in params stay untouched.
  params.style = style_ & ~WS_VISIBLE;
  params.exStyle = exStyle_;
  if (haveBounds_) {
    params.x = bounds_.left;
    params.y = bounds_.top;
    params.width = Width();
    params.height = Height();
  }
}

// Keeps the members true to changes that did not come through the setters, such as the user
// dragging the frame. Both cases break rather than return, because the default handling must still
// run: for WM_WINDOWPOSCHANGED it is what sends the WM_SIZE that TForm needs.
LRESULT WindowBase::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_WINDOWPOSCHANGED: {
      RECT rc;
      if (::GetWindowRect(Handle(), &rc)) {
        bounds_ = rc;
        haveBounds_ = true;
      }
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
      // A plain move or resize carries neither flag and leaves visible_ alone.
      if (pos->flags & SWP_SHOWWINDOW) visible_ = true;
      if (pos->flags & SWP_HIDEWINDOW) visible_ = false;
      break;
    }
    case WM_SETTEXT: caption_ = lp ? reinterpret_cast<const wchar_t*>(lp) : L""; break;
  }
  return HwndBase::WndProc(msg, wp, lp);
}

}  // namespace fw

// The form's surface: it fills the client area, parents the form's
// controls and paints OnPaint.
class TForm::ClientHost : public TWinControl {
 public:
  explicit ClientHost(TForm& form) : form_(form) {}
  const wchar_t* ClassName() const override { return L"TFormClient"; }

 protected:
  void FillCreateParams(CreateParams& p) override {
    TWinControl::FillCreateParams(p);
    p.className = L"TwFormClient";
    p.parent = form_.Handle();
  }
  void CreateHandle() override {
    // Making the form makes us (in its WM_CREATE): do it only once.
    form_.Handle();
    // When the client is asked for first, form_.Handle() runs the form's WM_CREATE, which calls
    // client_->Handle() and so this method again. That inner call makes the window; the outer one
    // finds it here and must not make a second.
    if (!HandleAllocated()) TWinControl::CreateHandle();
  }
  void PaintBackground(TCanvas& canvas, const RECT& area) override {
    TPaintEvent event;
    event.dc = canvas.Handle();
    event.rect = area;
    // Fire gives true when the event was not handled, and only then is the plain colour filled in.
    if (fw::Fire(form_.OnPaint, form_, event)) TWinControl::PaintBackground(canvas, area);
  }

 private:
  TForm& form_;
};

TForm::TForm() : client_(std::make_unique<ClientHost>(*this)) {
  // No window exists yet, so this only records the default style for its creation.
  ApplyStyle();
  Screen().AddForm(this);
  // KeyPreview and OnKeyDown are looked up at each key, so both may be set or changed at any time
  // after construction.
  client_->KeyPreview = [this](TKeyEvent& e) {
    if (KeyPreview && OnKeyDown) OnKeyDown(*this, e);
  };
}

// DestroyHandle runs here and not in a base destructor, so that WM_DESTROY still reaches
// TForm::WndProc and OnDestroy finds its members alive. By then the overrides of derived classes
// no longer run. The canvas goes before the window, as its DC belongs to the client's window.
TForm::~TForm() {
  Screen().RemoveForm(this);
  canvas_.reset();
  canvasDC_.reset();
  // The window (and the client's child window) go before the members the
  // handlers use.
  DestroyHandle();
  if (Application().MainForm() == this) Application().SetMainForm(nullptr);
  client_.reset();
}

// Sent, not posted: a plain form has run its close handlers when this returns. A modal one has
// only ModalResult set and closes later, in its loop.
void TForm::Close() {
  if (HandleAllocated()) ::SendMessageW(Handle(), WM_CLOSE, 0, 0);
}

// Builds both style words from the border style, stay-on-top and system-button settings, from
// scratch each time, so no bit of an earlier choice lingers. bsToolWindow, for example, gives
// WS_CAPTION, WS_SYSMENU and WS_EX_TOOLWINDOW without WS_EX_APPWINDOW, and so no task-bar button.
void TForm::ApplyStyle() {
  DWORD style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  DWORD exStyle = stayOnTop_ ? WS_EX_TOPMOST : 0;
  switch (borderStyle_) {
    case TFormBorderStyle::bsNone: style |= WS_POPUP; break;
    case TFormBorderStyle::bsSingle: style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_BORDER; break;
    case TFormBorderStyle::bsSizeable: style |= WS_OVERLAPPEDWINDOW; break;
    case TFormBorderStyle::bsDialog:
      style |= WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
      exStyle |= WS_EX_DLGMODALFRAME;
      break;
    case TFormBorderStyle::bsToolWindow:
      style |= WS_CAPTION | WS_SYSMENU;
      exStyle |= WS_EX_TOOLWINDOW;
      break;
    case TFormBorderStyle::bsSizeToolWin:
      style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
      exStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  if (borderStyle_ != TFormBorderStyle::bsToolWindow && borderStyle_ != TFormBorderStyle::bsSizeToolWin)
    exStyle |= WS_EX_APPWINDOW;
  if (!systemButtons_) style &= ~(WS_SYSMENU | WS_MAXIMIZEBOX);
  SetStyle(style, exStyle);
}

void TForm::SetSystemButtons(bool value) {
  systemButtons_ = value;
  ApplyStyle();
}

void TForm::SetBorderWidth(int width) {
  borderWidth_ = width < 0 ? 0 : width;
  if (HandleAllocated()) {
    PlaceClient();
    ::InvalidateRect(Handle(), nullptr, FALSE);
  }
}

// With a border of 4, a client area of 300 x 200 puts the control at 4,4 with 292 x 192. A form
// smaller than its two margins gives a negative size, which is cut to 0.
void TForm::PlaceClient() {
  RECT rc{};
  ::GetClientRect(Handle(), &rc);
  const int w = rc.right - 2 * borderWidth_, h = rc.bottom - 2 * borderWidth_;
  client_->SetBounds(borderWidth_, borderWidth_, w > 0 ? w : 0, h > 0 ? h : 0);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  ApplyStyle();
}

void TForm::SetStayOnTop(bool value) {
  stayOnTop_ = value;
  if (!HandleAllocated()) {
    ApplyStyle();  // the window is made topmost
    return;
  }
  // A made window only changes its place in the z-order.
  ::SetWindowPos(Handle(), value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::SetIcons(HICON big, HICON small) {
  ::SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void TForm::FillCreateParams(CreateParams& params) {
  WindowBase::FillCreateParams(params);
  params.className = L"TwForm";
}

TCanvas& TForm::Canvas() {
  // The pair is made on first use and kept until WM_DESTROY, so a window made anew gets a new DC.
  if (!canvas_) {
    canvasDC_ = std::make_unique<fw::ClientDC>(client_->Handle());
    canvas_ = std::make_unique<TCanvas>(canvasDC_->Get());
  }
  return *canvas_;
}

void TForm::Release() {
  if (HandleAllocated()) ::PostMessageW(Handle(), fw::CM_RELEASE, 0, 0);
}

// Acts on the first show only, so a form the user has moved stays there when shown again. For
// poMainFormCenter a main form at 100 and 800 wide puts a form of 300 at 100 + 250 = 350. Without
// a main form that has a window, or when this is the main form, the screen is used.
void TForm::ApplyPosition() {
  if (positioned_) return;
  positioned_ = true;
  if (Position == TPosition::poScreenCenter) {
    CenterOnScreen();
  } else if (Position == TPosition::poMainFormCenter) {
    TForm* main = Application().MainForm();
    if (!main || main == this || !main->HandleAllocated()) {
      CenterOnScreen();
    } else {
      SetBounds(main->Left() + (main->Width() - Width()) / 2, main->Top() + (main->Height() - Height()) / 2, Width(),
                Height());
    }
  }
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(*this, canClose);
  return canClose;
}

void TForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(*this, action);
}

// Any action but caNone counts as agreement: caFree and caMinimize are not carried out here,
// because ShowModal hides the form itself.
bool TForm::CloseModal() {
  if (!CloseQuery()) return false;
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  return action != TCloseAction::caNone;
}

// True means the key is used up, and the loop then neither translates nor dispatches it.
bool TForm::HandleModalKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || (msg.wParam != VK_ESCAPE && msg.wParam != VK_RETURN)) return false;
  if (msg.hwnd != Handle() && !::IsChild(Handle(), msg.hwnd)) return false;
  // A combo box showing its list takes Esc and Enter itself. The focus is
  // on the combo box (a drop-down list) or on the edit inside it.
  HWND focus = ::GetFocus();
  for (HWND w : {focus, focus ? ::GetParent(focus) : nullptr}) {
    wchar_t cls[32] = {};
    if (w && ::GetClassNameW(w, cls, 32) && std::wstring_view(cls) == L"ComboBox" &&
        ::SendMessageW(w, CB_GETDROPPEDSTATE, 0, 0))
      return false;
  }
  // A key that ends the dialog never reaches a control, so the preview has to run here. A handled
  // key is swallowed and leaves ModalResult alone.
  if (KeyPreview) {
    TKeyEvent e;
    e.key = static_cast<WORD>(msg.wParam);
    e.shift = KeyboardShiftState();
    if (!fw::Fire(OnKeyDown, *this, e)) return true;
  }
  // With the default settings Esc gives mrCancel, while Enter gives mrNone and goes on to the
  // focused control.
  const TModalResult result = msg.wParam == VK_ESCAPE ? CancelModalResult : DefaultModalResult;
  if (result == mrNone) return false;
  ModalResult = result;
  return true;
}

// Disables the thread's other windows, pumps messages until a result is accepted, then undoes
// both. The window is made first so that the search can leave it out.
TModalResult TForm::ShowModal() {
  if (modal_) throw Exception(L"Cannot make a visible window modal");
  HWND self = Handle();
  ModalResult = mrNone;
  // Every other enabled top-level window of this thread waits for us.
  std::vector<HWND> disabled;
  std::pair<HWND, std::vector<HWND>*> search(self, &disabled);
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND wnd, LPARAM param) -> BOOL {
        auto* list = reinterpret_cast<std::pair<HWND, std::vector<HWND>*>*>(param);
        // Windows already disabled are not listed, so they stay disabled afterwards. If form A is
        // modal over the main form and opens B, B's list holds A but not the main form, which must
        // wait until A ends.
        if (wnd != list->first && ::IsWindowVisible(wnd) && ::IsWindowEnabled(wnd)) list->second->push_back(wnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  for (HWND w : disabled) ::EnableWindow(w, FALSE);
  // Set before Show, so that a Close() called in OnShow already takes the modal path of WM_CLOSE.
  modal_ = true;
  Show();
  ::SetActiveWindow(self);
  bool quit = false;
  for (;;) {
    // Checked before waiting, so a result set in OnShow or by the last message takes effect
    // without another message arriving. When the close is refused the result is cleared and the
    // loop goes on.
    if (ModalResult != mrNone) {
      if (CloseModal()) break;
      ModalResult = mrNone;
    }
    if (!HandleAllocated()) {
      ModalResult = mrCancel;
      break;
    }
    MSG msg;
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    // 0 is WM_QUIT, whose wParam holds the exit code; -1 is a failed call. Both end the loop as a
    // cancel.
    if (got == 0 || got == -1) {
      // Keep the quit request for the loop above us.
      quit = got == 0;
      if (quit) Application().NoteQuit(static_cast<int>(msg.wParam));
      ModalResult = mrCancel;
      break;
    }
    if (HandleModalKey(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    fw::RunPumpHooks();
  }
  modal_ = false;
  // The others are enabled before this form is hidden; otherwise the system would find no enabled
  // window of ours to activate and could bring another program forward. Some may have been
  // destroyed meanwhile, hence IsWindow.
  for (HWND w : disabled)
    if (::IsWindow(w)) ::EnableWindow(w, TRUE);
  if (HandleAllocated()) Hide();
  // GetMessage took WM_QUIT off the queue, so it is posted again for the outer loop to end as
  // well.
  if (quit) ::PostQuitMessage(Application().ExitCode());
  return ModalResult;
}

// InheritedProc calls WndProc directly, so a hook that asks for the form's own answer does not run
// into itself.
LRESULT TForm::Dispatch(UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT hooked = 0; RunWindowProcHook(WindowProcHook, msg, wp, lp, hooked)) return hooked;
  return WndProc(msg, wp, lp);
}

LRESULT TForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      const LRESULT r = WindowBase::WndProc(msg, wp, lp);
      // The client is placed before its window is made, and OnCreate comes last so that the
      // handler finds both windows.
      PlaceClient();
      client_->Handle();
      if (OnCreate) OnCreate(*this);
      return r;
    }
    case WM_SIZE: PlaceClient(); break;
    case WM_SHOWWINDOW:
      if (wp) {
        // WM_SHOWWINDOW arrives before the window appears, so the move to its position is not
        // seen.
        ApplyPosition();
        if (OnShow) fw::Guarded([&] { OnShow(*this); });
      }
      break;
    case WM_CLOSE: {
      if (modal_) {
        // The modal loop runs the close query once it sees the result.
        ModalResult = mrCancel;
        return 0;
      }
      if (!CloseQuery()) return 0;
      TCloseAction action = TCloseAction::caHide;
      DoClose(action);
      if (action == TCloseAction::caNone) return 0;
      // Read before the action, because caFree runs OnDestroy, which could change the main form.
      const bool isMain = Application().MainForm() == this;
      switch (action) {
        case TCloseAction::caHide: Hide(); break;
        case TCloseAction::caMinimize: ::ShowWindow(Handle(), SW_MINIMIZE); break;
        // Destroys the window only; the TForm object lives on until its owner or CM_RELEASE
        // deletes it.
        case TCloseAction::caFree: DestroyHandle(); break;
        case TCloseAction::caNone: break;
      }
      // Closing the main form ends the application, whatever it did.
      if (isMain) Application().Terminate();
      return 0;
    }
    case WM_ERASEBKGND: return 1;  // the client control covers everything
    case WM_PAINT: {
      // What is invalidated on the form is painted by the client control
      // that covers it.
      RECT dirty{};
      // Has to come before BeginPaint or ValidateRect, which both empty the update region. One of
      // the two must run, or WM_PAINT would keep coming back.
      const bool any = ::GetUpdateRect(Handle(), &dirty, FALSE);
      if (borderWidth_ > 0) {
        // The margin is ours; the client control is clipped out of it.
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(Handle(), &ps);
        RECT rc{};
        ::GetClientRect(Handle(), &rc);
        // The whole client area can be filled because WS_CLIPCHILDREN, set in ApplyStyle, keeps
        // the brush off the client control.
        fw::BrushHandle brush(::CreateSolidBrush(ColorToRGB(Color())));
        ::FillRect(dc, &rc, brush.Get());
        ::EndPaint(Handle(), &ps);
      } else {
        ::ValidateRect(Handle(), nullptr);
      }
      if (any && client_->HandleAllocated())
        ::RedrawWindow(client_->Handle(), &dirty, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      return 0;
    }
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // Owner-drawn items of the form's menus measure and draw themselves
      // (TMenuItem's OnMeasureItem and OnAdvancedDrawItem).
      if (mis->CtlType == ODT_MENU && TMenuItem::HandleMeasureItem(*mis)) return TRUE;
      break;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (dis->CtlType == ODT_MENU && TMenuItem::HandleDrawItem(*dis)) return TRUE;
      break;
    }
    // The destructor also destroys the window, so nothing of the form may be touched after this;
    // hence the return at once.
    case fw::CM_RELEASE: delete this; return 0;
    // Reached through caFree as well as the destructor. The DC is given back while the client's
    // window still exists.
    case WM_DESTROY:
      canvas_.reset();
      canvasDC_.reset();
      if (OnDestroy) OnDestroy(*this);
      break;
  }
  return WindowBase::WndProc(msg, wp, lp);
}
