/*
 * Pins date and clock functions to known values. A TDateTime is a count of days from 1899-12-30
 * with the time of day as its fraction, and the tests convert it to and from calendar parts, file
 * times (100 ns ticks since 1601) and text. The Try functions report bad input by returning false,
 * while their plain counterparts throw. The last test swaps in its own clock sources, which
 * outlast a call and so must be reset.
 */
#include "base/date_time.h"

#include <cmath>
#include <gtest/gtest.h>

#include "base/exception.h"
using namespace base;

namespace {

TEST(DateTime, KnownDays) {
  struct Case {
    int y, m, d;
    double days;
  } cases[] = {
      {1899, 12, 30, 0},   {1899, 12, 31, 1},     {1900, 1, 1, 2},    {1899, 12, 29, -1},      {2000, 2, 29, 36585},
      {1970, 1, 1, 25569}, {2024, 12, 31, 45657}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1601, 1, 1, -109205},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << '-' << c.m << '-' << c.d;
    int y, m, d;
    DecodeDate(c.days, y, m, d);
    // Packing the parts into one number compares all three at once: 2000-02-29 becomes 20000229.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
}

TEST(DateTime, InvalidPartsAreRefused) {
  TDateTime v = 42;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));  // not a leap year
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
  EXPECT_FALSE(TryEncodeDate(2020, 13, 1, v));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, v));
  EXPECT_THROW(EncodeDate(2021, 4, 31), Exception);
  TDateTimeParts p;
  EXPECT_FALSE(TryDecodeDateTime(1e10, p));
  // NaN compares false with everything, so a range check that only asks "too small or too large"
  // would let it through.
  EXPECT_FALSE(TryDecodeDateTime(NAN, p));
  EXPECT_THROW(DecodeDateTime(-1e9), Exception);
}

TEST(DateTime, TimeOfDayRoundsToMillisecondsAndCountsForwardBeforeTheEpoch) {
  const TDateTime v = EncodeDateTime(2021, 3, 4, 5, 6, 7, 890);
  TDateTimeParts p = DecodeDateTime(v);
  // The text form stops at whole seconds and cuts the 890 ms off rather than rounding up to 08.
  EXPECT_EQ(DateTimeToText(v), L"2021-03-04 05:06:07");
  EXPECT_EQ(p.ms, 890);
  EXPECT_EQ(p.dayOfWeek, 5);  // a Thursday
  // -1.25 is 1899-12-29 06:00, not 18:00.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  // The whole part, cut toward zero, gives the day (-1) and the size of the fraction gives the
  // time (0.25 of a day is 6 hours). Reading the value as a plain sum would give 1899-12-28 18:00.
  EXPECT_EQ(DateTimeToText(-1.25), L"1899-12-29 06:00:00");
  // A value a hair below midnight rounds into the next day, not to 24:00.
  EXPECT_EQ(DateTimeToText(1.0 - 1e-10), L"1899-12-31 00:00:00");
}

TEST(DateTime, FileTimePairs) {
  struct Case {
    uint64_t fileTime;
    TDateTime value;
  } cases[] = {
      {0, -109205},                                                    // 1601-01-01
      {94353120000000000ULL, 0},                                       // 1899-12-30
      {116444736000000000ULL, 25569},                                  // 1970-01-01
      {116444736000000000ULL + 36000000000ULL, 25569.04166666666666},  // +1 h
      {133233120000000000ULL, 45000},                                  // 2023-03-15
  };
  for (const auto& c : cases) {
    // One hour is 1/24 of a day, which a double cannot hold exactly, hence the tolerance of 1e-9
    // days (about 0.09 ms). The way back must still hit the exact tick.
    EXPECT_NEAR(FileTimeToDateTime(c.fileTime), c.value, 1e-9) << c.fileTime;
    EXPECT_EQ(DateTimeToFileTime(c.value), c.fileTime) << c.fileTime;
  }
  // Ticks below a millisecond are dropped, not rounded into the next one.
  EXPECT_EQ(DateTimeToFileTime(FileTimeToDateTime(116444736000009999ULL)), 116444736000000000ULL);
  uint64_t ft = 7;
  EXPECT_FALSE(TryDateTimeToFileTime(-109206, ft));  // 1600-12-31
  // A refused conversion leaves the output as it was.
  EXPECT_EQ(ft, 7u);
  EXPECT_THROW(DateTimeToFileTime(1e12), Exception);
}

TEST(DateTime, TextRoundTripAndFormats) {
  TDateTime v = 0;
  ASSERT_TRUE(TryTextToDateTime(L"2024-02-29 23:59:58.123", v));
  EXPECT_EQ(FormatDateTime(L"yyyymmdd_hhnnss.zzz", v), L"20240229_235958.123");
  // Single letters print without padding, and text in either kind of quotes is copied as it
  // stands, so the quoted mm is not read as a month.
  EXPECT_EQ(FormatDateTime(L"d/m/yy h:n:s 'at' \"mm\"", v), L"29/2/24 23:59:58 at mm");
  EXPECT_EQ(FormatDateTime(L"hh:mm dd.mm.yyyy", v), L"23:59 29.02.2024");  // mm after an hour: minutes
  ASSERT_TRUE(TryTextToDateTime(L"2024-02-29", v));
  EXPECT_EQ(v, EncodeDate(2024, 2, 29));
  ASSERT_TRUE(TryTextToDateTime(L"2024-02-29T08:15", v));
  EXPECT_EQ(DateTimeToText(v), L"2024-02-29 08:15:00");
  // Parsing is strict: fixed digit widths, a real calendar day, an hour below 24, minutes whenever
  // there is an hour, and nothing left over at the end.
  for (const wchar_t* bad : {L"", L"2024-2-29", L"2023-02-29", L"2024-02-29 24:00", L"2024-02-29 10:00:00x",
                             L"2024-02-29 10", L"yyyy-mm-dd"}) {
    TDateTime keep = 5;
    EXPECT_FALSE(TryTextToDateTime(bad, keep)) << bad;
    EXPECT_EQ(keep, 5);
  }
}

TEST(Clock, InjectedSourcesAndTheWrap) {
  uint64_t now = 0xFFFFFFF0ULL;
  SetTickSource([&now] { return now; });
  const uint32_t before = GetTickCount32();
  // The sum is 0x100000010, whose low 32 bits are 0x10. Subtracting modulo 2^32 still gives the
  // true distance, 0x10 - 0xFFFFFFF0 = 0x20.
  now += 0x20;  // crosses 2^32
  const uint32_t after = GetTickCount32();
  EXPECT_LT(after, before);
  EXPECT_EQ(TicksBetween(before, after), 0x20u);
  // The source holds a reference to the local now, so it must be removed before this test returns.
  SetTickSource(nullptr);

  SetNowSource([] { return 45000.75; });
  EXPECT_EQ(Now(), 45000.75);
  EXPECT_EQ(Date(), 45000);
  SetNowSource(nullptr);
  EXPECT_GT(Now(), EncodeDate(2020, 1, 1));  // the real clock again
}

}  // namespace
