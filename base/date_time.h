#pragma once
// Dates as the stored formats hold them: `TDateTime` is days since
// 1899-12-30 00:00 with the time of day as the fraction. Before that day the
// whole part counts back while the fraction still counts forward
// (-1.25 is 1899-12-29 06:00), as the runtime that wrote the files did.
// Everything is rounded to whole milliseconds; years run from 1 to 9999.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace base {

using TDateTime = double;

// Days between 1601-01-01 (FILETIME's start) and 1899-12-30.
constexpr int64_t kFileTimeEpochDays = 109205;
constexpr uint64_t kFileTimeTicksPerDay = 864000000000ULL;  // 100 ns ticks

bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out);
// Throw Exception on an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int ms);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms);

struct TDateTimeParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, ms = 0;
  int dayOfWeek = 0;  // 1 Sunday .. 7 Saturday
};
// False when `value` lies outside the years 1..9999 (or is not a number).
bool TryDecodeDateTime(TDateTime value, TDateTimeParts& parts);
// Throws Exception outside the years 1..9999.
TDateTimeParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& ms);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// FILETIME as one number: 100 ns ticks since 1601-01-01 UTC. Sub-millisecond
// ticks are dropped. No time zone is applied either way.
TDateTime FileTimeToDateTime(uint64_t fileTime);
// False (and `fileTime` untouched) before 1601 or outside the years 1..9999.
bool TryDateTimeToFileTime(TDateTime value, uint64_t& fileTime);
uint64_t DateTimeToFileTime(TDateTime value);  // throws where Try gives false

// Text: "yyyy-mm-dd hh:nn:ss" and "yyyy-mm-dd"; the reader takes
// "yyyy-mm-dd", "yyyy-mm-dd hh:nn", "yyyy-mm-dd hh:nn:ss" and
// "yyyy-mm-dd hh:nn:ss.zzz" (a 'T' may stand for the blank).
std::wstring DateTimeToText(TDateTime value);
std::wstring DateToText(TDateTime value);
bool TryTextToDateTime(std::wstring_view text, TDateTime& value);
// Tokens: yyyy yy mm m dd d hh h nn n ss s zzz; nn is the minutes, and so
// is mm (m) right after an hour token ("hh:mm"), elsewhere mm is the month.
// Text in '...' or "..." is copied; any other character too.
std::wstring FormatDateTime(std::wstring_view format, TDateTime value);

// The local date and time, from the clock a test may replace.
TDateTime Now();
TDateTime Date();                                      // Now() without the time
void SetNowSource(std::function<TDateTime()> source);  // empty: the system clock

// Milliseconds since some start, wrapping at 32 bits like the system's tick
// count; a test replaces the source to drive timeouts and the wrap itself.
uint32_t GetTickCount32();
void SetTickSource(std::function<uint64_t()> source);  // empty: a steady clock
// Milliseconds from `from` to `to`, right across the 32-bit wrap.
inline uint32_t TicksBetween(uint32_t from, uint32_t to) { return to - from; }

}  // namespace base
