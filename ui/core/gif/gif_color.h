#pragma once
// Colour services of the GIF pictures: lookups of a colour in a fixed
// palette, the error-diffusion ditherers, the octree quantiser, the fixed
// palettes, colour reduction of a 24-bit picture to at most 256 colours,
// and sorting a colour table by use.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/core/gif/gif_image.h"

namespace ui {

struct TGifRgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const TGifRgb&) const = default;
};
using TGifPalette = std::vector<TGifRgb>;

enum class TGifReductionMethod : uint8_t {
  crNone = 0,
  crSystem20 = 1,
  crHalftone256 = 2,
  crSystemGray4 = 3,
  crMonochrome = 4,
  crGrayScale256 = 5,
  crWeb216 = 6,
  crQuantize = 7,
  crQuantizeWithSystem = 8,
  crGivenPalette = 9,
};

enum class TGifDitherKind : uint8_t {
  dkNearest = 0,
  dkFloydSteinberg = 1,
  dkStucki = 2,
  dkSierra = 3,
  dkJarvisJudiceNinke = 4,
  dkStevensonArce = 5,
  dkBurkes = 6,
};

class TColorLookup {
 public:
  explicit TColorLookup(int colors) : colors_(colors) {}
  virtual ~TColorLookup() = default;
  int Colors() const { return colors_; }
  // The index of the colour chosen for (r, g, b); `chosen` gets its value.
  virtual int Lookup(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) const = 0;

 private:
  int colors_;
};

// Nearest entry of a palette (smallest squared distance, first on a tie).
class TSlowColorLookup : public TColorLookup {
 public:
  explicit TSlowColorLookup(TGifPalette palette);
  int Lookup(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) const override;

 private:
  TGifPalette palette_;
};

// The 216-colour palette: each channel to a level 0-5.
class TNetscapeColorLookup : public TColorLookup {
 public:
  TNetscapeColorLookup() : TColorLookup(216) {}
  int Lookup(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) const override;
};

class TGrayScaleLookup : public TColorLookup {
 public:
  TGrayScaleLookup() : TColorLookup(256) {}
  int Lookup(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) const override;
};

class TMonochromeLookup : public TColorLookup {
 public:
  TMonochromeLookup() : TColorLookup(2) {}
  int Lookup(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) const override;
};

// The nearest-colour ditherer, and the base of the diffusion ditherers:
// rows run serpentine, first left to right.
class TDitherEngine {
 public:
  TDitherEngine(const TColorLookup& lookup, int width) : lookup_(lookup), width_(width) {}
  virtual ~TDitherEngine() = default;
  virtual int Dither(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen);
  virtual void NextLine();
  // Passes over a pixel that is not dithered (a transparent one).
  void Skip() { column_ += direction_; }
  int Direction() const { return direction_; }
  int Column() const { return column_; }

 protected:
  const TColorLookup& lookup_;
  int width_;
  int direction_ = 1;
  int column_ = 0;
};

// An error-diffusion kernel: weights of the pixels after the current one,
// for a left-to-right row (mirrored on right-to-left rows).
struct TDitherTap {
  int dx, dy, weight;
};

class TDiffusionDitherer : public TDitherEngine {
 public:
  TDiffusionDitherer(const TColorLookup& lookup, int width, std::vector<TDitherTap> kernel, int divisor);
  int Dither(uint8_t r, uint8_t g, uint8_t b, TGifRgb& chosen) override;
  void NextLine() override;

 private:
  std::vector<TDitherTap> kernel_;
  int divisor_;
  int margin_ = 0;
  int rows_ = 0;
  // rows_ rows of error per channel, each width + 2 * margin wide.
  std::vector<std::vector<int32_t>> error_[3];
};

class TFloydSteinbergDitherer : public TDiffusionDitherer {
 public:
  TFloydSteinbergDitherer(const TColorLookup& lookup, int width);
};
class TStuckiDitherer : public TDiffusionDitherer {
 public:
  TStuckiDitherer(const TColorLookup& lookup, int width);
};
class TSierraDitherer : public TDiffusionDitherer {
 public:
  TSierraDitherer(const TColorLookup& lookup, int width);
};
class TJaJuNiDitherer : public TDiffusionDitherer {
 public:
  TJaJuNiDitherer(const TColorLookup& lookup, int width);
};
class TSteveArcheDitherer : public TDiffusionDitherer {
 public:
  TSteveArcheDitherer(const TColorLookup& lookup, int width);
};
class TBurkesDitherer : public TDiffusionDitherer {
 public:
  TBurkesDitherer(const TColorLookup& lookup, int width);
};

// The ditherer of a kind; null for an unknown kind.
std::unique_ptr<TDitherEngine> MakeDitherer(TGifDitherKind kind, const TColorLookup& lookup, int width);

// Octree colour quantiser, reduced as it is built.
class TColorQuantizer {
 public:
  TColorQuantizer(int maxColors, int colorBits);
  ~TColorQuantizer();
  void AddColor(uint8_t r, uint8_t g, uint8_t b);
  int LeafCount() const { return leaves_; }
  // The leaves' mean colours, depth first.
  TGifPalette Palette() const;

 private:
  struct Node;
  // False when nothing is left to fold.
  bool Reduce();
  std::unique_ptr<Node> root_;
  int leaves_ = 0;
  int maxColors_;
  int colorBits_;
  std::array<std::vector<Node*>, 9> reducible_;
};

// Fixed palettes.
TGifPalette Web216Palette();
TGifPalette GrayPalette(int levels);  // 256, or 4 (0, 128, 192, 255), or 2
TGifPalette System20Palette();

// Reduces 24-bit pixels (red, green, blue; rows top-down) to indices into
// the palette the method gives (`given` for crGivenPalette), dithering as
// asked. Reduction bits are clamped to 1-8. False, with nothing produced,
// for crNone, an unknown method or dither kind, or a palette without
// entries.
bool ReduceColors(const uint8_t* rgb, int width, int height, TGifReductionMethod method, TGifDitherKind dither,
                  int reductionBits, const TGifPalette& given, std::vector<uint8_t>& indices, TGifPalette& palette);

// Sorts `map` by how often the pixels using it refer to each entry (most
// used first), remaps those pixels and transparent indices, and drops the
// entries nothing refers to. Answers whether the table was sorted.
bool SortColorMapByUse(TGifImage& image, TGifColorMap& map);

}  // namespace ui
