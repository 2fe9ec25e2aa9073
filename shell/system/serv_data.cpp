/*
 * Turns stored service values into the texts the service list shows and a service's image path
 * into a Win32 path. Values without a mapping still give a result: an unlisted column shows the
 * display name, an unlisted start type "(Unknown)", and other accounts or paths come back
 * unchanged.
 */
#include "shell/system/serv_data.h"

#include "base/text.h"
using namespace base;

namespace shell {

std::wstring ServiceColumnText(const tAG_ServData& s, int column) {
  switch (column) {
    case 1: return s.ServiceName;
    case 2: return s.Description;
    case 3: return StartTypeText(s.Start);
    case 4: return s.User;
    default: return s.DisplayName;
  }
}

std::wstring StartTypeText(int32_t start) {
  switch (start) {
    case 0: return L"Boot";
    case 1: return L"System";
    case 2: return L"Auto";
    case 3: return L"Manual";
    case 4: return L"Disabled";
    default: return L"(Unknown)";
  }
}

std::wstring ServiceAccountText(std::wstring_view objectName) {
  if (AsciiSameText(objectName, L"NT AUTHORITY\\LocalService")) return L"Local Service";
  if (AsciiSameText(objectName, L"LocalSystem")) return L"Local System";
  if (AsciiSameText(objectName, L"NT AUTHORITY\\NetworkService")) return L"Network Service";
  return std::wstring(objectName);
}

namespace {

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  // The size test keeps a text shorter than the prefix from being compared at all.
  return text.size() >= prefix.size() && AsciiSameText(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::wstring ServiceImageToWin32Path(std::wstring_view imagePath, std::wstring_view windowsFolder) {
  std::wstring_view path = imagePath;
  if (path.starts_with(L"\\??\\")) return std::wstring(path.substr(4));
  // Cutting 11 characters leaves the backslash after "SystemRoot" in place, so with "C:\Windows"
  // the path "\SystemRoot\a.sys" becomes "C:\Windows\a.sys". The folder must come without a
  // trailing backslash.
  if (StartsWithNoCase(path, L"\\SystemRoot\\")) return std::wstring(windowsFolder) + std::wstring(path.substr(11));
  // Kernel drivers name their file relative to the Windows folder.
  if (StartsWithNoCase(path, L"System32\\") || StartsWithNoCase(path, L"SysWOW64\\"))
    return std::wstring(windowsFolder) + L"\\" + std::wstring(path);
  return std::wstring(path);
}

}  // namespace shell
