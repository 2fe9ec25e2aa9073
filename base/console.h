#pragma once
// The console drivers' one surface:
// - output is UTF-8 with "\n" line ends on a binary stdout (also under Wine);
// - `--help`, `-h` or `help` print the usage on stdout, exit 0;
// - a usage mistake (an unknown command or option, a missing or extra
//   argument) is two lines on stderr, "PROG: <what is wrong>" and
//   "Try 'PROG --help'.", exit 64: the whole usage would bury the one line
//   that matters;
// - every error is one line on stderr, "PROG: what failed: why";
// - exit codes: 0 done, 1 error with nothing changed, 2 partly done,
//   3 refused, 64 usage.
// A driver names itself once in a DriverInfo and runs through
// TW_DRIVER_MAIN_FOR, which answers the help words and turns an exception
// into its error line.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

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

// A driver's name (the PROG of its messages) and its usage text (whole
// lines, each ending in "\n").
struct DriverInfo {
  const char* name;
  const char* usage;
};

// "--help", "-h" or "help".
bool IsHelpWord(std::wstring_view arg);
// The usage on stdout; kExitDone.
int ShowHelp(const DriverInfo& driver);
// "PROG: unknown command 'X'" (or "unknown option '-X'" for a word that
// starts with '-') and the hint on stderr; kExitUsage.
int UnknownCommand(const DriverInfo& driver, std::wstring_view word);
// "PROG: why" and the hint on stderr; kExitUsage.
int UsageError(const DriverInfo& driver, std::string_view why);
// The hint line that ends every usage mistake: "Try 'PROG --help'.\n".
std::string HelpHint(const DriverInfo& driver);
// "PROG: what: why" on stderr (line breaks inside become blanks, so it stays
// one line); returns `code`.
int ReportError(const DriverInfo& driver, std::string_view what, std::string_view why, int code = kExitError);
int ReportError(const DriverInfo& driver, std::wstring_view what, std::wstring_view why, int code = kExitError);

// One command word of a driver and what runs it with the words after it.
struct DriverCommand {
  const wchar_t* name;
  int (*run)(const std::vector<std::wstring>& args);
};
// Runs the command that `args[0]` names with the rest of `args`; no command,
// or one not in `commands`, is a usage mistake.
int RunCommand(const DriverInfo& driver, std::span<const DriverCommand> commands,
               const std::vector<std::wstring>& args);

// Runs `body` with the arguments (without the program name) as wide text;
// exceptions become a message on stderr and exit code 1.
int RunDriver(int (*body)(const std::vector<std::wstring>& args), const std::vector<std::wstring>& args);
// The same for a driver that names itself: a first argument that is a help
// word, or "--help"/"-h" anywhere, shows the help instead of running `body`;
// an exception becomes "PROG: <message>".
int RunDriver(const DriverInfo& driver, int (*body)(const std::vector<std::wstring>& args),
              const std::vector<std::wstring>& args);

#ifdef _WIN32
#define TW_DRIVER_MAIN(body)                                                \
  int wmain(int argc, wchar_t** argv) {                                     \
    std::vector<std::wstring> args(argv + (argc > 0 ? 1 : 0), argv + argc); \
    return ::base::RunDriver(body, args);                                   \
  }
#define TW_DRIVER_MAIN_FOR(driver, body)                                    \
  int wmain(int argc, wchar_t** argv) {                                     \
    std::vector<std::wstring> args(argv + (argc > 0 ? 1 : 0), argv + argc); \
    return ::base::RunDriver(driver, body, args);                           \
  }
#else
std::vector<std::wstring> ArgsFromUtf8(int argc, char** argv);
#define TW_DRIVER_MAIN(body) \
  int main(int argc, char** argv) { return ::base::RunDriver(body, ::base::ArgsFromUtf8(argc, argv)); }
#define TW_DRIVER_MAIN_FOR(driver, body) \
  int main(int argc, char** argv) { return ::base::RunDriver(driver, body, ::base::ArgsFromUtf8(argc, argv)); }
#endif

}  // namespace base
