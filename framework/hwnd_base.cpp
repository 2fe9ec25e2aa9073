/*
 * Ties a C++ object to one HWND and brings the window's messages back to it. A window of our own
 * class carries the object in its creation data, and StaticProc attaches it at WM_NCCREATE; a
 * system control is attached and subclassed once it exists. After that StaticProc looks the object
 * up by window property, shows the message to the hint manager if it is one the manager watches,
 * and calls Dispatch. WM_NCDESTROY cuts the tie, after which Handle would create a new window.
 */
#include "framework/hwnd_base.h"

#include <set>

#include "base/exception.h"
#include "framework/app_folder.h"
#include "framework/exception_barrier.h"
#include "framework/hint_manager.h"
using namespace base;

namespace fw {

namespace {

// The property that carries the object on every window of ours. A property
// rather than GWLP_USERDATA: a subclassed system control is free to use
// its own user data, and a window that is not ours never has it.
constexpr wchar_t kObjectProp[] = L"TwWindowObject";

}  // namespace

// The derived parts are already gone here, so messages sent by DestroyWindow reach only this
// class's virtuals. A derived class that must handle its own WM_DESTROY has to call DestroyHandle
// in its own destructor.
HwndBase::~HwndBase() { DestroyHandle(); }

HWND HwndBase::Handle() {
  if (!wnd_) CreateHandle();
  return wnd_;
}

HwndBase* HwndBase::FromHandle(HWND wnd) {
  if (!wnd) return nullptr;
  return static_cast<HwndBase*>(::GetPropW(wnd, kObjectProp));
}

void HwndBase::FillCreateParams(CreateParams& params) { params.className = L"TwWindow"; }

void HwndBase::Attach(HWND wnd) {
  wnd_ = wnd;
  ::SetPropW(wnd, kObjectProp, this);
}

void HwndBase::CreateHandle() {
  CreateParams p;
  FillCreateParams(p);
  HINSTANCE inst = ::GetModuleHandleW(nullptr);
  if (p.systemClass) {
    HWND wnd = ::CreateWindowExW(p.exStyle, p.className.c_str(), p.caption.c_str(), p.style, p.x, p.y, p.width,
                                 p.height, p.parent, nullptr, inst, nullptr);
    if (!wnd) throw Exception(L"Cannot create a window of class " + p.className);
    // The property must be set before the procedure is swapped: without it StaticProc finds no
    // object and sends messages to DefWindowProc instead of the control. Messages sent during
    // creation have already gone to the control's own procedure.
    Attach(wnd);
    superProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HwndBase::StaticProc)));
    return;
  }
  // A class is registered once per name, so the classStyle and background of the first window of
  // that name hold for the later ones too.
  static std::set<std::wstring> registered;
  if (!registered.count(p.className)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = p.classStyle;
    wc.lpfnWndProc = &HwndBase::StaticProc;
    wc.hInstance = inst;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ApplicationIcon();
    wc.hbrBackground = p.background;
    wc.lpszClassName = p.className.c_str();
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw Exception(L"Cannot register the window class " + p.className);
    }
    registered.insert(p.className);
  }
  HWND wnd = ::CreateWindowExW(p.exStyle, p.className.c_str(), p.caption.c_str(), p.style, p.x, p.y, p.width, p.height,
                               p.parent, nullptr, inst, this);
  if (!wnd) throw Exception(L"Cannot create a window of class " + p.className);
  wnd_ = wnd;
}

void HwndBase::DestroyHandle() {
  if (wnd_ && ::IsWindow(wnd_)) ::DestroyWindow(wnd_);
  wnd_ = nullptr;
}

LRESULT HwndBase::WndProc(UINT msg, WPARAM wp, LPARAM lp) { return DefaultProc(msg, wp, lp); }

LRESULT HwndBase::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (superProc_) return ::CallWindowProcW(superProc_, wnd_, msg, wp, lp);
  return ::DefWindowProcW(wnd_, msg, wp, lp);
}

LRESULT CALLBACK HwndBase::StaticProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  HwndBase* self;
  if (msg == WM_NCCREATE && !::GetPropW(wnd, kObjectProp)) {
    // A window of our own class: the object comes with the creation.
    self = static_cast<HwndBase*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    if (self) self->Attach(wnd);
  } else {
    self = static_cast<HwndBase*>(::GetPropW(wnd, kObjectProp));
  }
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
  // attached yet.
  if (!self) return ::DefWindowProcW(wnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    ::RemovePropW(wnd, kObjectProp);
    // DefaultProc needs wnd_ and superProc_, so both are cleared only after it. HandleDestroyed
    // then runs with HandleAllocated already false.
    const LRESULT r = self->DefaultProc(msg, wp, lp);
    self->wnd_ = nullptr;
    self->superProc_ = nullptr;
    Guarded([&] { self->HandleDestroyed(); });
    return r;
  }
  // The hint manager watches the mouse and keys of every window of ours.
  if (THintManager::Watches(msg)) Guarded([&] { HintManager().Observe(*self, msg, wp, lp); });
  return Guarded(LRESULT{0}, [&] { return self->Dispatch(msg, wp, lp); });
}

}  // namespace fw
