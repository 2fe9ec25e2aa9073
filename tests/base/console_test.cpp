/*
 * Checks how a driver body's return value, exception or bad command line becomes an exit code and
 * text on stdout or stderr. Small body functions go to RunDriver, some directly and some through a
 * command table run by RunCommand, while gtest captures the streams. The bodies use wide text but
 * the expected strings are UTF-8 bytes, so the conversion is tested as well.
 */
#include "base/console.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include "base/exception.h"
#include "base/text.h"
using namespace base;

namespace {

int Throws(const std::vector<std::wstring>&) { throw Exception(L"bad \u00E9"); }
int ThrowsStd(const std::vector<std::wstring>&) { throw std::runtime_error("std failure"); }
// The argument count doubles as the exit code, so three arguments must come back as kExitRefused.
// An empty list would make at(0) throw instead.
int ReturnsArgCount(const std::vector<std::wstring>& args) {
  ConsoleOut(args.at(0) + L"\n");
  return static_cast<int>(args.size());
}

TEST(RunDriver, ExceptionsBecomeMessageAndExitOne) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunDriver(Throws, {}), kExitError);
  EXPECT_EQ(RunDriver(ThrowsStd, {}), kExitError);
  // One capture spans both runs, so the two messages appear in call order, each ended by a
  // newline.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad \xC3\xA9\nstd failure\n");
}

TEST(RunDriver, PassesArgumentsAndExitCode) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunDriver(ReturnsArgCount, {L"\u20AC", L"b", L"c"}), kExitRefused);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\xE2\x82\xAC\n");
}

#ifndef _WIN32
TEST(ArgsFromUtf8, SkipsProgramNameAndDecodes) {
  char a0[] = "prog", a1[] = "caf\xC3\xA9", a2[] = "x";
  char* argv[] = {a0, a1, a2};
  EXPECT_EQ(ArgsFromUtf8(3, argv), (std::vector<std::wstring>{L"caf\u00E9", L"x"}));
}
#endif

}  // namespace

namespace {

const DriverInfo kProbe{"probe", "usage: probe go\n"};

// The "\r\n" in the message must come out as two spaces, one for each control character, which
// keeps the report on one line. The last argument to ReportError is the exit code the test expects
// back.
int ProbeGo(const std::vector<std::wstring>& rest) {
  if (!rest.empty()) return UsageError(kProbe, "go: extra argument");
  return ReportError(kProbe, L"reading \u00E9.txt", L"it is gone\r\nreally", kExitPartial);
}

int ProbeThrow(const std::vector<std::wstring>&) { throw Exception(L"cannot open \"x\"\nsecond line"); }

const DriverCommand kProbeCommands[] = {{L"go", ProbeGo}, {L"throw", ProbeThrow}};

int ProbeBody(const std::vector<std::wstring>& args) { return RunCommand(kProbe, kProbeCommands, args); }

struct SurfaceCase {
  std::vector<std::wstring> args;
  int code;
  const char* out;
  // Null marks the case whose expected text is built in the loop from longWord.
  const char* err;
};

TEST(DriverSurface, HelpUnknownErrorsAndExceptions) {
  const std::string longWord(300, 'w');
  const SurfaceCase cases[] = {
      {{L"--help"}, kExitDone, "usage: probe go\n", ""},
      {{L"-h"}, kExitDone, "usage: probe go\n", ""},
      {{L"help"}, kExitDone, "usage: probe go\n", ""},
      {{L"go", L"--help"}, kExitDone, "usage: probe go\n", ""},
      {{}, kExitUsage, "", "probe: no command given\nTry 'probe --help'.\n"},
      {{L"nosuch"}, kExitUsage, "", "probe: unknown command 'nosuch'\nTry 'probe --help'.\n"},
      {{L"--nosuch"}, kExitUsage, "", "probe: unknown option '--nosuch'\nTry 'probe --help'.\n"},
      {{L"bad\nword"}, kExitUsage, "", "probe: unknown command 'bad word'\nTry 'probe --help'.\n"},
      {{L"go"}, kExitPartial, "", "probe: reading \xC3\xA9.txt: it is gone  really\n"},
      {{L"go", L"more"}, kExitUsage, "", "probe: go: extra argument\nTry 'probe --help'.\n"},
      {{L"throw"}, kExitError, "", "probe: cannot open \"x\" second line\n"},
      {{std::wstring(300, L'w')}, kExitUsage, "", nullptr},  // checked below: the word is cut short
  };
  for (const auto& c : cases) {
    // gtest allows one capturer per stream at a time, so both are started and collected within the
    // same pass.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = RunDriver(kProbe, ProbeBody, c.args);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out, c.out);
    if (c.err) {
      EXPECT_EQ(err, c.err);
    } else {
      EXPECT_EQ(err, "probe: unknown command '" + longWord.substr(0, 200) + "...'\nTry 'probe --help'.\n");
    }
  }
}

TEST(DriverSurface, ExcerptKeepsWholeCharacters) {
  EXPECT_EQ(Excerpt("short"), "short");
  EXPECT_EQ(Excerpt("abcdef", 3), "abc...");
  // "\xC3\xA9" is one character: never cut between its bytes.
  EXPECT_EQ(Excerpt("ab\xC3\xA9z", 3), "ab...");
  // The limit counts bytes of kept text without the dots: "ab" and the two bytes of the accented
  // letter fill 4, so only z is dropped.
  EXPECT_EQ(Excerpt("ab\xC3\xA9z", 4), "ab\xC3\xA9...");
}

}  // namespace
