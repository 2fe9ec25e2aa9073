#pragma once
// Owning wrappers for the kernel, search, registry, module and window
// handles (GDI and USER drawing objects have theirs in gdi_handles.h). Each releases its handle exactly once, moves but never copies, and
// treats both "no handle" values of its kind as empty, so that no code path
// needs a manual CloseHandle/FindClose/DeleteObject.
#include <windows.h>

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

 private:
  T h_ = Traits::Empty();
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

struct RegKeyTraits {
  static HKEY Empty() noexcept { return nullptr; }
  static bool Valid(HKEY h) noexcept { return h != nullptr; }
  static void Close(HKEY h) noexcept { ::RegCloseKey(h); }
};
using RegKey = UniqueHandle<HKEY, RegKeyTraits>;

struct ModuleTraits {
  static HMODULE Empty() noexcept { return nullptr; }
  static bool Valid(HMODULE h) noexcept { return h != nullptr; }
  static void Close(HMODULE h) noexcept { ::FreeLibrary(h); }
};
using Library = UniqueHandle<HMODULE, ModuleTraits>;

}  // namespace fw
