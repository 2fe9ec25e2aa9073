#pragma once
// The console drivers' rule: output is UTF-8 with "\n" line ends on a binary
// stdout (also under Wine), errors go to stderr, exit codes are:
//   0 done, 1 error with nothing changed, 2 partly done, 3 refused, 64 usage.
#include <string>
#include <string_view>
#include <vector>

enum DriverExit : int {
  kExitDone = 0,
  kExitError = 1,
  kExitPartial = 2,
  kExitRefused = 3,
  kExitUsage = 64,
};

void ConsoleOut(std::string_view utf8);
void ConsoleOut(std::wstring_view text);
void ConsoleErr(std::string_view utf8);
void ConsoleErr(std::wstring_view text);
void ConsoleOutBytes(const void* data, size_t size);

// Runs `body` with the arguments (without the program name) as wide text;
// exceptions become a message on stderr and exit code 1.
int RunDriver(int (*body)(const std::vector<std::wstring>& args),
              const std::vector<std::wstring>& args);

#ifdef _WIN32
#define TW_DRIVER_MAIN(body)                                         \
  int wmain(int argc, wchar_t** argv) {                              \
    std::vector<std::wstring> args(argv + (argc > 0 ? 1 : 0), argv + argc); \
    return RunDriver(body, args);                                    \
  }
#else
std::vector<std::wstring> ArgsFromUtf8(int argc, char** argv);
#define TW_DRIVER_MAIN(body)                                         \
  int main(int argc, char** argv) { return RunDriver(body, ArgsFromUtf8(argc, argv)); }
#endif
