#include "base/console.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/exception.h"

namespace {

int Throws(const std::vector<std::wstring>&) { throw Exception(L"bad \u00E9"); }
int ThrowsStd(const std::vector<std::wstring>&) { throw std::runtime_error("std failure"); }
int ReturnsArgCount(const std::vector<std::wstring>& args) {
  ConsoleOut(args.at(0) + L"\n");
  return static_cast<int>(args.size());
}

TEST(RunDriver, ExceptionsBecomeMessageAndExitOne) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunDriver(Throws, {}), kExitError);
  EXPECT_EQ(RunDriver(ThrowsStd, {}), kExitError);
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
