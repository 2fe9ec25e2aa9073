// Waits the given number of milliseconds (default a minute), then exits 0:
// a process for the tests to list and end.
#include <windows.h>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const unsigned long ms = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 60000;
  ::Sleep(ms);
  return 0;
}
