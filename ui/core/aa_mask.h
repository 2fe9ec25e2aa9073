#pragma once
// The anti-aliased text renderer's portable half: a coverage mask averaged
// down from text drawn at 1-4 times the size, the effects that work on the
// mask (outline, blur, spray, mirrors), the blend of a mask into 24-bit
// pixels, the gradient lines of the fill, and the effect settings with their
// INI form. The GDI rasterising and the canvas blending live in ui/.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/ini_text.h"
#include "ui/core/colour.h"

namespace ui {

enum TAAQuality : int { aqHigh, aqNormal, aqLow, aqNone };
inline int AAScale(TAAQuality q) { return q == aqHigh ? 4 : q == aqNormal ? 3 : q == aqLow ? 2 : 1; }

class EInvalidLine : public base::Exception {
 public:
  EInvalidLine() : base::Exception(L"Invalid line!") {}
};
class EInvalidForeBmp : public base::Exception {
 public:
  EInvalidForeBmp() : base::Exception(L"Invalid foreground bitmap!") {}
};

// random(n): uniform in 0..n-1, and 0 for n <= 0.
using AARandom = std::function<int(int n)>;

class TAAMask {
 public:
  TAAQuality Quality() const { return quality_; }
  void SetQuality(TAAQuality q) { quality_ = q; }
  int Scale() const { return AAScale(quality_); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Rows are width rounded up to a multiple of 4 bytes.
  int Stride() const { return stride_; }

  // Row `row` of the text (0 = top); rows are kept bottom row first.
  // Throws EInvalidLine outside 0..Height-1.
  uint8_t* ScanLine(int row);
  const uint8_t* ScanLine(int row) const;

  // Takes the mask of width x height from a grey work image of at least
  // scale x width by scale x height samples (`sample(x, y)`, y = 0 at the
  // top), averaging each scale x scale block.
  void DownSample(int width, int height, const std::function<uint8_t(int x, int y)>& sample);

  void Outline();
  void Blur(int amount);
  void Spray(int amount, const AARandom& random);
  void HorzMirror();
  void VertMirror();

  void Assign(const TAAMask& other) { *this = other; }

 private:
  TAAQuality quality_ = aqNormal;
  int width_ = 0, height_ = 0, stride_ = 0;
  std::vector<uint8_t> buffer_;
};

// One destination channel blended towards `colour` by a mask value at
// alpha 0-100: untouched below a weight of 256, the colour from 65280 on.
inline uint8_t AABlendChannel(uint8_t d, uint8_t colour, uint8_t mask, int alphaPercent) {
  const int a = alphaPercent * 256 / 100;
  const int v = mask * a;
  if (v < 256) return d;
  if (v >= 65280) return colour;
  const int k = v >> 8;
  return static_cast<uint8_t>(d + (((colour - d) * k) >> 8));
}

enum TGradualStyle : int { gsLeftToRight, gsRightToLeft, gsTopToBottom, gsBottomToTop, gsCenterToLR, gsCenterToTB };
enum TTextureMode : int { tmTiled, tmStretched, tmCenter, tmNormal };

inline bool AAGradualHorizontal(TGradualStyle s) {
  return s == gsLeftToRight || s == gsRightToLeft || s == gsCenterToLR;
}
// The colour line of a gradient fill `width` x `height`: one entry per
// column (horizontal styles) or per row.
std::vector<TColorRef> AAGradualLine(TGradualStyle style, TColorRef start, TColorRef end, int width, int height);

// The effect settings of the renderer (the label's FontEffect).
struct TAAEffectValues {
  int alpha = 100;  // 0..100
  int blur = 0;     // 0..100
  int angle = 0;    // -360..360 degrees
  int noise = 0;    // 0..255
  int spray = 0;    // 0..100
  bool outline = false, horzMirror = false, vertMirror = false;
  bool shadow = false;
  int shadowBlur = 80, shadowAlpha = 70;
  TColorRef shadowColor = 0x444444;
  int shadowOffsetX = 2, shadowOffsetY = 2;  // -20..20
  bool gradual = false;
  TGradualStyle gradualStyle = gsLeftToRight;
  TColorRef gradualStart = 0xFFFFFF, gradualEnd = 0x000000;
  bool texture = false;
  TTextureMode textureMode = tmTiled;

  // Every value kept inside its range (values read from a file may not be).
  void Clamp();
  // Keys as the effect stores them; missing keys keep the current values.
  void LoadFromIni(const base::TIniText& ini, std::wstring_view section);
  void SaveToIni(base::TIniText& ini, std::wstring_view section) const;
};

}  // namespace ui
