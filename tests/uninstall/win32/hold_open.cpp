// hold_open <file> <ready-file> <release-file>: keeps <file> open for
// reading with FILE_SHARE_READ only (others may read it, not move, write or
// delete it), creates <ready-file> once it holds it, and lets go when
// <release-file> appears (or after two minutes). For the Wine script tests
// of the complete uninstall.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 64;
  HANDLE held = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE ready = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  ::CloseHandle(ready);
  for (int i = 0; i < 2400 && ::GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(50);
  ::CloseHandle(held);
  return 0;
}
