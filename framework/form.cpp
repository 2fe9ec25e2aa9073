#include "framework/form.h"

#include "framework/application.h"

namespace fw {

void WindowBase::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (HandleAllocated()) ::SetWindowTextW(Handle(), caption_.c_str());
}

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

void WindowBase::SetClientSize(int width, int height) {
  RECT rc{0, 0, width, height};
  ::AdjustWindowRectEx(&rc, style_, FALSE, exStyle_);
  const int left = haveBounds_ ? bounds_.left : 0, top = haveBounds_ ? bounds_.top : 0;
  SetBounds(left, top, rc.right - rc.left, rc.bottom - rc.top);
}

void WindowBase::CenterOnScreen() {
  RECT work{};
  HMONITOR mon = ::MonitorFromWindow(HandleAllocated() ? Handle() : nullptr, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{sizeof(mi), {}, {}, 0};
  if (mon && ::GetMonitorInfoW(mon, &mi)) {
    work = mi.rcWork;
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  }
  const int w = haveBounds_ ? Width() : 640, h = haveBounds_ ? Height() : 480;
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

void WindowBase::SetStyle(DWORD style, DWORD exStyle) {
  style_ = style;
  exStyle_ = exStyle;
  if (HandleAllocated()) {
    ::SetWindowLongPtrW(Handle(), GWL_STYLE, static_cast<LONG_PTR>(style));
    ::SetWindowLongPtrW(Handle(), GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
    ::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

void WindowBase::FillCreateParams(CreateParams& params) {
  params.className = L"TwWindow";
  params.caption = caption_;
  params.style = style_ & ~WS_VISIBLE;
  params.exStyle = exStyle_;
  if (haveBounds_) {
    params.x = bounds_.left;
    params.y = bounds_.top;
    params.width = Width();
    params.height = Height();
  }
}

LRESULT WindowBase::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_WINDOWPOSCHANGED: {
      RECT rc;
      if (::GetWindowRect(Handle(), &rc)) {
        bounds_ = rc;
        haveBounds_ = true;
      }
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
      if (pos->flags & SWP_SHOWWINDOW) visible_ = true;
      if (pos->flags & SWP_HIDEWINDOW) visible_ = false;
      break;
    }
    case WM_SETTEXT:
      caption_ = lp ? reinterpret_cast<const wchar_t*>(lp) : L"";
      break;
  }
  return HwndBase::WndProc(msg, wp, lp);
}

}  // namespace fw

TForm::TForm() = default;

TForm::~TForm() {
  // The window goes before the members its handlers may touch.
  DestroyHandle();
  if (Application().MainForm() == this) Application().SetMainForm(nullptr);
}

void TForm::Close() {
  if (HandleAllocated()) ::SendMessageW(Handle(), WM_CLOSE, 0, 0);
}

void TForm::FillCreateParams(CreateParams& params) {
  WindowBase::FillCreateParams(params);
  params.className = L"TwForm";
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(*this, canClose);
  return canClose;
}

void TForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(*this, action);
}

LRESULT TForm::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      const LRESULT r = WindowBase::WndProc(msg, wp, lp);
      if (OnCreate) OnCreate(*this);
      return r;
    }
    case WM_CLOSE: {
      if (!CloseQuery()) return 0;
      TCloseAction action = TCloseAction::caHide;
      DoClose(action);
      if (action == TCloseAction::caNone) return 0;
      const bool isMain = Application().MainForm() == this;
      switch (action) {
        case TCloseAction::caHide: Hide(); break;
        case TCloseAction::caMinimize: ::ShowWindow(Handle(), SW_MINIMIZE); break;
        case TCloseAction::caFree: DestroyHandle(); break;
        case TCloseAction::caNone: break;
      }
      // Closing the main form ends the application, whatever it did.
      if (isMain) Application().Terminate();
      return 0;
    }
    case WM_DESTROY:
      if (OnDestroy) OnDestroy(*this);
      break;
    case WM_PAINT:
      if (OnPaint) {
        // EndPaint also when the handler throws: it gives back the display
        // context BeginPaint took and shows the caret again.
        struct Paint {
          HWND wnd;
          PAINTSTRUCT ps;
          explicit Paint(HWND w) : wnd(w) { ::BeginPaint(wnd, &ps); }
          ~Paint() { ::EndPaint(wnd, &ps); }
        } paint(Handle());
        TPaintEvent event{paint.ps.hdc, paint.ps.rcPaint};
        OnPaint(*this, event);
        if (!event.handled) {
          ::DefWindowProcW(Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(paint.ps.hdc), PRF_CLIENT);
        }
        return 0;
      }
      break;
  }
  return WindowBase::WndProc(msg, wp, lp);
}
