#pragma once
// Colour arithmetic of the toolkit's painters. Colours are 0x00BBGGRR (red in
// the low byte), already resolved from system colours.
#include <cstdint>

namespace ui {

using TColorRef = uint32_t;

inline int RedOf(TColorRef c) { return static_cast<int>(c & 0xFF); }
inline int GreenOf(TColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
inline int BlueOf(TColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }
inline TColorRef MakeColor(int r, int g, int b) {
  return static_cast<TColorRef>(r & 0xFF) | (static_cast<TColorRef>(g & 0xFF) << 8) |
         (static_cast<TColorRef>(b & 0xFF) << 16);
}

// numerator / denominator rounded to the nearest integer, halves to even
// (denominator > 0).
int64_t RoundHalfEven(int64_t numerator, int64_t denominator);

// The colour at position t = num/den (0..1) from c1 to c2, per channel
// c1 + round((c2 - c1) x t), each channel kept within 0..255.
TColorRef GradientColor(TColorRef c1, TColorRef c2, int64_t num, int64_t den);

// Each channel c becomes round(min(100, 100 + d) / 100 x c) when c is not 0,
// and max(0, d) when it is 0; halves to even.
TColorRef BrightnessColor(TColorRef color, int dRed, int dGreen, int dBlue);
inline TColorRef BrightnessColor(TColorRef color, int d) { return BrightnessColor(color, d, d, d); }

// Percent >= 100 gives c1, <= 0 gives c2, otherwise per channel
// round(p x c1 + (1 - p) x c2), halves to even.
TColorRef BlendColor(TColorRef c1, TColorRef c2, int percent);

// Hue, luminance and saturation on the 0-240 scale of the system's colour
// dialog (hue 0..239; a grey has saturation 0 and hue 160).
struct Hls {
  int hue = 0;
  int luminance = 0;
  int saturation = 0;
};
Hls ColorToHls(TColorRef color);
TColorRef HlsToColor(const Hls& hls);

}  // namespace ui
