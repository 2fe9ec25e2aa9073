/*
 * Converts between calendar fields, text, Windows file times and TDateTime, a double that counts
 * days from 1899-12-30 with the time of day as its fraction. Decoding goes through whole
 * milliseconds on a straight line (ToLinearMs, FromLinearMs), because before day 0 the fraction
 * grows away from zero while time still runs forward. The Try functions return false on bad input,
 * and the throwing ones build on them. The current time and the tick count come from the system
 * unless a replacement source is set; one mutex guards both sources.
 */
#include "base/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

#include "base/exception.h"

namespace base {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// 0001-01-01 and 9999-12-31 as TDateTime days.
constexpr int64_t kMinDay = -693593;
constexpr int64_t kMaxDay = 2958465;

// Days from 1899-12-30 to year-month-day (proleptic Gregorian), by the
// civil-from-days method counted from 0000-03-01.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years counted from March put the leap day last, so January and February belong to the year
  // before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. For 1899-12-30, era is 4, yoe 299, doy 304 and doe
  // 109511, and the sum below comes to 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;  // 25569: 1899-12-30 to 1970-01-01
}

// The inverse of DaysFromCivil. Day 0 gives era 4, doe 109511, yoe 299, doy 304 and mp 9, which is
// 30 December 1899.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  int64_t z = days - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days before the division by 365; without them the last days
  // of an era would fall into a later year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Milliseconds since 1899-12-30 00:00 on a straight line; the runtime's
// negative values are folded so that the fraction counts forward.
bool ToLinearMs(TDateTime value, int64_t& ms) {
  // Keeps NaN, infinities and huge values away from the integer casts. The lower limit is a day
  // below kMinDay because times on the first day lie there: -693593.5 is noon on 0001-01-01.
  if (!std::isfinite(value) || value < kMinDay - 1 || value > kMaxDay + 1) return false;
  const double whole = std::trunc(value);
  const double frac = std::fabs(value - whole);
  // The fraction is added for negative values too: -1.25 gives -86400000 + 21600000 = -64800000,
  // which is 06:00 on 1899-12-29.
  ms = static_cast<int64_t>(whole) * kMsPerDay + static_cast<int64_t>(std::llround(frac * kMsPerDay));
  // The exact limits are tested after rounding, which can carry the last moment of 9999-12-31 into
  // the next day.
  return ms >= kMinDay * kMsPerDay && ms < (kMaxDay + 1) * kMsPerDay;
}

TDateTime FromLinearMs(int64_t ms) {
  int64_t days = ms / kMsPerDay;
  int64_t rest = ms % kMsPerDay;
  // Division truncates toward zero, so a negative remainder borrows a day: -64800000 becomes day
  // -1 with 21600000 left, and the result is -1.25.
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  const double frac = static_cast<double>(rest) / kMsPerDay;
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

// An empty function stands for the system clock.
std::function<TDateTime()>& NowSource() {
  static std::function<TDateTime()> source;
  return source;
}

std::function<uint64_t()>& TickSource() {
  static std::function<uint64_t()> source;
  return source;
}

// Held only while a source is copied or replaced, not while it runs.
std::mutex& SourceMutex() {
  static std::mutex m;
  return m;
}

// `width` leaves out the sign, and longer numbers are not cut: -5 at width 2 gives "-05".
std::wstring Pad(int64_t v, int width) {
  std::wstring s = std::to_wstring(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), L'0');
  return v < 0 ? L"-" + s : s;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// `out` is written only on success, and the year range matches what ToLinearMs accepts.
bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  out = static_cast<double>(DaysFromCivil(year, month, day));
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999)
    return false;
  // 06:00 is 21600000 ms and gives 0.25; the largest time, 86399999 ms, stays below one day.
  out = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + ms) / kMsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime v;
  if (!TryEncodeDate(year, month, day, v))
    throw Exception(L"Invalid date " + Pad(year, 4) + L"-" + Pad(month, 2) + L"-" + Pad(day, 2));
  return v;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
  TDateTime v;
  if (!TryEncodeTime(hour, minute, second, ms, v))
    throw Exception(L"Invalid time " + Pad(hour, 2) + L":" + Pad(minute, 2) + L":" + Pad(second, 2) + L"." +
                    Pad(ms, 3));
  return v;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  // Adding the two doubles would fail before day 0: -1 plus 0.25 is -0.75, which decodes as 18:00
  // on day 0. Summing milliseconds lets FromLinearMs return -1.25 instead.
  const int64_t days = static_cast<int64_t>(EncodeDate(year, month, day));
  const int64_t time = static_cast<int64_t>(std::llround(EncodeTime(hour, minute, second, ms) * kMsPerDay));
  return FromLinearMs(days * kMsPerDay + time);
}

// Leaves `parts` untouched on failure. The weekday runs from 1 for Sunday to 7 for Saturday: day 0
// gives (0 + 7 + 6) % 7 + 1 = 7, and the added 7 keeps earlier days from going negative.
bool TryDecodeDateTime(TDateTime value, TDateTimeParts& parts) {
  int64_t ms;
  if (!ToLinearMs(value, ms)) return false;
  int64_t days = ms / kMsPerDay, rest = ms % kMsPerDay;
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  CivilFromDays(days, parts.year, parts.month, parts.day);
  parts.ms = static_cast<int>(rest % 1000);
  rest /= 1000;
  parts.second = static_cast<int>(rest % 60);
  rest /= 60;
  parts.minute = static_cast<int>(rest % 60);
  parts.hour = static_cast<int>(rest / 60);
  // 1899-12-30 was a Saturday.
  parts.dayOfWeek = static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
  return true;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts p;
  if (!TryDecodeDateTime(value, p)) throw Exception(L"Invalid date-time value");
  return p;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  TDateTimeParts p = DecodeDateTime(value);
  year = p.year;
  month = p.month;
  day = p.day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& ms) {
  TDateTimeParts p = DecodeDateTime(value);
  hour = p.hour;
  minute = p.minute;
  second = p.second;
  ms = p.ms;
}

TDateTime FileTimeToDateTime(uint64_t fileTime) {
  // File times count 100 ns units from 1601-01-01. The division drops anything below a millisecond
  // and makes every input fit int64_t. The range is not checked here, so a date past 9999 is
  // refused only on decoding.
  const int64_t ms = static_cast<int64_t>(fileTime / 10000) - kFileTimeEpochDays * kMsPerDay;
  return FromLinearMs(ms);
}

bool TryDateTimeToFileTime(TDateTime value, uint64_t& fileTime) {
  int64_t ms;
  if (!ToLinearMs(value, ms)) return false;
  const int64_t since1601 = ms + kFileTimeEpochDays * kMsPerDay;
  // A file time is unsigned, so dates before 1601 have none.
  if (since1601 < 0) return false;
  fileTime = static_cast<uint64_t>(since1601) * 10000;
  return true;
}

uint64_t DateTimeToFileTime(TDateTime value) {
  uint64_t ft;
  if (!TryDateTimeToFileTime(value, ft)) throw Exception(L"Date-time out of the file time range");
  return ft;
}

std::wstring FormatDateTime(std::wstring_view format, TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::wstring out;
  size_t i = 0;
  // Matches a lower-case token at `i`, ignoring ASCII case in the format, and moves past it on
  // success. Longer tokens must therefore be tried before their prefixes, or "yyyy" would be read
  // as "yy" twice.
  auto starts = [&](std::wstring_view token) {
    if (format.size() - i < token.size()) return false;
    for (size_t k = 0; k < token.size(); ++k) {
      wchar_t c = format[i + k];
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
      if (c != token[k]) return false;
    }
    i += token.size();
    return true;
  };
  // "m"/"mm" right after an hour token are minutes, as in the runtime's
  // format strings ("hh:mm"); anywhere else they are the month.
  bool afterHour = false;
  while (i < format.size()) {
    const wchar_t c = format[i];
    if (c == L'\'' || c == L'"') {
      // Quoted text is copied without its quotes and keeps the hour context; with no closing quote
      // it runs to the end of the format.
      const size_t end = format.find(c, i + 1);
      const size_t stop = end == std::wstring_view::npos ? format.size() : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = end == std::wstring_view::npos ? format.size() : end + 1;
      continue;
    }
    bool hour = false;
    if (starts(L"yyyy"))
      out += Pad(p.year, 4);
    else if (starts(L"yy"))
      out += Pad(p.year % 100, 2);
    else if (starts(L"mm"))
      out += afterHour ? Pad(p.minute, 2) : Pad(p.month, 2);
    else if (starts(L"m"))
      out += std::to_wstring(afterHour ? p.minute : p.month);
    else if (starts(L"dd"))
      out += Pad(p.day, 2);
    else if (starts(L"d"))
      out += std::to_wstring(p.day);
    else if (starts(L"hh")) {
      out += Pad(p.hour, 2);
      hour = true;
    } else if (starts(L"h")) {
      out += std::to_wstring(p.hour);
      hour = true;
    } else if (starts(L"nn"))
      out += Pad(p.minute, 2);
    else if (starts(L"n"))
      out += std::to_wstring(p.minute);
    else if (starts(L"ss"))
      out += Pad(p.second, 2);
    else if (starts(L"s"))
      out += std::to_wstring(p.second);
    else if (starts(L"zzz"))
      out += Pad(p.ms, 3);
    else {
      out.push_back(c);
      ++i;
      continue;  // separators keep the hour context
    }
    // A token other than an hour ends the context: in "hh:mm mm" the first "mm" is the minute, the
    // second the month.
    afterHour = hour;
  }
  return out;
}

// "nn" is the minute wherever it stands.
std::wstring DateTimeToText(TDateTime value) { return FormatDateTime(L"yyyy-mm-dd hh:nn:ss", value); }
std::wstring DateToText(TDateTime value) { return FormatDateTime(L"yyyy-mm-dd", value); }

bool TryTextToDateTime(std::wstring_view text, TDateTime& value) {
  size_t i = 0;
  // Reads exactly `digits` ASCII digits; on failure `i` and `out` stay as they were.
  auto number = [&](size_t digits, int& out) {
    if (text.size() - i < digits) return false;
    int v = 0;
    for (size_t k = 0; k < digits; ++k) {
      const wchar_t c = text[i + k];
      if (c < L'0' || c > L'9') return false;
      v = v * 10 + (c - L'0');
    }
    i += digits;
    out = v;
    return true;
  };
  auto sep = [&](wchar_t c) {
    if (i < text.size() && text[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  while (i < text.size() && text[i] == L' ') ++i;
  // Time fields missing from the text stay 0, so a bare date means midnight.
  int y, m, d, h = 0, n = 0, s = 0, z = 0;
  if (!number(4, y) || !sep(L'-') || !number(2, m) || !sep(L'-') || !number(2, d)) return false;
  if (i < text.size() && (text[i] == L' ' || text[i] == L'T')) {
    ++i;
    if (!number(2, h) || !sep(L':') || !number(2, n)) return false;
    // Seconds are optional; a fraction needs them and takes exactly three digits, as in
    // "2024-03-05T06:30:15.250".
    if (sep(L':')) {
      if (!number(2, s)) return false;
      if (sep(L'.') && !number(3, z)) return false;
    }
  }
  while (i < text.size() && text[i] == L' ') ++i;
  if (i != text.size()) return false;
  TDateTime date, time;
  // EncodeDateTime throws on fields such as 30 February, so both halves are tried first and
  // `value` is set only when they pass.
  if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, s, z, time)) return false;
  value = EncodeDateTime(y, m, d, h, n, s, z);
  return true;
}

TDateTime Now() {
  std::function<TDateTime()> source;
  {
    // Copying under the lock and calling after its release lets a source call SetNowSource without
    // deadlock.
    std::lock_guard<std::mutex> lock(SourceMutex());
    source = NowSource();
  }
  if (source) return source();
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  const int ms =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  // A leap second can read as 60, which EncodeTime refuses, so it is held at 59.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec > 59 ? 59 : local.tm_sec, ms < 0 ? 0 : ms);
}

// Truncation finds the right day before day 0 too: -1.25 becomes -1, where rounding down would
// give -2.
TDateTime Date() { return std::trunc(Now()); }

// An empty `source` brings back the system clock.
void SetNowSource(std::function<TDateTime()> source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  NowSource() = std::move(source);
}

uint32_t GetTickCount32() {
  std::function<uint64_t()> source;
  {
    std::lock_guard<std::mutex> lock(SourceMutex());
    source = TickSource();
  }
  if (source) return static_cast<uint32_t>(source());
  // Set by the first call that finds no source, so the count starts near 0 there.
  static const auto start = std::chrono::steady_clock::now();
  // The cast keeps the low 32 bits, so the count wraps after 4294967296 ms, about 49.7 days.
  // Intervals need uint32_t subtraction to stay right across the wrap.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

void SetTickSource(std::function<uint64_t()> source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  TickSource() = std::move(source);
}

}  // namespace base
