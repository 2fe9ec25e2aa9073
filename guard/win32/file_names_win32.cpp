/*
 * Lists the hard-link names of one file by stepping through the system's name enumeration and
 * putting the drive back on each result. The path is made canonical first, since its drive letter
 * completes the names. A failure along the way leaves the list empty, so a caller gets the whole
 * listing or none.
 */
#include "guard/win32/file_names_win32.h"

#include <windows.h>

#include "framework/late_bound.h"
#include "shell/helpers/path_canon.h"
using namespace shell;

namespace guard {

bool ListFileNames(const std::wstring& path, std::vector<std::wstring>& names) {
  names.clear();
  // Wine's FindFirstFileNameW is a stub that ends the process.
  if (fw::LateBound().wine_get_unix_file_name) return false;
  const std::wstring api = ApiPathOf(path);
  const std::wstring canonical = api.empty() ? std::wstring() : CanonicalPath(api);
  // The names come without their drive: "\Windows\notepad.exe".
  if (canonical.size() < 3 || canonical[1] != L':') return false;
  const std::wstring drive = canonical.substr(0, 2);
  std::vector<wchar_t> buffer(1024);
  struct FindNames {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~FindNames() {
      if (h != INVALID_HANDLE_VALUE) ::FindClose(h);
    }
  } find;
  // On ERROR_MORE_DATA the call has put the needed size in length, so the buffer grows and the
  // same name is asked for once more: 1500 against 1024 characters resizes to 1500.
  auto fetch = [&](bool first) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      DWORD length = static_cast<DWORD>(buffer.size());
      const bool ok =
          first ? (find.h = ::FindFirstFileNameW(api.c_str(), 0, &length, buffer.data())) != INVALID_HANDLE_VALUE
                : ::FindNextFileNameW(find.h, &length, buffer.data()) != FALSE;
      if (ok) return true;
      if (::GetLastError() != ERROR_MORE_DATA || length <= buffer.size()) return false;
      buffer.resize(length);
    }
    return false;
  };
  if (!fetch(true)) return false;
  do {
    const std::wstring name = CanonicalPath(drive + buffer.data());
    if (name.empty()) {
      names.clear();
      return false;
    }
    names.push_back(name);
  } while (fetch(false));
  // A failed fetch also ends the loop; ERROR_HANDLE_EOF tells that the last name was reached.
  if (::GetLastError() != ERROR_HANDLE_EOF) {
    names.clear();
    return false;
  }
  return true;
}

}  // namespace guard
