/*
 * Gives a form one child control that fills its client area, and shows forms modally in a nested
 * message loop. WM_CREATE makes the child's window and WM_SIZE keeps it as large as the form. In
 * the modal loop everything meets in ModalResult: WM_CLOSE, Esc, Enter and the handlers set it,
 * and the loop looks at it before it waits for the next message. CloseModal then agrees, or the
 * result is reset and the loop goes on.
 */
#include "framework/control_form.h"

#include <vector>

#include "framework/application.h"
#include "framework/exception_barrier.h"
#include "framework/menus.h"
#include "framework/messages.h"

namespace fw {

// The form is no TWinControl, so this control has no parent control; its window gets the form's
// window as parent through the create parameters instead.
class ControlForm::ClientHost : public TWinControl {
 public:
  explicit ClientHost(ControlForm& form) : form_(form) {}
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
    if (!HandleAllocated()) TWinControl::CreateHandle();
  }

 private:
  ControlForm& form_;
};

ControlForm::ControlForm() : client_(std::make_unique<ClientHost>(*this)) {
  Screen().AddForm(this);
  // The client is the topmost control, where KeyMessage looks for a preview. The flag and handler
  // are read at each key, so both may be set later.
  client_->KeyPreview = [this](TKeyEvent& e) {
    if (KeyPreview && OnKeyDown) OnKeyDown(*this, e);
  };
}

ControlForm::~ControlForm() {
  Screen().RemoveForm(this);
  // The canvas goes before the DC it draws on.
  canvas_.reset();
  canvasDC_.reset();
  // The window (and the client's child window) go before the members the
  // handlers use.
  DestroyHandle();
  client_.reset();
}

void ControlForm::StyleFor(DWORD& style, DWORD& exStyle) const {
  style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  exStyle = stayOnTop_ ? WS_EX_TOPMOST : 0;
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
  // WS_EX_APPWINDOW puts a window on the task bar; the two tool window styles stay off it.
  if (borderStyle_ != TFormBorderStyle::bsToolWindow && borderStyle_ != TFormBorderStyle::bsSizeToolWin)
    exStyle |= WS_EX_APPWINDOW;
}

void ControlForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  DWORD s, ex;
  StyleFor(s, ex);
  SetStyle(s, ex);
}

void ControlForm::SetStayOnTop(bool value) {
  stayOnTop_ = value;
  DWORD s, ex;
  StyleFor(s, ex);
  SetStyle(s, ex);
  // Changing the style bit alone does not move a window among the topmost ones; SetWindowPos does.
  if (HandleAllocated())
    ::SetWindowPos(Handle(), value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void ControlForm::SetIcons(HICON big, HICON small) {
  ::SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void ControlForm::FillCreateParams(CreateParams& params) {
  TForm::FillCreateParams(params);
  DWORD s, ex;
  StyleFor(s, ex);
  params.style = s;
  params.exStyle = ex;
}

// Made at the first call and kept until WM_DESTROY; asking for it makes the form's window if there
// is none.
TCanvas& ControlForm::Canvas() {
  if (!canvas_) {
    canvasDC_ = std::make_unique<fw::ClientDC>(Handle());
    canvas_ = std::make_unique<TCanvas>(canvasDC_->Get());
  }
  return *canvas_;
}

void ControlForm::Release() {
  // Posted rather than deleted at once, so that a handler of this form can call it and still
  // return into a live object.
  if (HandleAllocated()) ::PostMessageW(Handle(), CM_RELEASE, 0, 0);
}

void ControlForm::ApplyPosition() {
  // Runs for the first showing only; a form the user moved and hid comes back where it was.
  if (positioned_) return;
  positioned_ = true;
  if (Position == TPosition::poScreenCenter) {
    CenterOnScreen();
  } else if (Position == TPosition::poMainFormCenter) {
    TForm* main = Application().MainForm();
    if (!main || main == this || !main->HandleAllocated()) {
      CenterOnScreen();
    } else {
      // With the main form at left 100 and 800 wide, a form 400 wide goes to 100 + (800 - 400) / 2
      // = 300.
      SetBounds(main->Left() + (main->Width() - Width()) / 2, main->Top() + (main->Height() - Height()) / 2, Width(),
                Height());
    }
  }
}

bool ControlForm::CloseModal() {
  if (!CloseQuery()) return false;
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  return action != TCloseAction::caNone;
}

// Returns true when the key is used up; ShowModal then neither translates nor dispatches it.
bool ControlForm::HandleModalKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || (msg.wParam != VK_ESCAPE && msg.wParam != VK_RETURN)) return false;
  if (msg.hwnd != Handle() && !::IsChild(Handle(), msg.hwnd)) return false;
  // A combo box showing its list takes Esc and Enter itself.
  wchar_t cls[32] = {};
  HWND focus = ::GetFocus();
  if (focus && ::GetClassNameW(::GetParent(focus) ? ::GetParent(focus) : focus, cls, 32) &&
      std::wstring_view(cls) == L"ComboBox" && ::SendMessageW(::GetParent(focus), CB_GETDROPPEDSTATE, 0, 0))
    return false;
  if (KeyPreview && OnKeyDown) {
    TKeyEvent e{static_cast<WORD>(msg.wParam), KeyboardShiftState()};
    OnKeyDown(*this, e);
    if (e.key == 0) return true;
  }
  // A result of mrNone lets the key go on to the focused control.
  const TModalResult result = msg.wParam == VK_ESCAPE ? CancelModalResult : DefaultModalResult;
  if (result == mrNone) return false;
  ModalResult = result;
  return true;
}

TModalResult ControlForm::ShowModal() {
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
        // Windows that are disabled already are left out, so they stay disabled afterwards. When
        // modal form A opens modal form B, B disables and later enables A, while the main form
        // stays disabled until A ends.
        if (wnd != list->first && ::IsWindowVisible(wnd) && ::IsWindowEnabled(wnd)) list->second->push_back(wnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  for (HWND w : disabled) ::EnableWindow(w, FALSE);
  modal_ = true;
  Show();
  ::SetActiveWindow(self);
  bool quit = false;
  for (;;) {
    // Looked at before GetMessage, so a result set in OnShow ends the loop without waiting for a
    // message.
    if (ModalResult != mrNone) {
      if (CloseModal()) break;
      ModalResult = mrNone;
    }
    // A handler may have destroyed the window; without this test the loop could wait for a result
    // nobody can give any more.
    if (!HandleAllocated()) {
      ModalResult = mrCancel;
      break;
    }
    MSG msg;
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    // 0 is WM_QUIT and -1 a failure; both end in mrCancel, but only the quit is passed on.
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
    RunPumpHooks();
  }
  modal_ = false;
  // Enabled before the form hides, so that Windows can activate one of them; with all of them
  // disabled, another program's window would come to the front.
  for (HWND w : disabled)
    if (::IsWindow(w)) ::EnableWindow(w, TRUE);
  if (HandleAllocated()) Hide();
  // This loop took WM_QUIT from the queue, so it is posted again for the outer loop to end too.
  if (quit) ::PostQuitMessage(Application().ExitCode());
  return ModalResult;
}

LRESULT ControlForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      // The base handles creation first; the client can be sized and made only afterwards.
      const LRESULT r = TForm::WndProc(msg, wp, lp);
      RECT rc;
      ::GetClientRect(Handle(), &rc);
      client_->SetBounds(0, 0, rc.right, rc.bottom);
      client_->Handle();
      return r;
    }
    case WM_SIZE:
      client_->SetBounds(0, 0, LOWORD(lp), HIWORD(lp));
      break;
    case WM_SHOWWINDOW:
      if (wp) {
        // Placed before OnShow, so the handler sees the final position and may change it.
        ApplyPosition();
        if (OnShow) Guarded([&] { OnShow(*this); });
      }
      break;
    case WM_CLOSE:
      if (modal_) {
        // The modal loop runs the close query once it sees the result.
        ModalResult = mrCancel;
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // the client control covers everything
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      if (mis->CtlType == ODT_MENU) {
        // The form's handler has the first say, then the menu item itself, then the base class.
        if (OnMeasureMenuItem && OnMeasureMenuItem(*mis)) return TRUE;
        if (TMenuItem::HandleMeasureItem(*mis)) return TRUE;
      }
      break;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (dis->CtlType == ODT_MENU) {
        if (OnDrawMenuItem && OnDrawMenuItem(*dis)) return TRUE;
        if (TMenuItem::HandleDrawItem(*dis)) return TRUE;
      }
      break;
    }
    case CM_RELEASE:
      // Nothing may touch a member after this line, hence the direct return.
      delete this;
      return 0;
    case WM_DESTROY:
      // The DC belongs to the window, so it is given back while the window still exists; a later
      // Canvas() makes a new pair.
      canvas_.reset();
      canvasDC_.reset();
      break;
  }
  return TForm::WndProc(msg, wp, lp);
}

}  // namespace fw
