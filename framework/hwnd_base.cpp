#include "framework/hwnd_base.h"

#include <set>

#include "base/exception.h"
#include "framework/exception_barrier.h"

namespace fw {
HwndBase::~HwndBase() { DestroyHandle(); }

HWND HwndBase::Handle() {
  if (!wnd_) CreateHandle();
  return wnd_;
}

HwndBase* HwndBase::FromHandle(HWND wnd) {
  if (!wnd) return nullptr;
  // Only windows of our classes carry the object in GWLP_USERDATA.
  wchar_t cls[64];
  if (!::GetClassNameW(wnd, cls, 64) || std::wstring_view(cls).rfind(L"Tw", 0) != 0) return nullptr;
  return reinterpret_cast<HwndBase*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

void HwndBase::FillCreateParams(CreateParams& params) { params.className = L"TwWindow"; }

void HwndBase::CreateHandle() {
  CreateParams p;
  FillCreateParams(p);
  HINSTANCE inst = ::GetModuleHandleW(nullptr);
  static std::set<std::wstring> registered;
  if (!registered.count(p.className)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = p.classStyle;
    wc.lpfnWndProc = &HwndBase::StaticProc;
    wc.hInstance = inst;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ::LoadIconW(inst, MAKEINTRESOURCEW(1));
    wc.hbrBackground = p.background;
    wc.lpszClassName = p.className.c_str();
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw Exception(L"Cannot register the window class " + p.className);
    }
    registered.insert(p.className);
  }
  HWND wnd = ::CreateWindowExW(p.exStyle, p.className.c_str(), p.caption.c_str(), p.style, p.x, p.y, p.width,
                               p.height, p.parent, nullptr, inst, this);
  if (!wnd) throw Exception(L"Cannot create a window of class " + p.className);
  wnd_ = wnd;
}

void HwndBase::DestroyHandle() {
  if (wnd_ && ::IsWindow(wnd_)) ::DestroyWindow(wnd_);
  wnd_ = nullptr;
}

LRESULT HwndBase::WndProc(UINT msg, WPARAM wp, LPARAM lp) { return DefaultProc(msg, wp, lp); }

LRESULT HwndBase::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) { return ::DefWindowProcW(wnd_, msg, wp, lp); }

LRESULT CALLBACK HwndBase::StaticProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  HwndBase* self;
  if (msg == WM_NCCREATE) {
    self = static_cast<HwndBase*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->wnd_ = wnd;
    ::SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<HwndBase*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
  }
  if (!self) return ::DefWindowProcW(wnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    const LRESULT r = ::DefWindowProcW(wnd, msg, wp, lp);
    self->wnd_ = nullptr;
    Guarded([&] { self->HandleDestroyed(); });
    return r;
  }
  return Guarded(LRESULT{0}, [&] { return self->WndProc(msg, wp, lp); });
}

}  // namespace fw
