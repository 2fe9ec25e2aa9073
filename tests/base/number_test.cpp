/*
 * Tests the conversions between numbers and wide text in both directions. Parsing accepts blanks
 * around a number, but the whole text must be one number within range; otherwise the caller's
 * default comes back. Formatting is checked at the limits of the types and where floating-point
 * text changes to an exponent. The last test joins the two by parsing formatted values again.
 */
#include "base/number.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
using namespace base;

namespace {

TEST(StrToInt, Table) {
  // The default, -99, is a value that no accepted row yields, so a refusal cannot pass for a
  // parsed number. Unsigned hex may fill all 32 bits: $FFFFFFFF is -1, while $100000000 needs a
  // 33rd. After a minus sign the digits are a magnitude, so -$80000001 is one below INT32_MIN and
  // is refused.
  struct Case {
    const wchar_t* text;
    int32_t want;
  } cases[] = {
      {L"42", 42},
      {L"  -17 ", -17},
      {L"+5", 5},
      {L"\t7\r\n", 7},
      {L"$1F", 31},
      {L"0x1f", 31},
      {L"0X10", 16},
      {L"-$10", -16},
      {L"007", 7},
      {L"2147483647", 2147483647},
      {L"-2147483648", INT32_MIN},
      {L"$FFFFFFFF", -1},  // full-width hex is a bit pattern
      // Everything below gives the default.
      {L"", -99},
      {L"   ", -99},
      {L"12abc", -99},
      {L"yes", -99},
      {L"1 2", -99},
      {L"+", -99},
      {L"-", -99},
      {L"$", -99},
      {L"0x", -99},
      {L"$G", -99},
      {L"1.5", -99},
      {L"2147483648", -99},
      {L"-2147483649", -99},
      {L"$100000000", -99},
      {L"--1", -99},
      {L"-$80000001", -99},
      {L"\u0661", -99},  // Arabic-Indic digit
  };
  for (const auto& c : cases) EXPECT_EQ(StrToIntDef(c.text, -99), c.want) << '"' << c.text << '"';
}

TEST(StrToInt64, RangeAndTry) {
  EXPECT_EQ(StrToInt64Def(L"9223372036854775807", 0), INT64_MAX);
  EXPECT_EQ(StrToInt64Def(L"-9223372036854775808", 0), INT64_MIN);
  // One above INT64_MAX. The next text exceeds even 64 unsigned bits, so overflow has to be
  // noticed and must not wrap round to some valid number.
  EXPECT_EQ(StrToInt64Def(L"9223372036854775808", 3), 3);
  EXPECT_EQ(StrToInt64Def(L"99999999999999999999999", 3), 3);
  EXPECT_EQ(StrToInt64Def(L"$FFFFFFFFFFFFFFFF", 3), -1);
  EXPECT_EQ(StrToInt64Def(L"4294967296", 3), 4294967296LL);

  int64_t v = 123;
  EXPECT_FALSE(TryStrToInt64(L"x", v));
  EXPECT_EQ(v, 123);  // left alone on failure
  EXPECT_TRUE(TryStrToInt64(L" 0x7fffffffffffffff ", v));
  EXPECT_EQ(v, INT64_MAX);
}

TEST(StrToBool, NumberRule) {
  // A number is true unless it is zero. Words are no numbers, not even "true", and give the
  // default; "yes" and "12abc" appear with both defaults to show that.
  struct Case {
    const wchar_t* text;
    bool def;
    bool want;
  } cases[] = {
      {L"1", false, true},     {L"-1", false, true},     {L"2", false, true},    {L"0", true, false},
      {L" 0 ", true, false},   {L"$0", true, false},     {L"yes", true, true},   {L"yes", false, false},
      {L"true", false, false}, {L"12abc", false, false}, {L"12abc", true, true}, {L"", true, true},
      {L"  ", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToBoolDef(c.text, c.def), c.want) << '"' << c.text << '"' << c.def;
}

TEST(IntFormatting, DecimalAndHex) {
  // INT64_MIN has no positive counterpart in 64 bits, so a formatter that simply negated it would
  // overflow.
  EXPECT_EQ(IntToStr(INT64_MIN), L"-9223372036854775808");
  EXPECT_EQ(IntToStr(0), L"0");
  EXPECT_EQ(UIntToStr(UINT64_MAX), L"18446744073709551615");
  // The second argument is the least number of digits, filled up with zeros; even with 0 the value
  // zero still gives one digit.
  EXPECT_EQ(IntToHex(255, 4), L"00FF");
  EXPECT_EQ(IntToHex(0xABCDEF, 2), L"ABCDEF");  // never truncated
  EXPECT_EQ(IntToHex(0, 0), L"0");
  EXPECT_EQ(IntToHex(UINT64_MAX, 1), L"FFFFFFFFFFFFFFFF");
}

TEST(FloatText, FifteenSignificantDigits) {
  // Rounding happens at the fifteenth digit, so 2/3 ends in 7. 123456789012345 has 15 digits and
  // stays plain, while 1e15 would need 16 and gets an exponent. At the small end 0.0001 is still
  // plain and 0.00001 becomes 1E-5. Negative zero loses its sign.
  struct Case {
    double value;
    const wchar_t* text;
  } cases[] = {
      {0, L"0"},
      {-0.0, L"0"},
      {0.1, L"0.1"},
      {1.5, L"1.5"},
      {-2.25, L"-2.25"},
      {100, L"100"},
      {1.0 / 3, L"0.333333333333333"},
      {2.0 / 3, L"0.666666666666667"},
      {123456789012345.0, L"123456789012345"},
      {1e15, L"1E15"},
      {1e20, L"1E20"},
      {0.0001, L"0.0001"},
      {0.00001, L"1E-5"},
      {1.5e-7, L"1.5E-7"},
      {-1.25e100, L"-1.25E100"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text);
}

TEST(FloatText, Parse) {
  EXPECT_DOUBLE_EQ(StrToFloatDef(L" 1.5 ", 0), 1.5);
  // Digits may be missing on one side of the point, as here and in "+3.", but "." alone is refused
  // below.
  EXPECT_DOUBLE_EQ(StrToFloatDef(L"-.5", 0), -0.5);
  EXPECT_DOUBLE_EQ(StrToFloatDef(L"+3.", 0), 3);
  EXPECT_DOUBLE_EQ(StrToFloatDef(L"1E20", 0), 1e20);
  EXPECT_DOUBLE_EQ(StrToFloatDef(L"1.5e-7", 0), 1.5e-7);
  // "inf", "nan" and "0x10" are refused although the C library's strtod takes them. "1,5" fails
  // because only a point separates the fraction, and 1e999 because it exceeds the range of a
  // double.
  for (const wchar_t* bad : {L"", L".", L"1,5", L"1e", L"1e+", L"inf", L"nan", L"0x10", L"1.5x", L"--1", L"1e999"})
    EXPECT_EQ(StrToFloatDef(bad, 7.0), 7.0) << '"' << bad << '"';
  // Formatting and parsing agree.
  for (double v : {0.1, 1.0 / 3, 1e-5, 123456.789, -9.87654321e-200})
    EXPECT_EQ(FloatToStr(StrToFloatDef(FloatToStr(v), 0)), FloatToStr(v));
}

}  // namespace
