/*
 * Turns a readable filter text into the form the system dialog needs, shows the dialog and returns
 * the chosen path, or an empty string when it gives none.
 */
#include "uninstall/forms/open_file_dialog.h"

#include <algorithm>
#include <commdlg.h>
#include <iterator>

namespace uninstall {

std::wstring AskOpenFile(HWND owner, const std::wstring& filter, int filterIndex, const std::wstring& initialDir) {
  std::wstring pairs = filter;
  // "Text|*.txt" becomes "Text", null, "*.txt", null, null: the empty string marks the list's end.
  std::replace(pairs.begin(), pairs.end(), L'|', L'\0');
  pairs.append(2, L'\0');
  wchar_t file[32768] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = pairs.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(filterIndex);
  ofn.lpstrFile = file;
  ofn.nMaxFile = static_cast<DWORD>(std::size(file));
  ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  return ::GetOpenFileNameW(&ofn) ? std::wstring(file) : std::wstring();
}

}  // namespace uninstall
