#include "base/console.h"

#include <cstdio>
#include <exception>

#include "base/exception.h"
#include "base/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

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
  static BinaryStdio binary;
  (void)binary;
  if (size != 0) std::fwrite(data, 1, size, f);
  // stderr must interleave in order with stdout when both go to one pipe.
  if (f == stderr) std::fflush(f);
}

}  // namespace

void ConsoleOut(std::string_view utf8) { Put(stdout, utf8.data(), utf8.size()); }
void ConsoleOut(std::wstring_view text) { ConsoleOut(std::string_view(WideToUtf8(text))); }
void ConsoleErr(std::string_view utf8) { Put(stderr, utf8.data(), utf8.size()); }
void ConsoleErr(std::wstring_view text) { ConsoleErr(std::string_view(WideToUtf8(text))); }
void ConsoleOutBytes(const void* data, size_t size) { Put(stdout, data, size); }

int RunDriver(int (*body)(const std::vector<std::wstring>& args), const std::vector<std::wstring>& args) {
  int code = kExitError;
  try {
    code = body(args);
  } catch (const Exception& e) {
    std::fflush(stdout);
    ConsoleErr(e.Message() + L"\n");
  } catch (const std::exception& e) {
    std::fflush(stdout);
    ConsoleErr(std::string(e.what()) + "\n");
  } catch (...) {
    std::fflush(stdout);
    ConsoleErr(std::string_view("unknown error\n"));
  }
  std::fflush(stdout);
  return code;
}

#ifndef _WIN32
std::vector<std::wstring> ArgsFromUtf8(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8ToWide(argv[i]));
  return args;
}
#endif
