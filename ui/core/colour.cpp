/*
 * Does the integer colour arithmetic behind gradients, brightness changes and blends, and converts
 * colours to and from hue, luminance and saturation. The first three work channel by channel and
 * round through RoundHalfEven, so a tie goes to the even neighbour. The HLS pair works in plain
 * int division on a 0-240 scale, so a round trip can shift a channel slightly. The functions keep
 * no state between calls.
 */
#include "ui/core/colour.h"

#include <algorithm>

namespace ui {

int64_t RoundHalfEven(int64_t numerator, int64_t denominator) {
  bool negative = numerator < 0;
  int64_t n = negative ? -numerator : numerator;
  int64_t q = n / denominator, r = n % denominator;
  // The division is done on magnitudes, so both signs round alike: 5/2 stays 2, 7/2 goes from 3 to
  // 4, and -7/2 gives -4.
  if (r * 2 > denominator || (r * 2 == denominator && (q & 1))) ++q;
  return negative ? -q : q;
}

TColorRef GradientColor(TColorRef c1, TColorRef c2, int64_t num, int64_t den) {
  if (den == 0) return c1;
  auto ch = [&](int a, int b) {
    // The clamp matters when num lies outside 0..den, where the line runs past c1 or c2.
    return static_cast<int>(std::clamp<int64_t>(a + RoundHalfEven((b - a) * num, den), 0, 255));
  };
  return MakeColor(ch(RedOf(c1), RedOf(c2)), ch(GreenOf(c1), GreenOf(c2)), ch(BlueOf(c1), BlueOf(c2)));
}

TColorRef BrightnessColor(TColorRef color, int dRed, int dGreen, int dBlue) {
  auto ch = [](int c, int d) {
    // Scaling cannot lift a zero channel, so d is taken as its new value. Other channels are only
    // dimmed, since the factor stops at 100: 200 with d = -30 gives 140, with d = 30 it stays 200.
    if (c == 0) return std::clamp(d, 0, 255);
    int64_t factor = std::max(0, std::min(100, 100 + d));
    return static_cast<int>(RoundHalfEven(factor * c, 100));
  };
  return MakeColor(ch(RedOf(color), dRed), ch(GreenOf(color), dGreen), ch(BlueOf(color), dBlue));
}

TColorRef BlendColor(TColorRef c1, TColorRef c2, int percent) {
  if (percent >= 100) return c1;
  if (percent <= 0) return c2;
  auto ch = [&](int a, int b) {
    return static_cast<int>(RoundHalfEven(int64_t{percent} * a + int64_t{100 - percent} * b, 100));
  };
  return MakeColor(ch(RedOf(c1), RedOf(c2)), ch(GreenOf(c1), GreenOf(c2)), ch(BlueOf(c1), BlueOf(c2)));
}

namespace {
constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

int HueToRgb(int n1, int n2, int hue) {
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  // Ramps from n1 to n2 over 40 hue steps; adding 20 rounds to nearest.
  if (hue < kHlsMax / 6) return n1 + (((n2 - n1) * hue + (kHlsMax / 12)) / (kHlsMax / 6));
  if (hue < kHlsMax / 2) return n2;
  if (hue < (kHlsMax * 2) / 3) return n1 + (((n2 - n1) * (((kHlsMax * 2) / 3) - hue) + (kHlsMax / 12)) / (kHlsMax / 6));
  return n1;
}
}  // namespace

Hls ColorToHls(TColorRef color) {
  int r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
  int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hls out;
  out.luminance = ((mx + mn) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  if (mx == mn) {
    out.saturation = 0;
    out.hue = kUndefinedHue;
    return out;
  }
  int sum = mx + mn, diff = mx - mn;
  if (out.luminance <= kHlsMax / 2)
    out.saturation = (diff * kHlsMax + sum / 2) / sum;
  else
    out.saturation = (diff * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
  // Each channel's distance from the maximum, scaled to 0..40. diff is not zero here because greys
  // have already returned.
  int rd = ((mx - r) * (kHlsMax / 6) + diff / 2) / diff;
  int gd = ((mx - g) * (kHlsMax / 6) + diff / 2) / diff;
  int bd = ((mx - b) * (kHlsMax / 6) + diff / 2) / diff;
  int h;
  if (r == mx)
    h = bd - gd;
  else if (g == mx)
    h = kHlsMax / 3 + rd - bd;
  else
    h = (2 * kHlsMax) / 3 + gd - rd;
  // A red with more blue than green comes out negative and wraps to the top of the scale.
  if (h < 0) h += kHlsMax;
  if (h >= kHlsMax) h -= kHlsMax;
  out.hue = h;
  return out;
}

TColorRef HlsToColor(const Hls& hls) {
  int l = std::clamp(hls.luminance, 0, kHlsMax), s = std::clamp(hls.saturation, 0, kHlsMax);
  // The second modulo brings a negative hue into 0..239: -10 becomes 230.
  int h = ((hls.hue % kHlsMax) + kHlsMax) % kHlsMax;
  if (s == 0) {
    int v = (l * kRgbMax) / kHlsMax;
    return MakeColor(v, v, v);
  }
  int m2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax : l + s - ((l * s) + kHlsMax / 2) / kHlsMax;
  int m1 = 2 * l - m2;
  auto ch = [&](int hue) { return std::clamp((HueToRgb(m1, m2, hue) * kRgbMax + kHlsMax / 2) / kHlsMax, 0, 255); };
  return MakeColor(ch(h + kHlsMax / 3), ch(h), ch(h - kHlsMax / 3));
}

}  // namespace ui
