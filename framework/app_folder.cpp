#include "framework/app_folder.h"

#include <vector>

#include "base/exception.h"
#include "base/path_text.h"
using namespace base;

namespace fw {

std::wstring ModuleFileName(HMODULE module) {
  // The call truncates silently when the buffer is short (it then fills it
  // completely), so grow until the name fits with room to spare.
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(module, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) throw Exception(L"Cannot read the module file name");
    if (n < buf.size() - 1) return std::wstring(buf.data(), n);
    if (buf.size() >= 65536) throw Exception(L"Module file name too long");
    buf.resize(buf.size() * 2);
  }
}

HICON ApplicationIcon() { return ::LoadIconW(::GetModuleHandleW(nullptr), L"MAINICON"); }

}  // namespace fw

std::wstring AppFolder() { return ExtractFilePath(fw::ModuleFileName(nullptr)); }
