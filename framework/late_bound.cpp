#include "framework/late_bound.h"

namespace fw {

namespace {

// shell32 and kernel32 are in every process of ours (the framework imports
// shell32), so they are looked up, never loaded or freed here.
template <typename Fn>
void Find(Fn& slot, const wchar_t* module, const char* name) {
  HMODULE m = ::GetModuleHandleW(module);
  slot = m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m, name))) : nullptr;
}

LateBoundFunctions LookUp() {
  LateBoundFunctions f;
  Find(f.SHGetImageList, L"shell32.dll", MAKEINTRESOURCEA(727));
  Find(f.wine_get_unix_file_name, L"kernel32.dll", "wine_get_unix_file_name");
  // Not imported by anything of ours, so it is loaded here, once, and never
  // freed: the entries must stay valid for the process.
  if (::LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    Find(f.IsThemeActive, L"uxtheme.dll", "IsThemeActive");
    Find(f.IsAppThemed, L"uxtheme.dll", "IsAppThemed");
    Find(f.OpenThemeData, L"uxtheme.dll", "OpenThemeData");
    Find(f.CloseThemeData, L"uxtheme.dll", "CloseThemeData");
    Find(f.DrawThemeBackground, L"uxtheme.dll", "DrawThemeBackground");
    Find(f.GetThemePartSize, L"uxtheme.dll", "GetThemePartSize");
    Find(f.SetWindowTheme, L"uxtheme.dll", "SetWindowTheme");
  }
  return f;
}

}  // namespace

const LateBoundFunctions& LateBound() {
  static const LateBoundFunctions table = LookUp();
  return table;
}

}  // namespace fw
