/*
 * Turns typed text into a canonical path and hands it to EstablishLongForm together with a lister
 * that reads the real folders. Text with a "\\?\" or "\\.\" prefix goes straight to CanonicalPath,
 * other text through GetFullPathNameW first. The lister reports folder entries and whether a path
 * may exist.
 */
#include "guard/win32/long_form_win32.h"

#include <windows.h>

#include "base/path_text.h"
#include "framework/handles.h"
#include "shell/helpers/path_canon.h"
using namespace shell;

namespace guard {

bool TNameListerWin32::ListNames(const std::wstring& folder, std::vector<TFolderName>& names) {
  const std::wstring search = AddLongPathPrefix(base::JoinPath(folder, L"*"));
  WIN32_FIND_DATAW data{};
  // The standard level: the basic one leaves out the 8.3 alias.
  fw::FindHandle find(::FindFirstFileExW(search.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0));
  if (!find) return ::GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty root has not even "."
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back({name, data.cAlternateFileName});
  } while (::FindNextFileW(find.Get(), &data));
  // FindNextFileW returns false on an error too, and a listing cut short must not pass for a full
  // one.
  return ::GetLastError() == ERROR_NO_MORE_FILES;
}

bool TNameListerWin32::MayExist(const std::wstring& path) {
  if (::GetFileAttributesW(AddLongPathPrefix(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD e = ::GetLastError();
  // These errors say that nothing is there; another, such as ERROR_ACCESS_DENIED, leaves the
  // question open and counts as may exist.
  return e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND && e != ERROR_INVALID_NAME && e != ERROR_BAD_NETPATH &&
         e != ERROR_BAD_NET_NAME;
}

std::wstring FullLongPathOf(const std::wstring& typed, std::wstring& why) {
  why.clear();
  // c_str() below ends at the first NUL, so text holding one would be resolved as a shorter path.
  if (typed.empty() || typed.find(L'\0') != std::wstring::npos) {
    why = L"it is no path";
    return {};
  }
  std::wstring canonical;
  if (typed.size() >= 4 && (typed[0] == L'\\' || typed[0] == L'/') && (typed[1] == L'\\' || typed[1] == L'/') &&
      (typed[2] == L'?' || typed[2] == L'.') && (typed[3] == L'\\' || typed[3] == L'/')) {
    canonical = CanonicalPath(typed);
  } else {
    std::wstring full(32768, L'\0');
    const DWORD n = ::GetFullPathNameW(typed.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // On success n leaves out the terminating NUL; for a buffer too small it is the size needed,
    // which is not below full.size().
    if (n != 0 && n < full.size()) canonical = CanonicalPath(std::wstring_view(full.data(), n));
  }
  if (canonical.empty()) {
    why = L"it is no path";
    return {};
  }
  TNameListerWin32 lister;
  return EstablishLongForm(lister, canonical, why);
}

std::wstring LongFormOfPath(const std::wstring& path) {
  std::wstring why;
  return FullLongPathOf(path, why);
}

}  // namespace guard
