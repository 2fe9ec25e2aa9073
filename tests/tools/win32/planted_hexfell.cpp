// A stand-in planted under the force library's name where a search by name
// would find it: when loaded it leaves "planted-loaded.txt" beside itself,
// and its exports claim success without doing anything.
#include <windows.h>

extern "C" BYTE WINAPI FKillPro(DWORD) { return 1; }
extern "C" BYTE WINAPI FDelFile(const char*) { return 1; }

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 32];
  const DWORD n = ::GetModuleFileNameW(module, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  wchar_t* slash = wcsrchr(path, L'\\');
  if (slash == nullptr) return TRUE;
  lstrcpyW(slash + 1, L"planted-loaded.txt");
  HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  return TRUE;
}
