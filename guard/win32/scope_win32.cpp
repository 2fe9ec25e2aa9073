/*
 * Turns the text of a folder into a place (its long name and where it finally leads) or a reason
 * why not, and has JudgeScope decide on that place against a deny list.
 */
#include "guard/win32/scope_win32.h"

#include <windows.h>

#include "base/exception.h"
#include "guard/win32/door_win32.h"
#include "guard/win32/long_form_win32.h"
#include "shell/helpers/path_canon.h"
using namespace shell;

namespace guard {

TScopePlace ScopePlaceOf(const std::wstring& folder) {
  TScopePlace p;
  const std::wstring api = ApiPathOf(folder);
  if (api.empty()) {
    p.Why = L"it is no full path";
    return p;
  }
  const std::wstring given = CanonicalPath(api);
  const DWORD attributes = ::GetFileAttributesW(api.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = ::GetLastError();
    // A folder that is not there sets only Missing and leaves Why empty; another error, such as a
    // denied access, becomes a reason.
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
      p.Missing = true;
    else
      p.Why = L"it cannot be read: " + base::SystemErrorText(e);
    return p;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    p.Why = L"it is no folder";
    return p;
  }
  p.Named = given;
  if (given.find(L'~') != std::wstring::npos) {
    // Only a name with a tilde can be an 8.3 alias of another.
    TNameListerWin32 lister;
    std::wstring why;
    p.Named = EstablishLongForm(lister, given, why);
    if (p.Named.empty()) p.Why = L"its long form cannot be established: " + why;
  }
  p.Final = FinalFolderPath(given);
  // The first reason stands: when the long form has already failed, a final path that cannot be
  // read does not replace its explanation.
  if (p.Final.empty() && p.Why.empty()) p.Why = L"where it leads cannot be read";
  return p;
}

TScopeVerdict JudgeScopeFolder(const std::wstring& folder, TScopeKind kind) {
  return JudgeScopeFolder(folder, kind, SystemDenyList());
}

TScopeVerdict JudgeScopeFolder(const std::wstring& folder, TScopeKind kind, const TProtectedTargets& deny) {
  return JudgeScope(deny, kind, ScopePlaceOf(folder));
}

}  // namespace guard
