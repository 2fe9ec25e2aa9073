#pragma once
// The one owning wrapper for every Win32 handle the program keeps: kernel
// objects, searches, registry keys, modules, services, GDI objects, memory
// DCs, icons, menus and image lists. Each releases its handle exactly once,
// moves but never copies, and treats every "no handle" value of its kind as
// empty, so that no code path needs a manual CloseHandle, RegCloseKey or
// DeleteObject. A kind differs only in its traits: the empty value, what
// counts as valid, and how it is closed.
#include <windows.h>
#include <commctrl.h>
#include <utility>

namespace fw {

template <typename T, typename Traits>
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(T h) noexcept : h_(h) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& o) noexcept : h_(o.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  T Get() const noexcept { return h_; }
  bool Valid() const noexcept { return Traits::Valid(h_); }
  explicit operator bool() const noexcept { return Valid(); }
  T Release() noexcept { return std::exchange(h_, Traits::Empty()); }
  void Reset(T h = Traits::Empty()) noexcept {
    T old = std::exchange(h_, h);
    if (Traits::Valid(old)) Traits::Close(old);
  }
  // For an API that hands the handle back through an out-parameter
  // (RegOpenKeyExW(..., key.Put())): what was held is closed first.
  T* Put() noexcept {
    Reset();
    return &h_;
  }

 private:
  T h_ = Traits::Empty();
};

// Kinds whose only "no handle" value is null.
template <typename T, auto CloseFn>
struct NullEmptyTraits {
  static T Empty() noexcept { return nullptr; }
  static bool Valid(T h) noexcept { return h != nullptr; }
  static void Close(T h) noexcept { CloseFn(h); }
};

// Kernel objects: files, processes, threads, events, mutexes. CreateFile
// fails with INVALID_HANDLE_VALUE, the others with NULL: both count as empty.
struct KernelHandleTraits {
  static HANDLE Empty() noexcept { return nullptr; }
  static bool Valid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) noexcept { ::CloseHandle(h); }
};
using Handle = UniqueHandle<HANDLE, KernelHandleTraits>;

struct FindHandleTraits {
  static HANDLE Empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool Valid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) noexcept { ::FindClose(h); }
};
using FindHandle = UniqueHandle<HANDLE, FindHandleTraits>;

// The predefined roots (HKEY_CURRENT_USER...) are the system's, not ours:
// a key variable may hold one where a path is empty, and it is never
// closed. They are the sign-extended values 0x80000000 to 0x800000FF.
inline bool IsPredefinedKey(HKEY key) noexcept {
  const auto v = reinterpret_cast<uintptr_t>(key);
  const auto first = reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT);
  return v >= first && v <= first + 0xFF;
}
struct RegKeyTraits {
  static HKEY Empty() noexcept { return nullptr; }
  static bool Valid(HKEY h) noexcept { return h != nullptr; }
  static void Close(HKEY h) noexcept {
    if (!IsPredefinedKey(h)) ::RegCloseKey(h);
  }
};
using RegKey = UniqueHandle<HKEY, RegKeyTraits>;

using Library = UniqueHandle<HMODULE, NullEmptyTraits<HMODULE, ::FreeLibrary>>;
using ServiceHandle = UniqueHandle<SC_HANDLE, NullEmptyTraits<SC_HANDLE, ::CloseServiceHandle>>;

// GDI and USER objects of the drawing and menu classes.
using PenHandle = UniqueHandle<HPEN, NullEmptyTraits<HPEN, ::DeleteObject>>;
using BrushHandle = UniqueHandle<HBRUSH, NullEmptyTraits<HBRUSH, ::DeleteObject>>;
using FontHandle = UniqueHandle<HFONT, NullEmptyTraits<HFONT, ::DeleteObject>>;
using BitmapHandle = UniqueHandle<HBITMAP, NullEmptyTraits<HBITMAP, ::DeleteObject>>;
using RegionHandle = UniqueHandle<HRGN, NullEmptyTraits<HRGN, ::DeleteObject>>;
using PaletteHandle = UniqueHandle<HPALETTE, NullEmptyTraits<HPALETTE, ::DeleteObject>>;
using MemDCHandle = UniqueHandle<HDC, NullEmptyTraits<HDC, ::DeleteDC>>;
using IconHandle = UniqueHandle<HICON, NullEmptyTraits<HICON, ::DestroyIcon>>;
using MenuHandle = UniqueHandle<HMENU, NullEmptyTraits<HMENU, ::DestroyMenu>>;
using ImageListHandle = UniqueHandle<HIMAGELIST, NullEmptyTraits<HIMAGELIST, ::ImageList_Destroy>>;

}  // namespace fw
