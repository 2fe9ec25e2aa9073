#include "ui/vista_probe.h"

#include <windows.h>

namespace ui {

bool IsVistaOrLater() {
  HMODULE kernel = ::GetModuleHandleW(L"kernel32");
  return kernel && ::GetProcAddress(kernel, "GetLocaleInfoEx") != nullptr;
}

}  // namespace ui
