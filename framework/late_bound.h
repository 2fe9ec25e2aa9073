#pragma once
// The one table of functions found at run time instead of through the
// import table: those that only some systems export, or export only by
// ordinal, or that only Wine has. The framework and the code above it add
// their entries here rather than calling GetProcAddress, so what a system
// may lack is visible in one place and each caller only tests its entry
// for null.
#include <windows.h>

namespace fw {

// A visual-styles theme handle as uxtheme hands it out.
using ThemeHandle = HANDLE;

struct LateBoundFunctions {
  // shell32 #727: older systems export it by ordinal only. Null: no extra
  // large system image list.
  HRESULT(WINAPI* SHGetImageList)(int list, REFIID iid, void** object) = nullptr;
  // Wine's kernel32 only: the Unix path of a Windows path, UTF-8, in memory
  // of the process heap (HeapFree). Null: not running under Wine.
  char*(CDECL* wine_get_unix_file_name)(LPCWSTR path) = nullptr;

  // uxtheme (visual styles). The module is loaded on first use and kept for
  // the process; every entry is null where it is missing, and callers then
  // draw their classic look.
  BOOL(WINAPI* IsThemeActive)() = nullptr;
  BOOL(WINAPI* IsAppThemed)() = nullptr;
  ThemeHandle(WINAPI* OpenThemeData)(HWND wnd, LPCWSTR classList) = nullptr;
  HRESULT(WINAPI* CloseThemeData)(ThemeHandle theme) = nullptr;
  HRESULT(WINAPI* DrawThemeBackground)(ThemeHandle theme, HDC dc, int part, int state, const RECT* rect,
                                       const RECT* clip) = nullptr;
  // size: 0 minimum, 1 true, 2 drawn size; out is a SIZE.
  HRESULT(WINAPI* GetThemePartSize)(ThemeHandle theme, HDC dc, int part, int state, const RECT* rect, int size,
                                    SIZE* out) = nullptr;
  HRESULT(WINAPI* SetWindowTheme)(HWND wnd, LPCWSTR subAppName, LPCWSTR subIdList) = nullptr;
};

// Looked up once, on first use, from any thread.
const LateBoundFunctions& LateBound();

}  // namespace fw
