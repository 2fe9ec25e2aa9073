// force_delete_bench TARGET: the time Hexfell.dll's FDelFile (loaded by its
// full path beside this program) takes to free and delete TARGET, which
// another program holds open, and the size of the system's handle table it
// searched. Prints "handles<TAB>file_handles<TAB>ms<TAB>deleted". Run by
// bench/force_delete_speed.sh under Wine; never a test.
#include <windows.h>
#include <chrono>
#include <cstdio>
#include <string>

#include "base/path_text.h"
#include "tools/remover/win32/handle_table.h"

using namespace tools;

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: force_delete_bench TARGET\n");
    return 64;
  }
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring library = self;
  library = base::ExtractFilePath(library) + L"Hexfell.dll";
  HMODULE module = ::LoadLibraryW(library.c_str());
  if (!module) {
    std::fprintf(stderr, "force_delete_bench: %ls cannot be loaded\n", library.c_str());
    return 1;
  }
  using FDelFileFn = BYTE(WINAPI*)(const char*);
  const auto remove = reinterpret_cast<FDelFileFn>(reinterpret_cast<void*>(::GetProcAddress(module, "FDelFile")));
  char target[MAX_PATH] = {};
  ::WideCharToMultiByte(CP_ACP, 0, argv[1], -1, target, MAX_PATH, nullptr, nullptr);
  THandleTable table;
  table.Read();
  const auto start = std::chrono::steady_clock::now();
  const BYTE deleted = remove ? remove(target) : 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("%zu\t%zu\t%lld\t%d\n", table.TotalHandles(), table.Files().size(), static_cast<long long>(ms.count()),
              deleted ? 1 : 0);
  return deleted ? 0 : 1;
}
