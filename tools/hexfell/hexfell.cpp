// Hexfell.dll, our force library: the manager's "Force Kill Process" and
// the forcible remover load it by its full path beside the program and
// call its two exports. User mode only; each returns a byte that is
// non-zero only when the process or item is gone now. Both keep to the
// rules of the programs that call them: no process the system needs is
// ended, and nothing the remover would refuse is deleted.
#include <windows.h>
#include <string>

#include "base/path_text.h"
#include "guard/win32/process_door_win32.h"
#include "shell/system/win32/process_list.h"
#include "tools/remover/win32/force_delete.h"
using namespace shell;

using namespace tools;

namespace tools {

namespace {

// The folder this library was loaded from, with its trailing backslash:
// the program's own folder, which the deny list keeps.
std::wstring OwnFolder() {
  HMODULE self = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnFolder), &self))
    return {};
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return base::ExtractFilePath(path);
}

}  // namespace

}  // namespace tools

extern "C" {

// Ends the process with the caller's rights (and the debug privilege where
// it can be had) and waits for it to be gone. Never the caller's own
// process (it could not hear the answer), nor one the system needs.
BYTE WINAPI FKillPro(DWORD pid) {
  EnablePrivilege(L"SeDebugPrivilege");
  return guard::GuardedEndProcess(pid, 5000).Done() ? 1 : 0;
}

// Deletes a file, or a folder with everything in it, named in the ANSI
// code page, as the forcible remover's force delete does: refused by its
// deny list and link rule, attributes cleared, and what other programs
// hold open freed. A program that runs the item is not ended here: the
// item is then scheduled for deletion at the next start of the system, and
// the result is 0 (it is there now).
BYTE WINAPI FDelFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  const int chars = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (chars <= 1 || chars > 32768) return 0;
  std::wstring wide(static_cast<size_t>(chars), L'\0');
  ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide.data(), chars);
  wide.resize(static_cast<size_t>(chars) - 1);
  try {
    const TForceDeletePathResult r = ForceDeletePath(wide, OwnFolder(), TForceDeleteOptions{});
    return r.Result == TForceDeletePathResult::Kind::Done ? 1 : 0;
  } catch (...) {
    // Nothing may cross into the caller.
    return 0;
  }
}

}  // extern "C"
