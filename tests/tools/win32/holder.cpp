// holder MODE ... READY RELEASE: a program that holds something the force
// delete must free, creates READY once it holds it, and lets go when
// RELEASE appears (or after two minutes). Modes:
//   file PATH READY RELEASE REPORT  opens PATH for reading and writing with
//       no sharing at all; when released, writes one byte through the
//       handle and puts in REPORT "write ok" or "write failed N" (the
//       system's error): a handle closed from outside fails like any
//       closed handle, while the program itself keeps running;
//   load DLL READY RELEASE          loads DLL as a library;
//   pipe READY RELEASE              holds both ends of a pipe, a thread
//       blocked reading the empty one (a handle whose questions can wait);
//   hog PATH COUNT READY RELEASE    holds COUNT handles of PATH (shared
//       for all), for measuring the search among many open handles;
//   map PATH KEEP READY RELEASE     maps PATH into its memory (a view of
//       the whole file); with KEEP "handle" it keeps its file handle open
//       beside the view, with "view" it closes the file and the mapping's
//       handles and keeps the view alone;
//   mixed PATH COUNT READY RELEASE  the same, but only every tenth handle
//       one of PATH, the others events, as a system's table is mostly
//       other objects than files.
//   service MODE ...                any mode above, run as a service
//       (started by the service manager, with that command line): the
//       process then hosts a service while it holds what it holds, and
//       the service says it stopped once released.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

void Touch(const wchar_t* path, const char* text = "") {
  HANDLE h = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  ::WriteFile(h, text, static_cast<DWORD>(std::strlen(text)), &put, nullptr);
  ::CloseHandle(h);
}

void AwaitRelease(const wchar_t* release) {
  for (int i = 0; i < 2400 && ::GetFileAttributesW(release) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(50);
}

DWORD WINAPI ReadForEver(void* pipe) {
  char byte = 0;
  DWORD got = 0;
  ::ReadFile(static_cast<HANDLE>(pipe), &byte, 1, &got, nullptr);
  return 0;
}

int Hold(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"file" && argc == 6) {
    HANDLE held = ::CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 1;
    Touch(argv[3]);
    AwaitRelease(argv[4]);
    DWORD put = 0;
    const BOOL wrote = ::WriteFile(held, "x", 1, &put, nullptr);
    char report[64];
    std::snprintf(report, sizeof report, wrote ? "write ok" : "write failed %lu", wrote ? 0ul : ::GetLastError());
    Touch(argv[5], report);
    return 0;
  }
  if (mode == L"load" && argc == 5) {
    if (!::LoadLibraryW(argv[2])) return 1;
    Touch(argv[3]);
    AwaitRelease(argv[4]);
    return 0;
  }
  if (mode == L"map" && argc == 6) {
    HANDLE file = ::CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return 1;
    const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) return 1;
    if (std::wcscmp(argv[3], L"view") == 0) {
      ::CloseHandle(mapping);
      ::CloseHandle(file);
    }
    Touch(argv[4]);
    AwaitRelease(argv[5]);
    return 0;
  }
  if (mode == L"pipe" && argc == 4) {
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0)) return 1;
    HANDLE thread = ::CreateThread(nullptr, 0, ReadForEver, read, 0, nullptr);
    if (!thread) return 1;
    Touch(argv[2]);
    AwaitRelease(argv[3]);
    return 0;
  }
  if ((mode == L"hog" || mode == L"mixed") && argc == 6) {
    HANDLE first = ::CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (first == INVALID_HANDLE_VALUE) return 1;
    const long count = std::wcstol(argv[3], nullptr, 10);
    // Copies of one handle: as many open files as asked without as many
    // descriptors of the host.
    for (long i = 1; i < count; ++i) {
      if (mode == L"mixed" && i % 10 != 0) {
        if (!::CreateEventW(nullptr, TRUE, FALSE, nullptr)) return 1;
        continue;
      }
      HANDLE copy = nullptr;
      if (!::DuplicateHandle(::GetCurrentProcess(), first, ::GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
        return 1;
    }
    Touch(argv[4]);
    AwaitRelease(argv[5]);
    return 0;
  }
  return 64;
}

int g_argc = 0;
wchar_t** g_argv = nullptr;
SERVICE_STATUS_HANDLE g_status = nullptr;

void Report(DWORD state) {
  SERVICE_STATUS s{};
  s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.dwCurrentState = state;
  SetServiceStatus(g_status, &s);
}

// Stops come through the release file; the control is only answered.
DWORD WINAPI Handler(DWORD, DWORD, void*, void*) { return NO_ERROR; }

void WINAPI ServiceMain(DWORD, wchar_t**) {
  g_status = RegisterServiceCtrlHandlerExW(L"", Handler, nullptr);
  if (!g_status) return;
  Report(SERVICE_RUNNING);
  Hold(g_argc, g_argv);
  Report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 2 && std::wcscmp(argv[1], L"service") == 0) {
    g_argc = argc - 1;
    g_argv = argv + 1;
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(L""), ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
  }
  return Hold(argc, argv);
}
