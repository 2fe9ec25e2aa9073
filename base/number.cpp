#include "base/number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/text.h"

namespace base {

namespace {

bool IsBlank(wchar_t c) { return static_cast<uint32_t>(c) <= L' '; }

std::wstring_view TrimBlanks(std::wstring_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  return t;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Parses into a magnitude that must not exceed `limit`; `isHex` reports the
// form so that the caller can allow an unsigned bit pattern for hex.
bool ParseMagnitude(std::wstring_view t, uint64_t limit, bool& negative, bool& isHex, uint64_t& magnitude) {
  t = TrimBlanks(t);
  negative = false;
  if (!t.empty() && (t.front() == L'+' || t.front() == L'-')) {
    negative = t.front() == L'-';
    t.remove_prefix(1);
  }
  isHex = false;
  if (!t.empty() && t.front() == L'$') {
    isHex = true;
    t.remove_prefix(1);
  } else if (t.size() >= 2 && t[0] == L'0' && (t[1] == L'x' || t[1] == L'X')) {
    isHex = true;
    t.remove_prefix(2);
  }
  if (t.empty()) return false;
  const uint64_t base = isHex ? 16 : 10;
  uint64_t v = 0;
  for (wchar_t c : t) {
    int d = isHex ? HexDigit(c) : (c >= L'0' && c <= L'9' ? c - L'0' : -1);
    if (d < 0) return false;
    if (v > (limit - static_cast<uint64_t>(d)) / base) return false;
    v = v * base + static_cast<uint64_t>(d);
  }
  magnitude = v;
  return true;
}

// Signed values of `bits` width. An unsigned hex text may use the full width
// as a bit pattern ("$FFFFFFFF" is -1 for 32 bits), as stored colours and
// flags are written that way; with a sign the value must fit as a number.
template <typename T>
bool ParseSigned(std::wstring_view text, T& out) {
  using U = std::make_unsigned_t<T>;
  bool negative, isHex;
  uint64_t mag;
  if (!ParseMagnitude(text, std::numeric_limits<U>::max(), negative, isHex, mag)) return false;
  const uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<T>::max());
  if (negative) {
    if (mag > maxPositive + 1) return false;
    out = mag == maxPositive + 1 ? std::numeric_limits<T>::min() : static_cast<T>(-static_cast<T>(mag));
    return true;
  }
  if (mag > maxPositive) {
    if (!isHex) return false;
    out = static_cast<T>(static_cast<U>(mag));
    return true;
  }
  out = static_cast<T>(mag);
  return true;
}

}  // namespace

int32_t StrToIntDef(std::wstring_view text, int32_t def) {
  int32_t v;
  return ParseSigned(text, v) ? v : def;
}

int64_t StrToInt64Def(std::wstring_view text, int64_t def) {
  int64_t v;
  return ParseSigned(text, v) ? v : def;
}

bool TryStrToInt64(std::wstring_view text, int64_t& value) {
  int64_t v;
  if (!ParseSigned(text, v)) return false;
  value = v;
  return true;
}

bool StrToBoolDef(std::wstring_view text, bool def) {
  int64_t v;
  if (!ParseSigned(text, v)) return def;
  return v != 0;
}

std::wstring IntToStr(int64_t value) { return std::to_wstring(value); }

std::wstring UIntToStr(uint64_t value) { return std::to_wstring(value); }

std::wstring IntToHex(uint64_t value, int digits) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring out;
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (digits > 0 && out.size() < static_cast<size_t>(digits))
    out.insert(0, static_cast<size_t>(digits) - out.size(), L'0');
  return out;
}

std::wstring FloatToStr(double value) {
  if (std::isnan(value)) return L"NAN";
  if (std::isinf(value)) return value < 0 ? L"-INF" : L"INF";
  if (value == 0) return L"0";
  // "%.14e" gives exactly 15 significant digits; the digits and the exponent
  // are taken from it without relying on the locale's decimal separator.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", value);
  std::string s(buf);
  const bool negative = s[0] == '-';
  const size_t e = s.find_first_of("eE");
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (s[i] >= '0' && s[i] <= '9') digits.push_back(s[i]);
  int exp10 = std::atoi(s.c_str() + e + 1);  // value = d.ddd * 10^exp10
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Built with append only: GCC 12 warns falsely on string operator+ chains.
  std::string out;
  if (negative) out.push_back('-');
  const int pointPos = exp10 + 1;  // digits before the decimal point
  if (pointPos > 15 || pointPos < -3) {
    out.push_back(digits[0]);
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out.append("E").append(std::to_string(exp10));
  } else if (pointPos <= 0) {
    out.append("0.").append(static_cast<size_t>(-pointPos), '0').append(digits);
  } else if (static_cast<size_t>(pointPos) >= digits.size()) {
    out.append(digits).append(static_cast<size_t>(pointPos) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(pointPos)).append(".").append(digits, static_cast<size_t>(pointPos));
  }
  return std::wstring(out.begin(), out.end());
}

double StrToFloatDef(std::wstring_view text, double def) {
  text = TrimBlanks(text);
  // Accept only [sign] digits [. digits] [E [sign] digits]: no hex, no
  // "inf"/"nan", no locale separator, so stored files read the same anywhere.
  std::string s;
  size_t i = 0;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    if (text[i] == L'-') s += '-';
    ++i;
  }
  size_t mantissaDigits = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
    s += static_cast<char>(text[i++]);
    ++mantissaDigits;
  }
  if (i < text.size() && text[i] == L'.') {
    s += '.';
    ++i;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
      s += static_cast<char>(text[i++]);
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return def;
  if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
    s += 'e';
    ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) s += static_cast<char>(text[i++]);
    size_t expDigits = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
      s += static_cast<char>(text[i++]);
      ++expDigits;
    }
    if (expDigits == 0) return def;
  }
  if (i != text.size()) return def;
  double v = 0;
  const char* first = s.data();
  if (*first == '-') ++first;
  auto r = std::from_chars(first, s.data() + s.size(), v);
  // Out of the double range either way gives the default.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return def;
  return s[0] == '-' ? -v : v;
}

}  // namespace base
