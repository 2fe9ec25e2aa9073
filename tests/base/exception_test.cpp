/*
 * Checks that a thrown Exception, caught as std::exception, still gives its message as narrow text
 * and its code.
 */
#include "base/exception.h"

#include <gtest/gtest.h>
using namespace base;

TEST(Exception, KeepsMessageAndCode) {
  try {
    throw Exception(L"disk full", 42);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "disk full");
    EXPECT_EQ(dynamic_cast<const Exception&>(e).Code(), 42);
  }
}
