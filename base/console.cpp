/*
 * Gives a console driver its text output, its error lines and its exit code. All text passes
 * through Put, wide text after conversion to UTF-8. A driver's body runs inside Guarded, which
 * catches what it throws and passes the message to the reporter picked by the RunDriver overload.
 * Stdout is flushed before such a report and when a run ends, stderr on each write.
 */
#include "base/console.h"

#include <cstdio>
#include <exception>

#include "base/exception.h"
#include "base/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace base {

namespace {

// Binary mode once, before the first byte: a text-mode stdout on Windows
// would turn every "\n" into "\r\n".
struct BinaryStdio {
  BinaryStdio() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
  }
};

void Put(FILE* f, const void* data, size_t size) {
  // The static's constructor runs once, on the first call, even if that call writes nothing.
  static BinaryStdio binary;
  (void)binary;
  if (size != 0) std::fwrite(data, 1, size, f);
  // stderr must interleave in order with stdout when both go to one pipe.
  if (f == stderr) std::fflush(f);
}

}  // namespace

void ConsoleOut(std::string_view utf8) { Put(stdout, utf8.data(), utf8.size()); }
// The converted string is a temporary that lives until the call returns, so the view stays valid
// throughout the write.
void ConsoleOut(std::wstring_view text) { ConsoleOut(std::string_view(WideToUtf8(text))); }
void ConsoleErr(std::string_view utf8) { Put(stderr, utf8.data(), utf8.size()); }
void ConsoleErr(std::wstring_view text) { ConsoleErr(std::string_view(WideToUtf8(text))); }
void ConsoleOutBytes(const void* data, size_t size) { Put(stdout, data, size); }

namespace {

// One line: a message that spans lines would read as several errors.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

template <typename Report>
int Guarded(int (*body)(const std::vector<std::wstring>&), const std::vector<std::wstring>& args, Report report) {
  // Keeps kExitError when `body` throws, so the handlers only have to report.
  int code = kExitError;
  try {
    code = body(args);
  } catch (const Exception& e) {
    // What the body printed so far goes out first, so the error line follows it when both streams
    // share a pipe.
    std::fflush(stdout);
    report(WideToUtf8(e.Message()));
  } catch (const std::exception& e) {
    std::fflush(stdout);
    report(std::string(e.what()));
  } catch (...) {
    std::fflush(stdout);
    report(std::string("unknown error"));
  }
  std::fflush(stdout);
  return code;
}

}  // namespace

// Prints the message without a program name and keeps its line breaks, unlike the overload with a
// DriverInfo.
int RunDriver(int (*body)(const std::vector<std::wstring>& args), const std::vector<std::wstring>& args) {
  return Guarded(body, args, [](const std::string& message) { ConsoleErr(message + "\n"); });
}

bool IsHelpWord(std::wstring_view arg) { return arg == L"--help" || arg == L"-h" || arg == L"help"; }

int ShowHelp(const DriverInfo& driver) {
  ConsoleOut(std::string_view(driver.usage));
  return kExitDone;
}

std::string HelpHint(const DriverInfo& driver) { return "Try '" + std::string(driver.name) + " --help'.\n"; }

int UnknownCommand(const DriverInfo& driver, std::wstring_view word) {
  // An empty word has no first character to test; it is reported as a command.
  const char* kind = !word.empty() && word[0] == L'-' ? "option" : "command";
  return UsageError(driver, std::string("unknown ") + kind + " '" + Excerpt(WideToUtf8(word)) + "'");
}

int UsageError(const DriverInfo& driver, std::string_view why) {
  ConsoleErr(std::string(driver.name) + ": " + OneLine(why) + "\n" + HelpHint(driver));
  return kExitUsage;
}

int RunCommand(const DriverInfo& driver, std::span<const DriverCommand> commands,
               const std::vector<std::wstring>& args) {
  if (args.empty()) return UsageError(driver, "no command given");
  // Names match exactly, case included, and the first match wins; the command receives the words
  // after its own.
  for (const auto& c : commands)
    if (args[0] == c.name) return c.run(std::vector<std::wstring>(args.begin() + 1, args.end()));
  return UnknownCommand(driver, args[0]);
}

int ReportError(const DriverInfo& driver, std::string_view what, std::string_view why, int code) {
  std::string line = std::string(driver.name) + ": " + OneLine(what);
  // An exception's message arrives with an empty `why`, and then no second colon is printed.
  if (!why.empty()) line += ": " + OneLine(why);
  ConsoleErr(line + "\n");
  return code;
}

int ReportError(const DriverInfo& driver, std::wstring_view what, std::wstring_view why, int code) {
  return ReportError(driver, std::string_view(WideToUtf8(what)), std::string_view(WideToUtf8(why)), code);
}

int RunDriver(const DriverInfo& driver, int (*body)(const std::vector<std::wstring>& args),
              const std::vector<std::wstring>& args) {
  bool help = !args.empty() && IsHelpWord(args[0]);
  // The bare "help" counts only in first place: {"add", "help"} runs the body, {"add", "-h"} shows
  // the usage.
  for (const auto& a : args) help = help || a == L"--help" || a == L"-h";
  if (help) {
    ShowHelp(driver);
    // This path returns without Guarded and its closing flush.
    std::fflush(stdout);
    return kExitDone;
  }
  return Guarded(body, args, [&](const std::string& message) {
    ReportError(driver, std::string_view(message), std::string_view());
  });
}

#ifndef _WIN32
std::vector<std::wstring> ArgsFromUtf8(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8ToWide(argv[i]));
  return args;
}
#endif

}  // namespace base
