#pragma once
// A PNG image held the way the picture draws it: a device-independent bitmap
// layout (bottom-up rows padded to 4 bytes, a 256-entry colour table for the
// palette and grey formats, blue-green-red for colour), a separate alpha
// plane for the alpha colour types, and the file's chunks in file order so
// that saving writes back what it did not understand. Portable: the Win32
// picture hands Pixels() to the DIB functions as it stands.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/png_errors.h"

namespace ui {

// Sizes refused before anything is allocated for the pixels.
constexpr int64_t kPngMaxSide = 65535;
constexpr int64_t kPngMaxPixels = int64_t{1} << 26;
// A compressed text chunk inflates to this many bytes at most.
constexpr size_t kPngMaxTextBytes = size_t{1} << 20;

enum PngFilterBits : unsigned {
  pfNone = 1,
  pfSub = 2,
  pfUp = 4,
  pfAverage = 8,
  pfPaeth = 16,
};

enum class PngTransparency { None, SingleColor, PerPixel };

struct PngChunk {
  std::string name;  // four characters
  std::vector<uint8_t> data;
};

struct PngTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct PngText {
  std::string keyword;
  std::string text;  // 8-bit text as stored
  bool compressed = false;
};

struct PngLoadOptions {
  // Leave colour samples as stored instead of passing them through the
  // gamma table a gAMA chunk sets up.
  bool rawSamples = false;
};

struct PngSaveOptions {
  unsigned filters = pfSub;
  int compressionLevel = 7;
  // Largest IDAT chunk written; smaller values are raised to 65535.
  uint32_t maxIdatSize = 65535;
};

class PngImage {
 public:
  PngImage() = default;

  // Reads a whole PNG file. Throws EPngError (one of its classes) with the
  // user-facing text; the image is then left empty.
  void Load(const uint8_t* data, size_t size, const PngLoadOptions& options = {});
  static PngImage Decode(const uint8_t* data, size_t size, const PngLoadOptions& options = {});
  // The file: signature and every chunk in order, the image data
  // re-encoded from the pixels.
  std::vector<uint8_t> Save(const PngSaveOptions& options = {}) const;

  // A new 24-bit (or, with alpha, 32-bit) colour image from pixels given
  // as blue, green, red, alpha bytes, rows top-down, no padding.
  static PngImage FromBgra(int width, int height, const uint8_t* bgra, bool hasAlpha);

  void Clear();
  bool Empty() const { return width_ == 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitDepth() const { return bitDepth_; }
  int ColorType() const { return colorType_; }
  int InterlaceMethod() const { return interlace_; }
  void SetInterlaceMethod(int method);

  // The bitmap: bits per pixel 1, 4, 8 or 24; Stride() bytes a row; row 0
  // of the buffer is the bottom row of the picture.
  int BitsPerPixel() const { return bitsPerPixel_; }
  size_t Stride() const { return stride_; }
  const uint8_t* Pixels() const { return pixels_.data(); }
  uint8_t* Pixels() { return pixels_.data(); }
  // The buffer row holding picture row y (0 = top).
  uint8_t* ScanLine(int y);
  const uint8_t* ScanLine(int y) const;
  // Colour table of the palette formats: blue, green, red, 0 per entry.
  const std::array<uint8_t, 1024>& ColorTable() const { return colorTable_; }
  int ColorCount() const { return colorCount_; }
  // Alpha plane of colour types 4 and 6: width bytes a row, top row first;
  // empty otherwise.
  const std::vector<uint8_t>& AlphaPlane() const { return alpha_; }
  // Single-colour transparency, built while decoding from the palette
  // index or the full-depth sample: 0 where the pixel is see-through, 255
  // elsewhere; width bytes a row, top row first; empty when there is none.
  const std::vector<uint8_t>& TransparencyMask() const { return mask_; }
  // Alpha of each palette entry (255 beyond the tRNS chunk).
  const std::array<uint8_t, 256>& PaletteAlpha() const { return paletteAlpha_; }

  PngTransparency TransparencyMode() const;
  // The colour (0x00BBGGRR) the single-colour mode leaves out.
  uint32_t TransparentColor() const;
  // One pixel's colour (0x00BBGGRR, gamma applied as loaded). Throws the
  // header error on an empty image; outside the picture gives 0.
  uint32_t PixelColor(int x, int y) const;
  void SetPixelColor(int x, int y, uint32_t color);

  // RGBA, 8 bits a channel, top row first, no padding; pixels whose alpha
  // is 0 are all zero. What drivers and tests compare.
  std::vector<uint8_t> ToRgba() const;

  const std::vector<PngChunk>& Chunks() const { return chunks_; }
  int Gamma() const { return gamma_; }
  bool HasTime() const { return hasTime_; }
  PngTime Time() const { return time_; }
  // tEXt and zTXt texts in file order; a zTXt that does not inflate (or
  // would pass kPngMaxTextBytes) is left out.
  std::vector<PngText> Texts() const;

 private:
  void ParseHeader(const uint8_t* d, size_t n);
  void ParsePalette(const uint8_t* d, size_t n);
  void ParseTransparency(const uint8_t* d, size_t n);
  void ParseGamma(const uint8_t* d, size_t n);
  void ParseTime(const uint8_t* d, size_t n);
  class Reader;
  void DecodeImageData(Reader& reader, const PngLoadOptions& options);
  void StoreRow(const uint8_t* raw, int y, int x0, int dx, int count);
  void BuildMask();
  std::vector<uint8_t> EncodeImageData(const PngSaveOptions& options) const;
  void FetchRow(uint8_t* raw, int y, int x0, int dx, int count) const;
  std::vector<uint8_t> HeaderBytes() const;
  int SampleBits() const;  // bits per pixel of the file's rows

  int width_ = 0;
  int height_ = 0;
  int bitDepth_ = 0;
  int colorType_ = 0;
  int interlace_ = 0;
  int bitsPerPixel_ = 0;
  size_t stride_ = 0;
  std::vector<uint8_t> pixels_;
  std::array<uint8_t, 1024> colorTable_{};
  int colorCount_ = 0;
  std::vector<uint8_t> alpha_;
  std::vector<uint8_t> mask_;
  // Low bytes of 16-bit samples, so that saving writes them back unchanged:
  // per pixel the colour samples' then the alpha sample's low byte.
  std::vector<uint8_t> low_;
  int lowPerPixel_ = 0;
  std::array<uint8_t, 256> paletteAlpha_{};
  int paletteAlphaCount_ = 0;  // tRNS entries of a palette image
  bool hasPalette_ = false;
  bool hasTrns_ = false;
  uint16_t trnsGrey_ = 0;
  uint16_t trnsRgb_[3] = {0, 0, 0};
  std::array<uint8_t, 256> gammaTable_{};
  int gamma_ = 0;
  bool hasTime_ = false;
  PngTime time_;
  std::vector<PngChunk> chunks_;
};

// zlib's message for a failed inflate or deflate, for the error texts.
std::string PngZlibMessage(int code, const char* msg);

}  // namespace ui
