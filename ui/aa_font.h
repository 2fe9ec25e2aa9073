#pragma once
// The anti-aliased text renderer on a canvas: text drawn by GDI at 1-4
// times the size, averaged down into a coverage mask (ui/core/aa_mask.h),
// given its effects (outline, spray, mirrors, blur, shadow, gradient,
// texture, noise, rotation, partial transparency) and blended into the
// target pixel by pixel, so it never depends on the system's smoothing.
#include <windows.h>
#include <random>
#include <string>

#include "framework/graphic.h"
#include "framework/graphics.h"
#include "ui/aa_effect.h"
#include "ui/core/aa_mask.h"

namespace ui {

class TAAFont {
 public:
  explicit TAAFont(TCanvas* canvas = nullptr) : canvas_(canvas) {}
  virtual ~TAAFont() = default;

  // The target; may be pointed elsewhere before each use.
  TCanvas* Canvas() const { return canvas_; }
  void SetCanvas(TCanvas* canvas) { canvas_ = canvas; }
  TAAMask& Mask() { return mask_; }
  TAAQuality Quality() const { return mask_.Quality(); }
  void SetQuality(TAAQuality q) { mask_.SetQuality(q); }

  // The size of the text in the canvas's font (rotation included).
  virtual SIZE TextExtent(const std::wstring& text);
  int TextHeight(const std::wstring& text) { return TextExtent(text).cy; }
  int TextWidth(const std::wstring& text) { return TextExtent(text).cx; }

  // Renders the text's coverage into the mask, its top-left at (x, y) of
  // the mask's own area.
  void DrawMask(const std::wstring& text, int x, int y);
  // Blends the mask at (x, y) of the canvas in `colour` (alpha 0-100). The
  // canvas brush decides the ground: solid fills it, any other style keeps
  // the pixels already there.
  void Blend(int x, int y, const TAAMask& mask, int alpha, TColor colour);
  // The same with each pixel's colour from `foreground` (24-bit, the
  // mask's size; EInvalidForeBmp otherwise).
  void BlendEx(int x, int y, const TAAMask& mask, int alpha, TBitmap& foreground);

 protected:
  // The size and, for a rotated font, the offset of the text's start in
  // its bounding box.
  struct Extent {
    SIZE size{0, 0};
    POINT offset{0, 0};
  };
  Extent Measure(const std::wstring& text);

  TCanvas* canvas_;
  TAAMask mask_;
  // Tenths of a degree the text is turned by (the renderer's Angle).
  int escapement_ = 0;
};

class TAAFontEx : public TAAFont {
 public:
  explicit TAAFontEx(TCanvas* canvas = nullptr) : TAAFont(canvas) {}

  TAAEffectValues Effect;
  // The texture's picture (drawn over the font colour by TextureMode).
  TPicture TexturePicture;
  // The same settings as objects that report their changes to the owner.
  TAAEffect FontEffect{Effect, TexturePicture};

  // With Angle and the shadow's offsets.
  SIZE TextExtent(const std::wstring& text) override;
  // Nothing without a canvas or for an empty text.
  void TextOut(int x, int y, const std::wstring& text);

  // The generator of Spray and Noise (seeded for tests).
  std::mt19937& Random() { return random_; }

 private:
  int Rand(int n);
  bool FillForeground(TBitmap& fore, const TAAMask& mask);

  std::mt19937 random_{0x5EED};
};

}  // namespace ui
