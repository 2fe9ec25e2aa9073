// Cases for the check of the test programs' shared main: it is run with
// filters by gtest_main_test.sh, never listed as tests of its own.
#include <gtest/gtest.h>

TEST(Probe, Passes) { EXPECT_EQ(2 + 2, 4); }
TEST(Probe, Skips) { GTEST_SKIP() << "nothing to do here"; }
TEST(Probe, DISABLED_Fails) { ADD_FAILURE() << "a failure the main must report"; }
