#pragma once
// Owning wrappers for the GDI and USER objects of the drawing and menu
// classes: pens, brushes, fonts, bitmaps, regions, memory DCs, icons, menus
// and image lists. Each releases its handle exactly once, moves but never
// copies, and a selection into a DC is undone by a guard, so no early return
// can leak a handle or leave a DC holding a deleted object.
#include <windows.h>
#include <commctrl.h>

#include <utility>

namespace fw {

template <typename T, typename Traits>
class GdiOwned {
 public:
  GdiOwned() noexcept = default;
  explicit GdiOwned(T h) noexcept : h_(h) {}
  ~GdiOwned() { Reset(); }
  GdiOwned(GdiOwned&& o) noexcept : h_(o.Release()) {}
  GdiOwned& operator=(GdiOwned&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  GdiOwned(const GdiOwned&) = delete;
  GdiOwned& operator=(const GdiOwned&) = delete;

  T Get() const noexcept { return h_; }
  explicit operator bool() const noexcept { return h_ != nullptr; }
  T Release() noexcept { return std::exchange(h_, nullptr); }
  void Reset(T h = nullptr) noexcept {
    T old = std::exchange(h_, h);
    if (old != nullptr) Traits::Close(old);
  }

 private:
  T h_ = nullptr;
};

struct DeleteObjectTraits {
  static void Close(HGDIOBJ h) noexcept { ::DeleteObject(h); }
};
using PenHandle = GdiOwned<HPEN, DeleteObjectTraits>;
using BrushHandle = GdiOwned<HBRUSH, DeleteObjectTraits>;
using FontHandle = GdiOwned<HFONT, DeleteObjectTraits>;
using BitmapHandle = GdiOwned<HBITMAP, DeleteObjectTraits>;
using RegionHandle = GdiOwned<HRGN, DeleteObjectTraits>;
using PaletteHandle = GdiOwned<HPALETTE, DeleteObjectTraits>;

struct DeleteDCTraits {
  static void Close(HDC h) noexcept { ::DeleteDC(h); }
};
using MemDCHandle = GdiOwned<HDC, DeleteDCTraits>;

struct DestroyIconTraits {
  static void Close(HICON h) noexcept { ::DestroyIcon(h); }
};
using IconHandle = GdiOwned<HICON, DestroyIconTraits>;

struct DestroyMenuTraits {
  static void Close(HMENU h) noexcept { ::DestroyMenu(h); }
};
using MenuHandle = GdiOwned<HMENU, DestroyMenuTraits>;

struct DestroyImageListTraits {
  static void Close(HIMAGELIST h) noexcept { ::ImageList_Destroy(h); }
};
using ImageListHandle = GdiOwned<HIMAGELIST, DestroyImageListTraits>;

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

}  // namespace fw
