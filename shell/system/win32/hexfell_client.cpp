/*
 * Killing and deleting each load Hexfell.dll anew, find one export by name, call it and turn its
 * BYTE answer into a THexfellResult. The fw::Library is a local of the calling function, so the
 * export's address is used only while the module is held. Deleting converts the path to ANSI
 * first, because the export takes a char string, and gives up before loading anything if the
 * conversion loses something.
 */
#include "shell/system/win32/hexfell_client.h"

#include "framework/app_folder.h"
#include "framework/handles.h"

namespace shell {

namespace {

using FKillProFn = BYTE(WINAPI*)(DWORD pid);
using FDelFileFn = BYTE(WINAPI*)(const char* path);

fw::Library LoadHexfell() {
  const std::wstring path = HexfellLibraryPath();
  // By full path; what it imports comes from System32 or its own folder.
  HMODULE module =
      ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Systems without the restricted search refuse its flags.
  if (module == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER)
    module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return fw::Library(module);
}

template <typename Fn>
Fn Export(const fw::Library& library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(library.Get(), name)));
}

}  // namespace

std::wstring HexfellLibraryPath() { return AppFolder() + L"Hexfell.dll"; }

// Converts there and back and compares, so a path that would name another file in ANSI is refused.
// On false `ansi` is empty.
bool PathToAnsiExactly(const std::wstring& path, std::string& ansi) {
  ansi.clear();
  if (path.empty()) return false;
  const int n = static_cast<int>(path.size());
  BOOL usedDefault = FALSE;
  // The explicit length keeps a terminator out of the count: a path of 4 ASCII characters gives 4
  // bytes.
  const int bytes =
      ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), n, nullptr, 0, nullptr, &usedDefault);
  if (bytes <= 0 || usedDefault) return false;
  ansi.assign(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), n, ansi.data(), bytes, nullptr, &usedDefault);
  const int chars = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), bytes, nullptr, 0);
  std::wstring back(static_cast<size_t>(chars > 0 ? chars : 0), L'\0');
  if (chars > 0) ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), bytes, back.data(), chars);
  // The export sees a C string, so a NUL inside would cut the path short and name something else.
  if (usedDefault || back != path || ansi.find('\0') != std::string::npos) {
    ansi.clear();
    return false;
  }
  return true;
}

THexfellResult HexfellKill(DWORD pid) {
  fw::Library library = LoadHexfell();
  if (!library) return THexfellResult::NoLibrary;
  // A library without the export counts as NoLibrary, as nothing was called.
  const auto kill = Export<FKillProFn>(library, "FKillPro");
  if (!kill) return THexfellResult::NoLibrary;
  return kill(pid) != 0 ? THexfellResult::Done : THexfellResult::Failed;
}

THexfellResult HexfellDelete(const std::wstring& path) {
  std::string ansi;
  if (!PathToAnsiExactly(path, ansi)) return THexfellResult::NotAnsi;
  fw::Library library = LoadHexfell();
  if (!library) return THexfellResult::NoLibrary;
  const auto remove = Export<FDelFileFn>(library, "FDelFile");
  if (!remove) return THexfellResult::NoLibrary;
  return remove(ansi.c_str()) != 0 ? THexfellResult::Done : THexfellResult::Failed;
}

}  // namespace shell
