#include "framework/late_bound.h"

namespace fw {

namespace {

// Both modules are in every process of ours (the framework imports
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
  return f;
}

}  // namespace

const LateBoundFunctions& LateBound() {
  static const LateBoundFunctions table = LookUp();
  return table;
}

}  // namespace fw
