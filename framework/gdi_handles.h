#pragma once
// The scopes of drawing: a selection into a DC undone by a guard, a window
// DC given back, and BeginPaint/EndPaint as a pair, so no early return can
// leave a DC holding a deleted object. The owned GDI objects themselves are
// fw::UniqueHandle kinds of handles.h, included here for the drawing code.
#include <windows.h>

#include "framework/handles.h"

namespace fw {

// Selects an object into a DC for the guard's lifetime and puts the previous
// one back, so the object can be deleted afterwards.
class SelectGuard {
 public:
  SelectGuard(HDC dc, HGDIOBJ obj) noexcept : dc_(dc), old_(obj ? ::SelectObject(dc, obj) : nullptr) {}
  ~SelectGuard() {
    if (old_ != nullptr && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
  }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A DC of the screen or of a window, from GetDC, given back on release.
class ClientDC {
 public:
  explicit ClientDC(HWND wnd = nullptr) noexcept : wnd_(wnd), dc_(::GetDC(wnd)) {}
  ~ClientDC() {
    if (dc_) ::ReleaseDC(wnd_, dc_);
  }
  ClientDC(const ClientDC&) = delete;
  ClientDC& operator=(const ClientDC&) = delete;
  HDC Get() const noexcept { return dc_; }

 private:
  HWND wnd_;
  HDC dc_;
};

// BeginPaint/EndPaint as a pair.
class PaintScope {
 public:
  explicit PaintScope(HWND wnd) noexcept : wnd_(wnd) { dc_ = ::BeginPaint(wnd, &ps_); }
  ~PaintScope() { ::EndPaint(wnd_, &ps_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC Get() const noexcept { return dc_; }
  const RECT& Area() const noexcept { return ps_.rcPaint; }

 private:
  HWND wnd_;
  PAINTSTRUCT ps_{};
  HDC dc_ = nullptr;
};

// A 32-bit top-down DIB section of the size, its pixels at *Bits (BGRA,
// rows from the top); nullptr when the system gives none.
inline HBITMAP CreateDib32(HDC dc, int width, int height, void** bits) noexcept {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  *bits = nullptr;
  return ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

}  // namespace fw
